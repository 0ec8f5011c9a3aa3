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
#include <vector>

#include "game/GameState.h"
#include "game/MoveEntry.h"

namespace rookline::game {

enum class Piece : std::uint8_t { None, Pawn, Knight, Bishop, Rook, Queen, King };

// The glyph the game's board shows for a piece (EmptyGlyph for None).
std::uint8_t GlyphOfPiece(Piece piece);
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

class ChessPosition {
 public:
  // The opening position, White to move, every castling right kept.
  static ChessPosition start();
  // A position in Forsyth-Edwards notation, its first four fields (where
  // the pieces stand, the side to move, the castling rights, the en passant
  // square); nothing when they make no sense or a side has not one king.
  static std::optional<ChessPosition> fromFen(std::string_view fen);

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

  // Empty when a legal move goes between the two squares; otherwise why
  // none does, as a clause: "a knight does not move from g1 to g4", "it
  // leaves White's king in check", "castling needs f1 and g1 empty, and f1
  // is not".
  std::string whyNotLegal(const Move& move) const;

 private:
  struct Cell {
    Piece piece = Piece::None;
    bool white = false;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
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
  // The reason castling along the king's move is not allowed; empty if it is.
  std::string whyNoCastling(const Move& move) const;
  bool leavesKingInCheck(const ChessMove& move) const;
  ChessMove describe(const Move& move) const;

  std::array<Cell, 64> cells_{};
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
