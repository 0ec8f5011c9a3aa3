#pragma once
// The station's one way to wait. Everything that can bring news (the
// terminal's keys, a serial device, the built-in modem's sockets and timers)
// is an EventSource; waiting means servicing the sources until the caller's
// condition holds or its deadline passes. Nothing spins: a real waiter
// blocks in poll(), a scripted one for tests jumps its fake clock.
#include <poll.h>

#include <vector>

#include "platform/event/Clock.h"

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

class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void add(EventSource& source) = 0;
  virtual void remove(EventSource& source) = 0;
  // Services every source without blocking.
  virtual void pump() = 0;
  // A busy loop's look for news between two pieces of its work (is a key
  // waiting?). Services the sources like pump(), but a real waiter may skip
  // it when it serviced them only a moment ago, so a loop working through a
  // flood of bytes does not pay for a look at every device on every pass;
  // nothing is missed, since the next wait services whatever came.
  virtual void glance() { pump(); }
  // Blocks until a source may have brought something or the deadline has
  // passed, then services the sources. Callers loop on their own condition.
  virtual void waitUntil(TimePoint deadline) = 0;
  virtual const Clock& clock() const = 0;
};

}  // namespace rookline::platform
