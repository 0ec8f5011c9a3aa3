#pragma once
// A whole station without a terminal: the headless machine, a serial line in
// memory on COM1 (HeadlessLine, shared with the game's HeadlessGame), and
// the station's state on top, its two windows defined as start-up defines
// them. Tests drive it by script and read the screen and what went out on
// the line.
#include <filesystem>
#include <string>
#include <vector>

#include "node/Station.h"
#include "support/HeadlessGame.h"

namespace rookline::testing {

struct HeadlessStation : HeadlessLine<HeadlessStation> {
  HeadlessStation();
  ~HeadlessStation();

  // The station's files, by name in its directory.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // Every name in the directory, hidden ones included, sorted.
  std::vector<std::string> listing() const;

  std::filesystem::path directory;
  node::Station station;
};

}  // namespace rookline::testing
