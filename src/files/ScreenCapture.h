#pragma once
// The DISK command: what the Local Node's screen shows, characters only, to
// the text file "rookline.scr" in the station's directory.
#include <string>
#include <string_view>

#include "tui/Console.h"

namespace rookline::files {

struct FilesContext;

inline constexpr std::string_view kCaptureFileName = "rookline.scr";
inline constexpr std::size_t kCaptureSize = 25 * (80 + 2);  // 2050 bytes

// What the capture writes for a byte a terminal would take as a control
// code (a chat from the other station can put any byte on the screen).
inline constexpr char kCaptureStandIn = '.';

// The screen as the capture file holds it: 25 lines of the 80 character
// bytes of a row followed by CR LF, code page 437 text, with the pawn glyph
// written as 'P', the control bytes (0x00-0x1F but the queen's 0x0F, and
// 0x7F) and the C1 bytes that open or close an escape sequence (0x90, 0x98,
// 0x9B-0x9F) as kCaptureStandIn, and every other byte as it is: the chat's
// accented letters (0x80-0x9A) stay, and a terminal in an 8-bit character
// set other than code page 437 would take them as controls, so the file is
// for viewing through iconv (the README says so).
std::string CaptureText(const tui::Console& console);

// Writes the capture file, replacing the one before. A capture that cannot be
// written leaves the previous file whole and tells the player in a box.
void CaptureScreen(FilesContext& context);

}  // namespace rookline::files
