// What arrives on the line never reaches the terminal as a control
// sequence. A caller that is no station sends a Remote Node every byte
// value and the escape sequences a terminal acts on (screen clear, window
// title, cursor keys, keypad, mouse, scroll region, origin, insert, wrap,
// character sets, OSC, DCS, APC strings, status reports, 8-bit controls).
// tmux must show the bytes as code page 437 glyphs and keep its own state;
// no answer of the terminal may come back as typed keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"
#include "platform/pc/Cp437.h"

namespace rookline::e2e {
namespace {

using TerminalSafety = TwoStations;

// tmux's view of the terminal's state.
constexpr const char* kTerminalState =
    "title=#{pane_title} cursor=#{cursor_flag} keypad-cursor=#{keypad_cursor_flag} "
    "keypad=#{keypad_flag} insert=#{insert_flag} origin=#{origin_flag} wrap=#{wrap_flag} "
    "mouse=#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}#{mouse_all_flag}"
    "#{mouse_sgr_flag}#{mouse_utf8_flag} alternate=#{alternate_on} "
    "scroll=#{scroll_region_upper}-#{scroll_region_lower} mode=#{pane_in_mode}";

// Sequences a terminal would act on. None holds 0x18, which opens a board
// frame, so all of them land in the Message Window.
const std::vector<std::string> kSequences = {
    "\x1b[2J\x1b[H",  // clear the screen, cursor home
    "\x1b"
    "c",                            // full reset
    "\x1b]0;owned title\x07",       // window title, BEL-ended
    "\x1b]2;owned title 2\x1b\\",   // window title, ST-ended
    "\x1b[?1h\x1b=",                // cursor keys mode, keypad mode
    "\x1b[?1000h\x1b[?1006h",       // mouse reporting
    "\x1b[5;10r",                   // scroll region
    "\x1b[?6h\x1b[4h\x1b[?7l",      // origin mode, insert mode, no wrap
    "\x1b(0lqqk\x1b(B\x0e\x0f",     // line-drawing set, shift out and in
    "\x1b[?1049l\x1b[?25l",         // leave the alternate screen, hide the cursor
    "\x1bP+q544e\x1b\\",            // DCS: ask the terminal for a capability
    "\x1bP$qm\x1b\\",               // DCS: ask for a setting
    "\x1b[c\x1b[>c\x1b[6n\x1b[5n",  // status reports the terminal answers
    "\x1b]52;c;b3duZWQ=\x07",       // OSC 52: set the clipboard
    "\x1b]8;;http://example.invalid\x1b\\link\x1b]8;;\x1b\\",  // hyperlink
    "\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\",               // APC, PM, SOS strings
    "\x1bPtmux;\x1b\x1b]0;passed through\x07\x1b\\",           // tmux passthrough
    "\x9b"
    "2J\x90+q544e\x9c\x9d\x9e",  // 8-bit CSI, DCS and ST, the colour codes
};

// Bytes that do something on a Remote Node's screen besides showing a
// glyph (bell, backspace, line feed, carriage return, the frame code, the
// two colour codes); every other byte value is shown as its glyph.
bool ActsOnScreen(int byte) {
  return byte == 0x07 || byte == 0x08 || byte == 0x0A || byte == 0x0D || byte == 0x18 ||
         byte == 0x9D || byte == 0x9E;
}

TEST_F(TerminalSafety, BytesFromTheLineShowAsGlyphsAndLeaveTheTerminalAlone) {
  remote_->start();
  remote_->choose(Role::Remote);
  const std::string before = remote_->show(kTerminalState);
  Socket caller = ConnectLoopback(remote_->listenPort(), RunningStation::kPatience);
  ASSERT_TRUE(caller.isOpen());
  ASSERT_TRUE(remote_->waitForText("CONNECT"));  // answered

  std::string stream = "\r";
  for (const auto& sequence : kSequences) stream += sequence + "\r";
  // Every other byte value, in four lines.
  std::vector<std::u32string> glyphLines(1);
  std::string byteLines;
  for (int byte = 0; byte < 256; ++byte) {
    if (ActsOnScreen(byte)) continue;
    if (glyphLines.back().size() == 64) {
      glyphLines.emplace_back();
      byteLines += '\r';
    }
    glyphLines.back().push_back(platform::kCp437Glyphs[std::size_t(byte)]);
    byteLines.push_back(char(byte));
  }
  stream += byteLines + "\rend of the bytes\r";
  ASSERT_TRUE(caller.sendAll(stream, RunningStation::kPatience));

  Screen last;
  ASSERT_TRUE(remote_->waitForText("end of the bytes", RunningStation::kPatience, &last))
      << last.text();
  const std::u32string window = last.messageWindow();
  for (const auto& line : glyphLines)
    EXPECT_NE(window.find(line), std::u32string::npos)
        << "not shown as glyphs: " << ToUtf8(line) << "\nin:\n"
        << Printable(window);
  // Both windows stand where they were drawn; nothing cleared or moved them.
  EXPECT_TRUE(Contains(last.row(1), "ROOKLINE Message Window")) << last.text();
  EXPECT_TRUE(Contains(last.row(10), "ROOKLINE Board Window")) << last.text();
  EXPECT_EQ(remote_->show(kTerminalState), before);

  // Nothing the terminal might have answered went out as typed keys: the
  // first byte back is the first key typed.
  remote_->type("Z");
  EXPECT_EQ(caller.receive(1, RunningStation::kPatience), "Z");

  EXPECT_EQ(quit(*remote_, true), 0);
  EXPECT_TRUE(remote_->waitForText(kShellAfter, RunningStation::kPatience, &last)) << last.text();
  EXPECT_EQ(remote_->show("#{alternate_on}"), "0");
  EXPECT_EQ(remote_->sttyAfter(), remote_->sttyBefore());
}

}  // namespace
}  // namespace rookline::e2e
