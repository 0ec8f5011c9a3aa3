#include "platform/terminal/KeyDecoder.h"

#include <algorithm>
#include <optional>

#include "platform/pc/Cp437.h"

namespace rookline::platform {
namespace {

struct KeySequence {
  std::string_view bytes;  // as sent, modifiers taken out (see Canonical)
  bool extended;           // 0 then code, or code alone
  std::uint8_t code;
};

// What xterm, VTE, the Linux console, rxvt, screen and tmux send for the PC's
// keys, in normal and application cursor and keypad modes. Keys Rookline's
// keyboard lacks (F11, F12, the keypad's middle key) are left out, so
// they are dropped like any unknown sequence.
constexpr KeySequence kSequences[] = {
    // Cursor keys: CSI in normal mode, SS3 in application mode; rxvt sends
    // lower-case finals for Shift (CSI) and Ctrl (SS3).
    {"\x1b[A", true, scan::kUp},
    {"\x1b[B", true, scan::kDown},
    {"\x1b[C", true, scan::kRight},
    {"\x1b[D", true, scan::kLeft},
    {"\x1b[H", true, scan::kHome},
    {"\x1b[F", true, scan::kEnd},
    {"\x1bOA", true, scan::kUp},
    {"\x1bOB", true, scan::kDown},
    {"\x1bOC", true, scan::kRight},
    {"\x1bOD", true, scan::kLeft},
    {"\x1bOH", true, scan::kHome},
    {"\x1bOF", true, scan::kEnd},
    {"\x1b[a", true, scan::kUp},
    {"\x1b[b", true, scan::kDown},
    {"\x1b[c", true, scan::kRight},
    {"\x1b[d", true, scan::kLeft},
    {"\x1bOa", true, scan::kUp},
    {"\x1bOb", true, scan::kDown},
    {"\x1bOc", true, scan::kRight},
    {"\x1bOd", true, scan::kLeft},
    {"\x1b[Z", true, scan::kBackTab},
    // The editing keys, VT220 style; 1 and 4 are Home and End in the Linux
    // console, screen and tmux, 7 and 8 in rxvt.
    {"\x1b[1~", true, scan::kHome},
    {"\x1b[2~", true, scan::kInsert},
    {"\x1b[3~", true, scan::kDelete},
    {"\x1b[4~", true, scan::kEnd},
    {"\x1b[5~", true, scan::kPageUp},
    {"\x1b[6~", true, scan::kPageDown},
    {"\x1b[7~", true, scan::kHome},
    {"\x1b[8~", true, scan::kEnd},
    // F1-F4: SS3 (xterm, VTE), CSI with a modifier (xterm), VT220 numbers
    // (rxvt, PuTTY), and the Linux console's own "Esc [ [" forms for F1-F5.
    {"\x1bOP", true, scan::kF1},
    {"\x1bOQ", true, scan::kF1 + 1},
    {"\x1bOR", true, scan::kF1 + 2},
    {"\x1bOS", true, scan::kF1 + 3},
    {"\x1b[P", true, scan::kF1},
    {"\x1b[Q", true, scan::kF1 + 1},
    {"\x1b[R", true, scan::kF1 + 2},
    {"\x1b[S", true, scan::kF1 + 3},
    {"\x1b[11~", true, scan::kF1},
    {"\x1b[12~", true, scan::kF1 + 1},
    {"\x1b[13~", true, scan::kF1 + 2},
    {"\x1b[14~", true, scan::kF1 + 3},
    {"\x1b[[A", true, scan::kF1},
    {"\x1b[[B", true, scan::kF1 + 1},
    {"\x1b[[C", true, scan::kF1 + 2},
    {"\x1b[[D", true, scan::kF1 + 3},
    {"\x1b[[E", true, scan::kF1 + 4},
    // F5-F10, everywhere the same (16 and 22 are skipped by tradition).
    {"\x1b[15~", true, scan::kF1 + 4},
    {"\x1b[17~", true, scan::kF1 + 5},
    {"\x1b[18~", true, scan::kF1 + 6},
    {"\x1b[19~", true, scan::kF1 + 7},
    {"\x1b[20~", true, scan::kF1 + 8},
    {"\x1b[21~", true, scan::kF10},
    // The numeric keypad in application mode gives its plain characters.
    {"\x1bOM", false, keys::kEnter},
    {"\x1bOj", false, '*'},
    {"\x1bOk", false, '+'},
    {"\x1bOl", false, ','},
    {"\x1bOm", false, '-'},
    {"\x1bOn", false, '.'},
    {"\x1bOo", false, '/'},
    {"\x1bOX", false, '='},
    {"\x1bOp", false, '0'},
    {"\x1bOq", false, '1'},
    {"\x1bOr", false, '2'},
    {"\x1bOs", false, '3'},
    {"\x1bOt", false, '4'},
    {"\x1bOu", false, '5'},
    {"\x1bOv", false, '6'},
    {"\x1bOw", false, '7'},
    {"\x1bOx", false, '8'},
    {"\x1bOy", false, '9'},
};

// Longest parameter run a key sends ("Esc [ 1 ; 5 A" has three); anything
// longer is not a key and is dropped when it ends.
constexpr std::size_t kMostSequenceBytes = 16;

bool IsParameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// Takes the modifiers out of a finished sequence so that Shift, Ctrl and Alt
// variants find the plain key: xterm's "Esc [ 1 ; 5 A" and "Esc [ 5 ; 5 ~",
// SS3 with a modifier digit ("Esc O 5 P"), and rxvt's $, ^ and @ finals.
std::string Canonical(std::string_view sequence) {
  const std::string_view introducer = sequence.substr(0, 2);
  std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  char final = sequence.back();
  if (introducer == "\x1bO") return std::string(introducer) + final;
  if (introducer != "\x1b[" || parameters.starts_with('[')) return std::string(sequence);
  if (const auto semicolon = parameters.find(';'); semicolon != std::string_view::npos)
    parameters = parameters.substr(0, semicolon);
  const bool numeric =
      !parameters.empty() && std::all_of(parameters.begin(), parameters.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
  if ((final == '$' || final == '^' || final == '@') && numeric) final = '~';
  if (final != '~' && parameters == "1") parameters = {};
  return std::string(introducer) + std::string(parameters) + final;
}

const KeySequence* Find(std::string_view canonical) {
  const auto it = std::find_if(std::begin(kSequences), std::end(kSequences),
                               [&](const KeySequence& k) { return k.bytes == canonical; });
  return it == std::end(kSequences) ? nullptr : &*it;
}

}  // namespace

void KeyDecoder::add(std::uint8_t byte, TimePoint now) {
  // A late tail comes whole in one read.
  if (late_ && now != lastByte_) typeLateTail();
  const State state = state_;
  lastByte_ = now;
  switch (state) {
    case State::kGround:
      ground(byte, now);
      return;
    case State::kEscape:
      if (byte == '[') {
        sequence_ += char(byte);
        state_ = State::kCsi;
      } else if (byte == 'O') {
        sequence_ += char(byte);
        state_ = State::kSs3;
      } else if (byte == 0x1B) {
        // Esc pressed twice: the first was the key.
        keys_.push(keys::kEsc);
      } else {
        // Alt with a key ("meta sends escape"): the PC has no such code.
        state_ = State::kGround;
      }
      return;
    case State::kCsi:
      if (sequence_.size() == 2 && byte == '[') {
        sequence_ += char(byte);
        state_ = State::kLinuxFunction;
      } else if (IsParameter(byte) || (IsIntermediate(byte) && byte != '$')) {
        if (sequence_.size() < kMostSequenceBytes)
          sequence_ += char(byte);
        else
          overlong_ = true;
      } else if (IsFinal(byte) || byte == '$') {
        sequence_ += char(byte);
        finishSequence();
      } else {
        restart(byte, now);
      }
      return;
    case State::kSs3:
      if (IsParameter(byte)) {
        if (sequence_.size() < kMostSequenceBytes)
          sequence_ += char(byte);
        else
          overlong_ = true;
      } else if (IsFinal(byte) || IsIntermediate(byte)) {
        sequence_ += char(byte);
        finishSequence();
      } else {
        restart(byte, now);
      }
      return;
    case State::kLinuxFunction:
      if (IsFinal(byte)) {
        sequence_ += char(byte);
        finishSequence();
      } else {
        restart(byte, now);
      }
      return;
    case State::kUtf8:
      switch (utf8_.feed(byte)) {
        case Utf8Decoder::Step::Pending:
          return;
        case Utf8Decoder::Step::Character:
          state_ = State::kGround;
          if (const auto typed = Cp437Typed(utf8_.character())) keys_.push(*typed);
          return;
        case Utf8Decoder::Step::Invalid:
          state_ = State::kGround;  // no character: dropped
          return;
        case Utf8Decoder::Step::Broken:
          restart(byte, now);
          return;
      }
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, TimePoint now) {
  if ((byte == '[' || byte == 'O') && now <= lateTailUntil_) {
    lateTailUntil_ = TimePoint::min();
    late_ = true;
    overlong_ = false;
    sequence_.assign("\x1b");
    sequence_ += char(byte);
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    return;
  }
  lateTailUntil_ = TimePoint::min();
  if (byte == 0x1B) {
    state_ = State::kEscape;
    sequence_.assign(1, '\x1b');
    overlong_ = false;
  } else if (byte == 0x00) {
    keys_.pushExtended(scan::kCtrlAt);  // a bare 0 would swallow the next key
  } else if (byte == 0x7F || byte == 0x08) {
    keys_.push(keys::kBackspace);
  } else if (byte < 0x80) {
    keys_.push(byte);
  } else if (upperHalf_) {
    if (const auto typed = (*upperHalf_)[byte - 0x80]) keys_.push(*typed);
  } else {
    // A byte that cannot start a UTF-8 character is dropped.
    utf8_.reset();
    if (utf8_.feed(byte) == Utf8Decoder::Step::Pending) state_ = State::kUtf8;
  }
}

void KeyDecoder::typeLateTail() {
  late_ = false;
  state_ = State::kGround;
  for (std::size_t i = 1; i < sequence_.size(); ++i) keys_.push(std::uint8_t(sequence_[i]));
}

void KeyDecoder::restart(std::uint8_t byte, TimePoint now) {
  // What came so far is dropped whole (or typed, when it was a late tail);
  // the byte that broke it in is taken on its own.
  if (late_) typeLateTail();
  state_ = State::kGround;
  ground(byte, now);
}

void KeyDecoder::finishSequence() {
  const KeySequence* key = overlong_ ? nullptr : Find(Canonical(sequence_));
  if (late_ && key == nullptr) {
    typeLateTail();
    return;
  }
  late_ = false;
  state_ = State::kGround;
  if (key != nullptr) {
    if (key->extended)
      keys_.pushExtended(key->code);
    else
      keys_.push(key->code);
  }
}

void KeyDecoder::timeout(TimePoint now) {
  if (state_ == State::kGround || now - lastByte_ < escTimeout_) return;
  if (late_) {
    typeLateTail();
    return;
  }
  if (state_ == State::kEscape) {
    keys_.push(keys::kEsc);
    lateTailUntil_ = now + kLateTailWindow;
  }
  state_ = State::kGround;
}

TimePoint KeyDecoder::deadline() const {
  return state_ == State::kGround ? kForever : lastByte_ + escTimeout_;
}

}  // namespace rookline::platform
