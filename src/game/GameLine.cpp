/*
 * Keeps a game as a stack of plies with the base at the bottom. Playing pushes a ply and going
 * back cuts the stack; both then reassess the top ply, which refreshes the legal moves, the ending
 * and the repetition flag together. The two material tests stand apart and read only the
 * placement.
 */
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
          // The parity of file plus rank tells the square's colour: c1 gives 4 and f8 gives 14,
          // both even, so bishops there share a colour.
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

bool CannotMate(const ChessPosition& position, bool white) {
  struct Material {
    int knights = 0, bishops = 0, others = 0;  // others: pawns, rooks, queens
    bool bishopColours[2] = {false, false};
  } own, their;
  for (int file = 1; file <= 8; ++file) {
    for (int rank = 1; rank <= 8; ++rank) {
      const Piece piece = position.pieceAt(file, rank);
      if (piece == Piece::None || piece == Piece::King) continue;
      Material& side = position.whiteAt(file, rank) == white ? own : their;
      if (piece == Piece::Knight)
        ++side.knights;
      else if (piece == Piece::Bishop) {
        ++side.bishops;
        side.bishopColours[(file + rank) % 2] = true;
      } else
        ++side.others;
    }
  }
  if (own.others > 0) return false;
  if (own.knights == 0 && own.bishops == 0) return true;
  const bool theirsBare = their.knights == 0 && their.bishops == 0 && their.others == 0;
  // Two knights count as able to mate, even against a bare king, since the question is whether any
  // series of moves could do it.
  if (own.bishops == 0) return own.knights == 1 && theirsBare;
  if (own.knights > 0 || (own.bishopColours[0] && own.bishopColours[1])) return false;
  // Bishops on one colour mate only against a piece that can stand on the
  // other colour next to the king.
  const int colour = own.bishopColours[0] ? 0 : 1;
  return their.knights == 0 && their.others == 0 && !their.bishopColours[1 - colour];
}

GameLine::GameLine(const ChessPosition& base) {
  plies_.push_back({base, base, 0});
  assess();
}

void GameLine::play(const ChessMove& move) {
  // The new ply starts as a copy of the current position, so the earlier one stays as it was for
  // going back and for repetitions.
  Ply next{now(), {}, 0};
  next.position.play(move);
  const bool resets = move.piece == Piece::Pawn || move.captured != Piece::None;
  next.quiet = resets ? 0 : plies_.back().quiet + 1;
  plies_.push_back(std::move(next));
  assess();
}

void GameLine::backTo(std::size_t halfMoves) {
  // A count beyond the moves played changes nothing; 0 leaves the base alone, so the stack is
  // never empty.
  if (halfMoves >= plies_.size()) return;
  plies_.resize(halfMoves + 1);
  assess();
}

void GameLine::assess() {
  Ply& last = plies_.back();
  legal_ = last.position.legalMoves();
  last.repetitionKey = last.position;
  // Legal moves are asked, so a pawn that is pinned and may not take en passant does not make the
  // position a different one.
  if (std::none_of(legal_.begin(), legal_.end(), [](const ChessMove& m) { return m.enPassant; }))
    last.repetitionKey.forgetEnPassant();
  // Having no legal move is tested first, so mate or stalemate outranks a lack of material.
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
  // Steps of two keep the same side to move. If both sides move a knight out and back twice from
  // the base, quiet is 8, and the plies 4 and 8 back match: seen reaches 3.
  const std::size_t reach = std::min<std::size_t>(std::size_t(last.quiet), at);
  int seen = 1;
  for (std::size_t back = 2; back <= reach; back += 2)
    if (plies_[at - back].repetitionKey == last.repetitionKey) ++seen;
  repeatedThrice_ = seen >= 3;
}

}  // namespace rookline::game
