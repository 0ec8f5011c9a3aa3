/*
 * Holds a chess position and answers which moves are legal, why a move is refused, and how
 * positions convert to and from FEN text and the game's own board of glyphs. Move generation first
 * collects candidates that obey each piece's movement, then drops those that leave the mover's
 * king attacked by playing them on a copy. A single requested move takes a separate path that
 * stops at the first rule it breaks and turns the reason into a clause. Both paths share the
 * attack test, the castling test and the stored king squares, castling rights and en passant
 * square, which play() must keep in step with the cells.
 */
#include "game/ChessPosition.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace rookline::game {
namespace {

struct Step {
  int file;
  int rank;
};

constexpr Step kKnightSteps[] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                 {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
// The order matters beyond the king's own moves: kRays stores its lines by index into this table,
// and attacked() reads the step back by the same index to tell straight lines from diagonals.
constexpr Step kKingSteps[] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                               {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Each piece's glyph on the game's board and its name, in the order of Piece
// (from Pawn).
struct PieceFacts {
  std::uint8_t glyph;
  std::string_view name;
};
// The table starts at Pawn, so a piece sits at its Piece value minus one and Piece::None has no
// entry. GlyphOfPiece and PieceName must therefore handle None before they index, and PieceOfGlyph
// adds one on the way back.
constexpr PieceFacts kPieceFacts[] = {{PawnGlyph, "pawn"},     {KnightGlyph, "knight"},
                                      {BishopGlyph, "bishop"}, {RookGlyph, "rook"},
                                      {QueenGlyph, "queen"},   {KingGlyph, "king"}};

// The squares (index: (rank - 1) * 8 + file - 1) a step or a line of steps
// reaches from each square, worked out once so that finding an attack needs
// no bounds checks.
struct Targets {
  // Loops must stop at this count, because the unused entries of squares stay 0, and 0 is also the
  // index of a1.
  std::uint8_t count = 0;
  // Eight entries are enough for both uses: a knight or king has at most eight steps, and a line
  // from any square holds at most seven squares.
  std::array<std::uint8_t, 8> squares{};
};

constexpr std::array<Targets, 64> StepTargets(const Step (&steps)[8]) {
  std::array<Targets, 64> all{};
  for (int at = 0; at < 64; ++at) {
    for (const Step step : steps) {
      // File and rank count from 0 here, unlike the 1 to 8 used by the methods. The bounds test
      // keeps a step from wrapping onto the next rank. From a1 (index 0) the knight steps {1, 2}
      // and {2, 1} give 17 and 10, and the other six fall off the board, so count ends at 2.
      const int file = at % 8 + step.file, rank = at / 8 + step.rank;
      if (file >= 0 && file < 8 && rank >= 0 && rank < 8)
        all[std::size_t(at)].squares[all[std::size_t(at)].count++] = std::uint8_t(rank * 8 + file);
    }
  }
  return all;
}

// For each square, the line of squares in each of the eight directions of
// kKingSteps, nearest first.
constexpr std::array<std::array<Targets, 8>, 64> BuildRays() {
  std::array<std::array<Targets, 8>, 64> rays{};
  for (int at = 0; at < 64; ++at) {
    for (std::size_t direction = 0; direction < 8; ++direction) {
      Targets& ray = rays[std::size_t(at)][direction];
      const Step step = kKingSteps[direction];
      // Walks outward until the edge, so the squares are stored nearest first, which attacked()
      // relies on to stop at the first piece it meets. From a1 in direction {1, 1} this stores 9,
      // 18, 27 and so on up to 63, seven squares in all.
      for (int file = at % 8 + step.file, rank = at / 8 + step.rank;
           file >= 0 && file < 8 && rank >= 0 && rank < 8; file += step.file, rank += step.rank)
        ray.squares[ray.count++] = std::uint8_t(rank * 8 + file);
    }
  }
  return rays;
}

constexpr auto kKnightTargets = StepTargets(kKnightSteps);
constexpr auto kKingTargets = StepTargets(kKingSteps);
constexpr auto kRays = BuildRays();

// This is the order in which addPawnMoves lists the four promotions of one pawn move, so the queen
// comes first among moves with the same squares.
constexpr Piece kPromotions[] = {Piece::Queen, Piece::Rook, Piece::Bishop, Piece::Knight};
constexpr Piece kBackRank[] = {Piece::Rook, Piece::Knight, Piece::Bishop, Piece::Queen,
                               Piece::King, Piece::Bishop, Piece::Knight, Piece::Rook};

// Tells whether a piece may travel any distance along a step. Pawns, knights and kings get false
// for every step, so attacked() treats them as mere blockers on a line. The answer is the same for
// a step and its reverse, which lets attacked() look outward from the target instead of from the
// attacker.
bool Slides(Piece piece, Step step) {
  const bool straight = step.file == 0 || step.rank == 0;
  if (piece == Piece::Queen) return true;
  return straight ? piece == Piece::Rook : piece == Piece::Bishop;
}

// Reduces a difference to -1, 0 or 1, which turns the offset between two squares into a single
// step towards the target.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

}  // namespace

char PieceLetter(Piece piece, bool white) {
  // The position of a letter is the Piece value, with a blank for Piece::None, so a change to the
  // order of Piece must be mirrored here.
  constexpr std::string_view kLetters = " pnbrqk";
  const char letter = kLetters[std::size_t(piece)];
  // None is kept out of the upper-case shift because a blank moved by 'A' - 'a' would become the
  // null character.
  return white && piece != Piece::None ? char(letter - 'a' + 'A') : letter;
}

// Inverts PieceLetter by trying all twelve pieces, so the two cannot disagree. Upper case gives
// White and lower case Black. None is not tried, so a blank yields no value rather than an empty
// square.
std::optional<PlacedPiece> PieceOfLetter(char letter) {
  for (const Piece piece : {Piece::Pawn, Piece::Knight, Piece::Bishop, Piece::Rook, Piece::Queen,
                            Piece::King})
    for (const bool white : {true, false})
      if (PieceLetter(piece, white) == letter) return PlacedPiece{piece, white};
  return std::nullopt;
}

// Keeps two outcomes apart: the glyph of an empty square gives Piece::None, while a glyph that
// belongs to no piece gives no value at all.
std::optional<Piece> PieceOfGlyph(std::uint8_t glyph) {
  if (glyph == EmptyGlyph) return Piece::None;
  for (std::size_t i = 0; i < std::size(kPieceFacts); ++i)
    if (kPieceFacts[i].glyph == glyph) return Piece(i + 1);
  return std::nullopt;
}

// Reads the board from a8 to h8 and then down rank by rank, and gives up at the first glyph it
// does not know. Only then is that square's name written to where, which may be null; on success
// where is left as it was.
std::optional<Placement> PlacementOfBoard(const Board& board, std::string* where) {
  Placement placement{};
  for (int rank = 8; rank >= 1; --rank) {
    for (int file = 1; file <= 8; ++file) {
      const Square& square = board[std::size_t(file - 1)][std::size_t(rank - 1)];
      const std::optional<Piece> piece = PieceOfGlyph(square.glyph);
      if (!piece) {
        if (where != nullptr) *where = SquareName(file, rank);
        return std::nullopt;
      }
      // An empty square is stored as not white whatever side the board gives it, so that empty
      // cells compare equal. On an occupied square, any side other than WhiteSide counts as Black.
      placement[PlacementIndex(file, rank)] = {*piece, *piece != Piece::None && square.side == WhiteSide};
    }
  }
  return placement;
}

Board BoardOfPlacement(const Placement& placement) {
  Board board{};
  for (int file = 1; file <= 8; ++file) {
    for (int rank = 1; rank <= 8; ++rank) {
      const PlacedPiece& placed = placement[PlacementIndex(file, rank)];
      board[std::size_t(file - 1)][std::size_t(rank - 1)] =
          placed.piece == Piece::None
              ? Square{EmptyGlyph, 0}
              : Square{GlyphOfPiece(placed.piece), placed.white ? WhiteSide : BlackSide};
    }
  }
  return board;
}

// Returns the first reason found, or an empty string when none of these tests objects. An empty
// answer is not proof that the position can arise in a game, as only counts, pawns on the end
// ranks and the check of the side that has just moved are looked at.
std::string WhyUnreachable(const Placement& placement, bool whiteToMove) {
  // Per side (White first): kings, pawns, all pieces, and of each piece the
  // opening holds one or two of, how many stand beyond that number.
  int kings[2] = {0, 0}, pawns[2] = {0, 0}, pieces[2] = {0, 0}, promoted[2] = {0, 0};
  // The second index is the Piece value, so slot 0, for None, stays unused.
  int counts[2][7] = {};
  for (int rank = 8; rank >= 1; --rank) {
    for (int file = 1; file <= 8; ++file) {
      const PlacedPiece& placed = placement[PlacementIndex(file, rank)];
      if (placed.piece == Piece::None) continue;
      const int side = placed.white ? 0 : 1;
      ++pieces[side];
      ++counts[side][std::size_t(placed.piece)];
      if (placed.piece == Piece::King) ++kings[side];
      if (placed.piece == Piece::Pawn) {
        ++pawns[side];
        if (rank == 1 || rank == 8) return "a pawn stands on " + SquareName(file, rank);
      }
    }
  }
  for (const bool white : {true, false}) {
    const int side = white ? 0 : 1;
    const std::string name(SideName(white));
    if (kings[side] != 1) return name + (kings[side] == 0 ? " has no king" : " has more than one king");
    if (pieces[side] > 16) return name + " has more than 16 pieces";
    if (pawns[side] > 8) return name + " has more than 8 pawns";
    // Each queen beyond the first, and each rook, bishop or knight beyond the second, must have
    // come from a pawn. With two queens and three rooks the sum is 1 + 1 = 2, so at most six pawns
    // may remain. max keeps a missing piece from cancelling out an extra one of another kind.
    promoted[side] = std::max(0, counts[side][std::size_t(Piece::Queen)] - 1) +
                     std::max(0, counts[side][std::size_t(Piece::Rook)] - 2) +
                     std::max(0, counts[side][std::size_t(Piece::Bishop)] - 2) +
                     std::max(0, counts[side][std::size_t(Piece::Knight)] - 2);
    if (promoted[side] > 8 - pawns[side])
      return name + " has more promoted pieces than pawns gone from the board";
  }
  // The loop above has made sure of one king on each side, which fromBoard demands. Castling
  // rights and the last move have no bearing on whether a king is attacked, so none are passed.
  const std::optional<ChessPosition> position =
      ChessPosition::fromBoard(placement, whiteToMove, std::nullopt, {false, false, false, false});
  if (position && position->kingInCheck(!whiteToMove))
    return std::string(SideName(!whiteToMove)) + ", who has just moved, is in check";
  return {};
}

std::uint8_t GlyphOfPiece(Piece piece) {
  return piece == Piece::None ? EmptyGlyph : kPieceFacts[std::size_t(piece) - 1].glyph;
}

std::string_view PieceName(Piece piece) {
  return piece == Piece::None ? "nothing" : kPieceFacts[std::size_t(piece) - 1].name;
}

std::string_view SideName(bool white) {
  return white ? "White" : "Black";
}

// Does no range check: files and ranks must be 1 to 8 for the result to name a square, as 5 and 4
// give "e4".
std::string SquareName(int file, int rank) {
  return {char('a' + file - 1), char('0' + rank)};
}

// Squares alone may not single out a move, since the four promotions of a pawn share them. The
// first match in the order of legal that RecordCanPlay accepts is returned, and no value if there
// is none.
std::optional<ChessMove> RecordedMove(const std::vector<ChessMove>& legal, const Move& squares) {
  for (const ChessMove& move : legal)
    if (move.squares == squares && RecordCanPlay(move)) return move;
  return std::nullopt;
}

ChessPosition ChessPosition::start() {
  ChessPosition position;
  for (int file = 1; file <= 8; ++file) {
    position.cell(file, 1) = {kBackRank[file - 1], true};
    position.cell(file, 2) = {Piece::Pawn, true};
    position.cell(file, 7) = {Piece::Pawn, false};
    position.cell(file, 8) = {kBackRank[file - 1], false};
  }
  position.castling_.fill(true);
  // The king squares are kept apart from the cells, and kingAttacked reads them instead of
  // searching the board. Whatever places or moves a king must update both.
  position.kings_ = {index(5, 1), index(5, 8)};
  return position;
}

// Builds a position from cells plus what the cells cannot show: the side to move, the last move
// and the castling rights still held. Yields no value unless each side has exactly one king, since
// kings_ has room for one square per side. It does not test whether the position is otherwise
// reachable.
std::optional<ChessPosition> ChessPosition::fromBoard(const Placement& placement, bool whiteToMove,
                                                     const std::optional<Move>& lastMove,
                                                     const std::array<bool, 4>& rightsKept) {
  ChessPosition position;
  position.cells_ = placement;
  position.whiteToMove_ = whiteToMove;
  int kings[2] = {0, 0};
  for (std::size_t at = 0; at < 64; ++at) {
    if (placement[at].piece != Piece::King) continue;
    const std::size_t side = placement[at].white ? 0 : 1;
    ++kings[side];
    position.kings_[side] = at;
  }
  if (kings[0] != 1 || kings[1] != 1) return std::nullopt;
  // A right needs both the king and that rook on their first squares as well as the caller's word
  // that it was kept, because pieces that moved and came back look the same on the board. The
  // order is White's king side, White's queen side, then Black's two.
  const auto home = [&](int rookFile, int rank) {
    const bool white = rank == 1;
    return position.cell(5, rank) == Cell{Piece::King, white} &&
           position.cell(rookFile, rank) == Cell{Piece::Rook, white};
  };
  position.castling_ = {home(8, 1) && rightsKept[0], home(1, 1) && rightsKept[1],
                        home(8, 8) && rightsKept[2], home(1, 8) && rightsKept[3]};
  if (lastMove) {
    // The side that has just moved stepped a pawn two squares from its
    // home rank, through an empty square, and the pawn stands there.
    const Move& m = *lastMove;
    const bool whiteMoved = !whiteToMove;
    const int homeRank = whiteMoved ? 2 : 7, stepRank = whiteMoved ? 4 : 5;
    const int passedRank = (homeRank + stepRank) / 2;
    // The ranks are compared with constants, so OnBoard is there for the file and must come before
    // the cells are read. For White's e2 to e4, homeRank is 2, stepRank 4 and passedRank 3, which
    // makes e3 the en passant square. Any other last move leaves no such square.
    if (m.fromFile == m.toFile && m.fromRank == homeRank && m.toRank == stepRank &&
        OnBoard(m.toFile, m.toRank) &&
        position.cell(m.toFile, m.toRank) == Cell{Piece::Pawn, whiteMoved} &&
        position.cell(m.toFile, passedRank).piece == Piece::None) {
      position.enPassantFile_ = m.toFile;
      position.enPassantRank_ = passedRank;
    }
  }
  return position;
}

// Writes ranks from 8 down to 1, with runs of empty squares as a digit. A rank with just a white
// pawn on the e-file becomes "4P3": the 4 is written when the pawn is met, and the 3 after the
// loop, since no piece follows to trigger it.
std::string FenPlacement(const Placement& placement) {
  std::string fen;
  for (int rank = 8; rank >= 1; --rank) {
    int empty = 0;
    for (int file = 1; file <= 8; ++file) {
      const PlacedPiece& placed = placement[PlacementIndex(file, rank)];
      if (placed.piece == Piece::None) {
        ++empty;
        continue;
      }
      if (empty > 0) fen += char('0' + empty);
      empty = 0;
      fen += PieceLetter(placed.piece, placed.white);
    }
    if (empty > 0) fen += char('0' + empty);
    if (rank > 1) fen += '/';
  }
  return fen;
}

// The two counters come from the caller because the position does not keep them. The castling
// rights are indexed in the order K, Q, k, q, the same as in fromFen, and an en passant file of 0
// means there is no such square.
std::string ChessPosition::toFen(int quietHalfMoves, int moveNumber) const {
  std::string fen = FenPlacement(cells_);
  fen += whiteToMove_ ? " w " : " b ";
  std::string rights;
  for (std::size_t right = 0; right < 4; ++right)
    if (castling_[right]) rights += "KQkq"[right];
  fen += rights.empty() ? "-" : rights;
  fen += " " + (enPassantFile_ == 0 ? std::string("-") : SquareName(enPassantFile_, enPassantRank_));
  return fen + " " + std::to_string(quietHalfMoves) + " " + std::to_string(moveNumber);
}

// Needs the first two fields; missing castling or en passant fields mean no rights and no square.
// Anything after the fourth field, such as the move counters, is not read. Malformed text yields
// no value, but pawns on the end ranks or a side left in check are accepted here.
std::optional<ChessPosition> ChessPosition::fromFen(std::string_view fen) {
  std::vector<std::string_view> fields;
  for (std::size_t at = fen.find_first_not_of(' ');
       at != std::string_view::npos && fields.size() < 4; at = fen.find_first_not_of(' ', at)) {
    // find gives npos for the last field, which min turns into the end of the text. The next
    // search then starts at the end, finds nothing and ends the loop.
    const std::size_t end = std::min(fen.find(' ', at), fen.size());
    fields.push_back(fen.substr(at, end - at));
    at = end;
  }
  if (fields.size() < 2) return std::nullopt;
  ChessPosition position;
  int rank = 8, file = 1, kings[2] = {0, 0};
  for (const char c : fields[0]) {
    if (c == '/') {
      // file is the next square to fill, so 9 means the rank is complete. A slash is refused after
      // a short rank, and also after rank 1, where it would start a ninth. For "pp6", file goes 1,
      // 2, 3 and then 9.
      if (file != 9 || rank == 1) return std::nullopt;
      --rank, file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 9) return std::nullopt;
    } else {
      const std::optional<PlacedPiece> placed = PieceOfLetter(c);
      if (!placed || file > 8) return std::nullopt;
      if (placed->piece == Piece::King) {
        // This counter has Black at 0 and White at 1, the reverse of kings_ on the next line. It
        // makes no difference here, as both counts must be 1.
        ++kings[placed->white ? 1 : 0];
        position.kings_[placed->white ? 0 : 1] = index(file, rank);
      }
      position.cell(file++, rank) = *placed;
    }
  }
  if (rank != 1 || file != 9 || kings[0] != 1 || kings[1] != 1) return std::nullopt;
  if (fields[1] != "w" && fields[1] != "b") return std::nullopt;
  position.whiteToMove_ = fields[1] == "w";
  if (fields.size() > 2 && fields[2] != "-") {
    for (const char c : fields[2]) {
      const std::size_t right = std::string_view("KQkq").find(c);
      if (right == std::string_view::npos) return std::nullopt;
      position.castling_[right] = true;
    }
  }
  if (fields.size() > 3 && fields[3] != "-") {
    const std::string_view square = fields[3];
    // The square lies behind the pawn that has just stepped two, so it is on rank 6 when White is
    // to move and on rank 3 when Black is.
    if (square.size() != 2 || square[0] < 'a' || square[0] > 'h' ||
        square[1] != (position.whiteToMove_ ? '6' : '3'))
      return std::nullopt;
    position.enPassantFile_ = square[0] - 'a' + 1;
    position.enPassantRank_ = square[1] - '0';
  }
  return position;
}

Square ChessPosition::squareAt(int file, int rank) const {
  const Cell& c = cell(file, rank);
  if (c.piece == Piece::None) return {EmptyGlyph, 0};
  return {GlyphOfPiece(c.piece), c.white ? WhiteSide : BlackSide};
}

// Looks outward from the square for a piece of the given side that could reach it, which is
// cheaper than going through all of that side's pieces. The square itself may be empty or hold
// either side's piece, so castling can ask about squares the king has yet to reach.
bool ChessPosition::attacked(int file, int rank, bool byWhite) const {
  const std::size_t at = index(file, rank);
  const auto holds = [&](std::uint8_t square, Piece piece) {
    return cells_[square] == Cell{piece, byWhite};
  };
  // A pawn attacks forward diagonally, so it stands one rank behind.
  const int pawnRank = byWhite ? rank - 1 : rank + 1;
  for (const int f : {file - 1, file + 1})
    if (OnBoard(f, pawnRank) && holds(std::uint8_t(index(f, pawnRank)), Piece::Pawn)) return true;
  for (std::uint8_t i = 0; i < kKnightTargets[at].count; ++i)
    if (holds(kKnightTargets[at].squares[i], Piece::Knight)) return true;
  for (std::uint8_t i = 0; i < kKingTargets[at].count; ++i)
    if (holds(kKingTargets[at].squares[i], Piece::King)) return true;
  for (std::size_t direction = 0; direction < 8; ++direction) {
    const Targets& ray = kRays[at][direction];
    for (std::uint8_t i = 0; i < ray.count; ++i) {
      const Cell& c = cells_[ray.squares[i]];
      if (c.piece == Piece::None) continue;
      // The first piece on a line settles that direction: it either attacks along the line or
      // shields the square from whatever stands behind it, hence the break after it.
      if (c.white == byWhite && Slides(c.piece, kKingSteps[direction])) return true;
      break;
    }
  }
  return false;
}

// Turns the stored index back into a file and rank from 1 to 8; 4 gives file 5, rank 1, which is
// e1.
bool ChessPosition::kingAttacked(bool white) const {
  const std::size_t at = kings_[white ? 0 : 1];
  return attacked(int(at % 8) + 1, int(at / 8) + 1, !white);
}

bool ChessPosition::inCheck() const {
  return kingAttacked(whiteToMove_);
}

// Looks at the squares strictly between the two ends, so neighbouring squares are always clear.
// The ends must share a rank, file or diagonal: on any other offset the walk would miss the target
// and run off the board. Callers test the shape first.
bool ChessPosition::pathClear(const Move& move) const {
  const int df = Sign(move.toFile - move.fromFile), dr = Sign(move.toRank - move.fromRank);
  for (int f = move.fromFile + df, r = move.fromRank + dr; f != move.toFile || r != move.toRank;
       f += df, r += dr)
    if (cell(f, r).piece != Piece::None) return false;
  return true;
}

// Fills in what the squares imply on the current cells, so it must be called before the move is
// played. It does not judge legality and leaves the promotion to addPawnMoves.
ChessMove ChessPosition::describe(const Move& move) const {
  ChessMove out;
  out.squares = move;
  out.piece = cell(move.fromFile, move.fromRank).piece;
  out.captured = cell(move.toFile, move.toRank).piece;
  // A diagonal pawn move to an empty square is en passant when it lands on the stored square. The
  // captured pawn is not on the target, so it has to be set by hand.
  if (out.piece == Piece::Pawn && move.fromFile != move.toFile && out.captured == Piece::None &&
      move.toFile == enPassantFile_ && move.toRank == enPassantRank_) {
    out.enPassant = true;
    out.captured = Piece::Pawn;
  }
  out.castling = out.piece == Piece::King && std::abs(move.toFile - move.fromFile) == 2;
  return out;
}

void ChessPosition::addPawnMoves(int file, int rank, std::vector<ChessMove>& moves) const {
  const int ahead = whiteToMove_ ? 1 : -1;
  const int startRank = whiteToMove_ ? 2 : 7;
  const int lastRank = whiteToMove_ ? 8 : 1;
  const auto add = [&](int toFile, int toRank) {
    const ChessMove move = describe(
        Move{std::int16_t(file), std::int16_t(rank), std::int16_t(toFile), std::int16_t(toRank)});
    if (toRank != lastRank) {
      moves.push_back(move);
      return;
    }
    // A pawn reaching the last rank yields four moves that differ in promotion alone.
    for (const Piece promotion : kPromotions) {
      moves.push_back(move);
      moves.back().promotion = promotion;
    }
  };
  // The two-square step is tried only inside the one-square step, so the square passed over is
  // already known to be empty. A pawn on its last rank has nothing ahead on the board and adds no
  // moves.
  if (OnBoard(file, rank + ahead) && cell(file, rank + ahead).piece == Piece::None) {
    add(file, rank + ahead);
    if (rank == startRank && cell(file, rank + 2 * ahead).piece == Piece::None)
      add(file, rank + 2 * ahead);
  }
  for (const int side : {-1, 1}) {
    const int f = file + side, r = rank + ahead;
    if (!OnBoard(f, r)) continue;
    const Cell& target = cell(f, r);
    const bool takes = target.piece != Piece::None && target.white != whiteToMove_;
    // With no en passant square both stored numbers are 0, which no square on the board can match.
    if (takes || (f == enPassantFile_ && r == enPassantRank_)) add(f, r);
  }
}

void ChessPosition::addCastling(std::vector<ChessMove>& moves) const {
  const std::int16_t rank = whiteToMove_ ? 1 : 8;
  for (const std::int16_t toFile : {std::int16_t(7), std::int16_t(3)}) {
    const Move move{5, rank, toFile, rank};
    // castlingRefusal checks the right and the rook but not the king's square, so the king is
    // checked here, before it is asked.
    if (cell(5, rank).piece == Piece::King && cell(5, rank).white == whiteToMove_ &&
        !castlingRefusal(move))
      moves.push_back(describe(move));
  }
}

// Appends every move that fits the way a piece moves, without asking whether the own king is left
// attacked; legalMoves sorts that out. Castling is the exception, as castlingRefusal has already
// tested the attacked squares.
void ChessPosition::pseudoLegalMoves(std::vector<ChessMove>& moves) const {
  for (int file = 1; file <= 8; ++file) {
    for (int rank = 1; rank <= 8; ++rank) {
      const Cell& mover = cell(file, rank);
      if (mover.piece == Piece::None || mover.white != whiteToMove_) continue;
      // Adds the move unless an own piece stands on the target, and returns whether a slider may
      // go on. A capture is added but returns false, since the piece taken ends the line.
      const auto addIfFree = [&](int f, int r) {
        const Cell& target = cell(f, r);
        if (target.piece != Piece::None && target.white == whiteToMove_) return false;
        moves.push_back(describe(
            Move{std::int16_t(file), std::int16_t(rank), std::int16_t(f), std::int16_t(r)}));
        return target.piece == Piece::None;  // a slider goes on past an empty square
      };
      switch (mover.piece) {
        case Piece::Pawn:
          addPawnMoves(file, rank, moves);
          break;
        case Piece::Knight:
        case Piece::King:
          for (const Step step : mover.piece == Piece::Knight ? std::span<const Step>(kKnightSteps)
                                                              : std::span<const Step>(kKingSteps))
            if (OnBoard(file + step.file, rank + step.rank))
              addIfFree(file + step.file, rank + step.rank);
          break;
        default:
          for (const Step step : kKingSteps) {
            if (!Slides(mover.piece, step)) continue;
            // The loop's condition does the work: addIfFree records each square and stops the walk
            // at the first piece, so the body stays empty.
            for (int f = file + step.file, r = rank + step.rank; OnBoard(f, r) && addIfFree(f, r);
                 f += step.file, r += step.rank) {
            }
          }
          break;
      }
    }
  }
  addCastling(moves);
}

// Plays the move on a copy, so this position is untouched. The copy's side to move has changed
// after play(), which is why the mover's colour is taken from this position.
bool ChessPosition::leavesKingInCheck(const ChessMove& move) const {
  ChessPosition after = *this;
  after.play(move);
  return after.kingAttacked(whiteToMove_);
}

// True when the square lies on a rank, file or diagonal of the mover's king with nothing in
// between, so that a piece leaving it might uncover an attack. It does not look for an attacker
// beyond, which leavesKingInCheck finds out.
bool ChessPosition::onOpenLineFromKing(int file, int rank) const {
  const std::size_t king = kings_[whiteToMove_ ? 0 : 1];
  const int kingFile = int(king % 8) + 1, kingRank = int(king / 8) + 1;
  const int df = file - kingFile, dr = rank - kingRank;
  if (df != 0 && dr != 0 && std::abs(df) != std::abs(dr)) return false;
  return pathClear(
      Move{std::int16_t(kingFile), std::int16_t(kingRank), std::int16_t(file), std::int16_t(rank)});
}

std::vector<ChessMove> ChessPosition::legalMoves() const {
  std::vector<ChessMove> moves;
  moves.reserve(64);
  pseudoLegalMoves(moves);
  // Out of check, a piece other than the king can endanger its king only by
  // leaving a line that runs from the king through its square (en passant
  // empties a second square, so it is always tried).
  const bool checked = inCheck();
  std::erase_if(moves, [&](const ChessMove& move) {
    // Skipping the trial for the other moves saves copying the position. En passant needs its own
    // condition: with a white king on a5, a black pawn on d5, a white pawn on e5 and a black rook
    // on h5, the pawn on d5 hides e5 from the king, yet taking on d6 clears both pawns and opens
    // the rank.
    const bool mayExpose = checked || move.piece == Piece::King || move.enPassant ||
                           onOpenLineFromKing(move.squares.fromFile, move.squares.fromRank);
    return mayExpose && leavesKingInCheck(move);
  });
  return moves;
}

// Carries out a move without testing it, so the caller must pass one whose piece, en passant and
// castling marks were filled in by describe() on this same position. Cells, king squares, castling
// rights, en passant square and side to move all change together here.
void ChessPosition::play(const ChessMove& move) {
  const Move& m = move.squares;
  Cell moving = cell(m.fromFile, m.fromRank);
  if (move.promotion != Piece::None) moving.piece = move.promotion;
  cell(m.fromFile, m.fromRank) = {};
  cell(m.toFile, m.toRank) = moving;
  if (moving.piece == Piece::King) kings_[moving.white ? 0 : 1] = index(m.toFile, m.toRank);
  // The pawn taken stands beside the start square, not on the target: for e5 to d6 it is the one
  // on d5.
  if (move.enPassant) cell(m.toFile, m.fromRank) = {};
  if (move.castling) {
    // The king has been moved already; this brings the rook over from the corner to the square the
    // king passed, h to f or a to d.
    const bool kingSide = m.toFile == 7;
    cell(kingSide ? 6 : 4, m.fromRank) = cell(kingSide ? 8 : 1, m.fromRank);
    cell(kingSide ? 8 : 1, m.fromRank) = {};
  }

  // A right to castle goes with the first move of the king or of that rook,
  // or when the rook is taken in its corner.
  const auto touches = [&](int file, int rank) {
    return (m.fromFile == file && m.fromRank == rank) || (m.toFile == file && m.toRank == rank);
  };
  // Testing both ends of the move covers a rook leaving its corner and one taken there. A rook
  // going from h1 to h8 ends the king-side right of both sides at once. Clearing a right already
  // lost does no harm.
  if (touches(5, 1) || touches(8, 1)) castling_[WhiteKingSide] = false;
  if (touches(5, 1) || touches(1, 1)) castling_[WhiteQueenSide] = false;
  if (touches(5, 8) || touches(8, 8)) castling_[BlackKingSide] = false;
  if (touches(5, 8) || touches(1, 8)) castling_[BlackQueenSide] = false;

  // The old en passant square is cleared on every move, as the chance to take lasts one move. A
  // two-square step then sets a new one, from rank 2 to 4 giving (2 + 4) / 2 = 3, whether or not
  // an enemy pawn stands ready to take.
  enPassantFile_ = enPassantRank_ = 0;
  if (move.piece == Piece::Pawn && std::abs(m.toRank - m.fromRank) == 2) {
    enPassantFile_ = m.fromFile;
    enPassantRank_ = (m.fromRank + m.toRank) / 2;
  }
  whiteToMove_ = !whiteToMove_;
}

// Expects a king move from the e-file to the g-file or c-file, which both callers ensure. The
// tests run in a fixed order and the first that fails is the reason given; None means castling is
// allowed.
Refusal ChessPosition::castlingRefusal(const Move& move) const {
  const bool kingSide = move.toFile == 7;
  const int rank = whiteToMove_ ? 1 : 8;
  const std::size_t right = whiteToMove_ ? (kingSide ? WhiteKingSide : WhiteQueenSide)
                                         : (kingSide ? BlackKingSide : BlackQueenSide);
  Refusal refusal{RefusalReason::None, move, Piece::King, whiteToMove_};
  const auto because = [&](RefusalReason reason, int file = 0, int atRank = 0) {
    refusal.reason = reason;
    refusal.atFile = file;
    refusal.atRank = atRank;
    return refusal;
  };
  if (move.fromRank != rank || move.toRank != rank || !castling_[right] ||
      cell(kingSide ? 8 : 1, rank) != Cell{Piece::Rook, whiteToMove_})
    return because(RefusalReason::CastlingRightLost);
  // On the queen's side the b-file square must be empty for the rook to pass, but it is not tested
  // for attack below, since the king never crosses it.
  for (const int file : kingSide ? std::vector<int>{6, 7} : std::vector<int>{2, 3, 4})
    if (cell(file, rank).piece != Piece::None)
      return because(RefusalReason::CastlingSquaresOccupied, file, rank);
  // Testing the king's own square first also covers a rook or queen attacking along the rank from
  // behind it. The king would shield the squares beyond from the later tests, but such an attacker
  // already gives check.
  if (attacked(5, rank, !whiteToMove_)) return because(RefusalReason::CastlingOutOfCheck);
  const int passed = kingSide ? 6 : 4;
  if (attacked(passed, rank, !whiteToMove_))
    return because(RefusalReason::CastlingThroughAttack, passed, rank);
  if (attacked(move.toFile, rank, !whiteToMove_)) return because(RefusalReason::PutsKingInCheck);
  return refusal;
}

// Judges one move and reports the first rule it breaks, with the squares and pieces RefusalClause
// needs. It tests the move directly instead of searching legalMoves, which could tell that a move
// is illegal but not why. A rule changed here must be changed in pseudoLegalMoves as well.
Refusal ChessPosition::refusal(const Move& move) const {
  Refusal refusal{RefusalReason::None, move, Piece::None, whiteToMove_};
  const auto because = [&](RefusalReason reason) {
    refusal.reason = reason;
    return refusal;
  };
  // This must come first, as everything below reads cells by these squares.
  if (!OnBoard(move.fromFile, move.fromRank) || !OnBoard(move.toFile, move.toRank))
    return because(RefusalReason::OffBoard);
  const Cell& mover = cell(move.fromFile, move.fromRank);
  const Cell& target = cell(move.toFile, move.toRank);
  if (mover.piece == Piece::None) return because(RefusalReason::NoPiece);
  refusal.piece = mover.piece;
  if (mover.white != whiteToMove_) {
    refusal.white = mover.white;
    return because(RefusalReason::OtherSidesPiece);
  }
  const int df = move.toFile - move.fromFile, dr = move.toRank - move.fromRank;
  const int adf = std::abs(df), adr = std::abs(dr);
  // Two files along the home rank from e1 or e8 is castling.
  if (mover.piece == Piece::King && adf == 2 && dr == 0 && move.fromFile == 5 &&
      move.fromRank == (whiteToMove_ ? 1 : 8))
    return castlingRefusal(move);
  // Also catches a move that ends where it starts, since the mover is its own side's piece. The
  // refusal names the piece on the target rather than the mover.
  if (target.piece != Piece::None && target.white == whiteToMove_) {
    refusal.piece = target.piece;
    return because(RefusalReason::OwnPieceOnTarget);
  }

  // Finds the first piece in the way. The walk has no bounds check, so it may be called only after
  // pathClear has failed, which guarantees a piece before the target.
  const auto blocked = [&]() {
    const int sf = Sign(df), sr = Sign(dr);
    int f = move.fromFile + sf, r = move.fromRank + sr;
    while (cell(f, r).piece == Piece::None) f += sf, r += sr;
    refusal.atFile = f;
    refusal.atRank = r;
    return because(RefusalReason::Blocked);
  };
  bool enPassant = false;
  switch (mover.piece) {
    case Piece::Knight:
      if (!((adf == 1 && adr == 2) || (adf == 2 && adr == 1)))
        return because(RefusalReason::NotHowItMoves);
      break;
    case Piece::Bishop:
    case Piece::Rook:
    case Piece::Queen: {
      const bool diagonal = adf == adr, straight = df == 0 || dr == 0;
      const bool fits = mover.piece == Piece::Bishop ? diagonal
                        : mover.piece == Piece::Rook ? straight
                                                     : diagonal || straight;
      if (!fits) return because(RefusalReason::NotHowItMoves);
      if (!pathClear(move)) return blocked();
      break;
    }
    case Piece::King:
      if (adf > 1 || adr > 1) return because(RefusalReason::NotHowItMoves);
      break;
    case Piece::Pawn: {
      const int ahead = whiteToMove_ ? 1 : -1;
      const int startRank = whiteToMove_ ? 2 : 7;
      // A piece on the target is tested before the path. For e2 to e4, a piece on e4 gives
      // PawnPushOntoPiece, while one on e3 alone gives Blocked with e3 as the square.
      if (df == 0 && (dr == ahead || (dr == 2 * ahead && move.fromRank == startRank))) {
        if (target.piece != Piece::None) return because(RefusalReason::PawnPushOntoPiece);
        if (!pathClear(move)) return blocked();
      } else if (adf == 1 && dr == ahead) {
        enPassant = move.toFile == enPassantFile_ && move.toRank == enPassantRank_;
        if (target.piece == Piece::None && !enPassant)
          return because(RefusalReason::PawnTakesNothing);
      } else {
        return because(RefusalReason::NotHowItMoves);
      }
      break;
    }
    case Piece::None:
      break;
  }
  // The movement rules have all passed by now, so the trial position makes sense. No promotion is
  // set, which does not matter: whatever the pawn becomes, it fills the same square and shields
  // the king alike.
  if (leavesKingInCheck(describe(move))) {
    refusal.white = whiteToMove_;
    return because(enPassant                      ? RefusalReason::EnPassantLeavesKingInCheck
                   : mover.piece == Piece::King ? RefusalReason::PutsKingInCheck
                                                : RefusalReason::LeavesKingInCheck);
  }
  return refusal;
}

// Words a refusal as a clause without capital or full stop, for use inside a longer sentence, and
// returns an empty string for None. Which side white names depends on the reason: for
// OtherSidesPiece it is the owner of the piece, otherwise the side that wanted to move.
std::string RefusalClause(const Refusal& refusal) {
  const Move& move = refusal.move;
  const std::string from = SquareName(move.fromFile, move.fromRank);
  const std::string to = SquareName(move.toFile, move.toRank);
  const std::string side(SideName(refusal.white));
  const std::string piece(PieceName(refusal.piece));
  // File 0 marks a refusal without a square of its own, so no name is built from it.
  const std::string at = refusal.atFile != 0 ? SquareName(refusal.atFile, refusal.atRank) : "";
  const bool kingSide = move.toFile == 7;
  // Has meaning for the castling reasons alone, where the king starts and ends on this rank.
  const int homeRank = move.fromRank;
  switch (refusal.reason) {
    case RefusalReason::None:
      return {};
    case RefusalReason::OffBoard:
      return "the move leaves the board";
    case RefusalReason::NoPiece:
      return "there is no piece on " + from;
    case RefusalReason::OtherSidesPiece:
      return "the " + piece + " on " + from + " is " + side + "'s";
    case RefusalReason::OwnPieceOnTarget:
      return side + "'s own " + piece + " stands on " + to;
    case RefusalReason::NotHowItMoves:
      return "a " + piece + " does not move from " + from + " to " + to;
    case RefusalReason::Blocked:
      return "the " + piece + "'s way from " + from + " to " + to + " is blocked on " + at;
    case RefusalReason::PawnPushOntoPiece:
      return "a pawn takes only diagonally, and " + to + " is not empty";
    case RefusalReason::PawnTakesNothing:
      return "a pawn moves diagonally only to take, and " + to + " is empty";
    case RefusalReason::EnPassantTooLate:
      return "the pawn on " + at + " could be taken en passant only on the move right after it "
             "passed " + to + ", and that move has gone";
    case RefusalReason::LeavesKingInCheck:
    case RefusalReason::PutsKingInCheck:
    case RefusalReason::EnPassantLeavesKingInCheck:
      return "it leaves " + side + "'s king in check";
    case RefusalReason::CastlingRightLost:
      return side + " may no longer castle on the " + (kingSide ? "king's side" : "queen's side") +
             ": its king or that rook has moved";
    case RefusalReason::CastlingSquaresOccupied: {
      // Lists the same files castlingRefusal requires to be empty. With a bishop still on f1,
      // White's king-side attempt reads "castling needs f1 and g1 empty, and f1 is not".
      const std::string names = kingSide ? SquareName(6, homeRank) + " and " + SquareName(7, homeRank)
                                         : SquareName(2, homeRank) + ", " + SquareName(3, homeRank) +
                                               " and " + SquareName(4, homeRank);
      return "castling needs " + names + " empty, and " + at + " is not";
    }
    case RefusalReason::CastlingOutOfCheck:
      return "a king in check cannot castle";
    case RefusalReason::CastlingThroughAttack:
      return "the king would pass through " + at + ", which " + std::string(SideName(!refusal.white)) +
             " attacks";
  }
  return {};
}

}  // namespace rookline::game
