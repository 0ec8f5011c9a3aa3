#include "node/Station.h"

#include "platform/EndProgram.h"

namespace rookline::node {

Station::Station(Machine m)
    : machine(std::move(m)),
      console(machine.video, machine.keys, machine.waiter, machine.clock, machine.speaker),
      toolkit(console),
      port(toolkit, machine.wiring),
      line(console, port, config) {}

int Station::Run() {
  try {
    return 0;
  } catch (const EndProgram& end) {
    return end.exitCode;
  }
}

}  // namespace rookline::node
