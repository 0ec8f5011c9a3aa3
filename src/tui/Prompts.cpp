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
  const int length = int(asked.size());
  PopUp popUp(console, PopUp::Restores::ScreenAndWindow);  // opens over the caller's own pop-up
  FullScreenWindow(console);
  DrawFrame(console, 39 - length / 2 - 3, row, 39 + length / 2 + 3, row + 1, "Verify");
  console.MoveCursor(39 - length / 2, row);
  console.WriteText(asked);
  return ChooseOption(toolkit, row + 1, defaultChoice) == 1;
}

int ChooseOption(Toolkit& toolkit, int row, int defaultChoice) {
  Console& console = toolkit.console;
  console.BrightOn();
  static constexpr std::array<std::string_view, 2> kItems = {"Yes", "No"};
  constexpr int kCount = int(kItems.size());
  constexpr int kMaxLength = 3, kGap = 5;
  constexpr int kStart = 38 - (kCount * kMaxLength + (kCount - 1) * kGap) / 2;
  const auto columnOf = [](int item) { return kStart + (item - 1) * (kMaxLength + kGap); };
  for (int item = 1; item <= kCount; ++item) {
    console.MoveCursor(columnOf(item), row);
    console.WriteText(kItems[std::size_t(item - 1)]);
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
  const WindowCorners window = console.OutputWindowCorners();
  const int middleX = (window.width() - 1) / 2;
  const int middleY = (window.height() - 1) / 2;
  DrawFrame(console, middleX - half - 3, middleY, middleX + half + 3, middleY + 1, "");
  console.SetTextColour(kBlinkingWhite);
  console.BrightOn();
  console.MoveCursor(middleX - length / 2, middleY);
  console.WriteText(text);
  console.SetTextColour(colour::kWhite);
  console.BrightOff();
  console.MoveCursor(middleX - 15, middleY + 1);
  console.WriteText("( Strike any key to continue )");
  AttentionBeep(console);
  console.GetKey();
}

void WaitKeyPrompt(Toolkit& toolkit) {
  Console& console = toolkit.console;
  console.WriteLineEnd();
  console.WriteLineEnd();
  console.SetTextColour(kBlinkingWhite);
  // The screen row of the window's bottom edge less one, taken as a row of
  // the window: row 24 when the whole screen is the window.
  CentreLine(console, console.OutputWindowCorners().y2 - 1, "Strike any key to continue...");
  console.SetTextColour(colour::kWhite);
  toolkit.LastKey = console.GetKey();
}

void ScreenHeading(Toolkit& toolkit, std::string_view title) {
  Console& console = toolkit.console;
  title = title.substr(0, 80);
  console.BrightOff();
  console.ClearWindow();
  for (const int row : {1, 3}) {
    console.MoveCursor(1, row);
    console.WriteText(std::string(79, char(0xC4)));
  }
  console.MoveCursor(1, 2);
  console.WriteText(toolkit.dateText);
  console.BrightOn();
  console.MoveCursor(39 - (int(title.size()) + 4) / 2, 2);
  console.WriteText("  ");
  console.WriteText(title);
  console.WriteText("  ");
  console.MoveCursor(1, 5);
}

void CentreLine(Console& console, int row, std::string_view text) {
  text = text.substr(0, 80);
  console.MoveCursor(1, row);
  console.ClearLineEnd();
  const int width = console.OutputWindowCorners().width();
  console.MoveCursor((width - 1) / 2 + 1 - int(text.size()) / 2, row);
  console.WriteText(text);
}

void WriteAt(Console& console, int row, int column, std::string_view text) {
  console.MoveCursor(column, row);
  console.WriteText(text);
}

void AttentionBeep(Console& console) {
  console.StartTone(2500);
  console.PauseMs(Milliseconds(60));
  console.StopTone();
  console.PauseMs(Milliseconds(80));
  console.StartTone(2500);
  console.PauseMs(Milliseconds(60));
  console.StopTone();
}

void AlarmSweep(Console& console) {
  const auto sweep = [&console](int from, int to) {
    const int step = to > from ? 1 : -1;
    for (int hertz = from; hertz != to + step; hertz += step) {
      console.StartTone(hertz);
      console.PauseMs(Milliseconds(1));
    }
  };
  sweep(500, 700);
  sweep(699, 500);
  sweep(501, 850);
  console.StopTone();
}

}  // namespace rookline::tui
