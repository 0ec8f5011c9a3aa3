// A pop-up's scope: what comes back when it ends, how scopes nest, and that
// a run ending from inside one leaves its screen.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "support/Headless.h"
#include "tui/PopUp.h"
#include "tui/Windows.h"

namespace rookline::tui {
namespace {

using testing::HeadlessMachine;

// Where output goes and what it looks like, in one value to compare.
struct OutputState {
  WindowCorners window;
  int column, row;
  std::uint8_t attribute;
  bool operator==(const OutputState& other) const {
    return window.x1 == other.window.x1 && window.y1 == other.window.y1 &&
           window.x2 == other.window.x2 && window.y2 == other.window.y2 && column == other.column &&
           row == other.row && attribute == other.attribute;
  }
};

OutputState StateOf(const Console& console) {
  return {console.outputWindowCorners(), console.cursorColumn(), console.cursorRow(),
          console.textAttribute()};
}

// A Message Window with text in it, the cursor after the text, a colour.
void Prepare(HeadlessMachine& m) {
  m.console.setOutputWindow(2, 2, 78, 8);
  m.console.setTextAttribute(0x1E);
  m.console.writeText("typed so far");
}

// Draws over the whole screen in another window, colour and place.
void Scribble(Console& console, char fill) {
  FullScreenWindow(console);
  console.setTextAttribute(0x4F);
  console.clearWindow();
  console.moveCursor(10, 12);
  console.writeText(std::string(20, fill));
}

// Each level of nesting draws over the last; every scope, as it ends, must
// leave the screen and output state exactly as that level found them.
TEST(PopUp, PutsBackWhatItFoundAtEveryLevelOfNesting) {
  for (const int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    HeadlessMachine m;
    Prepare(m);
    std::vector<ScreenImage> screens;
    std::vector<OutputState> states;
    std::vector<std::unique_ptr<PopUp>> scopes;
    for (int level = 0; level < depth; ++level) {
      screens.push_back(m.video.bytes());
      states.push_back(StateOf(m.console));
      scopes.push_back(std::make_unique<PopUp>(m.console));
      Scribble(m.console, char('a' + level));
      // and leaves its own window, cursor and colour for the next level
      m.console.setOutputWindow(2 + level, 2 + level, 70 - level, 20 - level);
      m.console.moveCursor(3 + level, 4 + level);
      m.console.setTextAttribute(std::uint8_t(0x30 + level));
      ASSERT_NE(m.video.bytes(), screens.back());
      ASSERT_FALSE(StateOf(m.console) == states.back());
    }
    while (!scopes.empty()) {
      scopes.pop_back();  // the innermost scope ends first
      EXPECT_EQ(m.video.bytes(), screens[scopes.size()]);
      EXPECT_EQ(StateOf(m.console), states[scopes.size()]);
    }
  }
}

TEST(PopUp, CloseEarlyPutsBackOnceAndTheScopeEndChangesNothingMore) {
  HeadlessMachine m;
  Prepare(m);
  const ScreenImage screen = m.video.bytes();
  {
    PopUp popUp(m.console);
    Scribble(m.console, 'x');
    popUp.close();
    EXPECT_EQ(m.video.bytes(), screen);
    m.console.writeText("after");  // what the caller writes afterwards stays
  }
  EXPECT_NE(m.video.bytes(), screen);
  EXPECT_EQ(m.console.cursorColumn(), 13 + 5);
}

TEST(PopUp, ARunEndingThroughItLeavesWhatItShowsLast) {
  HeadlessMachine m;
  Prepare(m);
  ScreenImage shown{};
  try {
    PopUp popUp(m.console);
    Scribble(m.console, 'x');
    shown = m.video.bytes();
    throw std::runtime_error("the run ends");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(m.video.bytes(), shown);
  EXPECT_EQ(m.console.textAttribute(), 0x4F);
}

// A pop-up opened while another exception unwinds (a handler's clean-up
// drawing something) still puts back what it found when it ends normally.
TEST(PopUp, OpenedDuringUnwindingStillPutsBack) {
  HeadlessMachine m;
  Prepare(m);
  const ScreenImage screen = m.video.bytes();
  struct DrawsOnUnwind {
    HeadlessMachine& m;
    ~DrawsOnUnwind() {
      PopUp popUp(m.console);
      Scribble(m.console, 'u');
    }
  };
  try {
    DrawsOnUnwind guard{m};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(m.video.bytes(), screen);
}

TEST(PopUp, WhatTheSmallPromptsPutBack) {
  struct Case {
    const char* label;
    PopUp::Restores restores;
    bool window, cursorAndColour;
  } cases[] = {
      {"everything", PopUp::Restores::Everything, true, true},
      {"screen and window: the cursor homes in it", PopUp::Restores::ScreenAndWindow, true, false},
      {"screen only", PopUp::Restores::ScreenOnly, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HeadlessMachine m;
    Prepare(m);
    const ScreenImage screen = m.video.bytes();
    const OutputState before = StateOf(m.console);
    OutputState during{};
    {
      PopUp popUp(m.console, c.restores);
      Scribble(m.console, 'x');
      during = StateOf(m.console);
    }
    EXPECT_EQ(m.video.bytes(), screen);
    const OutputState after = StateOf(m.console);
    EXPECT_EQ(after.window.x1, (c.window ? before : during).window.x1);
    EXPECT_EQ(after.window.y2, (c.window ? before : during).window.y2);
    EXPECT_EQ(after.attribute, (c.cursorAndColour ? before : during).attribute);
    if (c.cursorAndColour) {
      EXPECT_EQ(after.column, before.column);
      EXPECT_EQ(after.row, before.row);
    } else if (c.window) {
      EXPECT_EQ(after.column, 1);
      EXPECT_EQ(after.row, 1);
    } else {
      EXPECT_EQ(after.column, during.column);
      EXPECT_EQ(after.row, during.row);
    }
  }
}

}  // namespace
}  // namespace rookline::tui
