// ROOKLINE_BOARD at both stations: the Local Node draws its own board facing
// its player's choice and sends it as ever; the Remote Node turns over the
// board it receives to face its own player's choice. Facing the same way,
// the two Board Windows are alike, at either square width, whoever is to
// move.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "game/BoardDisplay.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "node/FacedBoardFrame.h"
#include "node/RemoteNode.h"
#include "support/HeadlessStation.h"
#include "support/ScriptedWaiter.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

using namespace std::chrono_literals;
using platform::BoardFacing;
using testing::HeadlessStation;

constexpr std::uint8_t kF2 = 0x3C;

// The Local Node's board, as its screen shows it and as the line carries it.
struct LocalBoard : HeadlessStation {
  LocalBoard(int width, bool whiteToMove, BoardFacing facing) {
    game::NewGame(context());
    goOnline();
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
    station.squareWidth = std::int16_t(width);
    station.boardFacing = facing;
    station.refereeOn = true;  // the panel's first-row entry travels too
    script.keys("Ann\rBob\r");
    game::EnterPlayerNames(context());
    if (!whiteToMove) {
      EXPECT_TRUE(game::ExecuteMove(context(), game::ParseMove("E2E4")));
    }
    sent();
    game::DrawBoard(context());
    frame = sent();
  }
  std::string frame;
};

// The Remote Node, shown `bytes` from the line, then the keys scripted.
struct RemoteBoard : HeadlessStation {
  RemoteBoard(BoardFacing facing, const std::string& bytes,
              const std::function<void(testing::ScriptedWaiter&)>& more = {}) {
    station.blankScreen = video.bytes();
    station.boardFacing = facing;
    script.pause(5s);  // its modem start-up
    script.line(bytes);
    if (more) more(script);
    try {
      RunRemoteNode(station);
    } catch (const testing::ScriptExhausted&) {
      // idle again, waiting for input
    }
  }
};

// The Board Window's interior, row by row: every character, and the colour
// of every one that is not blank.
std::vector<std::string> BoardWindow(const HeadlessStation& s) {
  std::vector<std::string> rows;
  for (int row = 11; row <= 24; ++row) {
    std::string text = s.cells(row, 2, 78) + " |";
    for (int column = 2; column <= 78; ++column)
      text += s.ch(column, row) == ' ' ? ' ' : char('A' + (s.attr(column, row) & 0x0F));
    rows.push_back(text);
  }
  return rows;
}

TEST(BoardFacing, BothStationsShowTheBoardFromTheSideEachChose) {
  for (const int width : {3, 2}) {
    for (const bool whiteToMove : {true, false}) {
      const LocalBoard asEver(width, whiteToMove, BoardFacing::Turn);
      for (const BoardFacing facing : {BoardFacing::Turn, BoardFacing::White, BoardFacing::Black}) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " white to move " << whiteToMove
                                          << " facing " << int(facing));
        const LocalBoard local(width, whiteToMove, facing);
        ASSERT_EQ(local.frame, asEver.frame) << "the line is unaffected";
        const RemoteBoard remote(facing, local.frame);
        EXPECT_EQ(BoardWindow(remote), BoardWindow(local));
        // The side chosen is at the bottom: rank 1 for White, rank 8 for Black.
        const bool whiteBelow =
            facing == BoardFacing::White || (facing == BoardFacing::Turn && whiteToMove);
        EXPECT_EQ(remote.ch(9, 20), whiteBelow ? '1' : '8');
        // The Remote keeps the frame as it came, for F2 to draw again.
        ASSERT_TRUE(remote.station.shownBoardFrame);
        EXPECT_EQ("\x18" + *remote.station.shownBoardFrame + "\x18", local.frame);
      }
    }
  }
}

// F2 draws the kept board again facing the same way.
TEST(BoardFacing, TheRemoteRedrawsAfterF2FacingTheSameWay) {
  const LocalBoard local(3, false, BoardFacing::White);
  const RemoteBoard remote(BoardFacing::White, local.frame, [](testing::ScriptedWaiter& script) {
    script.extended(kF2);
    script.key('\r');  // the white-piece colour as it is
    script.key('\r');  // the black-piece colour as it is
  });
  EXPECT_EQ(remote.ch(9, 20), '1');
  EXPECT_EQ(BoardWindow(remote), BoardWindow(local));
}

// Only a board redraw is turned over; anything else in a frame (a move
// list, the help text, a board cut short) is drawn as it came, and so is
// everything when the station faces the side to move.
TEST(BoardFacing, WhatIsNoBoardIsDrawnAsItCame) {
  const LocalBoard local(3, true, BoardFacing::Turn);
  const std::string board = local.frame.substr(1, local.frame.size() - 2);
  const std::string cut = board.substr(0, board.size() / 2);
  for (const std::string& frame :
       {std::string("\x9D" "ROOKLINE HELP\r[save  save the game\r"), cut, std::string()}) {
    for (const BoardFacing facing : {BoardFacing::White, BoardFacing::Black})
      EXPECT_EQ(FaceBoardFrame(frame, facing), frame);
  }
  EXPECT_EQ(FaceBoardFrame(board, BoardFacing::Turn), board);
  EXPECT_EQ(FaceBoardFrame(board, BoardFacing::White), board) << "White is to move: below already";
  const std::string turned = FaceBoardFrame(board, BoardFacing::Black);
  EXPECT_NE(turned, board);
  EXPECT_EQ(FaceBoardFrame(turned, BoardFacing::Black), turned)
      << "what faces Black is read as Black to move";
}

}  // namespace
}  // namespace rookline::node
