#include "platform/event/PollWaiter.h"

#include <algorithm>
#include <cerrno>

namespace rookline::platform {

void PollWaiter::add(EventSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
    sources_.push_back(&source);
}

void PollWaiter::remove(EventSource& source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

void PollWaiter::pump() {
  const auto sources = sources_;
  for (EventSource* source : sources) source->service();
}

void PollWaiter::glance() {
  const TimePoint now = clock_.now();
  if (now < nextGlance_) return;
  nextGlance_ = now + kGlanceInterval;
  pump();
  if (now >= nextBusyHook_) runHooks(now);
}

void PollWaiter::runHooks(TimePoint now) {
  nextBusyHook_ = now + kBusyHookInterval;
  for (auto& hook : beforeBlock_) hook();
}

void PollWaiter::waitUntil(TimePoint deadline) {
  TimePoint wake = deadline;
  for (const EventSource* source : sources_) wake = std::min(wake, source->nextDeadline());

  const TimePoint now = clock_.now();
  int timeoutMs = -1;
  if (wake != kForever) {
    if (wake <= now) {
      timeoutMs = 0;
    } else {
      // Round up, so a wait never wakes just before its deadline and spins.
      const auto left = std::chrono::ceil<Milliseconds>(wake - now).count();
      timeoutMs = int(std::min<long long>(left, 60'000));
    }
  }
  fds_.clear();
  for (const EventSource* source : sources_) source->pollFds(fds_);
  if (timeoutMs != 0) {
    // Whatever is already waiting is taken first; only a wait that would
    // block shows the screen at once, so what was drawn is seen the moment
    // the station has nothing more to do, and a flood of input is shown
    // about once a frame rather than once a read.
    const bool busy = ::poll(fds_.data(), fds_.size(), 0) > 0;
    if (!busy) {
      runHooks(now);
      (void)::poll(fds_.data(), fds_.size(), timeoutMs);  // EINTR or not, the sources look
    } else if (now >= nextBusyHook_) {
      runHooks(now);
    }
  } else {
    (void)::poll(fds_.data(), fds_.size(), 0);
  }
  pump();
  nextGlance_ = clock_.now() + kGlanceInterval;
}

}  // namespace rookline::platform
