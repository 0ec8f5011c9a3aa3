// Forms that keep what the player keeps, on real stations: Enter through
// the colour pickers keeps the colours, a name typed over the offered one
// is the name saved, Home and End move in the name field, the quit question
// names unsaved moves, Esc abandons a half-typed command, help is found
// beside the built program, and every typed character reaches the other
// station.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/RunningStation.h"
#include "files/SavedGameRecord.h"

namespace rookline::e2e {
namespace {

using Forms = TwoStations;
constexpr auto kPatience = RunningStation::kPatience;

// The start values: COM1, 2400, tone, no prefix, Green and Yellow.
constexpr std::string_view kStartSettings = "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";

// Waits for a file of the given size in the station's folder.
bool WaitForFile(RunningStation& station, const std::string& name, std::uintmax_t size) {
  const auto path = station.directory() / name;
  return station.waitFor([&](const Screen&) {
    std::error_code ignored;
    return std::filesystem::file_size(path, ignored) == size;
  });
}

TEST_F(Forms, EnterThroughBothPickersKeepsTheColours) {
  RunningStation& local = *local_;
  local.leaveOutConfiguration();
  local.start("ATTENTION");
  Screen last;
  local.press({"Enter"});  // the notice
  ASSERT_TRUE(local.waitForText("Enter communications port", kPatience, &last)) << last.text();
  local.press({"Enter", "Enter", "Enter", "Enter"});
  for (const char* picker : {"Enter White Piece Color", "Enter Black Piece Color"}) {
    ASSERT_TRUE(local.waitForText(picker, kPatience, &last)) << last.text();
    local.press({"Enter"});
  }
  ASSERT_TRUE(local.waitForText("Rookline Menu", kPatience, &last)) << last.text();
  EXPECT_EQ(ReadFile(local.directory() / "rookline.cfg"), kStartSettings);

  // F2 during a game offers the colours in use as well.
  local.choose(Role::Local);
  std::filesystem::remove(local.directory() / "rookline.cfg");
  local.press({"F2"});
  for (const char* picker : {"Enter White Piece Color", "Enter Black Piece Color"}) {
    ASSERT_TRUE(local.waitForText(picker, kPatience, &last)) << last.text();
    local.press({"Enter"});
  }
  ASSERT_TRUE(WaitForFile(local, "rookline.cfg", kStartSettings.size()));
  EXPECT_EQ(ReadFile(local.directory() / "rookline.cfg"), kStartSettings);
  EXPECT_EQ(quit(local, false), 0);
}

TEST_F(Forms, ATypedNameReplacesTheOfferedOneAndHomeAndEndMove) {
  ASSERT_NO_FATAL_FAILURE(connect());
  RunningStation& local = *local_;
  RunningStation& remote = *remote_;
  ASSERT_TRUE(showBoard());
  ASSERT_EQ(save("fliptest").size(), files::kSavedGameSize);
  ASSERT_EQ(save("scholar").size(), files::kSavedGameSize);
  EXPECT_FALSE(std::filesystem::exists(local.directory() / "SCHOLART.RL"));
  // The status panel names the new file at once, on both stations.
  Screen last;
  EXPECT_TRUE(local.waitFor(
      [](const Screen& s) { return Contains(s.boardWindow(), "Save File Name : SCHOLAR "); },
      kPatience, &last))
      << last.text();
  EXPECT_TRUE(remoteBoardMatchesLocal());

  // End and Home move in the field: "2" after the name, "Z" over its first letter.
  Command(local, "save");
  ASSERT_TRUE(local.waitForText("Enter save file name", kPatience, &last)) << last.text();
  local.press({"End"});
  local.type("2");
  local.press({"Home"});
  local.type("Z");
  local.press({"Enter"});
  EXPECT_TRUE(WaitForFile(local, "ZCHOLAR2.RL", files::kSavedGameSize));

  // Esc: both stations say so, and the name offered next is still the game's.
  Command(local, "save");
  ASSERT_TRUE(local.waitForText("Enter save file name", kPatience, &last)) << last.text();
  local.type("abc");
  local.press({"Escape"});
  for (RunningStation* station : {&local, &remote})
    EXPECT_TRUE(station->waitForText("Saving of this game was aborted.", kPatience, &last))
        << station->name() << ":\n"
        << last.text();
  Command(local, "save");
  EXPECT_TRUE(local.waitForText("Enter save file name : ZCHOLAR2", kPatience, &last))
      << last.text();
  local.press({"Escape"});
}

TEST_F(Forms, TheQuitQuestionAfterAMoveInASavedGameNamesTheUnsavedMoves) {
  RunningStation& local = *local_;
  local.start();
  local.choose(Role::Local);
  Screen last;
  Command(local, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(local.waitFor([](const Screen& s) { return BoardShows(s, 1, "E2E4"); }, kPatience,
                            &last))
      << last.text();
  ASSERT_EQ(save("opera").size(), files::kSavedGameSize);
  Command(local, "e7e5");
  ASSERT_TRUE(local.waitFor([](const Screen& s) { return BoardShows(s, 2, "E7E5"); }, kPatience,
                            &last))
      << last.text();
  local.press({"Escape"});
  EXPECT_TRUE(local.waitForText(
      "Are you sure you wish to abandon the unsaved moves of saved game OPERA ?", kPatience,
      &last))
      << last.text();
  local.press({"Enter"});  // No, the initial answer
  EXPECT_EQ(quit(local, true), 0);
}

TEST_F(Forms, EscInAHalfTypedCommandAbandonsItAndTheNextCommandRuns) {
  ASSERT_NO_FATAL_FAILURE(connect());
  RunningStation& local = *local_;
  RunningStation& remote = *remote_;
  ASSERT_TRUE(showBoard());
  Screen last;
  local.type("[e7");
  ASSERT_TRUE(remote.waitFor([](const Screen& s) { return Contains(s.messageWindow(), "[e7"); },
                             kPatience, &last))
      << last.text();
  local.press({"Escape"});
  // The line is closed: the cursor goes back to the Message Window's first
  // column (a key sent sooner would join the Esc as a sequence).
  ASSERT_TRUE(local.waitFor([&](const Screen&) { return local.show("#{cursor_x}") == "1"; }));
  Command(local, "show");
  for (RunningStation* station : {&local, &remote})
    EXPECT_TRUE(station->waitFor(
        [](const Screen& s) { return Contains(s.messageWindow(), "[show]"); }, kPatience, &last))
        << station->name() << ":\n"
        << last.text();
  EXPECT_TRUE(remoteBoardMatchesLocal());
  for (RunningStation* station : {&local, &remote})
    EXPECT_FALSE(station->screen().contains("Those are not valid board coordinates."))
        << station->name();
}

TEST_F(Forms, HelpFromTheBuiltProgramStartedInAnEmptyFolder) {
  RunningStation& local = *local_;
  local.start();
  local.choose(Role::Local);
  ASSERT_FALSE(std::filesystem::exists(local.directory() / "rookline.hlp"));
  Command(local, "help");
  Screen last;
  EXPECT_TRUE(local.waitFor(
      [](const Screen& s) { return Contains(s.boardWindow(), "ROOKLINE HELP"); }, kPatience,
      &last))
      << last.text();
  EXPECT_EQ(quit(local, false), 0);
}

TEST_F(Forms, EveryTypedCharacterReachesTheOtherStation) {
  ASSERT_NO_FATAL_FAILURE(connect());
  RunningStation& local = *local_;
  RunningStation& remote = *remote_;
  local.type("Café, naïve — 5€");
  local.press({"Enter"});
  Screen last;
  EXPECT_TRUE(remote.waitFor(
      [](const Screen& s) { return Contains(s.messageWindow(), "Café, naïve - 5?"); }, kPatience,
      &last))
      << last.text();
}

}  // namespace
}  // namespace rookline::e2e
