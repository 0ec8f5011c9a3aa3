#pragma once
// The rules of chess, which play on the board leaves to the players: which
// moves a position allows (how each piece moves, check, castling and the
// right to it, en passant, promotion) and, for a move it does not allow,
// why. Used to write a game in standard notation and to read one back.
// Pure: a position is a value, and nothing here draws, asks or reads.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/GameState.h"
#include "game/MoveEntry.h"

namespace rookline::game {

enum class Piece : std::uint8_t { None, Pawn, Knight, Bishop, Rook, Queen, King };

// A pawn reaching the last rank in a Rookline game always becomes a queen.
inline constexpr Piece kPromotionPiece = Piece::Queen;

// What stands on a square: a piece and its side (false on an empty square).
struct PlacedPiece {
  Piece piece = Piece::None;
  bool white = false;
  friend bool operator==(const PlacedPiece&, const PlacedPiece&) = default;
};

// Where the pieces stand, [(rank - 1) * 8 + (file - 1)]: a1, b1, ... h8.
using Placement = std::array<PlacedPiece, 64>;
inline std::size_t PlacementIndex(int file, int rank) {
  return std::size_t((rank - 1) * 8 + (file - 1));
}

// The one table of piece letters, as Forsyth-Edwards notation and the
// engine's moves write them: "PNBRQK" for White, "pnbrqk" for Black; a
// space for no piece.
char PieceLetter(Piece piece, bool white);
// The piece a letter names; nothing for a letter that names none.
std::optional<PlacedPiece> PieceOfLetter(char letter);

// The first field of Forsyth-Edwards notation: where the pieces stand.
std::string FenPlacement(const Placement& placement);

// The glyph the game's board shows for a piece (EmptyGlyph for None).
std::uint8_t GlyphOfPiece(Piece piece);
// The piece a glyph of the game's board shows; nothing for a glyph that is
// no piece and no empty square.
std::optional<Piece> PieceOfGlyph(std::uint8_t glyph);
// The game record's board and the placement, each way; nothing when a
// square of the board holds what is no piece (the first such in `where`).
std::optional<Placement> PlacementOfBoard(const Board& board, std::string* where = nullptr);
Board BoardOfPlacement(const Placement& placement);

// Why no legal game reaches the placement with that side to move, as a
// clause; empty when the rules see no reason. One rule for the referee and
// the robot: each side has one king, at most 16 pieces and 8 pawns, no more
// pieces beyond the opening's than pawns gone (a promotion takes a pawn),
// no pawn on the first or last rank, and the side that has just moved is
// not in check.
std::string WhyUnreachable(const Placement& placement, bool whiteToMove);
// "pawn", "knight", ... for messages.
std::string_view PieceName(Piece piece);
// "White" or "Black".
std::string_view SideName(bool white);
// "e4" for file 5, rank 4.
std::string SquareName(int file, int rank);

// A legal move as the rules see it. Castling is given as the king's move
// (e1 to g1); en passant as the pawn's move to the square passed over.
struct ChessMove {
  Move squares;
  Piece piece = Piece::None;      // what moves
  Piece captured = Piece::None;   // what is taken (a pawn, for en passant)
  Piece promotion = Piece::None;  // what a pawn reaching the last rank becomes
  bool castling = false;
  bool enPassant = false;
  friend bool operator==(const ChessMove&, const ChessMove&) = default;
};

// Why no legal move goes between two squares, as a value: the reason with
// the squares and pieces it is about. Words are made from it where they are
// shown: RefusalClause below, the referee's sentences.
enum class RefusalReason : std::uint8_t {
  None,
  OffBoard,                    // a square is off the board
  NoPiece,                     // nothing stands on the from square
  OtherSidesPiece,             // the piece on the from square is `white`'s, not the mover's
  OwnPieceOnTarget,            // the mover's own `piece` stands on the to square
  NotHowItMoves,               // the piece does not move so
  Blocked,                     // its way is blocked on `at`
  PawnPushOntoPiece,           // a pawn moves straight on, and the to square is not empty
  PawnTakesNothing,            // a pawn moves diagonally onto an empty square
  EnPassantTooLate,            // ... where it could have taken the pawn on `at` a move ago
  LeavesKingInCheck,           // the king of `white` is left attacked
  PutsKingInCheck,             // the king of `white` moves onto an attacked square
  EnPassantLeavesKingInCheck,  // taking en passant leaves the king of `white` attacked
  CastlingRightLost,           // `white` may no longer castle on that side
  CastlingSquaresOccupied,     // a square between is not empty, the first being `at`
  CastlingOutOfCheck,          // a king in check does not castle
  CastlingThroughAttack,       // the king would pass `at`, which the other side attacks
};

struct Refusal {
  RefusalReason reason = RefusalReason::None;
  Move move;
  Piece piece = Piece::None;  // the piece moving; for OwnPieceOnTarget, the one on the target
  bool white = false;         // the side the reason is about (see RefusalReason)
  int atFile = 0, atRank = 0;  // the square the reason names, when it names one
  explicit operator bool() const { return reason != RefusalReason::None; }
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// The refusal as a clause: "a knight does not move from g1 to g4", "it
// leaves White's king in check", "castling needs f1 and g1 empty, and f1 is
// not". Empty for no refusal.
std::string RefusalClause(const Refusal& refusal);

// The record plays a promotion only to kPromotionPiece.
inline bool RecordCanPlay(const ChessMove& move) {
  return move.promotion == Piece::None || move.promotion == kPromotionPiece;
}

// The legal move (one of legal) that a record's four squares play: a pawn
// reaching the last rank becomes a queen. Nothing when none goes there.
std::optional<ChessMove> RecordedMove(const std::vector<ChessMove>& legal, const Move& squares);

class ChessPosition {
 public:
  // The opening position, White to move, every castling right kept.
  static ChessPosition start();
  // A position in Forsyth-Edwards notation, its first four fields (where
  // the pieces stand, the side to move, the castling rights, the en passant
  // square); nothing when they make no sense or a side has not one king.
  static std::optional<ChessPosition> fromFen(std::string_view fen);
  // A position from where the pieces stand alone, as the record's board or
  // a board drawn on the screen gives it: a side may castle on a wing where
  // its king and rook still stand at home (and `rightsKept`, in the order
  // K, Q, k, q, allows it: a record that saw one of them move knows more),
  // and a last move that was a pawn's two-square step leaves its en passant
  // square. Nothing when a side has not one king.
  static std::optional<ChessPosition> fromBoard(const Placement& placement, bool whiteToMove,
                                                const std::optional<Move>& lastMove,
                                                const std::array<bool, 4>& rightsKept = {
                                                    true, true, true, true});

  // Forsyth-Edwards notation, all six fields.
  std::string toFen(int quietHalfMoves = 0, int moveNumber = 1) const;
  const Placement& placement() const { return cells_; }

  friend bool operator==(const ChessPosition&, const ChessPosition&) = default;

  bool whiteToMove() const { return whiteToMove_; }
  Piece pieceAt(int file, int rank) const { return cells_[index(file, rank)].piece; }
  bool whiteAt(int file, int rank) const { return cells_[index(file, rank)].white; }
  // The square as the game's board holds it (glyph and side).
  Square squareAt(int file, int rank) const;

  // Every legal move of the side to move; a pawn reaching the last rank
  // gives one move for each of the four pieces it may become.
  std::vector<ChessMove> legalMoves() const;
  // The side to move's king is attacked.
  bool inCheck() const;
  // That side's king is attacked, whichever side is to move.
  bool kingInCheck(bool white) const { return kingAttacked(white); }
  // Forgets the square a pawn passed over, for a position where no pawn can
  // take on it: two positions are the same for repetition only when the same
  // moves are open in both.
  void forgetEnPassant() { enPassantFile_ = enPassantRank_ = 0; }

  // Carries out a move taken from LegalMoves().
  void play(const ChessMove& move);

  // No reason when a legal move goes between the two squares; otherwise
  // why none does.
  Refusal refusal(const Move& move) const;
  // The same as a clause (RefusalClause).
  std::string whyNotLegal(const Move& move) const { return RefusalClause(refusal(move)); }
  // The square a pawn passed over on the last move, which a pawn may take
  // on; nothing when there is none.
  std::optional<std::pair<int, int>> enPassantSquare() const {
    if (enPassantFile_ == 0) return std::nullopt;
    return std::pair{enPassantFile_, enPassantRank_};
  }

 private:
  using Cell = PlacedPiece;
  enum Castling : std::size_t { WhiteKingSide, WhiteQueenSide, BlackKingSide, BlackQueenSide };

  static std::size_t index(int file, int rank) { return std::size_t((rank - 1) * 8 + (file - 1)); }
  const Cell& cell(int file, int rank) const { return cells_[index(file, rank)]; }
  Cell& cell(int file, int rank) { return cells_[index(file, rank)]; }

  bool attacked(int file, int rank, bool byWhite) const;
  bool kingAttacked(bool white) const;
  bool pathClear(const Move& move) const;
  // The square is on a rank, file or diagonal of the side to move's king,
  // with nothing between them.
  bool onOpenLineFromKing(int file, int rank) const;
  // Every move of the side to move as the pieces move, before looking at
  // whether it leaves the king in check.
  void pseudoLegalMoves(std::vector<ChessMove>& moves) const;
  void addPawnMoves(int file, int rank, std::vector<ChessMove>& moves) const;
  void addCastling(std::vector<ChessMove>& moves) const;
  // The reason castling along the king's move is not allowed; none if it is.
  Refusal castlingRefusal(const Move& move) const;
  bool leavesKingInCheck(const ChessMove& move) const;
  ChessMove describe(const Move& move) const;

  Placement cells_{};
  bool whiteToMove_ = true;
  // Where each side's king stands (index(file, rank); White's first), kept
  // by Play so that a check needs no search.
  std::array<std::size_t, 2> kings_{};
  std::array<bool, 4> castling_{};
  // The square a pawn passed over in a two-square step on the last move, as
  // file and rank; file 0 when there is none.
  int enPassantFile_ = 0;
  int enPassantRank_ = 0;
};

}  // namespace rookline::game
