#pragma once
// Where guests wait to be called. A guest is a player who reached this
// machine over SSH: the guest account's forced command is `rookline
// --guest`, a Remote Player station whose built-in modem listens, instead
// of on TCP, on a Unix-domain socket of its own in the guest room, a
// folder that only the guest account and the host's players' group may
// enter. The host's station dials "guest" (whoever has waited longest) or
// "guest NAME", and its modem connects to that socket.
//
// Each station's socket is "NAME.PID" in the room, so any number of guests
// wait at once, under the same name or not, without clashing; it goes when
// the station's modem stops listening (a call taken, the station ended).
// How long a guest has waited is the socket's age.
//
// Nobody else may reach the room: a room that others (neither its owner
// nor its group) may enter, read or write is refused on both sides, as a
// key file others may read is. Within it, the socket (0660) and the
// folder's permissions are the check on who calls: the system lets only
// the guest account and the players' group connect.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rookline::platform {

// The room when ROOKLINE_GUEST_DIR names none.
inline constexpr std::string_view kDefaultGuestRoom = "/run/rookline-guests";
// The number that calls a guest, alone or followed by the guest's name.
inline constexpr std::string_view kGuestNumber = "guest";
// Longest guest name: "guest " and the name fit the dial window's number.
inline constexpr std::size_t kMaxGuestName = 8;

// A guest's name: 1 to kMaxGuestName letters, digits, '-' or '_'.
bool ValidGuestName(std::string_view name);

// When the dial string calls a guest ("guest" or "guest NAME" as its last
// words, any case, after what a dialling prefix puts first): the name, or
// an empty text for whoever has waited longest. Nullopt for any other
// number, and for "guest" followed by a word that is no guest's name.
std::optional<std::string> GuestDialled(std::string_view dial);

// The socket a guest's station listens on: NAME.PID in the room.
std::filesystem::path GuestSocketPath(const std::filesystem::path& room, std::string_view name,
                                      long pid);

// Why the room cannot be used, in words ("... is missing", "others may
// reach ...", "... is closed to this user"); empty when it is a folder
// that only its owner and group may reach and this process may list.
std::string GuestRoomProblem(const std::filesystem::path& room);

// The sockets of the guests waiting in the room, longest waiting first;
// only those of guests called `name` (any case) when it is not empty.
std::vector<std::filesystem::path> WaitingGuests(const std::filesystem::path& room,
                                                 std::string_view name);

}  // namespace rookline::platform
