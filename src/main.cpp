// Rookline: chess for two stations over a serial line.
#include "node/Program.h"

int main(int argc, char** argv) { return rookline::node::RunProgram(argc, argv); }
