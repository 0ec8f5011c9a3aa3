#pragma once
// A Local Node on the headless machine for the files commands: online, both
// windows drawn, a new game, files in the station's temp directory.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/FilesContext.h"
#include "game/NewGame.h"
#include "support/HeadlessStation.h"
#include "tui/Windows.h"

namespace rookline::files::test {

struct FilesStation : testing::HeadlessStation {
  FilesStation() {
    goOnline();
    tui::SelectWindow(console, station.toolkit.boardWindow);
    tui::SelectWindow(console, station.toolkit.messageWindow);
    game::NewGame(context());
    sent();
  }

  FilesContext& files() { return station.filesContext; }

  // The Message Window's seven rows, trimmed, one per line.
  std::string message() const {
    std::string text;
    for (int row = 2; row <= 8; ++row) text += rowText(row) + "\n";
    return text;
  }
  bool says(std::string_view text) const { return message().find(text) != std::string::npos; }

  // Keeps the screen's text when the station next waits for a key that the
  // script has not yet given: every wait takes a script step, so the pause
  // lets the sound cues before it run out first.
  void snapshot(std::string& into) {
    script.pause(std::chrono::seconds(5));
    script.call([this, &into] { into = screenText(); });
  }
};

}  // namespace rookline::files::test
