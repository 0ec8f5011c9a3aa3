#pragma once
// A fresh directory under the system's temp directory for one fuzz run,
// removed with everything in it when the run ends.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzCheck.h"

namespace rookline::fuzz {

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rookline-fuzz-XXXXXX").string();
    FUZZ_REQUIRE(mkdtemp(pattern.data()) != nullptr, "cannot make a temp directory");
    path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace rookline::fuzz
