#pragma once
// The real waiter: blocks in poll() on every source's descriptors until one
// is ready or the nearest deadline passes. When it is about to block with
// nothing ready it first runs the before-block hooks, which is where the
// terminal presents what changed: what the station drew shows the moment it
// has nothing more to do.
//
// While input keeps coming (a source is ready whenever the station waits,
// or a busy loop only glances) the hooks run at most once every
// kBusyHookInterval, so a flood of bytes is shown about once a frame and
// costs no system call per byte. A glance services the sources at most once
// every kGlanceInterval.
#include <functional>
#include <vector>

#include "platform/event/Waiter.h"

namespace rookline::platform {

class PollWaiter final : public Waiter {
 public:
  static constexpr Duration kGlanceInterval = std::chrono::milliseconds(1);
  static constexpr Duration kBusyHookInterval = std::chrono::milliseconds(16);

  explicit PollWaiter(const Clock& clock) : clock_(clock) {}

  void addBeforeBlock(std::function<void()> hook) { beforeBlock_.push_back(std::move(hook)); }

  void add(EventSource& source) override;
  void remove(EventSource& source) override;
  void pump() override;
  void glance() override;
  void waitUntil(TimePoint deadline) override;
  const Clock& clock() const override { return clock_; }

 private:
  void runHooks(TimePoint now);

  const Clock& clock_;
  std::vector<EventSource*> sources_;
  std::vector<std::function<void()>> beforeBlock_;
  std::vector<pollfd> fds_;
  TimePoint nextGlance_{};    // a glance before this finds nothing new to do
  TimePoint nextBusyHook_{};  // the hooks ran before a wait or a glance since
};

}  // namespace rookline::platform
