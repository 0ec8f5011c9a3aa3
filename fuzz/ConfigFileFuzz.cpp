// The configuration file reader. The input is the content of rookline.cfg.
//
// Properties: reading ends normally, or by the first-run dialog when the
// file has no dialling method, and that dialog needs no more than Enter on
// each of its fields; the prefix is at most 25 characters; a file the
// dialog wrote holds what was chosen there; and what was read, written back,
// reads back as the same configuration in six CR LF lines.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzCheck.h"
#include "support/ScratchDirectory.h"
#include "comm/Configuration.h"
#include "platform/system/EndProgram.h"
#include "support/Headless.h"

namespace {

using namespace rookline;
using comm::CommConfig;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Expected(const CommConfig& config) {
  std::string text;
  for (const std::string& line : comm::ConfigLines(config)) text += line + "\r\n";
  return text;
}

bool Same(const CommConfig& a, const CommConfig& b) {
  return a.port == b.port && a.baud == b.baud && a.dialMethod == b.dialMethod &&
         a.dialPrefix == b.dialPrefix && a.blackColour == b.blackColour &&
         a.whiteColour == b.whiteColour;
}

// Reads the configuration; the first-run path finds Enter for each of its
// prompts (the notice, port, baud rate, method, prefix, two colours).
CommConfig Read(const std::filesystem::path& directory, bool& askedFirstRun) {
  testing::HeadlessToolkit machine;
  machine.script.keys("\r\r\r\r\r\r\r");
  CommConfig config;
  try {
    comm::ReadConfig(machine.toolkit, config, directory);
  } catch (const EndProgram& end) {
    FUZZ_REQUIRE(false, "reading a plain file ended the program: " + end.message);
  }
  askedFirstRun = machine.script.scriptDone();
  FUZZ_REQUIRE(askedFirstRun || machine.script.stepsLeft() == 7,
               "part of the first-run dialog ran");
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::ScratchDirectory directory{"rookline-fuzz"};
  const std::filesystem::path file = directory.path() / "rookline.cfg";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  bool firstRun = false;
  CommConfig config = Read(directory.path(), firstRun);
  FUZZ_REQUIRE(config.dialPrefix.size() <= 25, "a dialling prefix over 25 characters");
  if (firstRun) {
    // Enter keeps the start-up values of the fields it can keep.
    const CommConfig startUp;
    FUZZ_REQUIRE(config.port == startUp.port && config.baud == startUp.baud &&
                     config.dialMethod == startUp.dialMethod && config.dialPrefix.empty(),
                 "Enter through the first-run dialog did not keep the start-up values");
    FUZZ_REQUIRE(ReadFile(file) == Expected(config), "the first-run file is not what was chosen");
  }

  comm::WriteConfig(config, directory.path());
  FUZZ_REQUIRE(ReadFile(file) == Expected(config), "the file written is not the six lines");
  bool again = false;
  const CommConfig reread = Read(directory.path(), again);
  FUZZ_REQUIRE(!again, "a written configuration took the first-run path");
  FUZZ_REQUIRE(Same(reread, config), "a written configuration reads back different");
  return 0;
}
