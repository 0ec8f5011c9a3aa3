#pragma once
// What the robot makes of the bytes the Local Node sends, read through the
// line's one decoder as the Remote Node reads them: whole frames (what the
// Remote draws in its Board Window, each byte with the piece colour it is
// shown in) and whole lines of the Message Window (chat, announcements,
// the closing "]" of a command). A backspace takes back the last character
// of a line. Both are bounded: a frame or a line that runs past its limit
// is dropped whole, never cut and read, and so is a frame the call drops
// half-way.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/LineDecoder.h"

namespace rookline::robot {

// A byte as the Remote Node shows it, and whether in the white-piece colour.
struct ShownByte {
  std::uint8_t byte;
  bool whiteColour;
  friend bool operator==(const ShownByte&, const ShownByte&) = default;
};
using ShownLine = std::vector<ShownByte>;

struct CallEvent {
  enum class Kind { Frame, Text };
  Kind kind;
  std::vector<ShownLine> frame;  // a frame's lines (split at each line end)
  std::string text;              // a Message Window line, without its end
};

class CallReader {
 public:
  // A board redraw is about 1000 bytes; the move list and the help text
  // are larger, and are not boards.
  static constexpr std::size_t kMaxFrame = 16384;
  static constexpr std::size_t kMaxText = 255;

  // One byte from the line; an event when it completes one.
  std::optional<CallEvent> feed(std::uint8_t byte);
  // A frame is open: what has come of it is not a board yet.
  bool inFrame() const { return decoder_.inFrame(); }
  // Whether these bytes, read next, would open or close a frame.
  bool framesIn(std::string_view bytes) const;
  // The call ended: a half frame or line is dropped.
  void reset();

 private:
  comm::LineDecoder decoder_{comm::LineReader::RemoteNode};
  bool white_ = false;
  std::vector<ShownLine> frame_;
  std::size_t frameBytes_ = 0;
  bool frameTooLong_ = false;
  std::string text_;
  bool textTooLong_ = false;
};

}  // namespace rookline::robot
