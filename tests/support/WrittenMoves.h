#pragma once
// What the documents' tests look for in a text meant for players.
#include <string_view>

namespace rookline::testing {

// Whether the text writes a move with a closing bracket ("[e2e4]"), where
// a player types "[e2e4" and the ']' follows by itself. (A scan, not
// std::regex: GCC 12 warns inside libstdc++'s regex in the sanitizer build.)
inline bool WritesABracketedMove(std::string_view text) {
  const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  const auto rank = [](char c) { return c >= '1' && c <= '8'; };
  for (std::size_t at = 0; at + 6 <= text.size(); ++at) {
    const std::string_view six = text.substr(at, 6);
    if (six[0] == '[' && file(six[1]) && rank(six[2]) && file(six[3]) && rank(six[4]) &&
        six[5] == ']')
      return true;
  }
  return false;
}

}  // namespace rookline::testing
