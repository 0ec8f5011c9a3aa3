#pragma once
// Anything that can bring a station news: the terminal's keys, a serial
// device, the built-in modem's sockets and timers. A Waiter services its
// sources; a source never waits itself. Apart from Waiter.h so that a
// source (every device) does not need the waiter's header, nor what
// includes the device all that includes the waiter.
#include <poll.h>

#include <vector>

#include "platform/event/Time.h"

namespace rookline::platform {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // Moves whatever is ready into the station (keys into the key buffer,
  // received bytes into the receive ring) and runs timed work that is due.
  // Never blocks.
  virtual void service() = 0;
  // The descriptors to watch and for what; none by default.
  virtual void pollFds(std::vector<pollfd>& /*out*/) const {}
  // When service() next has timed work to do (a lone Esc, a guard time).
  virtual TimePoint nextDeadline() const { return kForever; }
};

}  // namespace rookline::platform
