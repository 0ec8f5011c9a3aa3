/*
 * Queues scripted input and plays it back against a fake clock, at most one step a wait. The key,
 * line, call and pause methods only append; waitUntil takes from the front, then services the
 * registered sources through pump, so they see what the step brought. With the queue empty, each
 * wait jumps the clock to the next deadline until the idle limit is passed.
 */
#include "support/ScriptedWaiter.h"

#include <algorithm>

namespace rookline::testing {

void ScriptedWaiter::key(std::uint8_t code) { steps_.push_back(KeyStep{code, std::nullopt}); }

void ScriptedWaiter::keys(std::string_view codes) {
  for (const char c : codes) key(static_cast<std::uint8_t>(c));
}

void ScriptedWaiter::extended(std::uint8_t scanCode) { steps_.push_back(KeyStep{0, scanCode}); }

void ScriptedWaiter::pause(platform::Duration duration) { steps_.push_back(PauseStep{duration}); }

void ScriptedWaiter::line(std::string_view bytes) { steps_.push_back(LineStep{std::string(bytes)}); }

void ScriptedWaiter::call(std::function<void()> action) {
  steps_.push_back(CallStep{std::move(action)});
}

void ScriptedWaiter::add(platform::EventSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
    sources_.push_back(&source);
}

void ScriptedWaiter::remove(platform::EventSource& source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

void ScriptedWaiter::pump() {
  // A copy, since servicing may add or remove sources.
  const auto sources = sources_;
  for (platform::EventSource* source : sources) source->service();
}

platform::TimePoint ScriptedWaiter::earliestSourceDeadline() const {
  platform::TimePoint earliest = platform::kForever;
  for (const platform::EventSource* source : sources_) earliest = std::min(earliest, source->nextDeadline());
  return earliest;
}

void ScriptedWaiter::waitUntil(platform::TimePoint deadline) {
  ++waits_;
  const platform::TimePoint wake = std::min(deadline, earliestSourceDeadline());
  if (steps_.empty()) {
    if (wake == platform::kForever)
      throw ScriptExhausted("the script ran dry while the station waited for input");
    // Idle time adds up over all dry waits; a deadline already past adds nothing.
    if (wake > clock_.now()) idleAfterDry_ += wake - clock_.now();
    if (idleAfterDry_ > idleLimit_)
      throw ScriptExhausted("the script ran dry and the station kept waiting");
    clock_.advanceTo(wake);
    pump();
    return;
  }

  Step& step = steps_.front();
  if (auto* k = std::get_if<KeyStep>(&step)) {
    keys_.push(k->code);
    if (k->scanCode) keys_.push(*k->scanCode);
    steps_.pop_front();
  } else if (auto* l = std::get_if<LineStep>(&step)) {
    const std::string bytes = std::move(l->bytes);
    steps_.pop_front();
    if (lineSink_) lineSink_(bytes);
  } else if (auto* c = std::get_if<CallStep>(&step)) {
    // Moved out and popped before it runs: popping destroys the step, and an action that waits
    // again must meet the next step, not this one.
    auto action = std::move(c->action);
    steps_.pop_front();
    action();
  } else if (auto* p = std::get_if<PauseStep>(&step)) {
    platform::Duration by = p->left;
    // A pause stops at the next deadline and keeps the rest: with 10 s left and a wake 3 s off,
    // the clock moves 3 s and 7 s stay queued.
    if (wake != platform::kForever) by = std::min(by, std::max(platform::Duration::zero(), wake - clock_.now()));
    clock_.advance(by);
    p->left -= by;
    if (p->left <= platform::Duration::zero()) steps_.pop_front();
  }
  pump();
}

}  // namespace rookline::testing
