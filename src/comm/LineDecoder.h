#pragma once
// What the bytes from the other station mean. Every reader of the line (the
// Local Node, the Remote Node, the robot) feeds the bytes it takes from the
// serial port through one LineDecoder and acts on the events it gives; none
// of them names an in-band code.
//
// The decoder is pure: it draws nothing, sends nothing and knows no call.
// The state it keeps is its own: whether a board frame is open, and the
// modem result line read so far. What it needs to know about the call is
// handed in with each byte (ByteFrom: the station's own modem, or the other
// station while a call is up).
#include <cstdint>

#include "comm/ModemResults.h"

namespace rookline::comm {

// Which station reads the line; each gives some bytes its own meaning.
enum class LineReader {
  // The calling station, which holds the game: the other station's '['
  // opens a four-character command; a frame code means nothing to it.
  LocalNode,
  // The answering station, the game's terminal: a frame code opens the
  // board frame, the next one closes it; '[' is text.
  RemoteNode,
};

// Where a byte comes from: the station's own modem (no call is up, so what
// arrives is the modem's echo and result words) or the other station.
enum class ByteFrom { OwnModem, OtherStation };

enum class LineEventKind {
  Character,      // a character to show
  Control,        // BEL, BS, LF or CR: shown by acting on the screen
  WhiteColour,    // the text colour becomes the white-piece colour
  BlackColour,    // the text colour becomes the black-piece colour
  FrameOpened,    // a board frame begins: what follows up to FrameClosed is the board
  FrameClosed,    // the board frame ends
  CommandOpened,  // the other station opens a command ('['), its characters follow
  StrayCode,      // an in-band code that means nothing to this reader
};

struct LineEvent {
  LineEventKind kind = LineEventKind::Character;
  std::uint8_t byte = 0;  // the byte as it came
  // A modem result word whose line this byte ended (its CR or LF), read
  // from every byte whoever sent it: the reader's call decides whether it
  // counts (while a dial is out, or a NO CARRIER with the carrier down).
  ModemResult result = ModemResult::None;

  // The byte is for the screen as it came (a character or a control code).
  bool shown() const {
    return kind == LineEventKind::Character || kind == LineEventKind::Control;
  }
  bool isColour() const {
    return kind == LineEventKind::WhiteColour || kind == LineEventKind::BlackColour;
  }
  bool operator==(const LineEvent&) const = default;
};

class LineDecoder {
 public:
  explicit LineDecoder(LineReader reader) : reader_(reader) {}

  // One byte taken from the line; every byte gives exactly one event.
  LineEvent feed(std::uint8_t byte, ByteFrom from = ByteFrom::OtherStation);

  // True between FrameOpened and FrameClosed.
  bool inFrame() const { return inFrame_; }
  // The open frame is given up without its closing code (the call that
  // carried it fell): the next frame code opens a frame again.
  void endFrame() { inFrame_ = false; }
  // A dial starts: a result word is read from the next line on, whatever
  // the modem sent before.
  void resetResults() { results_.reset(); }
  // The rate the last CONNECT named (CONNECT 2400/ARQ: 2400); 0 when it
  // named none.
  int connectRate() const { return results_.connectRate(); }

 private:
  LineReader reader_;
  bool inFrame_ = false;
  ModemResultReader results_;
};

}  // namespace rookline::comm
