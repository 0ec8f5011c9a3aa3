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

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(directory / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(directory / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every name in the directory, hidden ones included, sorted.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Keeps the screen's text when the station next waits for a key that the
  // script has not yet given: every wait takes a script step, so the pause
  // lets the sound cues before it run out first.
  void snapshot(std::string& into) {
    script.pause(std::chrono::seconds(5));
    script.call([this, &into] { into = screenText(); });
  }
};

}  // namespace rookline::files::test
