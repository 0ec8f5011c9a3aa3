#pragma once
// Writing one game in PGN's export format: the tag pairs one a line, in
// the order given, a blank line, the moves with a number before each White
// move, optional comments after moves and after the last move, the result, and a blank
// line. Movetext lines hold fewer than 80 characters and neither start nor
// end with a space.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rookline::files {

struct PgnGameText {
  std::vector<std::pair<std::string, std::string>> tags;  // name, value (UTF-8)
  std::vector<std::string> moves;                         // SAN, White's first
  std::string comment;                                    // after the last move; may be empty
  std::string result;                                     // "1-0", "0-1", "1/2-1/2" or "*"
  // A comment after each move, by the moves' index; empty for none (and
  // the list may be shorter than the moves). A Black move after a comment
  // takes its number ("1... e5"), as the export format asks.
  std::vector<std::string> moveComments;
};

// A tag value with '"' and '\' escaped, as a tag pair holds it.
std::string EscapePgnTagValue(std::string_view value);

// The game as PGN text, lines ended by LF.
std::string WritePgn(const PgnGameText& game);

}  // namespace rookline::files
