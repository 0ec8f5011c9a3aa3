/*
 * Matches each new board against the game followed so far and decides whether the robot should
 * move. see() tries one legal move forward, then an earlier position, then a fresh start from the
 * board. line_ holds the positions and moves_ the same moves as text, so whatever changes one must
 * change the other. playableMoves() and endingOf() then read the position that see() settled on.
 */
#include "robot/RobotGame.h"

#include <algorithm>

namespace rookline::robot {
namespace {

using game::ChessMove;
using game::ChessPosition;
using game::Piece;

}  // namespace

bool SamePlacement(const ChessPosition& a, const ChessPosition& b) {
  return a.whiteToMove() == b.whiteToMove() && a.placement() == b.placement();
}

std::string EngineMoveText(const ChessMove& move) {
  std::string text = game::SquareName(move.squares.fromFile, move.squares.fromRank) +
                     game::SquareName(move.squares.toFile, move.squares.toRank);
  if (move.promotion != Piece::None) text += game::PieceLetter(move.promotion, false);
  return text;
}

void RobotGame::reset() {
  refereeOn_ = false;
  lastBoard_.reset();
  baseFen_.clear();
  line_.reset();
  // Assigning a new vector lets the old storage go, where clear() would keep its capacity.
  moves_ = std::vector<std::string>();
  reachable_ = false;
}

bool RobotGame::playable(const ChessMove& move) const {
  if (!game::RecordCanPlay(move)) return false;
  return !move.enPassant || refereeOn_;
}

std::vector<std::string> RobotGame::playableMoves() const {
  std::vector<std::string> moves;
  if (!line_) return moves;
  for (const ChessMove& move : line_->legalMoves())
    if (playable(move)) moves.push_back(EngineMoveText(move));
  return moves;
}

bool RobotGame::followsByOneMove(const ChessPosition& board,
                                 const std::optional<game::Move>& lastMove) {
  // At the limit the board is refused here, and see() goes on to an earlier position or a new
  // base.
  if (!line_ || !reachable_ || moves_.size() >= kMostPlies) return false;
  const ChessPosition& from = line_->now();
  for (const ChessMove& move : line_->legalMoves()) {
    // The Local promotes to a queen, and only a referee takes en passant.
    if (!playable(move)) continue;
    // The panel names the last move's squares.
    if (lastMove && *lastMove != move.squares) continue;
    ChessPosition next = from;
    next.play(move);
    if (!SamePlacement(next, board)) continue;
    const ChessMove played = move;  // play() renews the legal moves
    line_->play(played);
    moves_.push_back(EngineMoveText(played));
    return true;
  }
  return false;
}

bool RobotGame::returnsToEarlier(const ChessPosition& board) {
  if (!line_) return false;
  // Newest first, beginning with the current position, so a plain redraw removes nothing and a
  // repeated placement loses the fewest moves. With four half-moves and a match at 2, moves_ keeps
  // its first two.
  for (std::size_t i = line_->halfMoves() + 1; i-- > 0;) {
    if (!SamePlacement(line_->at(i), board)) continue;
    line_->backTo(i);
    moves_.resize(i);
    return true;
  }
  return false;
}

bool RobotGame::startFrom(const FramedPosition& board) {
  // Cleared first, so a board refused below leaves no line, moves or base behind.
  line_.reset();
  moves_.clear();
  baseFen_.clear();
  const auto& position = board.position;
  if (!position) return false;
  if (!game::WhyUnreachable(position->placement(), position->whiteToMove()).empty()) return false;
  baseFen_ = position->toFen();
  line_.emplace(*position);
  return true;
}

std::string RobotGame::endingOf() const {
  const ChessPosition& now = line_->now();
  switch (line_->ending()) {
    case game::GameEnd::Checkmate:
      // The side to move is the one mated, so the other is named.
      return std::string("Checkmate: ") + std::string(game::SideName(!now.whiteToMove())) +
             " wins.";
    case game::GameEnd::Stalemate:
      return "Stalemate: the game is drawn.";
    case game::GameEnd::InsufficientMaterial:
      return "Neither side can mate: the game is drawn.";
    case game::GameEnd::None:
      break;
  }
  return {};
}

BoardReading RobotGame::see(const FramedPosition& board) {
  BoardReading reading;
  // Compared before lastBoard_ is overwritten, or every board would equal itself.
  reading.sameBoard = lastBoard_ && *lastBoard_ == board;
  lastBoard_ = board;
  if (board.position) reading.oneMoveOn = followsByOneMove(*board.position, board.lastMove);
  if (!reading.oneMoveOn && !(reachable_ && board.position && returnsToEarlier(*board.position)))
    reachable_ = startFrom(board);
  if (!reachable_) {
    reading.standing = Standing::Unreachable;
    return reading;
  }
  reading.ending = endingOf();
  if (!reading.ending.empty()) {
    reading.standing = Standing::Over;
  } else if (board.whiteToMove != robotWhite_) {
    reading.standing = Standing::TheirTurn;
  } else {
    // The game may not be over and still offer nothing playable, as when the only legal move is en
    // passant with the referee off.
    reading.standing = playableMoves().empty() ? Standing::Unreachable : Standing::OurTurn;
  }
  return reading;
}

}  // namespace rookline::robot
