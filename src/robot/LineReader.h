#pragma once
// What the robot makes of the bytes the Local Node sends: whole frames
// (the bytes between two frame codes, as the Remote Node draws them in its
// Board Window) and whole lines of the Message Window (chat, announcements,
// the closing "]" of a command). Colour codes are dropped from lines, a
// backspace takes back the last character, and both are bounded: a frame
// or a line that runs past its limit is dropped whole, never cut and read.
#include <cstdint>
#include <optional>
#include <string>

namespace rookline::robot {

struct LineEvent {
  enum class Kind { Frame, Text };
  Kind kind;
  std::string bytes;  // a frame's contents, or a line's text without its end
};

class LineReader {
 public:
  // A board redraw is under 1100 bytes; the move list and the help text
  // are larger, and are not boards.
  static constexpr std::size_t kMaxFrame = 16384;
  static constexpr std::size_t kMaxText = 255;

  // One byte from the line; an event when it completes one.
  std::optional<LineEvent> feed(std::uint8_t byte);
  // A frame is open: what has come of it is not a board yet.
  bool inFrame() const { return inFrame_; }
  // The call ended: a half frame or line is dropped.
  void reset();

 private:
  bool inFrame_ = false;
  bool frameTooLong_ = false;
  bool textTooLong_ = false;
  std::string frame_;
  std::string text_;
};

}  // namespace rookline::robot
