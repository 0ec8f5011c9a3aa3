/*
 * Drives the saved-game picker from name matching up to the finished screen. The first tests cover
 * the pure parts: padding a mask, filtering and sorting names, and working out the number of rows.
 * The others put files in a scratch station, queue keys and screen captures in its script, and
 * only then call the picker, which uses up the script in order. What it leaves in the file spec is
 * the result: the chosen name, or nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "files/FilePicker.h"
#include "files/FilesStation.h"

namespace rookline::files {
namespace {

using test::FilesStation;

constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kPageUp = 73, kPageDown = 81;

TEST(ExpandName, PaddedEightPlusThreeForm) {
  struct Case {
    const char* name;
    const char* expanded;
  } cases[] = {
      {"game.rl", "GAME    .RL "}, {"*.rl", "????????.RL "},
      {"a*.?x", "A???????.?X "},   {"longername.text", "LONGERNA.TE "},
      {"NOEXT", "NOEXT   .   "},   {"", "        .   "},
      {"*.*", "????????.???"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandName(c.name), c.expanded) << c.name;
}

TEST(MatchingNames, MaskCaseAndOrder) {
  const std::vector<std::string> names = {"GAME.RLX",   "b1.rl",   "B.RL",      "GAMERL",
                                          "game.rl",    "GAME.RL", "X.R",       ".HID.RL",
                                          "\xE5OLD.RL", "B10.RL",  "notes.txt", "C.RL"};
  // Matching ignores case but sorting does not. B.RL comes before B10.RL because the dot sorts
  // below the digit 1.
  const std::vector<std::string> expected = {"B.RL",    "B10.RL", "C.RL",
                                             "GAME.RL", "b1.rl",  "game.rl"};
  EXPECT_EQ(MatchingNames(names, ExpandName("*.rl")), expected)
      << "byte order: upper case first, a shorter name before a longer one";
  // Ten of the twelve: the name that begins with a dot and the one that begins with a byte above
  // ASCII are left out even under *.*.
  EXPECT_EQ(MatchingNames(names, ExpandName("*.*")).size(), 10u);
  EXPECT_EQ(MatchingNames(names, ExpandName("g*.rl?")).size(), 3u) << "the blank matches '?'";
  EXPECT_TRUE(MatchName("GAME    .RL ", "game    .rl "));
  EXPECT_FALSE(MatchName("GAME    .RLX", "????????.RL "));
  // MatchName compares place by place, so a name that has not been through ExpandName does not
  // match.
  EXPECT_FALSE(MatchName("GAME.RL", "????????.RL "));
}

// Four columns share the names, hence the quarter: 5 names need 2 rows. From 57 names on the limit
// of 15 holds, which makes 60 names a full page.
TEST(PickerRows, AQuarterRoundedUpThenFifteen) {
  const std::pair<int, int> cases[] = {{1, 1},   {4, 1},   {5, 2},   {59, 15},
                                       {60, 15}, {61, 15}, {500, 15}};
  for (const auto& [count, rows] : cases) EXPECT_EQ(PickerRows(count), rows) << count;
}

struct Picker : FilesStation {
  Picker() { tui::FullScreenWindow(console); }

  void files(const std::vector<std::string>& names) {
    for (const auto& name : names) write(name, "x");
  }
  void numbered(int count) {
    for (int i = count - 1; i >= 0; --i) {  // made in reverse: the list sorts them
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.RL", i);
      write(name, "x");
    }
  }
  // The selection bar (white on red) in the picker's interior, "" when none.
  std::string bar() const {
    // The scan stays inside the frame and stops at the first cell in the bar's colours. Both end
    // columns count, so the text is 14 characters wide and starts with the blank before the name.
    for (int row = 6; row <= 24; ++row)
      for (int column = 9; column <= 70; ++column)
        if (attr(column, row) == 0x4F) return cells(row, column, column + 13);
    return "";
  }
  // Only queues the capture. It is filled in while the picker runs, so the string passed in must
  // outlive the call to pick().
  void check(std::string& into) {
    script.call([this, &into] { into = screenText() + "\nbar:" + bar(); });
  }
  std::string pick(const std::string& mask = "*.rl") {
    std::string spec = mask;
    PickFile(this->files(), spec, "Please Select A Saved Game");
    return spec;
  }
  using FilesStation::files;
};

TEST(PickFile, FiveFilesInColumnsOfTwo) {
  Picker p;
  p.files({"E.RL", "C.RL", "A.RL", "D.RL", "B.RL", "notes.txt"});
  const auto before = p.video.bytes();
  std::string shown, afterRight;
  std::vector<std::string> boxRows;
  p.script.call([&] {
    for (int row = 5; row <= 11; ++row) boxRows.push_back(p.cells(row, 8, 71));
  });
  p.check(shown);
  // Five names in two rows stand as A B, C D, E by column. Down goes to B and Right to D; the
  // third column has no second row, so the next Right does nothing.
  p.script.extended(kDown);
  p.script.extended(kRight);  // to D, the fourth
  p.script.extended(kRight);  // nothing to the right of D
  p.check(afterRight);
  p.script.key(13);
  EXPECT_EQ(p.pick(), "D.RL");

  // Box corners at column 8, row 5 and column 71, row 11 (two rows + 9).
  EXPECT_EQ(p.video.bytes(), before) << "the screen comes back";
  const std::vector<std::string> box = {
      "\xDA" + std::string(62, '\xC4') + "\xBF",
      "\xB3                 Please Select A Saved Game                   \xB3",
      "\xB3                                                              \xB3",
      "\xB3  A.RL           C.RL           E.RL                          \xB3",
      "\xB3  B.RL           D.RL                                         \xB3",
      "\xB3                                                              \xB3",
      "\xC0" + std::string(62, '\xC4') + "\xD9"};
  EXPECT_EQ(boxRows, box);
  EXPECT_NE(shown.find("bar: A.RL         "), std::string::npos);
  EXPECT_NE(afterRight.find("bar: D.RL         "), std::string::npos) << afterRight;
}

TEST(PickFile, SixtyFilesFillOnePage) {
  Picker p;
  p.numbered(60);
  std::string shown, moved, bottom;
  p.script.call([&] { bottom = p.cells(24, 8, 71); });
  p.check(shown);
  p.script.extended(kPageDown);  // no page after this one
  // Three columns right and 14 rows down lead from F00 to F45 and on to F59. After the capture,
  // Left goes back 15 names to F44 and Up to F43.
  for (int i = 0; i < 3; ++i) p.script.extended(kRight);
  for (int i = 0; i < 14; ++i) p.script.extended(kDown);
  p.script.extended(kDown);   // the last entry: nowhere further
  p.script.extended(kRight);  // the last column
  p.check(moved);
  p.script.extended(kLeft);
  p.script.extended(kUp);
  p.script.key(13);
  EXPECT_EQ(p.pick(), "F43.RL");
  EXPECT_EQ(shown.find("PgDn for More"), std::string::npos);
  EXPECT_NE(shown.find("\xB3  F00.RL         F15.RL         F30.RL         F45.RL"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\xB3  F14.RL         F29.RL         F44.RL         F59.RL"),
            std::string::npos);
  EXPECT_NE(moved.find("bar: F59.RL"), std::string::npos) << moved;
  EXPECT_EQ(bottom, "\xC0" + std::string(62, '\xC4') + "\xD9") << "fifteen rows + 9";
}

TEST(PickFile, SixtyOneFilesMakeTwoPages) {
  Picker p;
  p.numbered(61);
  std::string first, second, back;
  p.check(first);
  p.script.extended(kDown);
  // The bar was on F01, but a page change puts it on the first entry of the new page. So the way
  // back ends on F00, not F01.
  p.script.extended(kPageDown);
  p.script.extended(kUp);     // the page's first entry
  p.script.extended(kLeft);   // its first column
  p.script.extended(kRight);  // nothing beside it
  p.script.extended(kDown);   // the list's last entry
  p.check(second);
  p.script.extended(kPageDown);  // no third page
  p.script.extended(kPageUp);
  p.check(back);
  p.script.key(13);
  EXPECT_EQ(p.pick(), "F00.RL");
  EXPECT_NE(first.find("Please Select A Saved Game    PgDn for More"), std::string::npos) << first;
  EXPECT_EQ(first.find("F60.RL"), std::string::npos);
  EXPECT_NE(second.find("\xB3  F60.RL   "), std::string::npos) << second;
  EXPECT_EQ(second.find("F59.RL"), std::string::npos);
  EXPECT_EQ(second.find("PgDn for More"), std::string::npos);
  EXPECT_NE(second.find("bar: F60.RL"), std::string::npos);
  EXPECT_NE(back.find("bar: F00.RL"), std::string::npos) << back;
  EXPECT_NE(back.find("F59.RL"), std::string::npos);
}

TEST(PickFile, ASubdirectoryIsListedAndLongerExtensionsAreNot) {
  Picker p;
  p.files({"GAME.RLX", "SAVE.RL", "other.rl"});
  std::filesystem::create_directory(p.directory / "SUB.RL");
  std::string shown;
  p.check(shown);
  // Three matching names make a single row, so Down has to go on into the next column: SAVE.RL,
  // SUB.RL, other.rl.
  p.script.extended(kDown);
  p.script.extended(kDown);
  p.script.key(13);
  EXPECT_EQ(p.pick(), "other.rl") << "names come back as the directory holds them";
  EXPECT_NE(shown.find("SAVE.RL"), std::string::npos);
  EXPECT_NE(shown.find("SUB.RL"), std::string::npos);
  EXPECT_EQ(shown.find("GAME.RLX"), std::string::npos);
}

TEST(PickFile, EscapeAndNothingFound) {
  {
    Picker p;
    p.files({"A.RL"});
    p.script.key(27);
    EXPECT_EQ(p.pick(), "");
  }
  {
    Picker p;
    p.files({"A.TXT"});
    const auto before = p.video.bytes();
    std::string shown;
    p.snapshot(shown);
    // With no match there is no list to choose from; this key answers the notice, and the spec
    // comes back empty as it does after Escape.
    p.script.key('x');
    EXPECT_EQ(p.pick(), "");
    EXPECT_NE(shown.find("No such files were found..."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Strike any key to continue..."), std::string::npos);
    EXPECT_EQ(p.video.bytes(), before);
    EXPECT_GE(p.rings(), 1);
  }
}

}  // namespace
}  // namespace rookline::files
