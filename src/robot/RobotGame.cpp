#include "robot/RobotGame.h"

#include <algorithm>

#include "game/Referee.h"

namespace rookline::robot {
namespace {

using game::ChessMove;
using game::ChessPosition;
using game::Piece;

constexpr int kFiftyMovePlies = 100;

std::string Capitals(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string CastlingField(const FramedBoard& board) {
  const auto holds = [&](int file, int rank, Piece piece, bool white) {
    return board.at(file, rank) == FramedSquare{piece, white};
  };
  std::string field;
  if (holds(5, 1, Piece::King, true)) {
    if (holds(8, 1, Piece::Rook, true)) field += 'K';
    if (holds(1, 1, Piece::Rook, true)) field += 'Q';
  }
  if (holds(5, 8, Piece::King, false)) {
    if (holds(8, 8, Piece::Rook, false)) field += 'k';
    if (holds(1, 8, Piece::Rook, false)) field += 'q';
  }
  return field.empty() ? "-" : field;
}

// The square a pawn passed over when the panel's last move is its
// two-square step; "-" otherwise.
std::string EnPassantField(const FramedBoard& board) {
  const std::string& last = board.lastMove;
  if (last.size() != 4) return "-";
  const int fromFile = (last[0] | 0x20) - 'a' + 1;
  const int toFile = (last[2] | 0x20) - 'a' + 1;
  const int fromRank = last[1] - '0';
  const int toRank = last[3] - '0';
  if (fromFile < 1 || fromFile > 8 || fromFile != toFile) return "-";
  const bool whiteMoved = !board.whiteToMove;
  if (whiteMoved ? (fromRank != 2 || toRank != 4) : (fromRank != 7 || toRank != 5)) return "-";
  if (board.at(toFile, toRank) != FramedSquare{Piece::Pawn, whiteMoved}) return "-";
  if (board.at(toFile, whiteMoved ? 3 : 6).piece != Piece::None) return "-";
  return std::string(1, char('a' + toFile - 1)) + (whiteMoved ? '3' : '6');
}

// The position as repetitions count it: a square a pawn passed over counts
// only when a pawn can take on it.
ChessPosition RepetitionKey(ChessPosition position) {
  const auto moves = position.legalMoves();
  if (std::none_of(moves.begin(), moves.end(), [](const ChessMove& m) { return m.enPassant; }))
    position.forgetEnPassant();
  return position;
}

// A board no legal game reaches, in ways the rules make plain.
bool PlainlyUnreachable(const FramedBoard& board) {
  int pieces[2] = {0, 0}, pawns[2] = {0, 0};
  for (int rank = 1; rank <= 8; ++rank) {
    for (int file = 1; file <= 8; ++file) {
      const FramedSquare& square = board.at(file, rank);
      if (square.piece == Piece::None) continue;
      ++pieces[square.white ? 1 : 0];
      if (square.piece == Piece::Pawn) {
        ++pawns[square.white ? 1 : 0];
        if (rank == 1 || rank == 8) return true;
      }
    }
  }
  return pieces[0] > 16 || pieces[1] > 16 || pawns[0] > 8 || pawns[1] > 8;
}

}  // namespace

bool SamePlacement(const ChessPosition& position, const FramedBoard& board) {
  if (position.whiteToMove() != board.whiteToMove) return false;
  for (int rank = 1; rank <= 8; ++rank) {
    for (int file = 1; file <= 8; ++file) {
      const FramedSquare& square = board.at(file, rank);
      if (position.pieceAt(file, rank) != square.piece) return false;
      if (square.piece != Piece::None && position.whiteAt(file, rank) != square.white) return false;
    }
  }
  return true;
}

std::string EngineMoveText(const ChessMove& move) {
  std::string text = game::SquareName(move.squares.fromFile, move.squares.fromRank) +
                     game::SquareName(move.squares.toFile, move.squares.toRank);
  switch (move.promotion) {
    case Piece::Queen: text += 'q'; break;
    case Piece::Rook: text += 'r'; break;
    case Piece::Bishop: text += 'b'; break;
    case Piece::Knight: text += 'n'; break;
    default: break;
  }
  return text;
}

void RobotGame::reset() {
  refereeOn_ = false;
  lastBoard_.reset();
  baseFen_.clear();
  line_ = std::vector<Ply>();
  moves_ = std::vector<std::string>();
  reachable_ = false;
}

bool RobotGame::playable(const ChessMove& move) const {
  if (move.promotion != Piece::None && move.promotion != Piece::Queen) return false;
  return !move.enPassant || refereeOn_;
}

std::vector<std::string> RobotGame::playableMoves() const {
  std::vector<std::string> moves;
  if (line_.empty()) return moves;
  for (const ChessMove& move : line_.back().position.legalMoves())
    if (playable(move)) moves.push_back(EngineMoveText(move));
  return moves;
}

bool RobotGame::followsByOneMove(const FramedBoard& board) {
  if (line_.empty() || !reachable_ || moves_.size() >= kMostPlies) return false;
  const ChessPosition& from = line_.back().position;
  for (const ChessMove& move : from.legalMoves()) {
    // The Local promotes to a queen, and only a referee takes en passant.
    if (!playable(move)) continue;
    // The panel names the last move's squares in capitals.
    if (!board.lastMove.empty() && board.lastMove != Capitals(EngineMoveText(move).substr(0, 4)))
      continue;
    ChessPosition next = from;
    next.play(move);
    if (!SamePlacement(next, board)) continue;
    line_.push_back(
        {next, move.piece == Piece::Pawn || move.captured != Piece::None, RepetitionKey(next)});
    moves_.push_back(EngineMoveText(move));
    return true;
  }
  return false;
}

bool RobotGame::returnsToEarlier(const FramedBoard& board) {
  for (std::size_t i = line_.size(); i-- > 0;) {
    if (!SamePlacement(line_[i].position, board)) continue;
    line_.resize(i + 1);
    moves_.resize(i);
    return true;
  }
  return false;
}

bool RobotGame::startFrom(const FramedBoard& board) {
  line_.clear();
  moves_.clear();
  baseFen_ = PlacementFen(board) + " " + CastlingField(board) + " " + EnPassantField(board) + " 0 1";
  if (PlainlyUnreachable(board)) return false;
  const auto position = ChessPosition::fromFen(baseFen_);
  if (!position) return false;  // a king missing, or two
  // The side that has just moved cannot have left its king attacked.
  if (position->kingInCheck(!board.whiteToMove)) return false;
  line_.push_back({*position, true, RepetitionKey(*position)});
  return true;
}

std::string RobotGame::endingOf() const {
  const ChessPosition& now = line_.back().position;
  if (now.legalMoves().empty()) {
    if (now.inCheck())
      return std::string("Checkmate: ") + std::string(game::SideName(!now.whiteToMove())) +
             " wins.";
    return "Stalemate: the game is drawn.";
  }
  if (game::InsufficientMaterial(now)) return "Neither side can mate: the game is drawn.";
  int quiet = 0;
  for (std::size_t i = line_.size(); i-- > 1 && !line_[i].resetsFiftyMoves;) ++quiet;
  if (quiet >= kFiftyMovePlies) return "Fifty moves without a capture or a pawn move: a draw.";
  const ChessPosition& key = line_.back().repetitionKey;
  if (std::count_if(line_.begin(), line_.end(),
                    [&](const Ply& ply) { return ply.repetitionKey == key; }) >= 3)
    return "The same position for the third time: a draw.";
  return {};
}

BoardReading RobotGame::see(const FramedBoard& board) {
  BoardReading reading;
  reading.sameBoard = lastBoard_ && *lastBoard_ == board;
  lastBoard_ = board;
  reading.oneMoveOn = followsByOneMove(board);
  if (!reading.oneMoveOn && !(reachable_ && returnsToEarlier(board)))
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
    reading.standing = playableMoves().empty() ? Standing::Unreachable : Standing::OurTurn;
  }
  return reading;
}

}  // namespace rookline::robot
