#include "LoopbackResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>

// The linker's --wrap option gives these two their names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" int __real_getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                                  addrinfo** result);
extern "C" int __wrap_getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                                  addrinfo** result);

namespace rookline::fuzz {
namespace {

// The one piece of process state the fuzz harness keeps: the resolver is a
// C function the linker puts in the modem's place, so it has nowhere else
// to find the ports of the target's modems.
std::vector<std::uint16_t>& AllowedPorts() {
  static std::vector<std::uint16_t> ports;
  return ports;
}

bool Allowed(const sockaddr* address) {
  const auto& ports = AllowedPorts();
  // Port 0 is a modem asking for a port to take calls on; nothing can be
  // reached there.
  const auto allowedPort = [&](std::uint16_t networkPort) {
    const std::uint16_t port = ntohs(networkPort);
    return port == 0 || std::find(ports.begin(), ports.end(), port) != ports.end();
  };
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127 && allowedPort(v4->sin_port);
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) && allowedPort(v6->sin6_port);
  }
  return false;
}

}  // namespace

void AllowDialPorts(std::vector<std::uint16_t> ports) {
  AllowedPorts() = std::move(ports);
}

}  // namespace rookline::fuzz

extern "C" int __wrap_getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                                  addrinfo** result) {
  addrinfo numeric{};
  if (hints != nullptr) numeric = *hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (__real_getaddrinfo(node, service, &numeric, &found) != 0) return EAI_NONAME;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (!rookline::fuzz::Allowed(a->ai_addr)) {
      freeaddrinfo(found);
      return EAI_NONAME;
    }
  }
  *result = found;
  return 0;
}
// NOLINTEND(readability-identifier-naming)
