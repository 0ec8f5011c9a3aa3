#pragma once
// A clock for tests, fuzz targets and benchmarks that moves only when told
// to; the local date and time move with it.
#include <chrono>

#include "platform/event/Clock.h"

namespace rookline::testing {

class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(platform::LocalDateTime start = {1991, 3, 7, 4, 10, 15, 42, 0});
  platform::TimePoint now() const override { return now_; }
  platform::LocalDateTime localNow() const override;
  void advance(platform::Duration by) { now_ += by; }
  void advanceTo(platform::TimePoint to) {
    if (to > now_) now_ = to;
  }
  // Moves the wall clock without moving the monotonic clock.
  void setLocal(platform::LocalDateTime start);

 private:
  platform::TimePoint origin_{};
  platform::TimePoint now_{};
  std::chrono::sys_time<std::chrono::milliseconds> localOrigin_{};
};

}  // namespace rookline::testing
