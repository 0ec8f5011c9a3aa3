/*
 * Parses and formats the addresses a call can be made to or listened on. ParseNetAddress() picks
 * the form by its start and its colons: a socket path first, then brackets, then a bare IPv6
 * address, then a name with or without a port. It checks spelling alone and looks nothing up.
 * FormatNetAddress() writes a form that the parser takes back.
 */
#include "platform/modem/NetAddress.h"

#include <algorithm>

namespace rookline::platform {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isNameChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
         c == '_';
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
  // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
  // check. Leading zeros count as digits: "00080" is 80. An empty port, as in "host:", is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + unsigned(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return std::uint16_t(value);
}

bool validName(std::string_view host) {
  return host.size() <= kMaxHostLength && std::all_of(host.begin(), host.end(), isNameChar);
}

bool validV6(std::string_view host) {
  // Checks the characters and asks for a colon, not the order of the groups. A zone such as
  // "%eth0" is refused.
  return !host.empty() && host.size() <= kMaxHostLength &&
         host.find(':') != std::string_view::npos &&
         std::all_of(host.begin(), host.end(),
                     [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

}  // namespace

std::optional<NetAddress> ParseNetAddress(std::string_view text, std::uint16_t defaultPort) {
  if (text.empty()) return std::nullopt;
  NetAddress out;
  // Without the slash the text is an ordinary address: "unix:23" is port 23 on a host named
  // "unix".
  if (text.starts_with(kLocalSocketPrefix) && text.size() > kLocalSocketPrefix.size() &&
      text[kLocalSocketPrefix.size()] == '/') {
    const std::string_view path = text.substr(kLocalSocketPrefix.size());
    if (path.size() > kMaxSocketPathLength ||
        !std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7F; }))
      return std::nullopt;
    out.socketPath = std::string(path);
    return out;
  }
  out.port = defaultPort;
  if (text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // In "[::1]:23" the bracket closes at index 4, so the host is the three characters after the
    // first and the rest is ":23".
    const std::string_view host = text.substr(1, close - 1);
    if (!validV6(host)) return std::nullopt;
    out.host = std::string(host);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      const auto port = parsePort(rest.substr(1));
      if (!port) return std::nullopt;
      out.port = *port;
    }
    return out;
  }
  const auto colons = std::count(text.begin(), text.end(), ':');
  if (colons > 1) {  // a bare IPv6 address: no room for a port
    if (!validV6(text)) return std::nullopt;
    out.host = std::string(text);
    return out;
  }
  const auto colon = text.find(':');
  // With no colon, find() gives npos and the host is the whole text. For ":23" the host is empty,
  // which validName() accepts.
  const std::string_view host = text.substr(0, colon);
  if (!validName(host)) return std::nullopt;
  if (colon != std::string_view::npos) {
    const auto port = parsePort(text.substr(colon + 1));
    if (!port) return std::nullopt;
    out.port = *port;
  }
  out.host = std::string(host);
  return out;
}

std::string FormatNetAddress(const NetAddress& address) {
  if (address.isLocalSocket()) return std::string(kLocalSocketPrefix) + address.socketPath;
  const bool v6 = address.host.find(':') != std::string::npos;
  // An IPv6 host needs its brackets, or the port would read as one more group: "::1" with port 23
  // becomes "[::1]:23".
  std::string out = v6 ? "[" + address.host + "]" : address.host;
  return out + ":" + std::to_string(address.port);
}

}  // namespace rookline::platform
