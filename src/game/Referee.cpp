#include "game/Referee.h"

#include <algorithm>
#include <cctype>

#include "game/History.h"

namespace rookline::game {
namespace {

constexpr std::string_view kOverHint = " [over] starts a new game and [back] takes the last move back.";

bool Touched(const GameState& game, int file, int rank) {
  for (int number = 1; number <= kLastMoveNumber; ++number) {
    for (const bool white : {true, false}) {
      const HalfMove* half = HalfMoveAt(game, number, white);
      if (half == nullptr || !half->played()) continue;
      if ((half->fromFile == file && half->fromRank == rank) ||
          (half->toFile == file && half->toRank == rank))
        return true;
    }
  }
  return false;
}

// The record's board as a position, with the castling rights a king and rook
// on their squares keep when no recorded half-move touched them, and the en
// passant square of a last half-move that was a pawn's two-square step.
// Nothing, with the reason in `why`, when no legal game reaches it.
std::optional<ChessPosition> PositionFromBoard(const GameState& game, std::string& why) {
  std::string where;
  const std::optional<Placement> placement = PlacementOfBoard(game.board, &where);
  if (!placement) {
    why = "the square " + where + " holds something that is no piece";
    return std::nullopt;
  }
  const bool whiteToMove = game.whiteToMove == 1;
  why = WhyUnreachable(*placement, whiteToMove);
  if (!why.empty()) return std::nullopt;
  const auto untouched = [&](int rookFile, int rank) {
    return !Touched(game, 5, rank) && !Touched(game, rookFile, rank);
  };
  std::optional<Move> lastMove;
  if (const HalfMove* last = LastHalfMove(game); last != nullptr && last->played())
    lastMove = Move{last->fromFile, last->fromRank, last->toFile, last->toRank};
  std::optional<ChessPosition> position = ChessPosition::fromBoard(
      *placement, whiteToMove, lastMove,
      {untouched(8, 1), untouched(1, 1), untouched(8, 8), untouched(1, 8)});
  if (!position) why = "its board is not one the rules know";
  return position;
}

std::string Capitalised(std::string text) {
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::string RefusalSentence(const Refusal& refusal) {
  const std::string side(SideName(refusal.white));
  const std::string at = refusal.atFile != 0 ? SquareName(refusal.atFile, refusal.atRank) : "";
  const Move& move = refusal.move;
  switch (refusal.reason) {
    case RefusalReason::None:
      return {};
    case RefusalReason::OtherSidesPiece:
      return "The " + std::string(PieceName(refusal.piece)) + " on " +
             SquareName(move.fromFile, move.fromRank) + " is " + side + "'s, and it is " +
             std::string(SideName(!refusal.white)) + "'s move.";
    case RefusalReason::LeavesKingInCheck:
      return "That leaves " + side + "'s king in check.";
    case RefusalReason::PutsKingInCheck:
      return "That puts " + side + "'s king in check.";
    case RefusalReason::EnPassantLeavesKingInCheck:
      return "Taking en passant on " + SquareName(move.toFile, move.toRank) + " leaves " + side +
             "'s king in check.";
    case RefusalReason::EnPassantTooLate:
      return "It is too late to take the pawn on " + at +
             " en passant: that may be done only on the move right after it passed.";
    case RefusalReason::CastlingThroughAttack:
      return "The king may not castle through " + at + ", which " +
             std::string(SideName(!refusal.white)) + " attacks.";
    case RefusalReason::CastlingRightLost:
      // Whether the king or the rook moved, or the rook was taken, the right
      // is gone; the sentence says only that.
      return side + " may no longer castle on the " +
             (move.toFile == 7 ? "king's side." : "queen's side.");
    default:
      return Capitalised(RefusalClause(refusal)) + ".";
  }
}

void Referee::restart() {
  state_ = State::Unseen;
  cannotJudge_.clear();
}

bool Referee::matches(const GameState& game) const {
  return state_ != State::Unseen && game.whiteToMove == whiteToMove_ &&
         game.moveNumber == moveNumber_ && game.board == board_ && game.history == history_;
}

void Referee::remember(const GameState& game) {
  board_ = game.board;
  history_ = game.history;
  whiteToMove_ = game.whiteToMove;
  moveNumber_ = game.moveNumber;
}

std::string Referee::follow(const GameState& game) {
  // A game the referee cannot judge stays so until Restart: the players go
  // on as without a referee.
  if (state_ == State::CannotJudge || matches(game)) return {};
  rebuild(game);
  if (state_ != State::CannotJudge) return {};
  return "The referee cannot judge this game: " + cannotJudge_ +
         ". Moves are not checked until a new game or a load.";
}

void Referee::rebuild(const GameState& game) {
  remember(game);
  line_ = GameLine();
  // Replayed from the opening, the game's whole story is known: castling
  // rights, en passant, repetitions and the moves since a capture.
  bool replayed = true;
  const int halfMoves = HalfMovesBefore(game);
  for (int index = 0; index < halfMoves && replayed; ++index) {
    const HalfMove* half = HalfMoveAt(game, index / 2 + 1, index % 2 == 0);
    const std::optional<ChessMove> move =
        half != nullptr && half->played()
            ? RecordedMove(line_.legalMoves(),
                           Move{half->fromFile, half->fromRank, half->toFile, half->toRank})
            : std::nullopt;
    if (!move) {
      replayed = false;
      break;
    }
    line_.play(*move);
  }
  replayed = replayed && BoardOfPlacement(line_.now().placement()) == game.board &&
             line_.now().whiteToMove() == (game.whiteToMove == 1);
  if (!replayed) {
    std::optional<ChessPosition> fromBoard = PositionFromBoard(game, cannotJudge_);
    if (!fromBoard) {
      state_ = State::CannotJudge;
      line_ = GameLine();
      return;
    }
    line_ = GameLine(*fromBoard);
  }
  state_ = State::Judging;
}

std::string Referee::refusal(const Move& move) const {
  if (state_ != State::Judging) return {};
  const bool whiteMoved = !position().whiteToMove();
  switch (line_.ending()) {
    case GameEnd::Checkmate:
      return "The game is over: " + std::string(SideName(whiteMoved)) + " won by checkmate." +
             std::string(kOverHint);
    case GameEnd::Stalemate:
      return "The game is over: it was drawn by stalemate." + std::string(kOverHint);
    case GameEnd::InsufficientMaterial:
      return "The game is over: it was drawn, as neither side can mate." + std::string(kOverHint);
    case GameEnd::None:
      break;
  }
  Refusal why = position().refusal(move);
  if (why.reason == RefusalReason::PawnTakesNothing && enPassantMissed(move)) {
    why.reason = RefusalReason::EnPassantTooLate;
    why.atFile = move.toFile;
    why.atRank = move.fromRank;
  }
  return RefusalSentence(why);
}

bool Referee::enPassantMissed(const Move& move) const {
  // The same side was to move two half-moves ago, when this very capture
  // was an en passant capture it could make; the pawn it would take has
  // not moved since.
  const std::size_t now = line_.halfMoves();
  if (now < 2) return false;
  const std::optional<ChessMove> then = RecordedMove(line_.at(now - 2).legalMoves(), move);
  return then && then->enPassant &&
         position().pieceAt(move.toFile, move.fromRank) == Piece::Pawn &&
         position().whiteAt(move.toFile, move.fromRank) != position().whiteToMove();
}

std::optional<ChessMove> Referee::legalMove(const Move& move) const {
  if (state_ != State::Judging || line_.ending() != GameEnd::None) return std::nullopt;
  return RecordedMove(line_.legalMoves(), move);
}

std::vector<std::string> Referee::played(const GameState& game, const Move& move) {
  if (state_ != State::Judging) return {};
  const std::optional<ChessMove> chessMove = RecordedMove(line_.legalMoves(), move);
  if (!chessMove) {
    // Not a move Refusal allowed: take stock of the record afresh next time.
    state_ = State::Unseen;
    return {};
  }
  line_.play(*chessMove);
  remember(game);
  const ChessPosition& next = line_.now();
  if (BoardOfPlacement(next.placement()) != game.board) {
    state_ = State::Unseen;  // the record did not play it as the rules do
    return {};
  }

  std::vector<std::string> said;
  const bool whiteMoved = !next.whiteToMove();
  switch (line_.ending()) {
    case GameEnd::Checkmate:
      said.push_back("Checkmate. " + std::string(SideName(whiteMoved)) + " wins.");
      return said;
    case GameEnd::Stalemate:
      said.emplace_back("Stalemate. The game is drawn.");
      return said;
    case GameEnd::InsufficientMaterial:
      said.emplace_back("Neither side has the pieces left to mate. The game is drawn.");
      return said;
    case GameEnd::None:
      break;
  }
  if (next.inCheck()) said.emplace_back("Check.");
  if (line_.repeatedThrice())
    said.emplace_back("A draw may be claimed: this position has now stood three times.");
  // Said once, when the fiftieth move of each side is played; the claim
  // stays open afterwards.
  if (line_.quietHalfMoves() == kFiftyMoveHalfMoves)
    said.emplace_back("A draw may be claimed: fifty moves without a capture or a pawn move.");
  return said;
}

std::optional<Board> Referee::boardBeforeLastHalfMove() const {
  if (state_ != State::Judging || line_.halfMoves() < 1) return std::nullopt;
  return BoardOfPlacement(line_.at(line_.halfMoves() - 1).placement());
}

}  // namespace rookline::game
