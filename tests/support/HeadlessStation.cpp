#include "support/HeadlessStation.h"

#include <stdlib.h>

#include <stdexcept>

namespace rookline::testing {
namespace {

std::filesystem::path makeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rookline-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp directory");
  return pattern;
}

}  // namespace

HeadlessStation::HeadlessStation()
    : directory(makeTempDirectory()),
      station(node::Machine{video, keys, script, clock, speaker, wiring, directory}) {
  script.setLineSink([this](std::string_view bytes) { device.arrive(bytes); });
  auto& toolkit = station.toolkit;
  tui::DefineWindow(toolkit.boardWindow, "ROOKLINE Board Window", 2, 11, 78, 24);
  tui::DefineWindow(toolkit.messageWindow, "ROOKLINE Message Window", 2, 2, 78, 8);
}

HeadlessStation::~HeadlessStation() {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

void HeadlessStation::openLine() {
  if (!station.port.portOpen()) station.port.openPort(1, 2400, 'N', 8, 1);
}

void HeadlessStation::goOnline() {
  openLine();
  station.line.call.connected();
}

void HeadlessStation::arrive(std::string_view bytes) {
  device.arrive(bytes);
  station.port.service();
}

}  // namespace rookline::testing
