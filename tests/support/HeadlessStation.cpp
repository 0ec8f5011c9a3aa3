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
  DefineStationWindows(station.toolkit);
}

HeadlessStation::~HeadlessStation() {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace rookline::testing
