/*
 * Feeds byte strings, as a terminal would send them, into a KeyDecoder and compares the PC key
 * codes that come out of its KeyBuffer. A decoder is built on a buffer, takes bytes through add()
 * with the time they arrived, and settles what is unfinished when timeout() is called with a later
 * time. Time comes only from a FakeClock, so the waits are exact and no test sleeps. Expected
 * output is a plain string in which an extended key takes two characters, a 0 and then its scan
 * code.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/terminal/KeyDecoder.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

// The braces build the string from a list of two characters, so the leading 0 is kept; from a C
// string it would end the text at once and give an empty result.
std::string Extended(std::uint8_t scanCode) {
  return std::string{'\0', char(scanCode)};
}

// Empties the buffer, so a second call shows only what came since the first. The loop ends when
// take() has no value, not when the code is 0, so the first half of an extended key does not stop
// it.
std::string Drain(KeyBuffer& keys) {
  std::string codes;
  while (auto code = keys.take()) codes.push_back(char(*code));
  return codes;
}

struct KeyCase {
  const char* what;
  // A std::string rather than a pointer, since the Ctrl-@ case holds a 0 byte.
  std::string bytes;  // as the terminal sends them, all at once
  std::string codes;  // as Rookline's PC keyboard gives them
};

TEST(KeyDecoder, TerminalSequencesBecomePcKeyCodes) {
  const std::string up = Extended(scan::kUp), down = Extended(scan::kDown);
  const std::string left = Extended(scan::kLeft), right = Extended(scan::kRight);
  const std::string home = Extended(scan::kHome), end = Extended(scan::kEnd);
  const std::string pgUp = Extended(scan::kPageUp), pgDn = Extended(scan::kPageDown);
  const std::string ins = Extended(scan::kInsert), del = Extended(scan::kDelete);
  // F1 to F10 have consecutive scan codes: f(1) is 0x3B and f(10) is 0x44. The formula holds for
  // no key beyond F10.
  auto f = [](int n) { return Extended(std::uint8_t(0x3A + n)); };
  // A modifier in a sequence is expected to be dropped: "\x1b[1;5C" gives the same right arrow as
  // "\x1b[C". A sequence with no matching key must vanish whole, with none of its bytes coming out
  // as typed characters.
  const KeyCase cases[] = {
      {"printable ASCII", "aZ0 ~[", "aZ0 ~["},
      {"Enter", "\r", "\r"},
      {"Ctrl-J", "\n", "\n"},
      {"Tab", "\t", "\t"},
      {"Backspace as DEL", "\x7f", "\x08"},
      {"Backspace as ^H", "\x08", "\x08"},
      {"Ctrl-letters, Ctrl-S and Ctrl-Q", "\x01\x13\x11\x1a", "\x01\x13\x11\x1a"},
      {"Ctrl-\\", "\x1c", "\x1c"},
      {"Ctrl-@ keeps the extended-key convention", "\0"s, Extended(0x03)},
      {"xterm cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", up + down + right + left},
      {"application cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", up + down + right + left},
      {"modified cursor keys", "\x1b[1;5C\x1b[1;2A\x1b[1;3D", right + up + left},
      {"rxvt Shift and Ctrl arrows", "\x1b[a\x1bOd", up + left},
      {"xterm Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", home + end + home + end},
      {"VT220, Linux console, tmux Home End", "\x1b[1~\x1b[4~", home + end},
      {"rxvt Home End", "\x1b[7~\x1b[8~\x1b[7^", home + end + home},
      {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", ins + del + pgUp + pgDn},
      {"modified editing keys", "\x1b[3;2~\x1b[5;5~\x1b[6$\x1b[2@", del + pgUp + pgDn + ins},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", f(1) + f(2) + f(3) + f(4)},
      {"F1-F4 VT220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", f(1) + f(2) + f(3) + f(4)},
      {"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       f(1) + f(2) + f(3) + f(4) + f(5)},
      {"modified F1-F4", "\x1b[1;2P\x1b[1;5R\x1bO2Q", f(1) + f(3) + f(2)},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[21;5~",
       f(5) + f(6) + f(7) + f(8) + f(9) + f(10) + f(10)},
      {"Shift-Tab", "\x1b[Z", Extended(scan::kBackTab)},
      {"application keypad", "\x1bOq\x1bOp\x1bOn\x1bOk\x1bOM", "10.+\r"},
      {"F11 and F12, which Rookline's keyboard lacks", "\x1b[23~\x1b[24~", ""},
      {"unknown CSI", "\x1b[99~\x1b[I\x1b[O", ""},
      {"mouse report", "\x1b[<0;10;5M", ""},
      {"modifyOtherKeys", "\x1b[27;5;13~", ""},
      {"bracketed paste markers around text", "\x1b[200~hi\x1b[201~", "hi"},
      {"overlong parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12~", ""},
      {"keys around a sequence", "a\x1b[Cb", "a" + right + "b"},
      {"Alt with a key", "\x1bx\x1b\x7f", ""},
      {"Esc twice, then a sequence", "\x1b\x1b[A", "\x1b" + up},
      {"a sequence broken by another", "\x1b[1;\x1b[B", down},
      {"a sequence broken by a key", "\x1b[1\rX", "\rX"},
      {"UTF-8 to code page 437", "\xC3\xA9\xC3\xBC\xC2\xA3\xE2\x96\x91\xC2\xA0",
       "\x82\x81\x9C\xB0\xFF"},
      // Each typed character leaves one: '?' when the set has no look-alike.
      {"UTF-8 outside code page 437", "\xE2\x82\xAC\xF0\x9F\x98\x80\xE4\xB8\xAD", "???"},
      {"UTF-8 pictures of control codes are no control codes", "\xE2\x98\xBA\xE2\x86\x90",
       "??"},
      {"look-alikes: dashes, curly quotes, a bare letter", "\xE2\x80\x94\xE2\x80\x9C\xE2\x80\x99\xC3\xA3",
       "-\"'a"},
      {"a combining mark and a zero-width joiner leave nothing", "e\xCC\x81\xE2\x80\x8D", "e"},
      {"broken UTF-8", "\xC3(\xA9\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\xFF", "("},
  };
  FakeClock clock;
  for (const auto& c : cases) {
    // A fresh buffer and decoder for each case, so that a half-read sequence cannot spill into the
    // next one.
    KeyBuffer keys;
    KeyDecoder decoder(keys);
    decoder.add(c.bytes, clock.now());
    // Checked before any timeout, so every expected code must come out of add() itself.
    EXPECT_EQ(Drain(keys), c.codes) << c.what;
    // Nothing is left half-read to come out later as a key.
    decoder.timeout(clock.now() + KeyDecoder::kEscTimeout);
    EXPECT_EQ(Drain(keys), "") << c.what;
  }
}

TEST(KeyDecoder, ExtendedKeyIsZeroThenScanCodeWithTheCodeWaiting) {
  FakeClock clock;
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.add("\x1bOQ", clock.now());
  // The pair is taken by hand here, because a caller reads one code at a time and must be able to
  // see that the second is waiting.
  ASSERT_EQ(keys.take(), 0);
  EXPECT_TRUE(keys.keyWaiting());
  EXPECT_EQ(keys.take(), scan::kF1 + 1);
}

TEST(KeyDecoder, LoneEscIsTheEscKeyAfterTheTimeout) {
  FakeClock clock;
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  EXPECT_EQ(decoder.deadline(), kForever);

  decoder.add(0x1B, clock.now());
  // 50 ms is the wait when the constructor is given none. The 49 ms and 1 ms steps below pin the
  // edge: the Esc is held at 49 and released at exactly 50.
  EXPECT_EQ(decoder.deadline(), clock.now() + milliseconds(50));
  clock.advance(milliseconds(49));
  decoder.timeout(clock.now());
  EXPECT_EQ(Drain(keys), "");
  clock.advance(milliseconds(1));
  decoder.timeout(clock.now());
  EXPECT_EQ(Drain(keys), "\x1b");
  EXPECT_EQ(decoder.deadline(), kForever);

  // A key after the timeout is a key of its own.
  decoder.add('x', clock.now());
  EXPECT_EQ(Drain(keys), "x");
}

TEST(KeyDecoder, SlowSequenceCompletesWhileEachByteComesInTime) {
  FakeClock clock;
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  // The bytes come 40 ms apart, 160 ms in all. That is well over the 50 ms wait, so the sequence
  // survives only if each byte starts the wait anew.
  for (const char byte : std::string_view("\x1b[5~")) {
    decoder.add(std::uint8_t(byte), clock.now());
    clock.advance(milliseconds(40));
    decoder.timeout(clock.now());
  }
  EXPECT_EQ(Drain(keys), Extended(scan::kPageUp));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAtTheTimeout) {
  FakeClock clock;
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.add("\x1b[1;", clock.now());
  clock.advance(milliseconds(50));
  decoder.timeout(clock.now());
  EXPECT_EQ(decoder.deadline(), kForever);
  // Were the old "\x1b[1;" still open, the 5 and A would complete it as a modified up arrow
  // instead of coming out as two characters.
  decoder.add("5A\xC3", clock.now());  // typed later: plain keys; then half a character
  clock.advance(milliseconds(50));
  decoder.timeout(clock.now());
  decoder.add("\xA9", clock.now());  // the rest of it, too late: dropped
  EXPECT_EQ(Drain(keys), "5A");
}

TEST(KeyDecoder, ByteSoupNeverBreaksTheExtendedKeyConvention) {
  // Whatever arrives, a 0 is always followed by a scan code of a real key,
  // so GetKey's caller never takes a typed character for a scan code.
  const std::string known = {0x03, 0x0F, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43,
                             0x44, 0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
  // The s suffix keeps the 0 byte and what follows it. Esc, '[' and 'O' are repeated to make the
  // start of a sequence more likely.
  const std::string alphabet =
      "\x1b\x1b\x1b[[[OOO0123456789;;~~$^@ABCDHFPQRSZabcdjpqxM\x7f\r\0"
      "\xC3\xA9\xE2\x96\x91\xF0\x80\xFF"s;
  FakeClock clock;
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::uint32_t seed = 2024;
  for (int step = 0; step < 200000; ++step) {
    seed = seed * 1103515245u + 12345u;
    // The shift drops the low bits, which repeat quickly in a generator of this kind. The four
    // extra values stand for pauses: one of 60 ms, past the 50 ms wait, and three of 5 ms, which
    // leave a sequence open unless they add up.
    const auto pick = (seed >> 8) % (alphabet.size() + 4);
    if (pick >= alphabet.size()) {
      clock.advance(milliseconds(pick - alphabet.size() == 0 ? 60 : 5));
      decoder.timeout(clock.now());
    } else {
      decoder.add(std::uint8_t(alphabet[pick]), clock.now());
    }
  }
  clock.advance(milliseconds(60));
  decoder.timeout(clock.now());
  const std::string codes = Drain(keys);
  // Without a fair amount of output the loop below could pass having checked next to nothing.
  ASSERT_GT(codes.size(), 1000u);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != '\0') continue;
    ASSERT_LT(i + 1, codes.size()) << "a 0 at the very end";
    EXPECT_NE(known.find(codes[i + 1]), std::string::npos) << "scan code " << int(codes[i + 1]);
    // Steps over the scan code so that it is not read as a key itself: for 0, 0x48, 'a' the next
    // code looked at is 'a'.
    ++i;
  }
}

}  // namespace
}  // namespace rookline::platform

namespace rookline::platform {
namespace {

TEST(KeyDecoder, EscWaitsAsLongAsEscDelaySays) {
  FakeClock clock;
  KeyBuffer keys;
  KeyDecoder decoder(keys, milliseconds(150));
  decoder.add(0x1B, clock.now());
  EXPECT_EQ(decoder.deadline(), clock.now() + milliseconds(150));
  // The rest of an arrow 120 ms later, as a slow link brings it: the arrow.
  clock.advance(milliseconds(120));
  // 120 ms is short of the 150 given, so the Esc is still held. With the 50 ms wait it would
  // already have come out as a key of its own.
  decoder.timeout(clock.now());
  decoder.add("[A", clock.now());
  EXPECT_EQ(Drain(keys), Extended(scan::kUp));
}

// Once the Esc has been given out it cannot be taken back, so a recovered key follows it in the
// expected codes. The cases mark the limits: the tail must be a whole sequence, come in a single
// read and not be too late; otherwise its bytes are ordinary characters.
TEST(KeyDecoder, ATailThatComesAfterTheEscTimedOutIsStillItsKey) {
  const std::string up = Extended(scan::kUp);
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> reads;  // milliseconds after the Esc, bytes
    std::string codes;
  } cases[] = {
      {"an arrow's tail in one read", {{300, "[A"}}, "\x1b" + up},
      {"a function key's tail", {{300, "[15~"}}, "\x1b" + Extended(scan::kF1 + 4)},
      {"an SS3 tail", {{200, "OQ"}}, "\x1b" + Extended(scan::kF1 + 1)},
      {"typed a moment later, key by key", {{300, "["}, {400, "A"}}, "\x1b[A"},
      {"a command typed in one go is no key", {{300, "[E2E4]"}}, "\x1b[E2E4]"},
      {"too late to be a tail", {{1200, "[A"}}, "\x1b[A"},
      {"a lone '[' at the end of a read", {{300, "["}}, "\x1b["},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    KeyBuffer keys;
    KeyDecoder decoder(keys, milliseconds(150));
    const TimePoint start = clock.now();
    decoder.add(0x1B, start);
    clock.advance(milliseconds(150));
    decoder.timeout(clock.now());
    for (const auto& [at, bytes] : c.reads) {
      // Times count from the Esc, not from the previous read, so 300 is 150 ms after the Esc timed
      // out.
      clock.advanceTo(start + milliseconds(at));
      decoder.timeout(clock.now());
      // Each read goes in as one add(), since the grouping matters: "[A" together is an arrow,
      // while "[" and then "A" are two characters.
      decoder.add(bytes, clock.now());
    }
    // Gives a '[' that may be held back as a possible tail the time to come out.
    clock.advance(milliseconds(150));
    decoder.timeout(clock.now());
    EXPECT_EQ(Drain(keys), c.codes) << c.what;
    EXPECT_EQ(decoder.deadline(), kForever) << c.what;
  }
}

TEST(KeyDecoder, AnEightBitTerminalTypesItsOwnCharacters) {
  FakeClock clock;
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  // Must come before the bytes. Read as UTF-8, the first three would form one character outside
  // code page 437 and leave a single '?'.
  decoder.readEightBitSet(TerminalCharacters::forCodeset("ISO-8859-1", "").upperHalfInput());
  // é £ in Latin-1, a C1 control (dropped), then ASCII and an arrow.
  decoder.add("\xE9\xA3\x85x\x1b[A", clock.now());
  EXPECT_EQ(Drain(keys), "\x82\x9Cx" + Extended(scan::kUp));
}

}  // namespace
}  // namespace rookline::platform
