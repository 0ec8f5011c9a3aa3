/*
 * Collects bytes into frame_ or text_, whichever inFrame_ selects, and hands the buffer out when a
 * second frame code or a carriage return completes it.
 */
#include "robot/LineReader.h"

#include "comm/LineCodes.h"

namespace rookline::robot {

std::optional<LineEvent> LineReader::feed(std::uint8_t byte) {
  if (byte == comm::BoardFrameCode) {
    if (!inFrame_) {
      inFrame_ = true;
      frameTooLong_ = false;
      frame_.clear();
      return std::nullopt;
    }
    inFrame_ = false;
    if (frameTooLong_) return std::nullopt;
    return LineEvent{LineEvent::Kind::Frame, std::move(frame_)};
  }
  // Everything but the frame code is stored raw here, carriage returns and colour codes included;
  // the switch below filters text lines only.
  if (inFrame_) {
    if (frameTooLong_) return std::nullopt;
    if (frame_.size() < kMaxFrame) {
      frame_ += char(byte);
    } else {
      frameTooLong_ = true;
      frame_.clear();
    }
    return std::nullopt;
  }
  switch (byte) {
    case '\r': {
      // The flag is cleared before the drop, so a line of 256 characters is lost but the one after
      // it is read afresh.
      const bool drop = textTooLong_;
      textTooLong_ = false;
      std::string line = std::move(text_);
      text_.clear();
      if (drop) return std::nullopt;
      return LineEvent{LineEvent::Kind::Text, std::move(line)};
    }
    case '\n':
    case comm::WhiteColourCode:
    case comm::BlackColourCode:
      return std::nullopt;
    case '\b':
      if (!text_.empty()) text_.pop_back();
      return std::nullopt;
    default:
      if (text_.size() < kMaxText) {
        text_ += char(byte);
      } else {
        textTooLong_ = true;
      }
      return std::nullopt;
  }
}

void LineReader::reset() {
  inFrame_ = false;
  frameTooLong_ = false;
  textTooLong_ = false;
  frame_.clear();
  text_.clear();
}

}  // namespace rookline::robot
