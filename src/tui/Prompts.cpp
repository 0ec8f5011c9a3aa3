/*
 * Draws the shared prompts and headings and sounds the signals. Verify and StrikeAnyKey open a
 * PopUp, so the screen under their box returns when they end; ChooseOption and WaitKeyPrompt draw
 * straight onto the current window and put nothing back. Positions go through moveCursor and so
 * count within the output window, which Verify first changes through FullScreenWindow.
 */
#include "tui/Prompts.h"

#include <array>
#include <string>

#include "platform/pc/Colours.h"
#include "platform/pc/Keys.h"
#include "tui/Keyboard.h"
#include "tui/PopUp.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::tui {
namespace {

namespace colour = platform::colour;

using platform::Milliseconds;

constexpr int kBlinkingWhite = colour::kWhite + colour::kBlink;

}  // namespace

bool Verify(Toolkit& toolkit, int row, std::string_view question, int defaultChoice) {
  Console& console = toolkit.console;
  const std::string asked = Cut(std::string(question) + " ? ", 80);
  // "Quit" becomes "Quit ? ", 7 characters, so it starts at column 36 in a frame given columns 33
  // to 45.
  const int length = int(asked.size());
  PopUp popUp(console, PopUp::Restores::ScreenAndWindow);  // opens over the caller's own pop-up
  FullScreenWindow(console);
  DrawFrame(console, 39 - length / 2 - 3, row, 39 + length / 2 + 3, row + 1, "Verify");
  console.moveCursor(39 - length / 2, row);
  console.writeText(asked);
  return ChooseOption(toolkit, row + 1, defaultChoice) == 1;
}

// Returns 1 for Yes or 2 for No, and only on Enter: Esc does not leave the loop. A default other
// than 2 starts on Yes.
int ChooseOption(Toolkit& toolkit, int row, int defaultChoice) {
  Console& console = toolkit.console;
  console.brightOn();
  static constexpr std::array<std::string_view, 2> kItems = {"Yes", "No"};
  constexpr int kCount = int(kItems.size());
  constexpr int kMaxLength = 3, kGap = 5;
  // Works out to 38 - (6 + 5) / 2 = 33, which puts Yes at column 33 and No at 41.
  constexpr int kStart = 38 - (kCount * kMaxLength + (kCount - 1) * kGap) / 2;
  const auto columnOf = [](int item) { return kStart + (item - 1) * (kMaxLength + kGap); };
  for (int item = 1; item <= kCount; ++item) {
    console.moveCursor(columnOf(item), row);
    console.writeText(kItems[std::size_t(item - 1)]);
  }
  AttentionBeep(console);
  int selected = defaultChoice == 2 ? 2 : 1;
  std::uint8_t key = 0;
  do {
    const int column = columnOf(selected);
    const int length = int(kItems[std::size_t(selected - 1)].size());
    PaintAttribute(console, column - 1, row, length + 1, kHighlightAttribute);
    // Typed capital L and R act like the arrows: only the code counts.
    ReadCommandKey(toolkit, key);
    if (key == 'L' || key == 'R' || key == platform::keys::kEnter) {
      PaintAttribute(console, column - 1, row, length + 1, kLeftAttribute);
      if (key == 'L') selected = selected == 1 ? kCount : selected - 1;
      if (key == 'R') selected = selected == kCount ? 1 : selected + 1;
    }
  } while (key != platform::keys::kEnter);
  return selected;
}

void StrikeAnyKey(Toolkit& toolkit, std::string_view message) {
  Console& console = toolkit.console;
  const std::string text = Cut(message, 80);
  const int length = int(text.size());
  PopUp popUp(console, PopUp::Restores::ScreenOnly);
  // The key line needs 30 columns, so short messages get a box that wide.
  const int half = length < 30 ? 15 : length / 2;
  const WindowCorners window = console.outputWindowCorners();
  // In an 80 by 25 window the middle is column 39, row 12, and a short message gets a frame from
  // column 21 to 57.
  const int middleX = (window.width() - 1) / 2;
  const int middleY = (window.height() - 1) / 2;
  DrawFrame(console, middleX - half - 3, middleY, middleX + half + 3, middleY + 1, "");
  console.setTextColour(kBlinkingWhite);
  console.brightOn();
  console.moveCursor(middleX - length / 2, middleY);
  console.writeText(text);
  console.setTextColour(colour::kWhite);
  console.brightOff();
  console.moveCursor(middleX - 15, middleY + 1);
  console.writeText("( Strike any key to continue )");
  AttentionBeep(console);
  console.getKey();
}

void WaitKeyPrompt(Toolkit& toolkit) {
  Console& console = toolkit.console;
  // The two line ends make room for the prompt: with the cursor on row 25 of a full-screen window
  // they scroll the last text up to row 23, clear of row 24.
  console.writeLineEnd();
  console.writeLineEnd();
  console.setTextColour(kBlinkingWhite);
  // The screen row of the window's bottom edge less one, taken as a row of
  // the window: row 24 when the whole screen is the window.
  CentreLine(console, console.outputWindowCorners().y2 - 1, "Strike any key to continue...");
  console.setTextColour(colour::kWhite);
  toolkit.lastKey = console.getKey();
}

// Leaves the cursor at the start of row 5 with bright on. The clock is not drawn here:
// ReadKeyWithClock adds it at column 69 of row 2 while it waits.
void ScreenHeading(Toolkit& toolkit, std::string_view title) {
  Console& console = toolkit.console;
  title = title.substr(0, 80);
  console.brightOff();
  console.clearWindow();
  for (const int row : {1, 3}) {
    console.moveCursor(1, row);
    console.writeText(std::string(79, char(0xC4)));
  }
  console.moveCursor(1, 2);
  console.writeText(toolkit.dateText);
  console.brightOn();
  console.moveCursor(39 - (int(title.size()) + 4) / 2, 2);
  console.writeText("  ");
  console.writeText(title);
  console.writeText("  ");
  console.moveCursor(1, 5);
}

void CentreLine(Console& console, int row, std::string_view text) {
  text = text.substr(0, 80);
  console.moveCursor(1, row);
  console.clearLineEnd();
  const int width = console.outputWindowCorners().width();
  // For width 80 and 29 characters this gives 39 + 1 - 14 = 26, so the text covers columns 26 to
  // 54.
  console.moveCursor((width - 1) / 2 + 1 - int(text.size()) / 2, row);
  console.writeText(text);
}

// Takes the row before the column, the reverse of moveCursor's order.
void WriteAt(Console& console, int row, int column, std::string_view text) {
  console.moveCursor(column, row);
  console.writeText(text);
}

// Holds the caller for about 200 ms: 60 on, 80 off, 60 on.
void AttentionBeep(Console& console) {
  console.startTone(2500);
  console.pauseMs(Milliseconds(60));
  console.stopTone();
  console.pauseMs(Milliseconds(80));
  console.startTone(2500);
  console.pauseMs(Milliseconds(60));
  console.stopTone();
}

void AlarmSweep(Console& console) {
  const auto sweep = [&console](int from, int to) {
    const int step = to > from ? 1 : -1;
    // Stopping at to + step includes the end frequency itself. The later sweeps start one hertz
    // on, so no turning point sounds twice; together they make 201 + 200 + 350 = 751 steps of 1
    // ms.
    for (int hertz = from; hertz != to + step; hertz += step) {
      console.startTone(hertz);
      console.pauseMs(Milliseconds(1));
    }
  };
  sweep(500, 700);
  sweep(699, 500);
  sweep(501, 850);
  console.stopTone();
}

}  // namespace rookline::tui
