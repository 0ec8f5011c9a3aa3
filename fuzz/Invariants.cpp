/*
 * Holds a game record or a console to its invariants and ends the process at the first one that
 * fails. The record checks rest on small predicates for squares, half-moves and text.
 * CheckPlayedHistory runs CheckGameRecord first, so by the time it indexes the history by move
 * number that number is known to be in range. The game and console are taken by const reference
 * and only read, so a target can check between steps.
 */
#include "Invariants.h"

#include <string>

#include "FuzzCheck.h"
#include "comm/LineOutput.h"
#include "platform/pc/VideoMemory.h"

namespace rookline::fuzz {
namespace {

using game::GameState;
using game::HalfMove;
using game::Square;

// An empty square must carry BlackSide; an empty glyph marked WhiteSide fails.
bool ValidSquare(const Square& square) {
  if (square.glyph == game::EmptyGlyph) return square.side == game::BlackSide;
  return game::IsPieceGlyph(square.glyph) &&
         (square.side == game::WhiteSide || square.side == game::BlackSide);
}

bool OnBoard(int coordinate) {
  return coordinate >= 1 && coordinate <= 8;
}

// An unplayed half-move passes whatever its other fields hold. A played one needs a valid captured
// square even when nothing was taken, which is then the empty glyph with BlackSide.
bool ValidHalfMove(const HalfMove& half) {
  if (!half.played()) return true;
  return OnBoard(half.fromFile) && OnBoard(half.fromRank) && OnBoard(half.toFile) &&
         OnBoard(half.toRank) && ValidSquare(half.captured);
}

// Stricter than !played(): the half-move must equal a default-made one.
bool Unplayed(const HalfMove& half) {
  return half == HalfMove{};
}

// Names and dates go to the other station: no control, frame or colour code.
bool PlainText(const std::string& text) {
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE1 would be negative and count as below 0x20; the
    // cast makes it 225.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || comm::IsInBandCode(byte)) return false;
  }
  return true;
}

}  // namespace

void CheckGameRecord(const GameState& game) {
  for (int file = 1; file <= 8; ++file)
    for (int rank = 1; rank <= 8; ++rank)
      FUZZ_REQUIRE(ValidSquare(game.at(file, rank)), "square " + std::to_string(file) + "," +
                                                         std::to_string(rank) +
                                                         " is neither a piece nor empty");
  FUZZ_REQUIRE(game.whiteToMove == 0 || game.whiteToMove == 1, "side to move is not 0 or 1");
  FUZZ_REQUIRE(game.moveNumber >= 1 && game.moveNumber <= game::kLastMoveNumber + 1,
               "move number " + std::to_string(game.moveNumber) + " outside the history");
  FUZZ_REQUIRE(!game.history[0].white.played() && !game.history[0].black.played(),
               "history entry 0 played");
  for (const auto& entry : game.history)
    FUZZ_REQUIRE(ValidHalfMove(entry.white) && ValidHalfMove(entry.black),
                 "a half-move in the history leaves the board");
  FUZZ_REQUIRE(game.whiteName.size() <= game::kMaxNameLength, "white name too long");
  FUZZ_REQUIRE(game.blackName.size() <= game::kMaxNameLength, "black name too long");
  FUZZ_REQUIRE(game.startDate.size() <= game::kMaxDateLength, "start date too long");
  FUZZ_REQUIRE(game.lastMoveDate.size() <= game::kMaxDateLength, "last-move date too long");
  FUZZ_REQUIRE(game.saveFileName.size() <= game::kMaxFileNameLength, "save file name too long");
  FUZZ_REQUIRE(PlainText(game.whiteName) && PlainText(game.blackName) &&
                   PlainText(game.startDate) && PlainText(game.lastMoveDate),
               "a name or date holds a control, frame or colour code");
}

void CheckPlayedHistory(const GameState& game) {
  CheckGameRecord(game);
  // Starts one past the current entry, because White may already have moved in it. At move 12,
  // entries 13 and up must be blank, while entry 12 may hold White's half but not Black's.
  for (int entry = game.moveNumber + 1; entry < game::kHistoryEntries; ++entry) {
    const auto& record = game.history[std::size_t(entry)];
    FUZZ_REQUIRE(Unplayed(record.white) && Unplayed(record.black),
                 "history entry " + std::to_string(entry) + " filled past move " +
                     std::to_string(game.moveNumber));
  }
  // The move number may be one past the last move, so it is compared with the array size before it
  // is used as an index.
  if (game.moveNumber < game::kHistoryEntries)
    FUZZ_REQUIRE(Unplayed(game.history[std::size_t(game.moveNumber)].black),
                 "Black's half of the current entry is already filled");
}

void CheckConsole(const tui::Console& console) {
  using platform::VideoMemory;
  const tui::WindowCorners window = console.outputWindowCorners();
  FUZZ_REQUIRE(window.x1 >= 1 && window.y1 >= 1 && window.x2 <= VideoMemory::kColumns &&
                   window.y2 <= VideoMemory::kRows && window.x1 <= window.x2 &&
                   window.y1 <= window.y2,
               "output window outside the screen");
  FUZZ_REQUIRE(console.cursorColumn() >= 1 && console.cursorColumn() <= window.width() &&
                   console.cursorRow() >= 1 && console.cursorRow() <= window.height(),
               "cursor outside its window");
  const VideoMemory& video = console.video();
  // The console counts its cursor from 1 inside the window, the hardware from 1 on the screen,
  // hence the minus 1. In a window starting at column 2, console column 5 is screen column 6.
  FUZZ_REQUIRE(video.cursorColumn() == window.x1 + console.cursorColumn() - 1 &&
                   video.cursorRow() == window.y1 + console.cursorRow() - 1,
               "hardware cursor not where the console put it");
}

}  // namespace rookline::fuzz
