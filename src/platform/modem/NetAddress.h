#pragma once
// A TCP address as people write it: "host:port", "[v6 address]:port", a
// bare host (the default port), or ":port" (no host: all interfaces, for
// listening). The text comes from the environment, the phone book and the
// dial string, so every part is checked before it is used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rookline::platform {

struct NetAddress {
  std::string host;  // empty: every interface (only meaningful for listening)
  std::uint16_t port = 0;

  bool operator==(const NetAddress&) const = default;
};

// Longest host text accepted (a DNS name is at most 253 characters).
inline constexpr std::size_t kMaxHostLength = 253;

// Parses "host:port", "[v6]:port", "[v6]", "host", ":port" or a bare IPv6
// address with more than one ':' (no port then). A missing port is
// defaultPort. Nullopt for an empty text, a port that is not 0-65535 in
// digits, or a host with characters no name or address has.
std::optional<NetAddress> ParseNetAddress(std::string_view text, std::uint16_t defaultPort);

// "host:port", with brackets around an IPv6 host; ":port" for no host.
std::string FormatNetAddress(const NetAddress& address);

}  // namespace rookline::platform
