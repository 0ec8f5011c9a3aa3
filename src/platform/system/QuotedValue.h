#pragma once
// A value from outside (an argument, an environment variable, the terminal
// type) made fit to quote in a one-line message on the terminal: in double
// quotes, bytes that are not printable ASCII written as \xNN, so no control
// sequence in it can act on the terminal, and a long value cut.
#include <string>
#include <string_view>

namespace rookline::platform {

// Longest part of a value that a message shows; "..." follows a longer one.
inline constexpr std::size_t kLongestQuoted = 60;

std::string QuotedValue(std::string_view value);

}  // namespace rookline::platform
