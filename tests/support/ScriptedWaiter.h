#pragma once
// A waiter for headless runs: keys, line bytes and the passing of time come
// from a script, and time is a FakeClock that jumps straight to the next
// deadline. A station that waits for input after the script has run dry
// fails with ScriptExhausted instead of hanging.
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "support/FakeClock.h"
#include "platform/pc/KeyBuffer.h"
#include "platform/event/Waiter.h"

namespace rookline::testing {

class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptedWaiter final : public platform::Waiter {
 public:
  ScriptedWaiter(FakeClock& clock, platform::KeyBuffer& keys) : clock_(clock), keys_(keys) {}

  // Script steps, delivered one per wait, in order.
  void key(std::uint8_t code);
  void keys(std::string_view codes);        // each byte one key
  void extended(std::uint8_t scanCode);     // 0, then the scan code
  void pause(platform::Duration duration);            // time passes with no input
  void line(std::string_view bytes);        // bytes arrive from the line
  void call(std::function<void()> action);  // runs when reached

  // Where line() bytes go (the test's serial device).
  void setLineSink(std::function<void(std::string_view)> sink) { lineSink_ = std::move(sink); }
  // How much fake time a station may idle after the script ran dry before
  // the run counts as hung.
  void setIdleLimit(platform::Duration limit) { idleLimit_ = limit; }

  bool scriptDone() const { return steps_.empty(); }
  // How many times the station has waited: each wait is a wake-up on a real
  // machine.
  std::size_t waits() const { return waits_; }
  std::size_t stepsLeft() const { return steps_.size(); }

  void add(platform::EventSource& source) override;
  void remove(platform::EventSource& source) override;
  void pump() override;
  void waitUntil(platform::TimePoint deadline) override;
  const platform::Clock& clock() const override { return clock_; }

 private:
  struct KeyStep {
    std::uint8_t code;
    std::optional<std::uint8_t> scanCode;  // an extended key arrives whole
  };
  struct PauseStep {
    platform::Duration left;
  };
  struct LineStep {
    std::string bytes;
  };
  struct CallStep {
    std::function<void()> action;
  };
  using Step = std::variant<KeyStep, PauseStep, LineStep, CallStep>;

  platform::TimePoint earliestSourceDeadline() const;

  FakeClock& clock_;
  platform::KeyBuffer& keys_;
  std::deque<Step> steps_;
  std::vector<platform::EventSource*> sources_;
  std::function<void(std::string_view)> lineSink_;
  platform::Duration idleLimit_ = std::chrono::minutes(30);
  platform::Duration idleAfterDry_{};
  std::size_t waits_ = 0;
};

}  // namespace rookline::testing
