#pragma once
// A property a fuzz target holds the program to. A violated one is reported
// and ends the process with a trap, which the fuzzer keeps as a crash, so a
// target finds wrong results and not only crashes.
#include <string_view>

namespace rookline::fuzz {

[[noreturn]] void PropertyViolated(std::string_view what, const char* file, int line);

}  // namespace rookline::fuzz

#define FUZZ_REQUIRE(condition, what) \
  ((condition) ? void(0) : ::rookline::fuzz::PropertyViolated((what), __FILE__, __LINE__))
