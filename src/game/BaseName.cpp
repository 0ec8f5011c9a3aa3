/*
 * Cuts a file name at a dot, then to eight characters.
 */
#include "game/BaseName.h"

#include "tui/Text.h"

namespace rookline::game {

std::string BaseName(std::string_view fileName) {
  const int dot = tui::PosNoCase(".", fileName);
  // Positions count from 1: OPERA.RL gives 6, keeping 5 characters.
  if (dot > 0) fileName = fileName.substr(0, std::size_t(dot - 1));
  return std::string(fileName.substr(0, 8));
}

}  // namespace rookline::game
