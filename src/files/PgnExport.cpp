#include "files/PgnExport.h"

#include <vector>

#include "files/PgnClock.h"
#include "files/PgnWriter.h"
#include "game/BoardDisplay.h"
#include "game/ChessPosition.h"
#include "game/GameLine.h"
#include "game/History.h"
#include "game/San.h"
#include "platform/pc/Cp437.h"

namespace rookline::files {
namespace {

using game::ChessMove;
using game::ChessPosition;

// Two digits from lowest to highest, or -1.
int TwoDigits(std::string_view text, std::size_t at, int lowest, int highest) {
  if (at + 2 > text.size()) return -1;
  const char tens = text[at], ones = text[at + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
  const int value = (tens - '0') * 10 + (ones - '0');
  return value >= lowest && value <= highest ? value : -1;
}

std::string Padded(int value, int width) {
  std::string digits = std::to_string(value);
  return std::string(std::size_t(width) - std::min(digits.size(), std::size_t(width)), '0') +
         digits;
}

// The names of the squares, as "e1, f1 and h1".
std::string SquareList(const std::vector<std::string>& squares) {
  std::string list;
  for (std::size_t i = 0; i < squares.size(); ++i)
    list += (i == 0 ? "" : i + 1 == squares.size() ? " and " : ", ") + squares[i];
  return list;
}

}  // namespace

std::string PgnDate(std::string_view recordDate) {
  std::string year = "????", month = "??", day = "??";
  if (recordDate.size() == 8 && recordDate[2] == '/' && recordDate[5] == '/') {
    if (const int m = TwoDigits(recordDate, 0, 1, 12); m > 0) month = Padded(m, 2);
    if (const int d = TwoDigits(recordDate, 3, 1, 31); d > 0) day = Padded(d, 2);
    if (const int y = TwoDigits(recordDate, 6, 0, 99); y >= 0)
      year = std::to_string(kFirstRecordYear + (y + 100 - kFirstRecordYear % 100) % 100);
  }
  return year + "." + month + "." + day;
}

std::string PgnPlayerName(std::string_view recordName) {
  const std::size_t first = recordName.find_first_not_of(' ');
  if (first == std::string_view::npos) return "?";
  recordName = recordName.substr(first, recordName.find_last_not_of(' ') + 1 - first);
  std::string name;
  for (const char c : recordName) name += platform::Cp437Utf8(static_cast<std::uint8_t>(c));
  return name;
}

namespace {

PgnExport ExportPgnWith(const game::GameState& game, const game::ClockState* clocks) {
  PgnGameText pgn;
  std::string problem;
  game::GameLine line;

  // The half-moves before the one about to be played, in order.
  const int halves = game::HalfMovesBefore(game);
  for (int i = 0; i < halves && problem.empty(); ++i) {
    const int number = i / 2 + 1;
    const bool white = i % 2 == 0;
    const std::string whose =
        std::string(game::SideName(white)) + "'s move " + std::to_string(number);
    const game::HalfMove* half = game::HalfMoveAt(game, number, white);
    if (half == nullptr || !half->played()) {
      problem = whose +
                " is missing: the turn was passed without a move (FLIP), which chess "
                "does not allow.";
      break;
    }
    const game::Move squares{half->fromFile, half->fromRank, half->toFile, half->toRank};
    const ChessPosition& position = line.now();
    std::string why = position.whyNotLegal(squares);
    const std::optional<ChessMove> chosen = game::RecordedMove(line.legalMoves(), squares);
    // An en passant capture the game carried out records the pawn it took;
    // one played without the referee took nothing and left the pawn standing.
    if (why.empty() && chosen && chosen->enPassant &&
        half->captured.glyph != game::PawnGlyph)
      why = "it takes en passant, and the pawn taken was left standing on " +
            game::SquareName(squares.toFile, squares.fromRank);
    if (!why.empty() || !chosen) {
      problem = whose + ", " + game::MoveText(*half) + ", cannot be written: " + why + ".";
      break;
    }
    pgn.moves.push_back(game::WriteSan(position, *chosen));
    line.play(*chosen);
  }

  // Mate decides the game; stalemate, and a board where neither side can
  // mate, draw it, as the referee says. A draw that may be claimed leaves
  // it open, as does anything else.
  const ChessPosition& position = line.now();
  switch (line.ending()) {
    case game::GameEnd::Checkmate: pgn.result = position.whiteToMove() ? "0-1" : "1-0"; break;
    case game::GameEnd::Stalemate:
    case game::GameEnd::InsufficientMaterial: pgn.result = "1/2-1/2"; break;
    case game::GameEnd::None: pgn.result = "*"; break;
  }

  if (problem.empty()) {
    // A take-back of castling or of a promotion puts back only the two
    // squares of the move, so the board can differ from where the moves lead.
    std::vector<std::string> differ;
    for (int file = 1; file <= 8; ++file)
      for (int rank = 1; rank <= 8; ++rank)
        if (!(position.squareAt(file, rank) == game.at(file, rank)))
          differ.push_back(game::SquareName(file, rank));
    if (!differ.empty())
      problem =
          "The saved board differs from where these moves lead, on " + SquareList(differ) + ".";
  }
  pgn.comment = problem;

  pgn.tags = {{"Event", "Rookline game"},
              {"Site", "?"},
              {"Date", PgnDate(game.startDate)},
              {"Round", "-"},
              {"White", PgnPlayerName(game.whiteName)},
              {"Black", PgnPlayerName(game.blackName)},
              {"Result", pgn.result}};
  if (clocks != nullptr) {
    pgn.tags.emplace_back("TimeControl", PgnTimeControl(clocks->control));
    if (const std::string delay = PgnTimeDelay(clocks->control); !delay.empty())
      pgn.tags.emplace_back(std::string(kTimeDelayTag), delay);
    // Each turn that ended in a move made one played half-move, in order,
    // and a passed turn none; the moves written are the game's first ones.
    // A clock started after the game began has turns only for the last
    // half-moves played, and the earlier ones are written without a clock.
    std::vector<const game::ClockEntry*> moved;
    for (const game::ClockEntry& entry : clocks->entries)
      if (entry.moved) moved.push_back(&entry);
    int played = 0;
    for (int i = 0; i < halves; ++i) {
      const game::HalfMove* half = game::HalfMoveAt(game, i / 2 + 1, i % 2 == 0);
      if (half != nullptr && half->played()) ++played;
    }
    const std::size_t first = moved.size() >= std::size_t(played) ? 0 : std::size_t(played) - moved.size();
    for (std::size_t half = first; half < pgn.moves.size(); ++half) {
      const game::ClockEntry& entry = *moved[half - first];
      const bool white = half % 2 == 0;
      if ((entry.side == game::ClockSide::White) != white) continue;
      pgn.moveComments.resize(half + 1);
      pgn.moveComments[half] = PgnClockComment(entry.after);
    }
  }
  return {WritePgn(pgn), problem};
}

}  // namespace

PgnExport ExportPgn(const game::GameState& game) { return ExportPgnWith(game, nullptr); }

PgnExport ExportPgn(const game::GameState& game, const game::ClockState& clocks) {
  return ExportPgnWith(game, &clocks);
}

}  // namespace rookline::files
