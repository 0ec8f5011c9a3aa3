#include "game/MoveList.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "comm/LineOutput.h"
#include "game/BaseName.h"
#include "game/BoardDisplay.h"
#include "game/History.h"
#include "game/MoveEntry.h"
#include "platform/event/Waiter.h"
#include "platform/pc/Keys.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

// "   ", the captured square's glyph byte (0 for a half-move not played), "   ".
std::string capturedField(const HalfMove* half) {
  const char glyph = half != nullptr ? char(half->captured.glyph) : '\0';
  return "   " + std::string(1, glyph) + "   ";
}

std::string moveLine(const GameState& game, int moveNumber) {
  const HalfMove* white = HalfMoveAt(game, moveNumber, true);
  const HalfMove* black = HalfMoveAt(game, moveNumber, false);
  return comm::WhiteColourText + tui::NumText(moveNumber, 10) + "  " + comm::BlackColourText +
         (white ? MoveText(*white) : "") + capturedField(white) + "      ...    " +
         (black ? MoveText(*black) : "") + capturedField(black);
}

void showHold(comm::LineOutput& line) {
  line.echoLine(" ", comm::EchoTo::ScreenAndCall);
  line.echoLine("-- Strike another key to continue.", comm::EchoTo::ScreenAndCall);
  line.echoLine(" ", comm::EchoTo::ScreenAndCall);
}

// A whole key: an extended key's scan code goes with its 0.
void dropKey(tui::Console& console) {
  if (console.getKey() == platform::keys::kExtended && console.keyWaiting()) console.getKey();
}

// A byte came from the other station (a colour code takes effect and counts
// as none).
bool ReceivedByte(comm::LineOutput& line) {
  const std::optional<comm::LineEvent> event = line.receive();
  return event && !event->isColour();
}

// The half-move before the last one, or null.
const HalfMove* HalfMoveBeforeLast(const GameState& game) {
  return game.whiteToMove == 1 ? HalfMoveAt(game, game.moveNumber - 1, true)
                               : HalfMoveAt(game, game.moveNumber - 1, false);
}

// The last half-move took en passant, as the referee records it: a pawn
// stepped diagonally onto the square the other side's pawn had just passed
// over, a pawn is recorded as taken, and the square that pawn reached is
// empty. A game played without the referee never records this (the pawn
// that passed would still stand there), so a game saved with the referee
// takes back right wherever it is loaded.
bool TookEnPassant(const GameState& game, const HalfMove& half) {
  const HalfMove* before = HalfMoveBeforeLast(game);
  const Square& pawn = game.at(half.toFile, half.toRank);
  const int ahead = pawn.side == WhiteSide ? 1 : -1;
  const std::uint8_t other = pawn.side == WhiteSide ? BlackSide : WhiteSide;
  return before != nullptr && before->played() && pawn.glyph == PawnGlyph &&
         std::abs(half.toFile - half.fromFile) == 1 && half.toRank - half.fromRank == ahead &&
         half.captured == Square{PawnGlyph, other} &&
         game.at(half.toFile, half.fromRank).glyph == EmptyGlyph &&
         before->fromFile == half.toFile && before->toFile == half.toFile &&
         before->toRank == half.fromRank && before->fromRank == half.fromRank + 2 * ahead;
}

}  // namespace

void PauseCheck(GameContext& context) {
  auto& console = context.toolkit.console;
  auto& line = context.line;
  if (console.keyWaiting()) {
    dropKey(console);
    showHold(line);
    dropKey(console);
  }
  if (ReceivedByte(line)) {
    showHold(line);
    // Held until the line brings another byte. The other station shows the
    // list inside a frame and reads no keys until the frame ends, so it may
    // never send one: a key here releases the hold too, as does a lost line.
    // The wait wakes each second to look at the carrier.
    auto& waiter = console.waiter();
    for (;;) {
      if (ReceivedByte(line) || line.port().carrierLost()) break;
      if (console.keyWaiting()) {
        dropKey(console);
        break;
      }
      // Looking at the keyboard may have brought bytes in; never sleep on them.
      if (line.port().bytesWaiting() == 0)
        waiter.waitUntil(waiter.clock().now() + std::chrono::seconds(1));
    }
  }
}

void ListMoves(GameContext& context) {
  auto& toolkit = context.toolkit;
  auto& console = toolkit.console;
  auto& line = context.line;
  const GameState& game = context.game;
  // The list goes to the line whole or not at all: PauseCheck reads the
  // line, where the call may rise or fall meanwhile, and the frame codes
  // must stay paired.
  const bool online = line.call.online();
  const comm::EchoTo shown = online ? comm::EchoTo::ScreenAndLine : comm::EchoTo::Screen;

  tui::StoreCursor(console, toolkit.messageWindow);
  tui::SelectWindow(console, toolkit.boardWindow);
  console.clearWindow();
  context.boardShown = false;
  std::string heading = comm::BlackColourText + "Moves since " + comm::WhiteColourText +
                        game.startDate + comm::BlackColourText;
  if (!game.saveFileName.empty())
    heading += comm::BlackColourText + " in save file " + comm::WhiteColourText +
               BaseName(game.saveFileName);
  if (online) line.echoText(comm::BoardFrameText, comm::EchoTo::Line);
  line.echoLine(heading, shown);
  line.echoLine(" ", shown);
  line.echoLine(comm::WhiteColourText + "            Move Captured           Move Captured" +
                    comm::BlackColourText,
                shown);
  // Entries beyond the history (a full record with Black to move) hold no moves.
  const int lines =
      std::min<int>(game.whiteToMove == 1 ? game.moveNumber - 1 : game.moveNumber, kLastMoveNumber);
  for (int i = 1; i <= lines; ++i) {
    PauseCheck(context);
    line.echoLine(moveLine(game, i), shown);
  }
  if (online) line.echoText(comm::BoardFrameText, comm::EchoTo::Line);
  tui::SelectWindow(console, toolkit.messageWindow);
}

void TakeBack(GameContext& context, const std::optional<Board>& boardBefore) {
  GameState& game = context.game;
  if (game.moveNumber == 1 && game.whiteToMove == 1) {
    Announce(context, "There is no turn to take back.");
    return;
  }
  if (HalfMove* half = LastHalfMove(game)) {
    // A half-move never played (FLIP passes the turn without one) moves nothing.
    if (half->played() && OnBoard(half->fromFile, half->fromRank) &&
        OnBoard(half->toFile, half->toRank)) {
      const bool enPassant = TookEnPassant(game, *half);
      game.at(half->fromFile, half->fromRank) = game.at(half->toFile, half->toRank);
      game.at(half->toFile, half->toRank) = half->captured;
      if (enPassant) {
        game.at(half->toFile, half->fromRank) = half->captured;
        game.at(half->toFile, half->toRank) = Square{EmptyGlyph, 0};
      }
    }
    *half = HalfMove{};
  }
  if (boardBefore) game.board = *boardBefore;
  game.whiteToMove = std::uint8_t(1 - game.whiteToMove);
  if (game.whiteToMove == 0) --game.moveNumber;
  DrawBoard(context);
  game.lastMoveDate = context.toolkit.dateText.substr(0, kMaxDateLength);
}

}  // namespace rookline::game
