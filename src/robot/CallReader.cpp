/*
 * Turns a byte stream into finished frames and text lines: the decoder says what each byte is, and
 * feed() stores it by whether a frame is open. Overlong input is still read to its end, so the
 * next frame or line starts in step. framesIn() looks ahead without changing this state, and
 * reset() clears it between calls.
 */
#include "robot/CallReader.h"

namespace rookline::robot {

using comm::LineEventKind;

std::optional<CallEvent> CallReader::feed(std::uint8_t byte) {
  const comm::LineEvent event = decoder_.feed(byte);
  switch (event.kind) {
    case LineEventKind::WhiteColour:
      white_ = true;
      return std::nullopt;
    case LineEventKind::BlackColour:
      white_ = false;
      return std::nullopt;
    case LineEventKind::FrameOpened:
      // One empty line to begin with, so that frame_.back() below has a line to append to.
      frame_.assign(1, {});
      frameBytes_ = 0;
      frameTooLong_ = false;
      return std::nullopt;
    case LineEventKind::FrameClosed: {
      if (frameTooLong_) return std::nullopt;
      CallEvent done{CallEvent::Kind::Frame, std::move(frame_), {}};
      frame_.clear();
      return done;
    }
    case LineEventKind::Character:
    case LineEventKind::Control:
      break;
    case LineEventKind::CommandOpened:
    case LineEventKind::StrayCode:
      return std::nullopt;
  }
  if (decoder_.inFrame()) {
    // The 16384th byte still fits and the next one drops the frame. The flag is tested first
    // because frame_ is then empty and has no back().
    if (frameTooLong_ || ++frameBytes_ > kMaxFrame) {
      frameTooLong_ = true;
      frame_.clear();
    } else if (byte == '\r') {
      frame_.emplace_back();
    } else if (event.kind == LineEventKind::Character) {
      frame_.back().push_back({byte, white_});
    }
    return std::nullopt;
  }
  if (byte == '\r') {
    const bool drop = textTooLong_;
    textTooLong_ = false;
    CallEvent done{CallEvent::Kind::Text, {}, std::move(text_)};
    text_.clear();
    if (drop) return std::nullopt;
    return done;
  }
  if (byte == '\b') {
    if (!text_.empty()) text_.pop_back();
  } else if (event.kind == LineEventKind::Character) {
    if (text_.size() < kMaxText) {
      text_ += char(byte);
    } else {
      textTooLong_ = true;
    }
  }
  return std::nullopt;
}

bool CallReader::framesIn(std::string_view bytes) const {
  // Fed on a copy, so the real decoder keeps its place.
  comm::LineDecoder ahead = decoder_;
  for (const char c : bytes) {
    const auto kind = ahead.feed(std::uint8_t(c)).kind;
    if (kind == LineEventKind::FrameOpened || kind == LineEventKind::FrameClosed) return true;
  }
  return false;
}

void CallReader::reset() {
  decoder_.endFrame();
  white_ = false;
  frame_.clear();
  frameBytes_ = 0;
  frameTooLong_ = false;
  text_.clear();
  textTooLong_ = false;
}

}  // namespace rookline::robot
