#pragma once
// Framed windows, whole-screen save and restore, and direct access to the
// attribute and character bytes of video memory.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/Colours.h"
#include "platform/pc/VideoMemory.h"
#include "tui/Console.h"

namespace rookline::tui {

// A window's interior in screen coordinates, its title, and where its cursor
// goes back to when it is selected again. Owned by whoever declares it.
struct WindowRecord {
  std::string title;
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
  int cursorX = 1;  // relative to the interior, from 1
  int cursorY = 1;
  bool frameDrawn = false;
};

// The 80x25 page exactly as video memory holds it.
using ScreenImage = platform::VideoMemory::Bytes;

// Box-drawing characters, indexed from 1: horizontal single/double, vertical
// single/double, then four corner sets (top-left, top-right, bottom-left,
// bottom-right) for single/single, double/single, single/double and
// double/double horizontal/vertical sides.
inline constexpr std::array<std::uint8_t, 21> BoxChars = {
    0,    0xC4, 0xCD, 0xB3, 0xBA, 0xDA, 0xBF, 0xC0, 0xD9, 0xD5, 0xB8,
    0xD4, 0xBE, 0xD6, 0xB7, 0xD3, 0xBD, 0xC9, 0xBB, 0xC8, 0xBC};

// Black on light grey: the bar of a menu or a choice, and a window's title.
inline constexpr std::uint8_t kHighlightAttribute =
    platform::TextAttribute(platform::colour::kBlack, platform::colour::kLightGrey);
// Light cyan: an item or choice the bar has left.
inline constexpr std::uint8_t kLeftAttribute =
    platform::TextAttribute(platform::colour::kLightCyan, platform::colour::kBlack);

// Screen positions are 1-based, column before row, as Console::MoveCursor
// takes them.
void DefineWindow(WindowRecord& window, std::string_view title, int x1, int y1, int x2, int y2);
void SelectWindow(Console& console, WindowRecord& window);
void FullScreenWindow(Console& console);
void DrawFrame(Console& console, int x1, int y1, int x2, int y2, std::string_view title);
void OpenBox(Console& console, int x1, int y1, int x2, int y2, std::string_view title);
void DrawSingleBox(Console& console, int left, int top, int right, int bottom);
void SaveScreen(const Console& console, ScreenImage& image);
void RestoreScreen(Console& console, const ScreenImage& image);
void PutAttribute(Console& console, int column, int row, std::uint8_t attribute);
void PaintAttribute(Console& console, int column, int row, int count, std::uint8_t attribute);
std::uint8_t ReadScreenChar(const Console& console, int column, int row);

// Stores the console's cursor into a window record, the first step of every
// pop-up, so that SelectWindow can put it back afterwards.
void StoreCursor(const Console& console, WindowRecord& window);

}  // namespace rookline::tui
