#pragma once
// Loopback helpers for the two-station figures: a free TCP port on
// 127.0.0.1, and the rate at which the loopback itself carries a burst (the
// ceiling any line over it can reach).
#include <cstddef>
#include <cstdint>

namespace rookline::bench {

// A port on 127.0.0.1 that was free a moment ago (the kernel picks it).
std::uint16_t FreeLoopbackPort();

// Bytes per second that one TCP connection over 127.0.0.1 carried for a
// burst of `bytes`, written and read in 4096-byte pieces.
double LoopbackBytesPerSecond(std::size_t bytes);

}  // namespace rookline::bench
