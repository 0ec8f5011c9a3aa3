// Two real stations with the referee on at the Local (ROOKLINE_REFEREE=on):
// a move the rules forbid, typed at the Remote, is refused with its reason
// on both screens and the board stays; Scholar's mate is announced on both
// and the next move refused; en passant takes the pawn, and [back] puts it
// back, also after the game has been saved and loaded.
#include <gtest/gtest.h>

#include <span>

#include "e2e/RunningStation.h"
#include "files/SavedGameRecord.h"
#include "game/GameState.h"

namespace rookline::e2e {
namespace {

class RefereeOverTheLine : public TwoStations {
 protected:
  void connectWithReferee() {
    local_->setEnvironment("ROOKLINE_REFEREE", "on");
    ASSERT_NO_FATAL_FAILURE(connect());
    Screen last;
    ASSERT_TRUE(remote_->waitForText("The referee is on: only legal moves are played.",
                                     RunningStation::kPatience, &last))
        << last.text();
    ASSERT_TRUE(showBoard());
    // The notice scrolls away; the status panel keeps saying it, on both.
    for (RunningStation* station : {&*local_, &*remote_})
      EXPECT_TRUE(Contains(station->screen().boardWindow(), "Referee : On"))
          << station->screen().text();
  }

  // Both stations show the text in their Message Window.
  bool bothSay(std::string_view text) {
    for (RunningStation* station : {&*local_, &*remote_}) {
      Screen last;
      if (!station->waitFor([&](const Screen& s) { return Contains(s.messageWindow(), text); },
                            RunningStation::kPatience, &last)) {
        ADD_FAILURE() << station->name() << " never said \"" << text << "\":\n" << last.text();
        return false;
      }
    }
    return true;
  }

  // The squares of the Local's board, without the status panel beside them
  // (which names the save file and dates).
  std::string localSquares() { return Printable(local_->screen().area(11, 24, 2, 37)); }

  // The game in the file the Local saves under `name`.
  game::GameState savedGame(std::string_view name) {
    const std::string bytes = save(name);
    game::GameState game;
    EXPECT_EQ(bytes.size(), files::kSavedGameSize);
    if (bytes.size() != files::kSavedGameSize) return game;
    EXPECT_TRUE(files::DecodeSavedGame(
        std::span<const std::uint8_t, files::kSavedGameSize>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), files::kSavedGameSize),
        game));
    return game;
  }
};

TEST_F(RefereeOverTheLine, AForbiddenMoveIsRefusedAndScholarsMateEndsTheGame) {
  ASSERT_NO_FATAL_FAILURE(connectWithReferee());
  RunningStation& local = *local_;
  RunningStation& remote = *remote_;

  const std::u32string opening = local.screen().boardWindow();
  Command(remote, "g1g4");
  ASSERT_TRUE(bothSay("A knight does not move from g1 to g4."));
  EXPECT_EQ(Printable(local.screen().boardWindow()), Printable(opening)) << "the board stays";
  ASSERT_TRUE(remoteBoardMatchesLocal());

  Command(remote, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));
  const char* moves[][2] = {{"e7e5", "E7E5"}, {"f1c4", "F1C4"}, {"b8c6", "B8C6"},
                            {"d1h5", "D1H5"}, {"g8f6", "G8F6"}, {"h5f7", "H5F7"}};
  int number = 1;
  bool white = false;
  for (const auto& [typed, shown] : moves) {
    Command(white ? remote : local, typed);
    if (!white) ++number;
    ASSERT_TRUE(boardsAgree(number, shown));
    white = !white;
  }
  ASSERT_TRUE(bothSay("Checkmate. White wins."));

  Command(local, "e8f7");
  ASSERT_TRUE(bothSay("The game is over: White won by checkmate."));
  EXPECT_TRUE(Contains(local.screen().boardWindow(), "Last Move : H5F7"));
  EXPECT_EQ(quit(local, true), 0);
}

TEST_F(RefereeOverTheLine, EnPassantTakesThePawnAndBackPutsItBackAfterALoadToo) {
  ASSERT_NO_FATAL_FAILURE(connectWithReferee());
  RunningStation& local = *local_;
  RunningStation& remote = *remote_;

  Command(remote, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));
  Command(local, "a7a6");
  ASSERT_TRUE(boardsAgree(2, "A7A6"));
  Command(remote, "e4e5");
  ASSERT_TRUE(boardsAgree(2, "E4E5"));
  Command(local, "d7d5");
  ASSERT_TRUE(boardsAgree(3, "D7D5"));
  const std::string beforeCapture = localSquares();

  Command(remote, "e5d6");
  ASSERT_TRUE(boardsAgree(3, "E5D6"));
  const game::GameState taken = savedGame("passant");
  EXPECT_EQ(taken.at(4, 5).glyph, game::EmptyGlyph) << "the pawn taken has left d5";
  EXPECT_EQ(taken.at(4, 6), (game::Square{game::PawnGlyph, game::WhiteSide}));

  Command(local, "back");
  ASSERT_TRUE(boardsAgree(3, "D7D5"));
  EXPECT_EQ(localSquares(), beforeCapture);

  // The saved game, loaded, takes back the same way.
  Command(local, "load");
  Screen last;
  ASSERT_TRUE(local.waitForText("Verify", RunningStation::kPatience, &last)) << last.text();
  local.press({"Left"});  // Yes: abandon this game
  local.press({"Enter"});
  ASSERT_TRUE(local.waitForText("PASSANT.RL", RunningStation::kPatience, &last)) << last.text();
  local.press({"Enter"});
  ASSERT_TRUE(boardsAgree(3, "E5D6"));
  ASSERT_TRUE(bothSay("The referee is on"));
  Command(local, "back");
  ASSERT_TRUE(boardsAgree(3, "D7D5"));
  EXPECT_EQ(localSquares(), beforeCapture);
  EXPECT_EQ(quit(local, true), 0);
}

}  // namespace
}  // namespace rookline::e2e
