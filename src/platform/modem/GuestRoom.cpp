/*
 * Reads guest numbers out of dial strings and finds the guests' sockets in the room. GuestDialled
 * reduces a number to a name or an empty text, and an empty name given to WaitingGuests filters
 * nothing, so both treat it as any guest. GuestSocketPath writes the NAME.PID form that
 * NameOfSocket takes apart, so the two must change together. Nothing is kept between calls: the
 * folder is read afresh each time.
 */
#include "platform/modem/GuestRoom.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

namespace rookline::platform {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The words are views into the text, so they are good only as long as its characters are.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    std::size_t n = 0;
    while (n < text.size() && !IsBlank(text[n])) ++n;
    // n is 0 when only blanks were left, as after "guest ", which therefore gives one word and no
    // empty one.
    if (n > 0) words.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return words;
}

// The guest's name in a socket's file name, NAME.PID; nullopt for a file
// that is not a guest's socket name.
std::optional<std::string_view> NameOfSocket(std::string_view fileName) {
  // Splits at the last dot: "ann.12" gives "ann", while "a.b.12" gives "a.b", which the name check
  // then refuses for its dot.
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view pid = fileName.substr(dot + 1);
  if (pid.empty() || pid.size() > 10 ||
      !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::string_view name = fileName.substr(0, dot);
  if (!ValidGuestName(name)) return std::nullopt;
  return name;
}

}  // namespace

bool ValidGuestName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxGuestName &&
         std::all_of(name.begin(), name.end(), [](char c) {
           // Neither '.' nor '/' is let in, so a name stays one path component and the dot before
           // the PID stays unambiguous.
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

std::optional<std::string> GuestDialled(std::string_view dial) {
  const std::vector<std::string_view> words = Words(dial);
  if (words.empty()) return std::nullopt;
  // Tested before the two-word form, so "guest guest" means whoever has waited longest, not a
  // guest of that name. "9 guest ann" falls through and gives "ann".
  if (SameWord(words.back(), kGuestNumber)) return std::string();
  if (words.size() >= 2 && SameWord(words[words.size() - 2], kGuestNumber) &&
      ValidGuestName(words.back()))
    return std::string(words.back());
  return std::nullopt;
}

std::filesystem::path GuestSocketPath(const std::filesystem::path& room, std::string_view name,
                                      long pid) {
  // Joined as given: the caller is expected to have checked the name with ValidGuestName.
  return room / (std::string(name) + "." + std::to_string(pid));
}

std::string GuestRoomProblem(const std::filesystem::path& room) {
  struct stat found {};
  if (::stat(room.c_str(), &found) != 0)
    return "the guest room " + room.string() + " cannot be reached: " + std::strerror(errno);
  if (!S_ISDIR(found.st_mode)) return "the guest room " + room.string() + " is not a folder";
  // Mode 0770 passes; 0775 leaves read and enter bits for others and is refused.
  if ((found.st_mode & S_IRWXO) != 0)
    return "others than its owner and group may reach the guest room " + room.string() +
           " (chmod o-rwx it)";
  // A player not (yet) in the room's group could not list the guests, and
  // would hear only that nobody waits.
  if (::access(room.c_str(), R_OK | X_OK) != 0)
    return "the guest room " + room.string() +
           " is closed to this user: join its group, then log in again";
  return {};
}

std::vector<std::filesystem::path> WaitingGuests(const std::filesystem::path& room,
                                                 std::string_view name) {
  struct Waiting {
    std::filesystem::path path;
    struct timespec since;
  };
  std::vector<Waiting> found;
  std::error_code error;
  // With the error code, a room that cannot be opened gives an empty list rather than an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(room, error)) {
    const std::string fileName = entry.path().filename().string();
    const auto guest = NameOfSocket(fileName);
    if (!guest || (!name.empty() && !SameWord(*guest, name))) continue;
    struct stat about {};
    // A socket that went since the folder was listed is skipped here, and lstat keeps a link to a
    // socket from counting as one.
    if (::lstat(entry.path().c_str(), &about) != 0 || !S_ISSOCK(about.st_mode)) continue;
    found.push_back({entry.path(), about.st_mtim});
  }
  // Seconds are compared before nanoseconds, and the path settles equal times so that the order
  // does not hang on how the folder is listed.
  std::sort(found.begin(), found.end(), [](const Waiting& a, const Waiting& b) {
    return std::tie(a.since.tv_sec, a.since.tv_nsec, a.path) <
           std::tie(b.since.tv_sec, b.since.tv_nsec, b.path);
  });
  std::vector<std::filesystem::path> out;
  for (Waiting& w : found) out.push_back(std::move(w.path));
  return out;
}

}  // namespace rookline::platform
