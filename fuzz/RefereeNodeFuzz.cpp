// The Local Node with the referee on, driven as the Local Node's target
// drives it (LocalNodeFuzz.cpp), with moves the rules allow among the
// commands from the other station. On top of that target's properties: while
// the referee judges the game, the record holds a position the rules reach,
// the same one a referee reading the record afresh finds.
#include "LocalNodeRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rookline::fuzz::local_node::RunLocalNode(data, size, true);
}
