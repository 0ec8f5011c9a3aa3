#include "game/PlayMove.h"

#include "game/History.h"

namespace rookline::game {
namespace {

// The history has an entry for the move and both squares are on the board.
bool Playable(const GameState& game, const Move& move) {
  return !RecordFull(game) && OnBoard(move.fromFile, move.fromRank) &&
         OnBoard(move.toFile, move.toRank);
}

}  // namespace

bool IsCastling(const GameState& game, const Move& move) {
  return move.fromFile == 5 && (move.fromRank == 1 || move.fromRank == 8) &&
         game.at(5, move.fromRank).glyph == KingGlyph && (move.toFile == 3 || move.toFile == 7);
}

void Castle(GameState& game, std::uint8_t side, CastlingKind kind) {
  const int rank = side == WhiteSide ? 1 : 8;
  const bool kingSide = kind == CastlingKind::KingSide;
  game.at(kingSide ? 7 : 3, rank) = Square{KingGlyph, side};
  game.at(kingSide ? 6 : 4, rank) = Square{RookGlyph, side};
  game.at(5, rank) = Square{EmptyGlyph, 0};
  game.at(kingSide ? 8 : 1, rank) = Square{EmptyGlyph, 0};
}

bool PlayMove(GameState& game, const Move& move, std::string_view dateText) {
  if (!Playable(game, move)) return false;
  MoveRecord& entry = game.history[std::size_t(game.moveNumber)];
  HalfMove& half = game.whiteToMove == 1 ? entry.white : entry.black;
  half = HalfMove{move.fromFile, move.fromRank, move.toFile, move.toRank,
                  game.at(move.toFile, move.toRank)};
  if (game.whiteToMove == 0) ++game.moveNumber;
  game.whiteToMove = std::uint8_t(1 - game.whiteToMove);

  if (IsCastling(game, move)) {
    // The side that has just moved; a castling move keeps the last move date.
    Castle(game, std::uint8_t(1 - game.whiteToMove),
           move.toFile == 3 ? CastlingKind::QueenSide : CastlingKind::KingSide);
    return true;
  }

  game.lastMoveDate = std::string(dateText.substr(0, kMaxDateLength));
  Square& to = game.at(move.toFile, move.toRank);
  to = game.at(move.fromFile, move.fromRank);
  game.at(move.fromFile, move.fromRank) = Square{EmptyGlyph, 0};

  const bool whiteReachesEighth = move.toRank == 8 && to.side == WhiteSide;
  const bool blackReachesFirst = move.toRank == 1 && to.side == BlackSide;
  if (to.glyph == PawnGlyph && (whiteReachesEighth || blackReachesFirst))
    to.glyph = GlyphOfPiece(kPromotionPiece);
  return true;
}

bool PlayMove(GameState& game, const ChessMove& move, std::string_view dateText) {
  if (!PlayMove(game, move.squares, dateText)) return false;
  if (move.enPassant) {
    // The pawn that took stands on the destination; the one it took, beside
    // the square it came from, leaves the board and is recorded as taken.
    const Move& m = move.squares;
    const std::uint8_t taken = game.at(m.toFile, m.toRank).side == WhiteSide ? BlackSide : WhiteSide;
    game.at(m.toFile, m.fromRank) = Square{EmptyGlyph, 0};
    if (HalfMove* half = LastHalfMove(game)) half->captured = Square{PawnGlyph, taken};
  }
  return true;
}

}  // namespace rookline::game
