// term.h names its capabilities as macros (lines, columns, bell), so it is
// kept to this file.
#include "platform/terminal/TerminalType.h"

#include <curses.h>
#include <term.h>

namespace rookline::platform {

bool TerminalTypeKnown(const std::string& type) {
  TERMINAL* const previous = cur_term;
  int status = 0;
  // Descriptor -1: only the description is wanted, not a terminal's modes.
  const bool known = setupterm(type.c_str(), -1, &status) == OK && status == 1;
  if (cur_term != previous) {
    TERMINAL* const probe = set_curterm(previous);
    if (probe && probe != previous) del_curterm(probe);
  }
  return known;
}

}  // namespace rookline::platform
