// The saved-game loader. The first 3211 bytes are a saved-game record (a
// shorter input is padded with zeros); the bytes after it are a game played
// on whatever was loaded.
//
// Properties: a refused record leaves the game exactly as it was; an
// accepted one gives a game the station can hold (every square a piece or
// empty, the move number within the history, every half-move on the board,
// texts within their fields), encodes back to the same record apart from
// the unused bytes of its text fields, and can be drawn, listed, taken back
// to the start and played on without leaving that state.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "Invariants.h"
#include "files/SavedGameRecord.h"
#include "game/BoardDisplay.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/MoveList.h"
#include "game/NewGame.h"
#include "support/HeadlessStation.h"
#include "tui/Windows.h"

namespace {

using namespace rookline;
using files::SavedGameRecord;
namespace off = files::record_offset;

// The record as EncodeSavedGame would write the same values: the bytes of
// each text field past its length are zero in files the program writes, and
// are not read.
SavedGameRecord WithTextPaddingCleared(SavedGameRecord record) {
  const auto clear = [&](std::size_t at, std::size_t most) {
    const std::size_t length = std::min<std::size_t>(record[at], most);
    std::fill(record.begin() + std::ptrdiff_t(at + 1 + length),
              record.begin() + std::ptrdiff_t(at + 1 + most), 0);
  };
  clear(off::kStartDate, game::kMaxDateLength);
  clear(off::kLastMoveDate, game::kMaxDateLength);
  clear(off::kWhiteName, game::kMaxNameLength);
  clear(off::kBlackName, game::kMaxNameLength);
  return record;
}

bool SameGame(const game::GameState& a, const game::GameState& b) {
  return files::EncodeSavedGame(a) == files::EncodeSavedGame(b) &&
         a.saveFileName == b.saveFileName && a.startDate == b.startDate &&
         a.lastMoveDate == b.lastMoveDate && a.whiteName == b.whiteName &&
         a.blackName == b.blackName;
}

// A square from one byte: files and ranks 0-9, so a few lie off the board.
std::int16_t Coordinate(std::uint8_t bits) {
  return std::int16_t(bits % 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SavedGameRecord record{};
  std::memcpy(record.data(), data, std::min(size, record.size()));
  fuzz::FuzzInput play(data + std::min(size, record.size()), size - std::min(size, record.size()));

  testing::HeadlessStation s;
  s.goOnline();
  auto& toolkit = s.station.toolkit;
  tui::SelectWindow(s.station.console, toolkit.boardWindow);
  tui::SelectWindow(s.station.console, toolkit.messageWindow);
  game::NewGame(s.context());
  game::GameState& game = s.game();
  game.saveFileName = "BEFORE.RL";
  const game::GameState before = game;

  if (!files::DecodeSavedGame(record, game)) {
    FUZZ_REQUIRE(SameGame(game, before), "a refused record changed the game");
    return 0;
  }
  fuzz::CheckGameRecord(game);
  FUZZ_REQUIRE(game.saveFileName == "BEFORE.RL", "loading changed the save-file name");
  FUZZ_REQUIRE(files::EncodeSavedGame(game) == WithTextPaddingCleared(record),
               "an accepted record does not encode back to itself");

  auto& context = s.context();
  game::DrawBoard(context);
  game::ListMoves(context);
  fuzz::CheckConsole(s.station.console);

  // Play on the loaded game: moves, take-backs, FLIP and lists as the bytes
  // after the record say.
  while (!play.empty()) {
    const std::uint8_t action = play.byte();
    switch (action % 4) {
      case 0: {
        const std::uint8_t from = play.byte(), to = play.byte();
        const game::Move move{Coordinate(from), Coordinate(from / 10), Coordinate(to),
                              Coordinate(to / 10)};
        if (!game::ValidateMove(game, move, game.whiteToMove).empty()) break;
        // White's first move asks for the players' names.
        if (game::NamesDue(game)) {
          s.script.keys("\r\r");
          game::EnterPlayerNames(context);
        }
        if (game::ExecuteMove(context, move)) game::DrawBoard(context);
        break;
      }
      case 1:
        game::TakeBack(context);
        break;
      case 2:
        game.whiteToMove = std::uint8_t(1 - game.whiteToMove);  // FLIP
        game::DrawBoard(context);
        break;
      case 3:
        game::ListMoves(context);
        break;
    }
    fuzz::CheckGameRecord(game);
    fuzz::CheckConsole(s.station.console);
  }

  // Everything can be taken back, one half-move at a time, to the start.
  for (int guard = 0; guard < 2 * game::kHistoryEntries + 2; ++guard) {
    if (game.moveNumber == 1 && game.whiteToMove == 1) break;
    game::TakeBack(context);
    fuzz::CheckGameRecord(game);
  }
  FUZZ_REQUIRE(game.moveNumber == 1 && game.whiteToMove == 1,
               "taking back every half-move does not reach the start");
  FUZZ_REQUIRE(s.script.scriptDone(), "keys left over: a prompt was expected and not shown");
  return 0;
}
