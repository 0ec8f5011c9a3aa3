#pragma once
// Name lookups for the modem fuzz targets, which link with
// -Wl,--wrap=getaddrinfo. A fuzzed dial string can name any host or
// address, and the fuzzer must reach neither the network nor a service on
// this machine (another test's modem on 127.0.0.1:6464, say): the modem's
// lookups find only numeric loopback addresses on the ports a target has
// opened itself (and port 0, where a modem asks for a port to listen
// on), and anything else is "no such name", which the modem
// answers as a number that leads nowhere.
#include <cstdint>
#include <vector>

namespace rookline::fuzz {

// The ports a dial may reach from now on (the target's own modems).
void AllowDialPorts(std::vector<std::uint16_t> ports);

}  // namespace rookline::fuzz
