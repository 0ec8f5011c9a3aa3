#pragma once
// A diagnostic log kept in memory, for tests to read back.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/DiagnosticLog.h"

namespace rookline::testing {

class MemoryLog final : public platform::DiagnosticLog {
 public:
  void note(std::string_view text) override { lines.push_back(platform::LogText(text)); }
  // True when some line holds the text.
  bool has(std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
  std::string all() const {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }

  std::vector<std::string> lines;
};

}  // namespace rookline::testing
