#pragma once
// A game read from PGN made into a saved game, as if its moves had been
// typed one by one: each move is found under the rules of chess and then
// carried out by the game's own move execution, so the history, the board
// and the side to move are what typing them would make (castling as the
// king's move, promotion to a queen). What the record cannot hold is
// refused, naming the move: a promotion to another piece, an en passant
// capture (the game would leave the taken pawn standing), more moves than
// the history holds, and a game set up from a position (FEN).
#include <optional>
#include <string>
#include <string_view>

#include "files/PgnReader.h"
#include "game/ChessClock.h"
#include "game/GameState.h"

namespace rookline::files {

struct PgnImport {
  game::GameState game;  // whole only when problem is empty
  std::string problem;   // why the game cannot be made, naming the move
  PgnPlace place;        // where in the file; line 0 when nowhere in particular
  // The game's clocks, when it has a TimeControl tag the clock can keep
  // (with TimeDelay for a delay) and every move carries its clock
  // ("[%clk 0:04:57]"); each move's turn as the clock's rules make it, the
  // line's allowance unknown and so none. Else clockProblem says why not
  // (empty for a game with no TimeControl tag): the game imports all the
  // same, without clocks.
  std::optional<game::ClockState> clocks;
  std::string clockProblem;
};

PgnImport ImportPgn(const PgnGame& pgn);

// A PGN date (YYYY.MM.DD) as a record date (MM/DD/YY); empty when any part
// is unknown ("??") or makes no sense, and for a year the record's two
// digits do not stand for (1858 kept as 58 would come back as 2058).
std::string RecordDate(std::string_view pgnDate);

// A PGN player name (UTF-8; a file that is not UTF-8 is read as Latin-1,
// PGN's own character set) in code page 437, cut to the record's 20
// characters. A character code page 437 lacks becomes '?', as do the two
// bytes the line takes for colour codes (0x9D, 0x9E: the yen and peseta
// signs). The unknown name "?" becomes an empty name.
std::string RecordPlayerName(std::string_view pgnName);

}  // namespace rookline::files
