#include "node/Program.h"

namespace rookline::node {

int RunProgram(int, char**) { return 0; }

}  // namespace rookline::node
