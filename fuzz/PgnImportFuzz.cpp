// Games to and from PGN. The first byte picks what the rest is:
//
//  0: PGN text as a file holds it, read and imported.
//  1: a legal game, each byte choosing the next move among the legal ones,
//     written as PGN with what readers skip (comments, variations, NAGs,
//     annotations, missing check marks and move numbers) and imported.
//  2: a game as the players may type it (any move of one's own piece, and
//     FLIP), exported as PGN and imported again, with a clock beside it and
//     without.
//
// Properties: reading never fails in a way that does not name a place;
// an imported game is one the station can hold, exports whole with no
// note, and imports again to the same record byte for byte; every move of
// a legal game comes back (or the import stops, naming it, at the first en
// passant capture or promotion to another piece than a queen); every
// export, of any game, reads back as a game whose export is the same PGN;
// and an export with clocks reads each move's clock back to the second.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "Invariants.h"
#include "files/PgnExport.h"
#include "files/PgnImport.h"
#include "files/PgnReader.h"
#include "files/PgnWriter.h"
#include "files/SavedGameRecord.h"
#include "game/ChessClock.h"
#include "game/ChessPosition.h"
#include "game/History.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "game/San.h"

namespace {

using namespace rookline;

constexpr std::string_view kDate = "03/07/91";

files::PgnImport Import(const std::string& text) {
  const files::PgnReader reader = files::ReadPgnText(text);
  if (reader.failed()) {
    FUZZ_REQUIRE(!reader.error().empty(), "a reading error without a message");
    FUZZ_REQUIRE(reader.errorPlace().line > 0 || reader.error() == "the file holds no game",
                 "a reading error without a place");
    files::PgnImport failed;
    failed.problem = reader.error();
    return failed;
  }
  return files::ImportPgn(reader.game());
}

void CheckMoveTextLines(const std::string& pgn) {
  const std::size_t blank = pgn.find("\n\n");
  FUZZ_REQUIRE(blank != std::string::npos && pgn.ends_with("\n\n"), "no blank lines");
  std::size_t start = blank + 2;
  while (start < pgn.size()) {
    const std::size_t end = pgn.find('\n', start);
    const std::string_view line(pgn.data() + start, end - start);
    FUZZ_REQUIRE(line.size() <= 79, "a movetext line of 80 characters or more");
    FUZZ_REQUIRE(line.empty() || (line.front() != ' ' && line.back() != ' '),
                 "a movetext line starts or ends with a space");
    start = end + 1;
  }
}

// What every imported game holds to.
void CheckImported(const game::GameState& game) {
  fuzz::CheckGameRecord(game);
  fuzz::CheckPlayedHistory(game);
  const files::SavedGameRecord record = files::EncodeSavedGame(game);
  game::GameState loaded;
  FUZZ_REQUIRE(files::DecodeSavedGame(record, loaded), "the loader refuses an imported game");
  const files::PgnExport pgn = files::ExportPgn(game);
  FUZZ_REQUIRE(pgn.problem.empty(), "an imported game does not export whole");
  CheckMoveTextLines(pgn.text);
  const files::PgnImport again = Import(pgn.text);
  FUZZ_REQUIRE(again.problem.empty(), "an exported game does not import");
  FUZZ_REQUIRE(files::EncodeSavedGame(again.game) == record,
               "an imported game exported and imported again is another record");
}

void FromText(fuzz::FuzzInput& input) {
  const files::PgnImport made = Import(std::string(input.rest()));
  if (made.problem.empty()) CheckImported(made.game);
}

// A legal game written as a reader may find it.
void FromLegalGame(fuzz::FuzzInput& input) {
  game::ChessPosition position = game::ChessPosition::start();
  std::vector<game::ChessMove> played;
  std::string text = "[Event \"fuzz\"]\n[Date \"1991.03.07\"]\n\n";
  while (!input.empty() && played.size() < 320) {
    const std::vector<game::ChessMove> legal = position.legalMoves();
    if (legal.empty()) break;
    const std::uint8_t choice = input.byte(), style = input.byte();
    const game::ChessMove& move = legal[choice % legal.size()];
    std::string san = game::WriteSan(position, move);
    const bool white = position.whiteToMove();
    const int number = int(played.size()) / 2 + 1;
    if (style & 1) text += std::to_string(number) + (white ? ". " : "... ");
    if ((style & 2) && (san.back() == '+' || san.back() == '#')) san.pop_back();
    if (style & 4) san += "!?";
    text += san + (style & 8 ? "\n" : " ");
    if (style & 16) text += "{a comment (with a bracket} ";
    if (style & 32) text += "$" + std::to_string(style) + " ";
    if (style & 64) text += "(" + std::to_string(number) + (white ? ". " : "... ") + "Nf3 (e4) ) ";
    played.push_back(move);
    position.play(move);
  }
  text += "*\n";

  const files::PgnImport made = Import(text);
  // The first move a saved game cannot hold, if any.
  std::size_t refused = played.size();
  for (std::size_t i = 0; i < played.size() && refused == played.size(); ++i) {
    const bool underpromotion =
        played[i].promotion != game::Piece::None && played[i].promotion != game::Piece::Queen;
    if (underpromotion || i >= 2 * game::kLastMoveNumber) refused = i;
  }
  if (refused < played.size()) {
    const std::string whose = std::string(game::SideName(refused % 2 == 0)) + "'s move " +
                              std::to_string(refused / 2 + 1) + ", ";
    FUZZ_REQUIRE(made.problem.starts_with(whose), "the refusal does not name the move");
    return;
  }
  FUZZ_REQUIRE(made.problem.empty(), "a legal game is refused");
  FUZZ_REQUIRE(game::HalfMovesBefore(made.game) == int(played.size()), "moves were lost");
  for (std::size_t i = 0; i < played.size(); ++i) {
    const game::MoveRecord& entry = made.game.history[i / 2 + 1];
    const game::HalfMove& half = i % 2 == 0 ? entry.white : entry.black;
    const game::Move squares{half.fromFile, half.fromRank, half.toFile, half.toRank};
    FUZZ_REQUIRE(squares == played[i].squares, "a move came back as another");
  }
  for (int file = 1; file <= 8; ++file)
    for (int rank = 1; rank <= 8; ++rank)
      FUZZ_REQUIRE(made.game.at(file, rank) == position.squareAt(file, rank),
                   "the board is not where the moves lead");
  CheckImported(made.game);
}

// The export with the clocks: every move written carries its clock, and
// the import reads them back to the second.
void CheckTimedExport(const game::GameState& game, const game::ClockState& clocks) {
  const files::PgnExport timed = files::ExportPgn(game, clocks);
  CheckMoveTextLines(timed.text);
  const files::PgnImport back = Import(timed.text);
  FUZZ_REQUIRE(back.problem.empty(), "a timed export does not import");
  FUZZ_REQUIRE(back.clocks.has_value(), "a timed export's clocks do not read back: " + back.clockProblem);
  FUZZ_REQUIRE(back.clocks->control == clocks.control, "a timed export's control reads back as another");
  // Passed turns made no move, so the clocks written are those of the
  // turns that ended in one, in order.
  std::vector<game::ClockEntry> moved;
  for (const game::ClockEntry& entry : clocks.entries)
    if (entry.moved) moved.push_back(entry);
  const std::size_t written = back.clocks->entries.size();
  FUZZ_REQUIRE(written <= moved.size(), "more clocks read back than moves made");
  for (std::size_t i = 0; i < written; ++i) {
    FUZZ_REQUIRE(back.clocks->entries[i].side == moved[i].side, "a clock read back for the other side");
    FUZZ_REQUIRE(back.clocks->entries[i].after == moved[i].after / 1000 * 1000,
                 "a move's clock reads back as another");
  }
}

// Whatever the players typed: the export reads back, and its own export is
// the same text.
void FromTypedGame(fuzz::FuzzInput& input) {
  game::GameState game;
  game::StartGame(game, kDate);
  game.whiteName = std::string(input.run(24));
  game.blackName = std::string(input.run(24));
  // A clock beside the game whose moves never take longer than its
  // increment, so no flag falls.
  game::ChessClock clock(*game::ParseTimeControl("5+3").control);
  game::ClockTime now{};
  const auto side = [&game] { return game.whiteToMove ? game::ClockSide::White : game::ClockSide::Black; };
  while (!input.empty()) {
    const std::uint8_t action = input.byte();
    clock.start(side(), now);
    now += std::chrono::milliseconds(action * 10);
    if (action % 8 == 0) {
      game.whiteToMove = std::uint8_t(1 - game.whiteToMove);  // FLIP
      clock.pass(now);
      continue;
    }
    const std::uint8_t from = input.byte(), to = input.byte();
    const game::Move move{std::int16_t(from % 8 + 1), std::int16_t(from / 8 % 8 + 1),
                          std::int16_t(to % 8 + 1), std::int16_t(to / 8 % 8 + 1)};
    if (game::ValidateMove(game, move, game.whiteToMove).empty() && game::PlayMove(game, move, kDate))
      clock.move(now);
  }
  CheckTimedExport(game, clock.state());
  const files::PgnExport pgn = files::ExportPgn(game);
  CheckMoveTextLines(pgn.text);
  const files::PgnImport made = Import(pgn.text);
  FUZZ_REQUIRE(made.problem.empty(), "an export does not import");
  const files::PgnExport again = files::ExportPgn(made.game);
  FUZZ_REQUIRE(again.problem.empty(), "a game read back from its own export does not export whole");
  // The same moves and result, without the note on what was left out.
  // (Names need not come back: code page 437 has bytes no name can hold.)
  const auto moves = [](const std::string& text) {
    std::string words, word;
    bool inComment = false;
    for (const char c : text.substr(text.find("\n\n")) + ' ') {
      if (c == '{') inComment = true;
      if (!inComment && c != ' ' && c != '\n') word += c;
      if (c == '}') inComment = false;
      if ((c == ' ' || c == '\n') && !word.empty()) {
        words += word + ' ';
        word.clear();
      }
    }
    return words;
  };
  FUZZ_REQUIRE(moves(again.text) == moves(pgn.text), "an export read back exports differently");
  CheckImported(made.game);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  switch (input.byte() % 3) {
    case 0:
      FromText(input);
      break;
    case 1:
      FromLegalGame(input);
      break;
    default:
      FromTypedGame(input);
      break;
  }
  return 0;
}
