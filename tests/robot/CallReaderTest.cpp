// The robot's reading of the line: frames and lines, each whole or not at all.
#include <gtest/gtest.h>

#include "robot/RobotFrames.h"

namespace rookline::robot {
namespace {

// Keeps the bytes only; colour is checked on single cells.
std::string Text(const ShownLine& line) {
  std::string text;
  for (const auto& shown : line) text += char(shown.byte);
  return text;
}

TEST(CallReader, SplitsFramesFromLinesAndKeepsColours) {
  // The literal is split because a hex escape swallows every hex digit after it: \x9dab would be
  // one escape, not a code and two letters.
  const std::string bytes =
      "hi thx\bere\r\x18\x9d"
      "ab\x9e"
      "c\rd\x18\x9d]\r";
  const auto events = testing::ReadCall(bytes);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, CallEvent::Kind::Text);
  // The backspace takes back the x, so "thx", backspace, "ere" reads "there".
  EXPECT_EQ(events[0].text, "hi there");
  ASSERT_EQ(events[1].kind, CallEvent::Kind::Frame);
  ASSERT_EQ(events[1].frame.size(), 2u);
  EXPECT_EQ(Text(events[1].frame[0]), "abc");
  // Cell 1 is b, after 0x9d; cell 2 is c, after 0x9e. The codes themselves take no cell.
  EXPECT_FALSE(events[1].frame[0][1].whiteColour);
  EXPECT_TRUE(events[1].frame[0][2].whiteColour);
  EXPECT_EQ(Text(events[1].frame[1]), "d");
  EXPECT_EQ(events[2].text, "]");
}

TEST(CallReader, AFrameCutByTheCallIsDropped) {
  CallReader reader;
  const std::string half = "\x18" "half a board";
  for (const char c : half) EXPECT_FALSE(reader.feed(std::uint8_t(c)).has_value());
  EXPECT_TRUE(reader.inFrame());
  reader.reset();
  EXPECT_FALSE(reader.inFrame());
  // The next call's first frame code opens a frame, not closes the old one.
  EXPECT_FALSE(reader.feed(0x18).has_value());
  const auto closed = reader.feed(0x18);
  ASSERT_TRUE(closed.has_value());
  // With nothing between the codes the frame still holds one line, an empty one.
  EXPECT_EQ(closed->frame.size(), 1u);
  EXPECT_TRUE(closed->frame[0].empty());
}

TEST(CallReader, OverlongFramesAndLinesAreDroppedWhole) {
  const std::string longFrame = "\x18" + std::string(CallReader::kMaxFrame + 1, 'x') + "\x18";
  EXPECT_TRUE(testing::ReadCall(longFrame).empty());
  // The carriage return ending the overlong line also ends the dropping, so "ok" is read afresh.
  const std::string longLine = std::string(CallReader::kMaxText + 1, 'y') + "\rok\r";
  const auto events = testing::ReadCall(longLine);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "ok");
}

TEST(CallReader, LooksAheadForFramesWithoutReading) {
  CallReader reader;
  EXPECT_TRUE(reader.framesIn("abc\x18"));
  EXPECT_FALSE(reader.framesIn("abc[e2e4]\r"));
  // Had the 0x18 above been fed, the reader would now be inside a frame.
  EXPECT_FALSE(reader.inFrame());
}

}  // namespace
}  // namespace rookline::robot
