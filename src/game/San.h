#pragma once
// Standard algebraic notation, the way chess moves are written in PGN:
// "Nf3", "exd5", "O-O-O", "e8=Q+", "Rfe8", "Qxf7#". Writing gives the
// canonical form; reading takes the variants readers accept as well (no or
// wrong check marks, "0-0", a redundant origin, "Ng1-f3", "e8Q", "exd6 e.p."
// and a trailing "!?" and the like).
#include <optional>
#include <string>
#include <string_view>

#include "game/ChessPosition.h"

namespace rookline::game {

// The move (one of position.LegalMoves()) as SAN, with "+" when it gives
// check and "#" when it mates.
std::string WriteSan(const ChessPosition& position, const ChessMove& move);

struct SanReading {
  std::optional<ChessMove> move;  // the one legal move the text names
  std::string problem;            // why there is none, when there is none, as a clause
};

// The legal move a SAN text names. A pawn reaching the last rank without a
// piece named becomes a queen.
SanReading ReadSan(const ChessPosition& position, std::string_view text);

}  // namespace rookline::game
