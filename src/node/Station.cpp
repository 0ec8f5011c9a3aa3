#include "node/Station.h"

#include "node/Startup.h"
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
    StartProgram(*this);
  } catch (const EndProgram& end) {
    EndMessage = end.message;
    return end.exitCode;
  }
}

}  // namespace rookline::node
