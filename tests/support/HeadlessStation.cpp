/*
 * Gives a station a temporary directory of its own, made before the station is built and removed
 * with its contents on destruction; tests exchange files with the station there by name.
 */
#include "support/HeadlessStation.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rookline::testing {
namespace {

std::filesystem::path makeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rookline-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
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
  // A failed removal goes into the error code; an exception leaving the destructor would end the
  // test program.
  std::filesystem::remove_all(directory, ignored);
}

void HeadlessStation::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(directory / name, std::ios::binary) << bytes;
}

std::string HeadlessStation::read(const std::string& name) const {
  std::ifstream in(directory / name, std::ios::binary);
  // A file that cannot be opened reads as an empty string, just like an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> HeadlessStation::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rookline::testing
