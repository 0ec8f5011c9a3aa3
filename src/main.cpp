// Rookline: chess for two stations over a serial line.
#include "node/Program.h"

// The build names the folder the help file is installed in.
#ifndef ROOKLINE_HELP_FILE_FOLDER
#define ROOKLINE_HELP_FILE_FOLDER "/usr/local/share/games/rookline"
#endif

int main(int argc, char** argv) {
  return rookline::node::RunProgram(argc, argv, ROOKLINE_HELP_FILE_FOLDER);
}
