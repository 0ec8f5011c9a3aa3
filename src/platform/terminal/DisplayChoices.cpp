/*
 * Turns environment variables into display settings, reading them only through the caller's
 * lookup. The two word settings are matched without regard to ASCII case, and the first bad one
 * stops the reading with a message. The piece style stays unset when not chosen, because its
 * default depends on the terminal and is settled later in piecesOn.
 */
#include "platform/terminal/DisplayChoices.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/system/QuotedValue.h"

namespace rookline::platform {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Folds an unset variable into an empty one, so callers test only for empty. The view points into
// the lookup's own string, which must stay alive while it is used.
std::string_view Value(const std::function<const char*(const char*)>& lookup, const char* name) {
  const char* value = lookup(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

PieceStyle DisplayChoices::piecesOn(bool utf8Terminal) const {
  // An explicit choice wins even under NO_COLOR or without UTF-8.
  if (pieces) return *pieces;
  return noColour || !utf8Terminal ? PieceStyle::Letters : PieceStyle::Pc;
}

std::optional<DisplayChoices> ReadDisplayChoices(
    const std::function<const char*(const char* name)>& lookup, std::string& problem) {
  DisplayChoices choices;
  const std::string_view pieces = Value(lookup, "ROOKLINE_PIECES");
  if (!pieces.empty()) {
    const std::string word = Lower(pieces);
    if (word == "pc") {
      choices.pieces = PieceStyle::Pc;
    } else if (word == "unicode") {
      choices.pieces = PieceStyle::Unicode;
    } else if (word == "letters") {
      choices.pieces = PieceStyle::Letters;
    } else {
      // Quotes the value as given, not the lower-cased word.
      problem = "ROOKLINE_PIECES=" + QuotedValue(pieces) + ": expected pc, unicode or letters";
      return std::nullopt;
    }
  }
  const std::string_view board = Value(lookup, "ROOKLINE_BOARD");
  if (!board.empty()) {
    const std::string word = Lower(board);
    if (word == "turn") {
      choices.board = BoardFacing::Turn;
    } else if (word == "white") {
      choices.board = BoardFacing::White;
    } else if (word == "black") {
      choices.board = BoardFacing::Black;
    } else {
      problem = "ROOKLINE_BOARD=" + QuotedValue(board) + ": expected turn, white or black";
      return std::nullopt;
    }
  }
  choices.noColour = !Value(lookup, "NO_COLOR").empty();

  const std::string_view delay = Value(lookup, "ESCDELAY");
  long milliseconds = 0;
  const auto [end, error] = std::from_chars(delay.data(), delay.data() + delay.size(), milliseconds);
  // The whole value must be a number: "150ms" stops early, "-5" is negative and an overflow sets
  // error, so each leaves the default. 20000 is cut to 10000.
  if (!delay.empty() && error == std::errc() && end == delay.data() + delay.size() &&
      milliseconds >= 0)
    choices.escDelay = std::min<Duration>(Milliseconds(milliseconds), kLongestEscDelay);
  return choices;
}

}  // namespace rookline::platform
