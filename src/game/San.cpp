#include "game/San.h"

#include <algorithm>
#include <vector>

namespace rookline::game {
namespace {

constexpr std::string_view kPieceLetters = "PNBRQK";

char LetterOf(Piece piece) {
  return kPieceLetters[std::size_t(piece) - 1];
}

std::optional<Piece> PieceOfLetter(char letter) {
  const std::size_t at = kPieceLetters.find(letter);
  if (letter == '\0' || at == std::string_view::npos) return std::nullopt;
  return Piece(at + 1);
}

bool IsFile(char c) {
  return c >= 'a' && c <= 'h';
}
bool IsRank(char c) {
  return c >= '1' && c <= '8';
}

// What a SAN text says, before the position is looked at. A field left 0
// or None was not given.
struct SanParts {
  bool castling = false;
  int castlingFile = 0;  // 7 for O-O, 3 for O-O-O
  Piece piece = Piece::Pawn;
  int fromFile = 0;
  int fromRank = 0;
  int toFile = 0;
  int toRank = 0;
  Piece promotion = Piece::None;
};

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::optional<SanParts> ParseSan(std::string_view text) {
  // Marks that do not change which move is meant: annotations, the check
  // and mate signs, and the en passant note.
  while (!text.empty() && (text.back() == '!' || text.back() == '?')) text.remove_suffix(1);
  if (EndsWith(text, "e.p.")) text.remove_suffix(4);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && (text.back() == '+' || text.back() == '#')) text.remove_suffix(1);

  SanParts parts;
  if (text == "O-O" || text == "0-0" || text == "O-O-O" || text == "0-0-0") {
    parts.castling = true;
    parts.piece = Piece::King;
    parts.castlingFile = text.size() == 3 ? 7 : 3;
    return parts;
  }
  if (text.empty()) return std::nullopt;
  if (const auto piece = PieceOfLetter(text.front())) {
    parts.piece = *piece;
    text.remove_prefix(1);
  }
  // Promotion at the end: "=Q", "Q" or "(Q)".
  if (text.size() >= 3 && text.back() == ')' && text[text.size() - 3] == '(') {
    parts.promotion = PieceOfLetter(text[text.size() - 2]).value_or(Piece::None);
    if (parts.promotion == Piece::None) return std::nullopt;
    text.remove_suffix(3);
  } else if (!text.empty() && !IsRank(text.back())) {
    parts.promotion = PieceOfLetter(text.back()).value_or(Piece::None);
    if (parts.promotion == Piece::None) return std::nullopt;
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '=') text.remove_suffix(1);
  }
  if (parts.promotion == Piece::Pawn || parts.promotion == Piece::King) return std::nullopt;
  if (parts.promotion != Piece::None && parts.piece != Piece::Pawn) return std::nullopt;

  if (text.size() < 2 || !IsFile(text[text.size() - 2]) || !IsRank(text.back()))
    return std::nullopt;
  parts.toFile = text[text.size() - 2] - 'a' + 1;
  parts.toRank = text.back() - '0';
  text.remove_suffix(2);
  // What is left: an origin file and/or rank, then "x", ":" or "-".
  if (!text.empty() && (text.back() == 'x' || text.back() == ':' || text.back() == '-'))
    text.remove_suffix(1);
  if (!text.empty() && IsFile(text.front())) {
    parts.fromFile = text.front() - 'a' + 1;
    text.remove_prefix(1);
  }
  if (!text.empty() && IsRank(text.front())) {
    parts.fromRank = text.front() - '0';
    text.remove_prefix(1);
  }
  if (!text.empty()) return std::nullopt;
  return parts;
}

bool Matches(const SanParts& parts, const ChessMove& move) {
  if (parts.castling) return move.castling && move.squares.toFile == parts.castlingFile;
  if (move.castling || move.piece != parts.piece) return false;
  if (move.squares.toFile != parts.toFile || move.squares.toRank != parts.toRank) return false;
  if (parts.fromFile != 0 && move.squares.fromFile != parts.fromFile) return false;
  if (parts.fromRank != 0 && move.squares.fromRank != parts.fromRank) return false;
  // Without a piece named, a pawn on the last rank becomes a queen.
  const Piece promotion = parts.promotion == Piece::None && move.promotion != Piece::None
                              ? kPromotionPiece
                              : parts.promotion;
  return move.promotion == promotion;
}

}  // namespace

std::string WriteSan(const ChessPosition& position, const ChessMove& move) {
  const Move& m = move.squares;
  std::string san;
  if (move.castling) {
    san = m.toFile == 7 ? "O-O" : "O-O-O";
  } else {
    if (move.piece != Piece::Pawn) {
      san += LetterOf(move.piece);
      // The origin is named as far as another piece of the same kind could
      // make the same move: by file if that tells them apart, else by rank,
      // else by both.
      bool rivals = false, sameFile = false, sameRank = false;
      int pieces = 0;  // of the kind that moves; a lone one needs no origin
      for (int file = 1; file <= 8; ++file)
        for (int rank = 1; rank <= 8; ++rank)
          pieces += position.pieceAt(file, rank) == move.piece &&
                    position.whiteAt(file, rank) == position.whiteToMove();
      for (const ChessMove& other : pieces > 1 ? position.legalMoves() : std::vector<ChessMove>{}) {
        if (other.piece != move.piece || other.squares.toFile != m.toFile ||
            other.squares.toRank != m.toRank || other.squares == m)
          continue;
        rivals = true;
        sameFile = sameFile || other.squares.fromFile == m.fromFile;
        sameRank = sameRank || other.squares.fromRank == m.fromRank;
      }
      if (rivals && (!sameFile || sameRank)) san += char('a' + m.fromFile - 1);
      if (rivals && sameFile) san += char('0' + m.fromRank);
    } else if (move.captured != Piece::None) {
      san += char('a' + m.fromFile - 1);
    }
    if (move.captured != Piece::None) san += 'x';
    san += SquareName(m.toFile, m.toRank);
    if (move.promotion != Piece::None) san += std::string("=") + LetterOf(move.promotion);
  }
  ChessPosition after = position;
  after.play(move);
  if (after.inCheck()) san += after.legalMoves().empty() ? '#' : '+';
  return san;
}

SanReading ReadSan(const ChessPosition& position, std::string_view text) {
  const std::optional<SanParts> parts = ParseSan(text);
  if (!parts) return {std::nullopt, "that is no move in standard algebraic notation"};

  std::vector<ChessMove> found;
  for (const ChessMove& move : position.legalMoves())
    if (Matches(*parts, move)) found.push_back(move);
  if (found.size() == 1) return {found.front(), {}};
  if (found.size() > 1)
    return {std::nullopt, "that could be more than one move: name the piece's file or rank"};

  // None: say why, when one piece could go there by the way it moves.
  const std::string side(SideName(position.whiteToMove()));
  if (parts->castling) {
    const std::int16_t rank = position.whiteToMove() ? 1 : 8;
    return {std::nullopt,
            position.whyNotLegal(Move{5, rank, std::int16_t(parts->castlingFile), rank})};
  }
  std::string why;
  for (int file = 1; file <= 8; ++file) {
    for (int rank = 1; rank <= 8; ++rank) {
      if (position.pieceAt(file, rank) != parts->piece ||
          position.whiteAt(file, rank) != position.whiteToMove() ||
          (parts->fromFile != 0 && file != parts->fromFile) ||
          (parts->fromRank != 0 && rank != parts->fromRank))
        continue;
      const std::string reason =
          position.whyNotLegal(Move{std::int16_t(file), std::int16_t(rank),
                                    std::int16_t(parts->toFile), std::int16_t(parts->toRank)});
      // A piece that could go there but for its king, or whose way is blocked.
      if (reason.starts_with("it leaves") || reason.find("is blocked") != std::string::npos) {
        why = reason;
        break;
      }
    }
    if (!why.empty()) break;
  }
  if (why.empty())
    why = "no " + side + " " + std::string(PieceName(parts->piece)) + " can move to " +
          SquareName(parts->toFile, parts->toRank);
  return {std::nullopt, why};
}

}  // namespace rookline::game
