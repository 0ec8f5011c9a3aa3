#pragma once
// Turns the bytes a terminal sends for its keys into the codes the PC
// keyboard gives: printable characters as themselves, Enter 13, Backspace 8,
// Esc 27, Tab 9, Ctrl-letters as 1-26, and the function and cursor keys as 0
// followed by their PC scan code.
//
// The decoder is pure: it is fed bytes and told the time, and keeps no clock
// of its own. A terminal sends Esc alone for the Esc key and as the start of
// the longer sequences (ECMA-48 CSI "Esc [" and SS3 "Esc O"), so an Esc
// followed by nothing for escTimeout is the Esc key. Sequences it does not
// know are dropped whole; none of their bytes becomes a key. Typed non-ASCII
// characters arrive as UTF-8 (or, on a terminal of an 8-bit character set,
// as one byte of that set) and become their code page 437 byte, a
// look-alike, or '?' (see cp437Typed).
//
// A slow link can split a key's sequence after its Esc by more than
// escTimeout: the Esc has then gone out as the Esc key, and the rest arrives
// alone. A '[' or 'O' that comes within kLateTailWindow of such an Esc, with
// the rest of a known key's sequence in the same read (sent together, as a
// terminal sends a sequence and no typist types), is taken as that key, not
// as typed characters; anything else is typed as usual.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/event/Time.h"
#include "platform/pc/KeyBuffer.h"
#include "platform/terminal/TerminalCharacters.h"
#include "platform/pc/Keys.h"
#include "platform/system/Utf8Decoder.h"

namespace rookline::platform {

class KeyDecoder {
 public:
  static constexpr Milliseconds kEscTimeout{50};
  static constexpr Milliseconds kLateTailWindow{1000};

  explicit KeyDecoder(KeyBuffer& keys, Duration escTimeout = kEscTimeout)
      : keys_(keys), escTimeout_(escTimeout) {}

  // One byte from the terminal, received at `now`.
  void add(std::uint8_t byte, TimePoint now);
  void add(std::string_view bytes, TimePoint now) {
    for (const char c : bytes) add(std::uint8_t(c), now);
  }
  // Ends what has waited escTimeout since its last byte: a lone Esc becomes
  // the Esc key, an unfinished sequence or character is dropped.
  void timeout(TimePoint now);
  // When timeout() has something to do; kForever when nothing is pending.
  TimePoint deadline() const;
  // Forgets a half-received sequence without producing a key.
  void reset() {
    state_ = State::kGround;
    late_ = false;
    lateTailUntil_ = TimePoint::min();
  }
  // Typed bytes of 0x80-0xFF are characters of an 8-bit set, read through
  // the table, rather than UTF-8.
  void readEightBitSet(const TerminalCharacters::UpperHalfInput& upperHalf) {
    upperHalf_ = upperHalf;
  }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };

  void ground(std::uint8_t byte, TimePoint now);
  void finishSequence();
  void restart(std::uint8_t byte, TimePoint now);
  // A late tail that turned out not to be one: its bytes as typed keys.
  void typeLateTail();

  KeyBuffer& keys_;
  Duration escTimeout_;
  State state_ = State::kGround;
  TimePoint lastByte_{};
  std::string sequence_;   // the sequence so far, from its Esc
  bool overlong_ = false;  // more parameter bytes than any key sends
  Utf8Decoder utf8_;
  bool late_ = false;            // the sequence is a late tail, its Esc already a key
  TimePoint lateTailUntil_ = TimePoint::min();  // a late tail may begin until then
  std::optional<TerminalCharacters::UpperHalfInput> upperHalf_;
};

}  // namespace rookline::platform
