#pragma once
// SIGTERM and SIGINT for a program without a terminal (the robot under a
// service manager): while an object of this class lives, the two signals
// are blocked and arrive through a descriptor the waiter watches, so the
// program sees them between two pieces of its work and ends in order.
// The previous signal mask comes back when it goes.
#include <signal.h>

#include <vector>

#include "platform/event/Waiter.h"

namespace rookline::platform {

class StopSignals final : public EventSource {
 public:
  StopSignals();
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked the program to stop; 0 until one came.
  int received() const { return received_; }

  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;

 private:
  sigset_t previousMask_{};
  int fd_ = -1;
  int received_ = 0;
};

}  // namespace rookline::platform
