#pragma once
// The game as the robot follows it from the boards the Local Node sends.
// A board is one legal move on from the last one (the move the panel
// names), or one seen before in this game (a move taken back, a redraw),
// or a game of its own (a new game, a loaded one, a move the rules do not
// allow): then the robot starts from that board, with the castling rights
// its kings and rooks still allow and the en passant square its last move
// leaves. Keeping the moves lets the engine know castling rights, the en
// passant square and repetitions. The game ends as the referee ends it: a
// position seen three times or fifty quiet moves only make a draw a player
// may claim, and the robot plays on, as the Local does.
//
// The robot plays only moves the Local carries out as chess: a pawn
// promotes to a queen only, and takes en passant only while the Local says
// its referee is on (without it the taken pawn stays on the board).
#include <optional>
#include <string>
#include <vector>

#include "game/ChessPosition.h"
#include "game/GameLine.h"
#include "game/GameState.h"
#include "robot/BoardFrame.h"

namespace rookline::robot {

// What the robot makes of the latest board.
enum class Standing {
  TheirTurn,    // the other side is to move
  OurTurn,      // the robot is to move, and has moves it may play
  Unreachable,  // no legal game reaches this board, or none of its moves may be played
  Over,         // mate, stalemate or neither side able to mate
};

struct BoardReading {
  Standing standing = Standing::TheirTurn;
  // For Over: what ended the game ("Checkmate: White wins.").
  std::string ending;
  // The board is the one seen last, drawn again.
  bool sameBoard = false;
  // The board is one move on from the one seen last: a move was just made
  // (not taken back, nor a board drawn again).
  bool oneMoveOn = false;
};

class RobotGame {
 public:
  // The most half-moves followed from one starting board: as many as the
  // Local's record holds. A board one move beyond them starts the game
  // afresh from where its pieces stand, so what is kept and compared with
  // each new board stays bounded whatever the caller sends.
  static constexpr std::size_t kMostPlies = 2 * std::size_t(game::kLastMoveNumber);

  explicit RobotGame(bool robotPlaysWhite) : robotWhite_(robotPlaysWhite) {}

  // A fresh game for a new call; what the last one kept is freed.
  void reset();
  // The half-moves followed since the starting board.
  std::size_t pliesFollowed() const { return moves_.size(); }
  void setRefereeOn(bool on) { refereeOn_ = on; }
  bool refereeOn() const { return refereeOn_; }
  bool robotPlaysWhite() const { return robotWhite_; }

  BoardReading see(const FramedPosition& board);
  const std::optional<FramedPosition>& lastSeenBoard() const { return lastBoard_; }

  // The engine's question, valid after an OurTurn: where the game started
  // from (Forsyth-Edwards notation, all six fields), the moves since in the
  // engine's notation ("e2e4", "e7e8q"), and the moves the robot may play
  // now.
  const std::string& baseFen() const { return baseFen_; }
  const std::vector<std::string>& movesSinceBase() const { return moves_; }
  std::vector<std::string> playableMoves() const;
  // The four characters a player types for one of those ("e7e5"; a
  // promotion needs no fifth).
  static std::string typedMove(const std::string& engineMove) { return engineMove.substr(0, 4); }

 private:
  bool playable(const game::ChessMove& move) const;
  bool followsByOneMove(const game::ChessPosition& board, const std::optional<game::Move>& lastMove);
  bool returnsToEarlier(const game::ChessPosition& board);
  bool startFrom(const FramedPosition& board);
  std::string endingOf() const;

  bool robotWhite_;
  bool refereeOn_ = false;
  std::optional<FramedPosition> lastBoard_;
  std::string baseFen_;
  std::optional<game::GameLine> line_;  // from the base position
  std::vector<std::string> moves_;
  bool reachable_ = false;
};

// Whether where the pieces stand and the side to move agree (castling
// rights and the en passant square aside: a board shows neither).
bool SamePlacement(const game::ChessPosition& a, const game::ChessPosition& b);
// The move in the engine's notation: "e2e4", "e7e8q".
std::string EngineMoveText(const game::ChessMove& move);

}  // namespace rookline::robot
