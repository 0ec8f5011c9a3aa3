#pragma once
// The station's one way to wait. Everything that can bring news (the
// terminal's keys, a serial device, the built-in modem's sockets and timers)
// is an EventSource; waiting means servicing the sources until the caller's
// condition holds or its deadline passes. Nothing spins: a real waiter
// blocks in poll(), a scripted one for tests jumps its fake clock.
//
// A header that only holds a Waiter& forward-declares it: a change here
// recompiles what waits, not everything that keeps a reference.
#include "platform/event/Clock.h"
#include "platform/event/EventSource.h"

namespace rookline::platform {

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
