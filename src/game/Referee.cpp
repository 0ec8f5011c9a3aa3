#include "game/Referee.h"

#include <algorithm>
#include <cctype>

#include "game/History.h"

namespace rookline::game {
namespace {

constexpr std::string_view kOverHint = " [over] starts a new game and [back] takes the last move back.";

// The piece a glyph of the board stands for; nullopt for a glyph that is no
// piece and no empty square.
std::optional<char> FenLetter(const Square& square) {
  if (square.glyph == EmptyGlyph) return ' ';
  constexpr std::pair<std::uint8_t, char> kLetters[] = {
      {PawnGlyph, 'p'}, {KnightGlyph, 'n'}, {BishopGlyph, 'b'},
      {RookGlyph, 'r'}, {QueenGlyph, 'q'},  {KingGlyph, 'k'}};
  for (const auto& [glyph, letter] : kLetters)
    if (square.glyph == glyph)
      return square.side == WhiteSide ? char(std::toupper(letter)) : letter;
  return std::nullopt;
}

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
  std::string fen;
  int kings[2] = {0, 0};
  for (int rank = 8; rank >= 1; --rank) {
    int empty = 0;
    for (int file = 1; file <= 8; ++file) {
      const std::optional<char> letter = FenLetter(game.at(file, rank));
      if (!letter) {
        why = "the square " + SquareName(file, rank) + " holds something that is no piece";
        return std::nullopt;
      }
      if (*letter == ' ') {
        ++empty;
        continue;
      }
      if (*letter == 'p' || *letter == 'P') {
        if (rank == 1 || rank == 8) {
          why = "a pawn stands on " + SquareName(file, rank);
          return std::nullopt;
        }
      }
      if (*letter == 'k' || *letter == 'K') ++kings[*letter == 'K' ? 1 : 0];
      if (empty > 0) fen += char('0' + empty);
      empty = 0;
      fen += *letter;
    }
    if (empty > 0) fen += char('0' + empty);
    if (rank > 1) fen += '/';
  }
  for (const bool white : {true, false}) {
    const int count = kings[white ? 1 : 0];
    if (count != 1) {
      why = std::string(SideName(white)) + (count == 0 ? " has no king" : " has more than one king");
      return std::nullopt;
    }
  }
  const bool whiteToMove = game.whiteToMove == 1;
  fen += whiteToMove ? " w " : " b ";
  std::string rights;
  const auto keeps = [&](int rookFile, int rank) {
    const std::uint8_t side = rank == 1 ? WhiteSide : BlackSide;
    return game.at(5, rank) == Square{KingGlyph, side} &&
           game.at(rookFile, rank) == Square{RookGlyph, side} && !Touched(game, 5, rank) &&
           !Touched(game, rookFile, rank);
  };
  if (keeps(8, 1)) rights += 'K';
  if (keeps(1, 1)) rights += 'Q';
  if (keeps(8, 8)) rights += 'k';
  if (keeps(1, 8)) rights += 'q';
  fen += rights.empty() ? "-" : rights;
  std::string passed = "-";
  if (const HalfMove* last = LastHalfMove(game); last != nullptr && last->played()) {
    const int homeRank = whiteToMove ? 7 : 2, stepRank = whiteToMove ? 5 : 4;
    const std::uint8_t mover = whiteToMove ? BlackSide : WhiteSide;
    if (last->fromFile == last->toFile && last->fromRank == homeRank && last->toRank == stepRank &&
        OnBoard(last->toFile, last->toRank) &&
        game.at(last->toFile, last->toRank) == Square{PawnGlyph, mover})
      passed = SquareName(last->toFile, (homeRank + stepRank) / 2);
  }
  fen += " " + passed;
  std::optional<ChessPosition> position = ChessPosition::fromFen(fen);
  if (!position) {
    why = "its board is not one the rules know";
    return std::nullopt;
  }
  if (position->kingInCheck(!whiteToMove)) {
    why = std::string(SideName(!whiteToMove)) + ", who has just moved, is in check";
    return std::nullopt;
  }
  return position;
}

std::optional<ChessMove> FindLegal(const std::vector<ChessMove>& legal, const Move& move) {
  // A pawn reaching the last rank becomes a queen, as the record plays it.
  const auto found = std::find_if(legal.begin(), legal.end(), [&](const ChessMove& m) {
    return m.squares == move && (m.promotion == Piece::None || m.promotion == Piece::Queen);
  });
  if (found == legal.end()) return std::nullopt;
  return *found;
}

std::string Capitalised(std::string text) {
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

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

std::string RefusalSentence(std::string_view clause) {
  std::string text(clause);
  constexpr std::string_view kLeaves = "it leaves ";
  constexpr std::string_view kPasses = "the king would pass through ";
  if (text.starts_with(kLeaves)) {
    text = "That leaves " + text.substr(kLeaves.size());
  } else if (text.starts_with(kPasses)) {
    text = "The king may not castle through " + text.substr(kPasses.size());
  } else if (text.find(" may no longer castle ") != std::string::npos) {
    // Whether the king or the rook moved, or the rook was taken, the right
    // is gone; the sentence says only that.
    text = text.substr(0, text.find(':'));
  }
  return Capitalised(std::move(text)) + ".";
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
  positions_.assign(1, ChessPosition::start());
  quietHalfMoves_.assign(1, 0);
  // Replayed from the opening, the game's whole story is known: castling
  // rights, en passant, repetitions and the moves since a capture.
  bool replayed = true;
  const int halfMoves = HalfMovesBefore(game);
  legal_ = positions_.back().legalMoves();
  for (int index = 0; index < halfMoves && replayed; ++index) {
    const HalfMove* half = HalfMoveAt(game, index / 2 + 1, index % 2 == 0);
    const std::optional<ChessMove> move =
        half != nullptr && half->played()
            ? FindLegal(legal_, Move{half->fromFile, half->fromRank, half->toFile, half->toRank})
            : std::nullopt;
    if (!move) {
      replayed = false;
      break;
    }
    ChessPosition next = positions_.back();
    next.play(*move);
    const bool resets = move->piece == Piece::Pawn || move->captured != Piece::None;
    quietHalfMoves_.push_back(resets ? 0 : quietHalfMoves_.back() + 1);
    positions_.push_back(next);
    legal_ = next.legalMoves();
    if (std::none_of(legal_.begin(), legal_.end(), [](const ChessMove& m) { return m.enPassant; }))
      positions_.back().forgetEnPassant();
  }
  if (replayed) {
    const ChessPosition& now = positions_.back();
    for (int file = 1; file <= 8 && replayed; ++file)
      for (int rank = 1; rank <= 8 && replayed; ++rank)
        replayed = now.squareAt(file, rank) == game.at(file, rank);
    replayed = replayed && now.whiteToMove() == (game.whiteToMove == 1);
  }
  if (!replayed) {
    std::optional<ChessPosition> fromBoard = PositionFromBoard(game, cannotJudge_);
    if (!fromBoard) {
      state_ = State::CannotJudge;
      ending_ = GameEnd::None;
      return;
    }
    positions_.assign(1, *fromBoard);
    quietHalfMoves_.assign(1, 0);
  }
  state_ = State::Judging;
  assess();
}

void Referee::assess() {
  const ChessPosition& now = positions_.back();
  legal_ = now.legalMoves();
  if (std::none_of(legal_.begin(), legal_.end(), [](const ChessMove& m) { return m.enPassant; }))
    positions_.back().forgetEnPassant();
  if (legal_.empty())
    ending_ = now.inCheck() ? GameEnd::Checkmate : GameEnd::Stalemate;
  else if (InsufficientMaterial(now))
    ending_ = GameEnd::InsufficientMaterial;
  else
    ending_ = GameEnd::None;
  // The same position (same side to move, same rights) a third time, looked
  // for only since the last capture or pawn move, which no position before
  // can repeat.
  const std::size_t last = positions_.size() - 1;
  const std::size_t reach = std::size_t(std::min<int>(quietHalfMoves_.back(), int(last)));
  int seen = 1;
  for (std::size_t back = 2; back <= reach; back += 2)
    if (positions_[last - back] == positions_[last]) ++seen;
  repeatedThrice_ = seen >= 3;
}

std::string Referee::refusal(const Move& move) const {
  if (state_ != State::Judging) return {};
  const bool whiteMoved = !position().whiteToMove();
  switch (ending_) {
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
  const std::string why = position().whyNotLegal(move);
  return why.empty() ? std::string() : RefusalSentence(why);
}

std::vector<std::string> Referee::played(GameState& game, const Move& move) {
  if (state_ != State::Judging) return {};
  const std::optional<ChessMove> chessMove = FindLegal(legal_, move);
  if (!chessMove) {
    // Not a move Refusal allowed: take stock of the record afresh next time.
    state_ = State::Unseen;
    return {};
  }
  if (chessMove->enPassant) {
    // The pawn that took stands on the destination; the one it took, beside
    // the square it came from, leaves the board and is recorded as taken.
    const std::uint8_t taken = position().whiteToMove() ? BlackSide : WhiteSide;
    game.at(move.toFile, move.fromRank) = Square{EmptyGlyph, 0};
    if (HalfMove* half = LastHalfMove(game)) half->captured = Square{PawnGlyph, taken};
  }
  ChessPosition next = positions_.back();
  next.play(*chessMove);
  const bool resets = chessMove->piece == Piece::Pawn || chessMove->captured != Piece::None;
  quietHalfMoves_.push_back(resets ? 0 : quietHalfMoves_.back() + 1);
  positions_.push_back(next);
  remember(game);
  for (int file = 1; file <= 8; ++file)
    for (int rank = 1; rank <= 8; ++rank)
      if (next.squareAt(file, rank) != game.at(file, rank)) state_ = State::Unseen;
  if (state_ == State::Unseen) return {};  // the record did not play it as the rules do
  assess();

  std::vector<std::string> said;
  const bool whiteMoved = !next.whiteToMove();
  switch (ending_) {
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
  if (repeatedThrice_)
    said.emplace_back("A draw may be claimed: this position has now stood three times.");
  // Said once, when the fiftieth move of each side is played; the claim
  // stays open afterwards.
  if (quietHalfMoves_.back() == 100)
    said.emplace_back("A draw may be claimed: fifty moves without a capture or a pawn move.");
  return said;
}

std::optional<Board> Referee::boardBeforeLastHalfMove() const {
  if (state_ != State::Judging || positions_.size() < 2) return std::nullopt;
  const ChessPosition& before = positions_[positions_.size() - 2];
  Board board{};
  for (int file = 1; file <= 8; ++file)
    for (int rank = 1; rank <= 8; ++rank)
      board[std::size_t(file - 1)][std::size_t(rank - 1)] = before.squareAt(file, rank);
  return board;
}

}  // namespace rookline::game
