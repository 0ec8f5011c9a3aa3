#pragma once
// The signals that end a program without a terminal (the robot under a
// service manager): while an object of this class lives, every signal whose
// default is to end the program and that is sent to ask it to (kStopped)
// is blocked and arrives through a descriptor the waiter watches, so the
// program sees it between two pieces of its work and ends in order, its
// children with it. The previous signal mask comes back when it goes.
#include <signal.h>

#include <array>
#include <vector>

#include "platform/event/EventSource.h"

namespace rookline::platform {

class StopSignals final : public EventSource {
 public:
  // Termination, interrupt, a closed terminal, quit, the user signals and
  // the timers: each ends the program by default. SIGKILL cannot be caught;
  // SIGPIPE is a write's error; the faults (SIGSEGV and the like) are not
  // requests.
  static constexpr std::array<int, 9> kStopped = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGUSR1,
                                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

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
