#include "comm/LineArrival.h"

#include <algorithm>

namespace rookline::comm {
namespace {

// The slower of two rates, 0 standing for "no limit".
int Slower(int a, int b) {
  if (a <= 0) return b;
  if (b <= 0) return a;
  return std::min(a, b);
}

}  // namespace

void LineArrival::setRate(int bitsPerSecond, int bitsPerByte) {
  portRate_ = std::max(0, bitsPerSecond);
  bitsPerByte_ = std::max(1, bitsPerByte);
}

void LineArrival::setConnectRate(int bitsPerSecond) {
  connectRate_ = std::max(0, bitsPerSecond);
}

int LineArrival::effectiveRate() const {
  // A modem's CONNECT rate means something only where the device paces:
  // the built-in modem names its port's rate and carries bytes over TCP.
  const int device = paced_ ? Slower(portRate_, connectRate_) : 0;
  return Slower(device, givenRate_);
}

platform::Duration LineArrival::byteTime() const {
  const int rate = effectiveRate();
  if (rate <= 0) return platform::Duration::zero();
  const auto nanoseconds = std::chrono::nanoseconds(std::int64_t(bitsPerByte_) * 1'000'000'000 / rate);
  return std::chrono::duration_cast<platform::Duration>(nanoseconds);
}

void LineArrival::handedOver(platform::TimePoint at) {
  // A run of bytes the line is busy with is timed from its start, so a
  // board's time on the wire is not the sum of a thousand rounded bytes.
  if (!lastHandedOver_ || at >= lineFreeAt_) {
    runStart_ = at;
    runBits_ = 0;
  }
  runBits_ += bitsPerByte_;
  const int rate = effectiveRate();
  const auto onWire = rate <= 0 ? std::chrono::nanoseconds(0)
                                : std::chrono::nanoseconds(runBits_ * 1'000'000'000 / rate);
  lineFreeAt_ = runStart_ + std::chrono::duration_cast<platform::Duration>(onWire);
  lastHandedOver_ = at;
}

platform::Duration LineArrival::oneWayDelay() const {
  return measured_.value_or(platform::Duration::zero()) / 2 + givenDelay_;
}

platform::Duration LineArrival::roundTrip() const {
  return measured_.value_or(platform::Duration::zero()) + 2 * givenDelay_;
}

std::optional<platform::TimePoint> LineArrival::lastByteArrives() const {
  if (!lastHandedOver_) return std::nullopt;
  return lineFreeAt_ + oneWayDelay();
}

}  // namespace rookline::comm
