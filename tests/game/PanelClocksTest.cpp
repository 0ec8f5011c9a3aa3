// The chess clocks in the status panel: where a board carries them, how
// the Remote and the robot read them back, a clock's value rewritten on
// the screen in place; and who can still mate when a flag falls.
#include <gtest/gtest.h>

#include <vector>

#include "GameTestSupport.h"
#include "game/BoardDisplay.h"
#include "game/ChessPosition.h"
#include "game/GameLine.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "game/PanelClocks.h"
#include "support/HeadlessGame.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

using testing::HeadlessGame;

struct FixedClocks : BoardClocks {
  std::optional<PanelClocks> panel;
  int drawn = 0;
  std::optional<PanelClocks> panelClocks() override { return panel; }
  void boardDrawn() override { ++drawn; }
};

struct Board : HeadlessGame {
  FixedClocks clocks;
  Board() {
    NewGame(context());
    goOnline();
    context().clocks = &clocks;
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
    sent();
  }
  // The shown text of a frame's lines: colour and frame codes left out.
  static std::vector<std::string> Shown(const std::string& stream) {
    std::vector<std::string> lines;
    for (std::string line : Lines(stream)) {
      std::erase_if(line, [](char c) { return c == '\x9D' || c == '\x9E' || c == '\x18'; });
      lines.push_back(line);
    }
    return lines;
  }
};

const std::string kWhiteTime = "          White's Time : ";
const std::string kBlackTime = "          Black's Time : ";

TEST(PanelClocks, EachSidesTimeStandsBesideItsEdgeOfTheBoard) {
  Board s;
  s.clocks.panel = PanelClocks{"4:57", "5:00", true};
  DrawBoard(s.context());
  const std::vector<std::string> lines = Lines(s.sent());
  ASSERT_GE(lines.size(), 13u);
  // White to move: White at the bottom, its clock with it; the panel's
  // column is the one the board's rows use.
  EXPECT_EQ(lines[1], C1 + Spaces(19) + "Black" + Spaces(11) + C0 + kBlackTime + C1 + "5:00");
  EXPECT_EQ(lines[12], C1 + Spaces(19) + "White" + Spaces(11) + C0 + kWhiteTime + C1 + "4:57");
  EXPECT_EQ(s.clocks.drawn, 1);

  // Black to move, the clocks standing: the line turns the board over and
  // Black's time, at the bottom now, says it stands.
  s.script.keys("Ann\rBob\r");
  EnterPlayerNames(s.context());
  ASSERT_TRUE(ExecuteMove(s.context(), ParseMove("E2E4")));
  s.sent();
  s.clocks.panel = PanelClocks{"4:57", "0:09.4", false};
  s.station.squareWidth = 2;
  DrawBoard(s.context());
  const std::vector<std::string> turned = Lines(s.sent());
  ASSERT_GE(turned.size(), 13u);
  EXPECT_EQ(turned[1], C1 + Spaces(16) + "White" + Spaces(6) + C0 + kWhiteTime + C1 + "4:57");
  EXPECT_EQ(turned[12],
            C1 + Spaces(16) + "Black" + Spaces(6) + C0 + kBlackTime + C1 + "0:09.4 stopped");
  EXPECT_EQ(s.clocks.drawn, 2);
}

TEST(PanelClocks, AGameWithoutClocksDrawsTheRowsAsBefore) {
  Board s;
  DrawBoard(s.context());
  const std::vector<std::string> lines = Lines(s.sent());
  EXPECT_EQ(lines[1], C1 + Spaces(19) + "Black");
  EXPECT_EQ(lines[12], C1 + Spaces(19) + "White");
  EXPECT_EQ(s.clocks.drawn, 1);
}

TEST(PanelClocks, AFramesClocksAreReadBackWithTheSideToMoveAndWhetherTheyRun) {
  struct Case {
    bool blackToMove;
    PanelClocks panel;
    FramedClocks read;
  } cases[] = {
      {false, {"4:57", "1:02:03", true}, {ClockMs{297000}, ClockMs{3723000}, ClockSide::White, true}},
      {true, {"0:00.0", "0:09.4", true}, {ClockMs{0}, ClockMs{9400}, ClockSide::Black, true}},
      {true, {"4:57", "5:00", false}, {ClockMs{297000}, ClockMs{300000}, ClockSide::Black, false}},
  };
  for (const Case& c : cases) {
    Board s;
    if (c.blackToMove) s.game().whiteToMove = 0;
    s.clocks.panel = c.panel;
    DrawBoard(s.context());
    const auto read = ReadFramedClocks(Board::Shown(s.sent()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->white, c.read.white);
    EXPECT_EQ(read->black, c.read.black);
    EXPECT_EQ(read->toMove, c.read.toMove);
    EXPECT_EQ(read->running, c.read.running);
  }
}

TEST(PanelClocks, WhatIsNoPairOfClocksIsNotRead) {
  const std::vector<std::vector<std::string>> frames = {
      {"just White's Time : 4:57"},                                   // one clock
      {"White's Time : 4:57", "Black's Time : soon"},                 // no time
      {"White's Time : 4:57", "Black's Time : 5:00", "White's Time : 1:00"},  // twice
      {},
  };
  for (const auto& lines : frames) EXPECT_FALSE(ReadFramedClocks(lines));
}

TEST(PanelClocks, AClocksValueIsRewrittenInPlaceInItsColour) {
  Board s;
  s.clocks.panel = PanelClocks{"0:10", "5:00", true};
  DrawBoard(s.context());
  s.sent();
  const int row = 11 + 12;  // the Board Window's thirteenth line: White's edge
  const std::string before = s.rowText(row);
  ASSERT_NE(before.find("White's Time : 0:10"), std::string::npos) << before;
  const int column = int(before.find("0:10")) + 1;
  const std::uint8_t colour = s.attr(column, row);

  ASSERT_TRUE(ShowClockValue(s.station.console, s.station.toolkit.boardWindow, ClockSide::White,
                             "0:09.9"));
  // The Board Window's interior, its frame left out.
  const auto interior = [&] {
    std::string text = s.cells(row, 1, 78);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  const std::string after = interior();
  EXPECT_EQ(after.substr(0, std::size_t(column - 1)), before.substr(0, std::size_t(column - 1)));
  EXPECT_EQ(after.substr(std::size_t(column - 1)), "0:09.9");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.attr(column + i, row), colour);
  // Shorter again: what is left of the longer value goes.
  ASSERT_TRUE(ShowClockValue(s.station.console, s.station.toolkit.boardWindow, ClockSide::White,
                             "0:00"));
  EXPECT_EQ(interior().substr(std::size_t(column - 1)), "0:00");
  EXPECT_TRUE(s.sent().empty()) << "the screen alone";

  // No board with clocks: nothing is written.
  s.clocks.panel.reset();
  DrawBoard(s.context());
  const std::string screen = s.screenText();
  EXPECT_FALSE(ShowClockValue(s.station.console, s.station.toolkit.boardWindow, ClockSide::Black,
                              "1:00"));
  EXPECT_EQ(s.screenText(), screen);
}

TEST(TimeUp, WhoCanStillMate) {
  struct Case {
    const char* fen;
    bool white;
    bool cannotMate;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, true},            // a lone king
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true, true},           // a knight against a bare king
      {"4k3/4p3/8/8/8/8/8/3NK3 w - - 0 1", true, false},        // ... against a pawn, which can block
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true, true},          // a bishop against a bare king
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true, false},       // bishops on both colours
      {"3bk3/8/8/8/8/8/8/2B1K3 w - - 0 1", true, true},         // ... on one colour alone
      {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", true, false},        // a pair of bishops
      {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", true, false},        // two knights
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", true, false},          // a queen
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true, false},         // a pawn
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false, true},          // Black's lone king
      {"3qk3/8/8/8/8/8/8/3NK3 w - - 0 1", true, false},         // a knight against a queen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const auto position = ChessPosition::fromFen(c.fen);
    ASSERT_TRUE(position);
    EXPECT_EQ(CannotMate(*position, c.white), c.cannotMate);
  }
}

}  // namespace
}  // namespace rookline::game
