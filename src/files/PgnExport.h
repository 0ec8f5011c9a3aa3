#pragma once
// A saved game as PGN, for chess programs and sites to read. The moves
// are replayed from the opening position under the rules of chess and
// written in standard algebraic notation. The game on the board checks
// only who owns a piece, so it may hold a move chess forbids, or a turn
// passed with FLIP: the PGN then ends before that move, with a comment
// saying which move follows and why it cannot be written, so that no reader
// refuses the file. The result is "1-0" or "0-1" when the last move written
// mates, "1/2-1/2" when it stalemates, else "*".
#include <string>
#include <string_view>

#include "game/ChessClock.h"
#include "game/GameState.h"

namespace rookline::files {

struct PgnExport {
  std::string text;     // the PGN: the seven tags, the moves, the result
  std::string problem;  // empty, or what the PGN leaves out, as a sentence
};

PgnExport ExportPgn(const game::GameState& game);
// The same with the game's clocks: the TimeControl tag (and TimeDelay for a
// delay) after the seven, and each move's clock after it ("{[%clk
// 0:04:57]}"). The clocks' turns are matched to the moves in order; a move
// with no turn of its side to match carries no clock.
PgnExport ExportPgn(const game::GameState& game, const game::ClockState& clocks);

// A record's two-digit year stands for one of the hundred years from this
// one (80-99 for 1980-1999, 00-79 for 2000-2079), since the program's
// dates start in 1980.
inline constexpr int kFirstRecordYear = 1980;

// A record date (MM/DD/YY) as a PGN date (YYYY.MM.DD). Parts that are not
// there or make no sense become question marks.
std::string PgnDate(std::string_view recordDate);

// A player's name (code page 437) as a PGN tag value (UTF-8, unescaped):
// blanks around it dropped, "?" when nothing is left.
std::string PgnPlayerName(std::string_view recordName);

}  // namespace rookline::files
