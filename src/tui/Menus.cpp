/*
 * Builds, draws and runs vertical menus held in a MenuRecord. DefineMenu fills the record;
 * PopUpMenu or FullScreenMenu then splits its item string, draws the menu or restores its saved
 * image, and hands the keys to one shared bar loop. The picked item comes back as a 1-based
 * number, or 0 when there are no items, and after a run of the bar toolkit.lastKey tells Enter
 * from Esc.
 */
#include "tui/Menus.h"

#include <algorithm>
#include <vector>

#include "platform/pc/Keys.h"
#include "tui/Keyboard.h"
#include "tui/Prompts.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::tui {
namespace {

namespace keys = platform::keys;

constexpr std::size_t kMostItems = 20;
constexpr std::size_t kItemLength = 30;

struct MenuItems {
  std::vector<std::string> texts;  // the items before the first empty one, each cut to 30
  int widest = 0;
  int count() const { return int(texts.size()); }
};

// Ends at the first empty item, so "A//B" yields only A and a leading '/' yields an empty list.
// Items past the twentieth are dropped, and a trailing '/' adds nothing.
MenuItems SplitItems(std::string_view items) {
  MenuItems out;
  for (;;) {
    const std::size_t slash = items.find('/');
    const std::string_view item = items.substr(0, slash);
    if (item.empty() || out.texts.size() == kMostItems) break;
    out.texts.emplace_back(item.substr(0, kItemLength));
    out.widest = std::max(out.widest, int(out.texts.back().size()));
    if (slash == std::string_view::npos) break;
    items.remove_prefix(slash + 1);
  }
  return out;
}

// The bar: the arrow keys move it with wrap-around, Enter picks, Esc picks
// the first item, F1 asks for topic help. Moving it rewrites attributes only.
int RunMenuBar(Toolkit& toolkit, const MenuRecord& menu, const MenuItems& items, int column,
               int firstRow, int helpTop) {
  Console& console = toolkit.console;
  const int count = items.count();
  int choice = menu.initialChoice;
  // An initial choice outside the list, such as 5 of 3, falls back to the first item; the index
  // into texts below relies on this.
  if (choice < 1 || choice > count) choice = 1;
  std::uint8_t key = 0;
  do {
    const int row = firstRow + 2 * (choice - 1);
    const int length = int(items.texts[std::size_t(choice - 1)].size());
    console.moveCursor(column, row);
    PaintAttribute(console, column - 1, row, length + 1, kHighlightAttribute);
    // Only the code counts: typed U, D and 1 act like Up, Down and F1.
    ReadCommandKey(toolkit, key);
    if (key == 'D' || key == 'U' || key == keys::kEnter || key == keys::kEsc || key == '1') {
      // The bar comes off before choice changes, because row and length still describe the old
      // item.
      PaintAttribute(console, column - 1, row, length + 1, kLeftAttribute);
      if (key == '1') ShowTopicHelp(toolkit, menu.helpTopic, 2, helpTop, 78, 24);
      if (key == keys::kEsc) choice = 1;
      // Both ends wrap: with 3 items, Up from 1 gives 3 and Down from 3 gives 1.
      if (key == 'U') choice = choice == 1 ? count : choice - 1;
      if (key == 'D') choice = choice == count ? 1 : choice + 1;
    }
  } while (key != keys::kEnter && key != keys::kEsc);
  // A caller that must tell Esc from a pick of the first item looks here.
  toolkit.lastKey = key;
  return choice;
}

}  // namespace

void DefineMenu(MenuRecord& menu, std::string_view title, std::string_view items, int column,
                int row, int initialChoice, std::string_view helpTopic) {
  menu.title = Cut(title, 80);
  menu.items = Cut(items, kMaxText);
  menu.column = std::int16_t(column);
  menu.row = std::int16_t(row);
  menu.initialChoice = std::int16_t(initialChoice);
  menu.helpTopic = Cut(helpTopic, 80);
  // Forces a fresh drawing; otherwise the next showing would restore the image of the record's
  // former items.
  menu.drawn = false;
}

int PopUpMenu(Toolkit& toolkit, MenuRecord& menu) {
  Console& console = toolkit.console;
  const MenuItems items = SplitItems(menu.items);
  if (items.count() == 0) return 0;  // nothing to choose from
  const int column = menu.column, row = menu.row;
  if (menu.drawn) {
    RestoreScreen(console, menu.screen);
  } else {
    console.brightOn();
    DrawFrame(console, column - 3, row - 1, column + items.widest + 2,
              row + 2 * (items.count() - 1), menu.title);
    for (int i = 0; i < items.count(); ++i)
      WriteAt(console, row + 2 * i, column, items.texts[std::size_t(i)]);
    menu.drawn = true;
    // Saved before the bar is painted, so a later showing starts without an old highlight.
    SaveScreen(console, menu.screen);
  }
  return RunMenuBar(toolkit, menu, items, column, row, row);
}

int FullScreenMenu(Toolkit& toolkit, MenuRecord& menu) {
  Console& console = toolkit.console;
  const MenuItems items = SplitItems(menu.items);
  if (items.count() == 0) return 0;
  const int n = items.count(), w = items.widest;
  const int top = 14 - n;  // centres the double-spaced items on the screen
  // With n = 5 and w = 10 the items start at column 34 on rows 9, 11, 13, 15 and 17, and the box
  // is given columns 32 to 46.
  const int column = (79 - w) / 2;
  if (menu.drawn) {
    RestoreScreen(console, menu.screen);
  } else {
    ScreenHeading(toolkit, menu.title);
    console.brightOn();
    DrawSingleBox(console, 37 - w / 2, top, 41 + w / 2, top + 2 * n - 2);
    CentreLine(console, 25, toolkit.banner);
    for (int i = 0; i < n; ++i) WriteAt(console, top + 2 * i, column, items.texts[std::size_t(i)]);
    SaveScreen(console, menu.screen);
    menu.drawn = true;
  }
  return RunMenuBar(toolkit, menu, items, column, top, 4);
}

void ShowTopicHelp(Toolkit&, std::string_view, int, int, int, int) {}

}  // namespace rookline::tui
