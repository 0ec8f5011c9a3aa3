/*
 * Runs full-screen menus, pop-up menus and the piece colour pickers on an in-memory screen with
 * scripted keys, and checks the choice returned, the layout and the cell attributes. DefineMenu
 * fills a MenuRecord from a title and a list of items separated by slashes, and the show functions
 * then read keys until Enter or Esc. The record also keeps the picture of its first showing, so a
 * test that shows a menu twice depends on using the same record. Callbacks queued among the keys
 * inspect the bar while the menu is still open.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/Headless.h"
#include "tui/ColourPicker.h"
#include "tui/Menus.h"

namespace rookline::tui {
namespace {

using testing::HeadlessToolkit;

constexpr std::uint8_t kUp = 0x48, kDown = 0x50, kF1 = 0x3B;

// Other characters go in as ordinary keys, so these three lowercase letters cannot be typed
// through this helper. Capital D and U can, and the menus take them as Down and Up. Calls add to
// the script, which leaves room for callbacks between them.
void Keys(HeadlessToolkit& m, std::string_view keys) {  // 'u', 'd', 'h' stand for Up, Down, F1
  for (const char k : keys) {
    if (k == 'u')
      m.script.extended(kUp);
    else if (k == 'd')
      m.script.extended(kDown);
    else if (k == 'h')
      m.script.extended(kF1);
    else
      m.script.key(std::uint8_t(k));
  }
}

// The position 1, 1 does not decide where the items appear: FullScreenMenu puts the first one at
// column 25, row 9.
void DefineMainMenu(MenuRecord& menu) {
  DefineMenu(menu, "Rookline Menu",
             "Quit/Local Player (place call)/Remote Player (receive call)/"
             "Update Configuration/Temporarily Change Baud Rate",
             1, 1, 1, "");
}

void DefineBaudMenu(MenuRecord& menu) {
  // Here the position counts: the first item starts at column 33, row 9, and the others follow two
  // rows apart.
  DefineMenu(menu, "Baud", "300/1200/2400/4800/9600/19,200", 33, 9, 1, "");
}

TEST(FullScreenMenu, MainMenuLayout) {
  HeadlessToolkit m;
  m.toolkit.dateText = "03/07/91";
  MenuRecord menu;
  DefineMainMenu(menu);
  Keys(m, "\r");
  EXPECT_EQ(FullScreenMenu(m.toolkit, menu), 1);
  const char* items[] = {"Quit", "Local Player (place call)", "Remote Player (receive call)",
                         "Update Configuration", "Temporarily Change Baud Rate"};
  for (int i = 0; i < 5; ++i) {
    // Items stand on rows 9, 11, 13, 15 and 17. The row below each is blank inside the frame,
    // except after the last, where row 18 is the bottom edge.
    const int row = 9 + 2 * i;
    EXPECT_EQ(m.rowText(row), std::string(21, ' ') + "\xB3  " + items[i] +
                                  std::string(31 - std::string(items[i]).size(), ' ') + "\xB3")
        << row;
    EXPECT_EQ(m.ch(25, row), std::uint8_t(items[i][0]));
    EXPECT_EQ(m.ch(22, row), 0xB3);
    EXPECT_EQ(m.rowText(row + 1),
              i < 4 ? std::string(21, ' ') + "\xB3" + std::string(33, ' ') + "\xB3"
                    : std::string(21, ' ') + "\xC0" + std::string(33, '\xC4') + "\xD9");
  }
  EXPECT_EQ(m.rowText(8), std::string(21, ' ') + "\xDA" + std::string(33, '\xC4') + "\xBF");
  EXPECT_EQ(m.rowText(25), std::string(22, ' ') + m.toolkit.banner);
  EXPECT_EQ(m.cells(2, 1, 8), "03/07/91");
  EXPECT_EQ(m.cells(2, 31, 47), "  Rookline Menu  ");
}

TEST(PopUpMenu, BaudMenuLayout) {
  HeadlessToolkit m;
  MenuRecord menu;
  DefineBaudMenu(menu);
  Keys(m, "\r");
  // The frame follows from the items: the left edge is 33 - 4 = 29, and the right edge is 33 + 6 +
  // 3 = 42 for the six characters of "19,200". The last item is on row 19, so the bottom edge is
  // row 20.
  EXPECT_EQ(PopUpMenu(m.toolkit, menu), 1);
  // Frame from column 29 to 42 and row 7 to 20, "Baud" in its top edge.
  EXPECT_EQ(m.rowText(7), std::string(28, ' ') + "\xC9\xCD\xCD Baud \xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(m.attr(32, 7), 0x70);
  EXPECT_EQ(m.attr(37, 7), 0x70);
  EXPECT_EQ(m.rowText(8), std::string(28, ' ') + "\xBA" + std::string(12, ' ') + "\xBA");
  const char* items[] = {"300", "1200", "2400", "4800", "9600", "19,200"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(m.rowText(9 + 2 * i), std::string(28, ' ') + "\xBA   " + items[i] +
                                        std::string(9 - std::string(items[i]).size(), ' ') +
                                        "\xBA");
  EXPECT_EQ(m.rowText(20), std::string(28, ' ') + "\xC8" + std::string(12, '\xCD') + "\xBC");
  EXPECT_EQ(m.rowText(21), "");
}

TEST(PopUpMenu, BarMovesWithWrapAroundAndEscGivesTheFirstItem) {
  // Six Downs go once round the six items and end on the first. Esc gives 1 even with the bar on
  // the third item, so a caller cannot tell it from choosing the first. Keys without a meaning
  // here, such as x, 1 and F1, leave the bar where it is.
  struct Case {
    std::string keys;
    int choice;
  } cases[] = {{"\r", 1},  {"u\r", 6},  {"ddddd\r", 6}, {"dddddd\r", 1}, {"dd\x1b", 1},
               {"D\r", 2}, {"UU\r", 5}, {"xd1d\r", 3},  {"hd\r", 2},     {"\x1b", 1}};
  for (const Case& c : cases) {
    HeadlessToolkit m;
    MenuRecord menu;
    DefineBaudMenu(menu);
    Keys(m, c.keys);
    EXPECT_EQ(PopUpMenu(m.toolkit, menu), c.choice) << c.keys;
    EXPECT_TRUE(m.script.scriptDone()) << c.keys;
  }
}

TEST(PopUpMenu, BarCoversOneCellEachSideAndLeavesLightCyan) {
  HeadlessToolkit m;
  m.console.setTextAttribute(0x02);
  MenuRecord menu;
  DefineBaudMenu(menu);
  std::uint8_t before = 0, first = 0, after = 0, second = 0;
  // The bar exists only while the menu waits, so its colours are read from callbacks. "300" fills
  // columns 33 to 35 and its bar 32 to 36; "1200" is one longer, so its bar ends at column 37.
  m.script.call([&] {
    before = m.attr(31, 9);
    first = m.attr(32, 9);
    after = m.attr(36, 9);
  });
  Keys(m, "d");
  m.script.call([&] { second = m.attr(37, 11); });
  Keys(m, "\r");
  EXPECT_EQ(PopUpMenu(m.toolkit, menu), 2);
  // The current colour 0x02 with the intensity bit 0x08 added.
  EXPECT_EQ(before, 0x0A);  // drawn bright in the current colour
  EXPECT_EQ(first, 0x70);
  EXPECT_EQ(after, 0x70);
  EXPECT_EQ(second, 0x70);
  EXPECT_EQ(m.attr(32, 9), 0x0B);
  EXPECT_EQ(m.attr(36, 9), 0x0B);
  // Column 37 lies outside the bar of "300" and keeps the colour it was drawn in.
  EXPECT_EQ(m.attr(37, 9), 0x0A);
  EXPECT_EQ(m.attr(33, 11), 0x0B) << "Enter repaints the chosen item too";
}

TEST(PopUpMenu, SecondShowingRestoresTheFirstPictureAndStartsOnTheInitialChoice) {
  HeadlessToolkit m;
  MenuRecord menu;
  DefineBaudMenu(menu);
  m.video.put(1, 1, 'A', 0x07);
  Keys(m, "dd\r");
  EXPECT_EQ(PopUpMenu(m.toolkit, menu), 3);
  const ScreenImage captured = menu.screen;
  // The screen is changed between the showings, so the checks below can pass only if the second
  // one brings back the stored picture.
  m.console.clearWindow();
  m.video.put(1, 1, 'B', 0x07);
  ScreenImage shown{};
  m.script.call([&] { shown = m.video.bytes(); });
  Keys(m, "\r");
  EXPECT_EQ(PopUpMenu(m.toolkit, menu), 1);
  // The captured picture, with only the bar painted on the first item.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      // A cell takes two bytes, the character and then its attribute, so characters and colours
      // are compared separately.
      const int at = platform::VideoMemory::offset(column, row);
      EXPECT_EQ(shown[at], captured[at]) << column << "," << row;
      const bool bar = row == 9 && column >= 32 && column <= 36;
      EXPECT_EQ(shown[at + 1], bar ? 0x70 : captured[at + 1]) << column << "," << row;
    }
  EXPECT_EQ(m.ch(1, 1), 'A') << "whatever lay around the menu at its first showing";
}

TEST(Menus, ItemsAreCutAndStopAtTheFirstEmptyOne) {
  HeadlessToolkit m;
  MenuRecord menu;
  // The long item is cut to 30 characters, which puts the right edge at 10 + 30 + 3 = 43. A third
  // item would have been on row 9.
  DefineMenu(menu, "T", "first/" + std::string(35, 'x') + "//hidden", 10, 5, 1, "");
  Keys(m, "dd\r");
  EXPECT_EQ(PopUpMenu(m.toolkit, menu), 1) << "two items: Down twice wraps to the first";
  EXPECT_EQ(m.cells(7, 10, 40), std::string(30, 'x') + " ");
  EXPECT_EQ(m.ch(43, 7), 0xBA) << "the frame fits the widest cut item";
  EXPECT_EQ(m.rowText(9).find("hidden"), std::string::npos);
}

TEST(ChoosePieceColour, MapsItemsToPcColours) {
  // The picker has ten items, from White (15) to Magenta (5). From White, two Downs reach the
  // third item, 9, and one Up wraps round to the tenth, 5.
  struct Case {
    std::string keys;
    std::int16_t colour;
  } cases[] = {{"\x1b", 15}, {"dd\r", 9}, {"ddddd\r", 7}, {"u\r", 5}, {"dddd\r", 2}};
  for (const Case& c : cases) {
    HeadlessToolkit m;
    Keys(m, c.keys);
    EXPECT_EQ(ChoosePieceColour(m.toolkit, 35, 4, "Enter White Piece Color", 15), c.colour) << c.keys;
  }
}

TEST(ChoosePieceColour, SecondPickerReachesTheBottomRowWithoutScrolling) {
  HeadlessToolkit m;
  Keys(m, "\r\r");
  ChoosePieceColour(m.toolkit, 35, 4, "Enter White Piece Color", 15);
  EXPECT_EQ(m.ch(31, 3), 0xBA);
  EXPECT_EQ(m.cells(2, 27, 51), " Enter White Piece Color ") << "a title wider than its box";
  EXPECT_EQ(m.ch(31, 23), 0xC8);
  EXPECT_EQ(m.cells(22, 35, 41), "Magenta");
  // Ten items from row 6 end on row 24, which leaves the frame's bottom edge on row 25, the last
  // of the screen.
  ChoosePieceColour(m.toolkit, 45, 6, "Enter Black Piece Color", 15);
  EXPECT_EQ(m.cells(6, 45, 49), "White");
  EXPECT_EQ(m.cells(24, 45, 51), "Magenta");
  EXPECT_EQ(m.ch(41, 25), 0xC8);
  EXPECT_EQ(m.ch(58, 25), 0xBC);
  // The first box has its title on row 2, so scrolling by one line would bring it up to row 1.
  EXPECT_EQ(m.rowText(1), "") << "nothing scrolled";
  EXPECT_EQ(m.ch(31, 3), 0xBA) << "the first box still shows under the second";
  EXPECT_EQ(m.cells(6, 35, 38), "Blue");
}

// The bar starts on the colour the side has now, so Enter keeps it; a
// colour the picker does not offer starts it on White.
TEST(ChoosePieceColour, StartsOnTheCurrentColour) {
  // The returned number is the PC colour, not the item's place: from 14 one Down gives 2, the next
  // item in the list. From 5, the last item, Down wraps to White.
  struct Case {
    std::int16_t current;
    std::string keys;
    std::int16_t colour;
  } cases[] = {{14, "\r", 14}, {2, "\r", 2}, {5, "\r", 5}, {14, "d\r", 2},
               {5, "d\r", 15}, {10, "\r", 15}, {0, "\r", 15}};
  for (const Case& c : cases) {
    HeadlessToolkit m;
    Keys(m, c.keys);
    EXPECT_EQ(ChoosePieceColour(m.toolkit, 35, 4, "Enter White Piece Color", c.current), c.colour)
        << c.current << " " << c.keys;
  }
}

TEST(ChoosePieceColours, EnterKeepsBothAndOneColourForBothIsRefused) {
  {
    HeadlessToolkit m;
    Keys(m, "\r\r");
    std::int16_t white = 14, black = 2;
    ChoosePieceColours(m.toolkit, white, black);
    EXPECT_EQ(white, 14);
    EXPECT_EQ(black, 2);
  }
  {
    // Black moved up onto Yellow: refused, then both asked again from the
    // colours in use; Enter keeps White's Yellow and Up Up moves Black from
    // Green to Light Blue.
    HeadlessToolkit m;
    // The first Enter answers White's picker, the Up and second Enter answer Black's.
    Keys(m, "\ru\r");
    std::string box;
    // Taken while the refusal is on the screen, before the space queued next dismisses it.
    m.script.call([&] { box = m.screenText(); });
    Keys(m, " \ruu\r");
    std::int16_t white = 14, black = 2;
    ChoosePieceColours(m.toolkit, white, black);
    EXPECT_NE(box.find(std::string(kSameColours)), std::string::npos) << box;
    EXPECT_EQ(white, 14);
    EXPECT_EQ(black, 9);
  }
}

// After a refusal, Esc at one picker and Enter at the other both keep the
// colours in use; had the pickers started again on the refused pair, the
// same question would have come back for ever.
TEST(ChoosePieceColours, AfterARefusalEscAndEnterGetOut) {
  // The first key answers White's picker and the second Black's, in the round that follows the
  // refusal.
  for (const char* afterRefusal : {"\x1b\r", "\r\x1b", "\x1b\x1b", "\r\r"}) {
    HeadlessToolkit m;
    Keys(m, "\ru\r ");
    Keys(m, afterRefusal);
    std::int16_t white = 14, black = 2;
    ChoosePieceColours(m.toolkit, white, black);
    EXPECT_EQ(white, 14) << afterRefusal;
    EXPECT_EQ(black, 2) << afterRefusal;
  }
}

// Esc backs out of both pickers with the colours as they were, wherever the
// bar was moved to; the menus themselves still take Esc as their first item.
TEST(ChoosePieceColours, EscKeepsTheColoursInUse) {
  HeadlessToolkit m;
  // Black's bar stands on Yellow, White's colour, when Esc is pressed. Taking it as a choice would
  // bring the refusal, and the script has no key left to answer that.
  Keys(m, "dd\x1b" "u\x1b");
  std::int16_t white = 14, black = 2;
  ChoosePieceColours(m.toolkit, white, black);
  EXPECT_EQ(white, 14);
  EXPECT_EQ(black, 2);
}

}  // namespace
}  // namespace rookline::tui
