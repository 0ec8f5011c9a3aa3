#pragma once
// A TCP address as people write it: "host:port", "[v6 address]:port", a
// bare host (the default port), or ":port" (no host: all interfaces, for
// listening). The text comes from the environment, the phone book and the
// dial string, so every part is checked before it is used.
//
// A line on this machine alone is a Unix-domain stream socket, written
// "unix:" and its absolute path: a guest's station listens on one (see
// GuestRoom.h). It carries the stations' bytes exactly as TCP does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rookline::platform {

struct NetAddress {
  std::string host;  // empty: every interface (only meaningful for listening)
  std::uint16_t port = 0;
  // Not empty: the address is this Unix-domain socket (host and port unused).
  std::string socketPath = {};

  bool isLocalSocket() const { return !socketPath.empty(); }
  bool operator==(const NetAddress&) const = default;
};

// Longest host text accepted (a DNS name is at most 253 characters).
inline constexpr std::size_t kMaxHostLength = 253;
// Longest socket path (sockaddr_un holds 108 bytes with the final NUL).
inline constexpr std::size_t kMaxSocketPathLength = 107;
inline constexpr std::string_view kLocalSocketPrefix = "unix:";

// Parses "host:port", "[v6]:port", "[v6]", "host", ":port" or a bare IPv6
// address with more than one ':' (no port then), or "unix:/absolute/path"
// (printable characters without blanks, at most kMaxSocketPathLength). A
// missing port is defaultPort. Nullopt for an empty text, a port that is not 0-65535 in
// digits, or a host with characters no name or address has.
std::optional<NetAddress> ParseNetAddress(std::string_view text, std::uint16_t defaultPort);

// "host:port", with brackets around an IPv6 host; ":port" for no host;
// "unix:/path" for a socket.
std::string FormatNetAddress(const NetAddress& address);

}  // namespace rookline::platform
