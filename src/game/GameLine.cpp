#include "game/GameLine.h"

#include <algorithm>

namespace rookline::game {

bool InsufficientMaterial(const ChessPosition& position) {
  int knights = 0, bishops = 0;
  bool bishopSquareColours[2] = {false, false};
  for (int file = 1; file <= 8; ++file) {
    for (int rank = 1; rank <= 8; ++rank) {
      switch (position.pieceAt(file, rank)) {
        case Piece::Pawn:
        case Piece::Rook:
        case Piece::Queen:
          return false;
        case Piece::Knight:
          ++knights;
          break;
        case Piece::Bishop:
          ++bishops;
          bishopSquareColours[(file + rank) % 2] = true;
          break;
        default:
          break;
      }
    }
  }
  if (knights + bishops <= 1) return true;
  return knights == 0 && !(bishopSquareColours[0] && bishopSquareColours[1]);
}

GameLine::GameLine(const ChessPosition& base) {
  plies_.push_back({base, base, 0});
  assess();
}

void GameLine::play(const ChessMove& move) {
  Ply next{now(), {}, 0};
  next.position.play(move);
  const bool resets = move.piece == Piece::Pawn || move.captured != Piece::None;
  next.quiet = resets ? 0 : plies_.back().quiet + 1;
  plies_.push_back(std::move(next));
  assess();
}

void GameLine::backTo(std::size_t halfMoves) {
  if (halfMoves >= plies_.size()) return;
  plies_.resize(halfMoves + 1);
  assess();
}

void GameLine::assess() {
  Ply& last = plies_.back();
  legal_ = last.position.legalMoves();
  last.repetitionKey = last.position;
  if (std::none_of(legal_.begin(), legal_.end(), [](const ChessMove& m) { return m.enPassant; }))
    last.repetitionKey.forgetEnPassant();
  if (legal_.empty())
    ending_ = last.position.inCheck() ? GameEnd::Checkmate : GameEnd::Stalemate;
  else if (InsufficientMaterial(last.position))
    ending_ = GameEnd::InsufficientMaterial;
  else
    ending_ = GameEnd::None;
  // The same position (same side to move, same rights) a third time, looked
  // for only since the last capture or pawn move, which no position before
  // can repeat.
  const std::size_t at = plies_.size() - 1;
  const std::size_t reach = std::min<std::size_t>(std::size_t(last.quiet), at);
  int seen = 1;
  for (std::size_t back = 2; back <= reach; back += 2)
    if (plies_[at - back].repetitionKey == last.repetitionKey) ++seen;
  repeatedThrice_ = seen >= 3;
}

}  // namespace rookline::game
