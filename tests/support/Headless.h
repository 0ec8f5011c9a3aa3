#pragma once
// A station's machine without a terminal: video memory, a scripted keyboard
// and line, a fake clock and a speaker that counts its rings. Tests read the
// screen as 25 lines of text and as attributes.
#include <cstdint>
#include <string>

#include "platform/event/Clock.h"
#include "platform/pc/KeyBuffer.h"
#include "support/ScriptedWaiter.h"
#include "platform/pc/Speaker.h"
#include "platform/pc/VideoMemory.h"
#include "tui/Console.h"
#include "tui/Toolkit.h"

namespace rookline::testing {

struct HeadlessMachine {
  testing::FakeClock clock;
  platform::VideoMemory video;
  platform::KeyBuffer keys;
  platform::BellSpeaker speaker{nullptr};
  testing::ScriptedWaiter script{clock, keys};
  tui::Console console{video, keys, script, clock, speaker};

  // Screen row (1-25) as its 80 character bytes.
  std::string row(int row) const;
  // Screen row with trailing blanks removed.
  std::string rowText(int row) const;
  // The whole screen, 25 trimmed rows joined by '\n'.
  std::string screenText() const;
  // Characters of a row between two columns, inclusive.
  std::string cells(int row, int fromColumn, int toColumn) const;
  std::uint8_t attr(int column, int row) const { return video.attrAt(column, row); }
  std::uint8_t ch(int column, int row) const { return video.charAt(column, row); }
  int rings() const { return speaker.rings(); }
};

// A machine with the toolkit on top, as forms and menus need.
struct HeadlessToolkit : HeadlessMachine {
  tui::Toolkit toolkit{console};
};

}  // namespace rookline::testing
