// Each station draws the pieces in its own player's style, and only its own
// terminal sees it: the Local in letters, the Remote in chess symbols under
// NO_COLOR, the same game on both and in the saved file. A station on a
// terminal without an alternate screen leaves no menu behind.
#include <gtest/gtest.h>

#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

using EachTerminal = TwoStations;

TEST_F(EachTerminal, PiecesInEachPlayersStyleOnlyOnTheirOwnScreen) {
  local_->setEnvironment("ROOKLINE_PIECES", "letters");
  remote_->setEnvironment("ROOKLINE_PIECES", "unicode");
  remote_->setEnvironment("NO_COLOR", "1");
  ASSERT_NO_FATAL_FAILURE(connect());
  Command(*local_, "show");
  Screen last;
  // Black's back rank and White's pawns, as each player chose to see them.
  ASSERT_TRUE(local_->waitFor(
      [](const Screen& s) {
        const std::u32string board = s.boardWindow();
        return Contains(board, "Online : Yes") && Contains(board, "8   r  n  b  q  k  b  n  r") &&
               Contains(board, "2   P  P  P  P  P  P  P  P");
      },
      RunningStation::kPatience, &last))
      << last.text();
  ASSERT_TRUE(remote_->waitFor(
      [](const Screen& s) {
        const std::u32string board = s.boardWindow();
        return Contains(board, "Online : Yes") &&
               board.find(U"8   \u265C  \u265E  \u265D  \u265B  \u265A  \u265D  \u265E  \u265C") !=
                   std::u32string::npos &&
               board.find(U"1   \u2656  \u2658  \u2657  \u2655  \u2654  \u2657  \u2658  \u2656") !=
                   std::u32string::npos;
      },
      RunningStation::kPatience, &last))
      << last.text();

  // A move typed at the Remote is carried out and drawn in both styles;
  // the game saved holds it as it always has.
  Command(*remote_, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(local_->waitFor(
      [](const Screen& s) {
        // Black to move: the board seen from Black's side, the pawn on e4.
        return BoardShows(s, 1, "E2E4") && Contains(s.boardWindow(), "4   ∙  ∙  ∙  P  ∙");
      },
      RunningStation::kPatience, &last))
      << last.text();
  ASSERT_TRUE(remote_->waitFor(
      [](const Screen& s) {
        return BoardShows(s, 1, "E2E4") &&
               s.boardWindow().find(U"4   \u2219  \u2219  \u2219  \u2659  \u2219") !=
                   std::u32string::npos;
      },
      RunningStation::kPatience, &last))
      << last.text();
  expectSavedGame("STYLES", {"E2E4"});
}

// ROOKLINE_BOARD: each station keeps the side its player chose at the
// bottom, whoever is to move; the game and the saved file are as ever.
TEST_F(EachTerminal, EachBoardFacesTheSideItsPlayerChose) {
  local_->setEnvironment("ROOKLINE_PIECES", "letters");
  remote_->setEnvironment("ROOKLINE_PIECES", "letters");
  local_->setEnvironment("ROOKLINE_BOARD", "white");
  remote_->setEnvironment("ROOKLINE_BOARD", "black");
  ASSERT_NO_FATAL_FAILURE(connect());
  // Rank `top` drawn above rank `bottom`, each as the row reads.
  const auto above = [](const Screen& s, const std::u32string& top, const std::u32string& bottom) {
    const std::u32string board = s.boardWindow();
    const auto topAt = board.find(top), bottomAt = board.find(bottom);
    return topAt != std::u32string::npos && bottomAt != std::u32string::npos && topAt < bottomAt;
  };
  Command(*remote_, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  Screen last;
  // Black to move: the Local still sees White below, files a to h.
  ASSERT_TRUE(local_->waitFor(
      [&](const Screen& s) {
        return BoardShows(s, 1, "E2E4") && Contains(s.boardWindow(), "4   ∙  ∙  ∙  ∙  P  ∙") &&
               above(s, U"8   r  n  b  q  k  b  n  r", U"1   R  N  B  Q  K  B  N  R");
      },
      RunningStation::kPatience, &last))
      << last.text();
  Command(*local_, "e7e5");
  // White to move: the Remote still sees Black below, files h to a.
  ASSERT_TRUE(remote_->waitFor(
      [&](const Screen& s) {
        return BoardShows(s, 2, "E7E5") && Contains(s.boardWindow(), "5   ∙  ∙  ∙  p  ∙") &&
               above(s, U"1   R  N  B  K  Q  B  N  R", U"8   r  n  b  k  q  b  n  r");
      },
      RunningStation::kPatience, &last))
      << last.text();
  expectSavedGame("FACING", {"E2E4", "E7E5"});
}

TEST_F(EachTerminal, ATerminalWithoutAnAlternateScreenIsLeftClean) {
  // vt100 has no alternate screen: the menu would stay above the prompt.
  local_->setEnvironment("TERM", "vt100");
  local_->start();
  ASSERT_TRUE(local_->waitForText("Local Player"));
  local_->press({"Escape"});
  ASSERT_EQ(local_->waitForExit(), 0);
  Screen last;
  ASSERT_TRUE(local_->waitForText(std::string(kShellAfter), RunningStation::kPatience, &last))
      << last.text();
  EXPECT_FALSE(last.contains("Local Player")) << last.text();
  EXPECT_FALSE(last.contains("Rookline Menu")) << last.text();
}

}  // namespace
}  // namespace rookline::e2e
