#pragma once
// The real waiter: blocks in poll() on every source's descriptors until one
// is ready or the nearest deadline passes. Before it blocks it runs the
// before-block hooks, which is where the terminal presents what changed, so
// the screen is drawn once per wait rather than once per byte.
#include <functional>
#include <vector>

#include "platform/Waiter.h"

namespace rookline::platform {

class PollWaiter final : public Waiter {
 public:
  explicit PollWaiter(const Clock& clock) : clock_(clock) {}

  void addBeforeBlock(std::function<void()> hook) { beforeBlock_.push_back(std::move(hook)); }

  void add(EventSource& source) override;
  void remove(EventSource& source) override;
  void pump() override;
  void waitUntil(TimePoint deadline) override;
  const Clock& clock() const override { return clock_; }

 private:
  const Clock& clock_;
  std::vector<EventSource*> sources_;
  std::vector<std::function<void()>> beforeBlock_;
  std::vector<pollfd> fds_;
};

}  // namespace rookline::platform
