// The private line below the modem: the key's code, the handshake run
// against itself and against every kind of wrong partner, and the records
// that carry the stations' bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/modem/LineKey.h"
#include "platform/modem/PrivateLine.h"

#include <sodium.h>
#include "support/ScratchDirectory.h"

namespace rookline::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using State = PrivateHandshake::State;

Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

bool Contains(const Bytes& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// ---------------------------------------------------------------------------
// The key's code

TEST(LineKeyCode, ReadsBackTheKeyItWrote) {
  const LineKey key = LineKey::generate();
  const std::string code = FormatLineKeyCode(key);
  ASSERT_EQ(code.size(), kLineKeyCodeCharacters + kLineKeyCodeCharacters / 4 - 1);
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i % 5 == 4)
      EXPECT_EQ(code[i], '-') << code;
    else
      EXPECT_NE(std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(code[i]),
                std::string_view::npos)
          << code;
  }
  std::string problem;
  const auto read = ParseLineKeyCode(code, problem);
  ASSERT_TRUE(read) << problem;
  EXPECT_TRUE(*read == key);
  EXPECT_FALSE(LineKey::generate() == key);
}

TEST(LineKeyCode, ReadsWhatAPersonTypes) {
  const LineKey key = LineKey::generate();
  const std::string code = FormatLineKeyCode(key);
  std::string lower, spaced, lookalikes;
  for (const char c : code) {
    lower += char(std::tolower(static_cast<unsigned char>(c)));
    spaced += c == '-' ? ' ' : c;
    lookalikes += c == '0' ? 'o' : c == '1' ? 'l' : c;
  }
  std::string undashed = code;
  std::erase(undashed, '-');
  for (const std::string& typed : {lower, spaced, lookalikes, undashed}) {
    std::string problem;
    const auto read = ParseLineKeyCode(typed, problem);
    ASSERT_TRUE(read) << typed << ": " << problem;
    EXPECT_TRUE(*read == key) << typed;
  }
}

TEST(LineKeyCode, RefusesWhatIsNotACode) {
  const std::string code = FormatLineKeyCode(LineKey::generate());
  const auto changed = [&](std::size_t at) {
    std::string typo = code;
    typo[at] = typo[at] == 'Z' ? 'Y' : 'Z';
    return typo;
  };
  std::string swapped = code;
  std::size_t pair = 0;
  while (swapped[pair] == swapped[pair + 1] || swapped[pair + 1] == '-') ++pair;
  std::swap(swapped[pair], swapped[pair + 1]);
  struct Case {
    std::string text;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"", "has 0 letters and digits, not 56"},
      {code.substr(0, code.size() - 1), "has 55 letters and digits"},
      {code + "7", "has 57 letters and digits"},
      {"U" + code.substr(1), "a character no code has: 'U'"},
      {code.substr(0, 10) + "\x1b" + code.substr(11), "a character no code has: 0x1B"},
      {changed(0), "check does not match"},
      {changed(30), "check does not match"},
      {changed(code.size() - 1), "check does not match"},
      {swapped, "check does not match"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseLineKeyCode(c.text, problem)) << c.text;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
    EXPECT_EQ(problem.find(code.substr(0, 9)), std::string::npos) << "the problem repeats the code";
  }
}

// A process that holds a key leaves no core file with it, and no other
// program of its user may read its memory. Checked in a child process
// that starts dumpable, as a station without a key is.
TEST(LineKeyCode, AProcessThatHoldsAKeyIsNotDumpable) {
  const std::string code = FormatLineKeyCode(LineKey::generate());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) ::_exit(10);
    std::string problem;
    const auto key = ParseLineKeyCode(code, problem);
    ::_exit(!key ? 11 : ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not dumpable at first, 11: no key, 1: dumpable";
}

TEST(LineKeyFile, OnlyAFileOthersCannotReadGivesTheKey) {
  testing::ScratchDirectory directory;
  const LineKey key = LineKey::generate();
  const auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
    const auto path = directory.path() / name;
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  };
  const std::string code = FormatLineKeyCode(key);
  std::string problem;
  const auto good = ReadLineKeyFile(write("good", "\n  " + code + "\n\n", 0600), problem);
  ASSERT_TRUE(good) << problem;
  EXPECT_TRUE(*good == key);

  struct Case {
    std::filesystem::path path;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {write("world", code, 0644), "read or changed by others"},
      {write("group", code, 0640), "read or changed by others"},
      {write("groupwrite", code, 0620), "read or changed by others"},
      {write("garbage", "hello there", 0600), "in the line key file, the line key code"},
      {write("long", std::string(kMaxLineKeyFileBytes + 1, '0'), 0600), "too long"},
      {directory.path() / "missing", "cannot read the line key file"},
      {directory.path(), "not a plain file"},
  };
  for (const Case& c : cases) {
    problem.clear();
    EXPECT_FALSE(ReadLineKeyFile(c.path, problem)) << c.path;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
  }
}

// A key is read only from a file of the user running Rookline, as OpenSSH's
// StrictModes asks: another user, even with the file's modes closed, may
// change it at will. The running user is given, so that any user can run
// this; as root the file is also handed to another user for real.
TEST(LineKeyFile, AFileOfAnotherUserIsRefused) {
  testing::ScratchDirectory directory;
  const LineKey key = LineKey::generate();
  const auto path = directory.path() / "line.key";
  std::ofstream(path) << FormatLineKeyCode(key) << "\n";
  ::chmod(path.c_str(), 0600);
  const uid_t me = ::geteuid();
  const uid_t someoneElse = me + 1;

  std::string problem;
  ASSERT_TRUE(ReadLineKeyFile(path, problem, me)) << problem;
  EXPECT_FALSE(ReadLineKeyFile(path, problem, someoneElse));
  EXPECT_EQ(problem,
            "the line key file belongs to another user (a key is read only from a file of your "
            "own)");

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReachOf(fd, me), FileReach::OwnerOnly);
  EXPECT_EQ(ReachOf(fd, someoneElse), FileReach::AnotherOwner);
  EXPECT_TRUE(OthersMayReach(fd, someoneElse));
  ::fchmod(fd, 0640);  // open to the group: that is said first, whoever owns it
  EXPECT_EQ(ReachOf(fd, me), FileReach::Others);
  EXPECT_EQ(ReachOf(fd, someoneElse), FileReach::Others);
  ::close(fd);

  if (me == 0) {
    ::chmod(path.c_str(), 0600);
    ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
    problem.clear();
    EXPECT_FALSE(ReadLineKeyFile(path, problem));
    EXPECT_NE(problem.find("belongs to another user"), std::string::npos) << problem;
  }
}

// ---------------------------------------------------------------------------
// The handshake

// Carries each side's output to the other until neither has more to say.
void Exchange(PrivateHandshake& caller, PrivateHandshake& answerer) {
  for (int round = 0; round < 4; ++round) {
    const Bytes toAnswerer = caller.takeOutput();
    answerer.feed(toAnswerer);
    const Bytes toCaller = answerer.takeOutput();
    caller.feed(toCaller);
  }
}

Bytes SealAll(PrivateSession& session, std::string_view text) {
  Bytes line;
  session.seal(ToBytes(text), line);
  return line;
}

std::string OpenAll(PrivateSession& session, const Bytes& line) {
  Bytes plain;
  std::size_t used = 0;
  while (used < line.size() && !session.broken())
    used += session.open(std::span(line).subspan(used), plain);
  return std::string(plain.begin(), plain.end());
}

// A first message as a caller of the private line's version 1 writes it:
// its version, a public key, and a tag under a key derived from the line key.
Bytes OldHello(const LineKey& key) {
  EXPECT_TRUE(SodiumReady());
  std::array<std::uint8_t, 32> helloKey{};
  crypto_kdf_derive_from_key(helloKey.data(), helloKey.size(), 1, "Rookline", key.bytes().data());
  Bytes hello(1 + 32, 0x5A);
  hello[0] = kOldPrivateLineVersion;
  std::array<std::uint8_t, crypto_auth_BYTES> tag{};
  crypto_auth(tag.data(), hello.data(), hello.size(), helloKey.data());
  hello.insert(hello.end(), tag.begin(), tag.end());
  return hello;
}

TEST(PrivateHandshake, TwoHoldersOfOneKeyTalkBothWaysAndTheLineShowsNeither) {
  const LineKey key = LineKey::generate();
  PrivateHandshake caller(PrivateRole::Caller, key);
  PrivateHandshake answerer(PrivateRole::Answerer, key);
  Exchange(caller, answerer);
  ASSERT_EQ(caller.state(), State::Done) << caller.refusal();
  ASSERT_EQ(answerer.state(), State::Done) << answerer.refusal();
  PrivateSession callerSide = caller.takeSession();
  PrivateSession answererSide = answerer.takeSession();

  const std::string chat = "Good luck! [e2e4]";
  const std::string board(3000, 'R');  // more than one record
  const Bytes there = SealAll(callerSide, chat + board);
  EXPECT_FALSE(Contains(there, chat));
  EXPECT_FALSE(Contains(there, "RRRRRRRR"));
  EXPECT_EQ(there.size(), chat.size() + board.size() + 3 * PrivateSession::kRecordOverhead);
  EXPECT_EQ(OpenAll(answererSide, there), chat + board);
  const Bytes back = SealAll(answererSide, "Thanks");
  EXPECT_EQ(OpenAll(callerSide, back), "Thanks");
  // The same text twice is never the same bytes twice.
  EXPECT_NE(SealAll(callerSide, "Thanks"), SealAll(callerSide, "Thanks"));
}

TEST(PrivateHandshake, AnAnsweringSideTellsACallerWithoutTheKeyNothing) {
  const LineKey key = LineKey::generate();
  PrivateHandshake wrongKey(PrivateRole::Caller, LineKey::generate());
  struct Case {
    std::string name;
    Bytes fromCaller;
    std::string refusal;
  };
  Bytes foreignVersion = wrongKey.takeOutput();
  const Bytes wrongKeyHello = foreignVersion;
  foreignVersion[0] = kPrivateLineVersion + 1;
  const std::vector<Case> cases = {
      {"another key", wrongKeyHello, "does not hold this line key"},
      {"a plain caller", ToBytes("Hello? [e2e4]"), "does not speak the private line"},
      {"a later version", foreignVersion, "does not speak the private line"},
      {"version 1 with another key", OldHello(LineKey::generate()), "does not hold this line key"},
  };
  for (const Case& c : cases) {
    PrivateHandshake answerer(PrivateRole::Answerer, key);
    const std::size_t took = answerer.feed(c.fromCaller);
    EXPECT_LE(took, c.fromCaller.size());
    EXPECT_EQ(answerer.state(), State::Refused) << c.name;
    EXPECT_NE(answerer.refusal().find(c.refusal), std::string::npos)
        << c.name << ": " << answerer.refusal();
    EXPECT_TRUE(answerer.takeOutput().empty()) << c.name << ": the answerer spoke";
    EXPECT_EQ(answerer.bytesWanted(), 0u);
  }
}

// Every byte either side sends before the first record is covered: the
// version bytes by the prologue and their exact check, the Noise messages
// by their own hash and tags, the confirmation by its tag over the whole
// handshake's hash.
TEST(PrivateHandshake, EveryChangedByteOfTheExchangeIsRefused) {
  const LineKey key = LineKey::generate();
  // Message 1 changed on its way to the answerer: it says nothing back.
  for (std::size_t at = 0; at < kPrivateHelloBytes; ++at) {
    PrivateHandshake caller(PrivateRole::Caller, key);
    PrivateHandshake answerer(PrivateRole::Answerer, key);
    Bytes hello = caller.takeOutput();
    ASSERT_EQ(hello.size(), kPrivateHelloBytes);
    hello[at] ^= 0x01;
    answerer.feed(hello);
    EXPECT_EQ(answerer.state(), State::Refused) << at;
    EXPECT_TRUE(answerer.takeOutput().empty()) << at;
  }
  // Message 2 changed on its way to the caller, anywhere.
  for (std::size_t at = 0; at < kPrivateAnswerBytes; ++at) {
    PrivateHandshake caller(PrivateRole::Caller, key);
    PrivateHandshake answerer(PrivateRole::Answerer, key);
    answerer.feed(caller.takeOutput());
    Bytes answer = answerer.takeOutput();
    ASSERT_EQ(answer.size(), kPrivateAnswerBytes);
    answer[at] ^= 0x01;
    caller.feed(answer);
    EXPECT_EQ(caller.state(), State::Refused) << at;
    EXPECT_TRUE(caller.takeOutput().empty()) << at;
  }
  // The confirmation changed on its way to the answerer.
  for (std::size_t at = 0; at < kPrivateConfirmBytes; ++at) {
    PrivateHandshake caller(PrivateRole::Caller, key);
    PrivateHandshake answerer(PrivateRole::Answerer, key);
    answerer.feed(caller.takeOutput());
    caller.feed(answerer.takeOutput());
    Bytes confirm = caller.takeOutput();
    ASSERT_EQ(confirm.size(), kPrivateConfirmBytes);
    confirm[at] ^= 0x80;
    answerer.feed(confirm);
    EXPECT_EQ(answerer.state(), State::Refused) << at;
    EXPECT_NE(answerer.refusal().find("did not confirm"), std::string::npos) << at;
  }
}

TEST(PrivateHandshake, ARecordedCallPlayedAgainIsRefused) {
  const LineKey key = LineKey::generate();
  PrivateHandshake caller(PrivateRole::Caller, key);
  PrivateHandshake answerer(PrivateRole::Answerer, key);
  const Bytes hello = caller.takeOutput();
  answerer.feed(hello);
  caller.feed(answerer.takeOutput());
  const Bytes confirm = caller.takeOutput();
  answerer.feed(confirm);
  ASSERT_EQ(answerer.state(), State::Done);

  PrivateHandshake again(PrivateRole::Answerer, key);
  again.feed(hello);
  ASSERT_EQ(again.state(), State::Going);  // the hello alone proves nothing fresh
  EXPECT_FALSE(again.takeOutput().empty());
  again.feed(confirm);
  EXPECT_EQ(again.state(), State::Refused);
}

// A replayed first message opens (it was made with the key), so an
// answering modem remembers the ones it answered and lets a repeat go
// without a byte; one it no longer remembers earns an answer that nobody
// without the caller's ephemeral secret can finish (above).
TEST(PrivateHandshake, AnAnswererThatRemembersAFirstMessageSaysNothingToItsReplay) {
  const LineKey key = LineKey::generate();
  RecentHellos recent;
  PrivateHandshake caller(PrivateRole::Caller, key);
  PrivateHandshake answerer(PrivateRole::Answerer, key, &recent);
  const Bytes hello = caller.takeOutput();
  answerer.feed(hello);
  caller.feed(answerer.takeOutput());
  answerer.feed(caller.takeOutput());
  ASSERT_EQ(answerer.state(), State::Done);

  PrivateHandshake replayed(PrivateRole::Answerer, key, &recent);
  EXPECT_EQ(replayed.feed(hello), hello.size());
  EXPECT_EQ(replayed.state(), State::Refused);
  EXPECT_EQ(replayed.refusalKind(), PrivateRefusal::Replayed);
  EXPECT_TRUE(replayed.takeOutput().empty());
  // A fresh caller is answered as ever.
  PrivateHandshake another(PrivateRole::Caller, key);
  PrivateHandshake next(PrivateRole::Answerer, key, &recent);
  Exchange(another, next);
  EXPECT_EQ(next.state(), State::Done) << next.refusal();
}

TEST(RecentHellos, RemembersTheLatestAndForgetsTheOldest) {
  RecentHellos recent;
  const auto keyOf = [](std::size_t i) {
    RecentHellos::EphemeralKey key{};
    for (std::size_t b = 0; b < 8; ++b) key[31 - b] = std::uint8_t(i >> (8 * b));
    return key;
  };
  for (std::size_t i = 0; i < RecentHellos::kRemembered; ++i) ASSERT_TRUE(recent.remember(keyOf(i)));
  EXPECT_FALSE(recent.remember(keyOf(0)));
  EXPECT_FALSE(recent.remember(keyOf(RecentHellos::kRemembered - 1)));
  EXPECT_TRUE(recent.remember(keyOf(RecentHellos::kRemembered)));  // the oldest goes
  EXPECT_TRUE(recent.remember(keyOf(0)));
  EXPECT_FALSE(recent.remember(keyOf(2)));
}

// A caller of the private line's version 1 that proves the key is told this
// side's version in one byte, which it reports as no private line it speaks;
// a version 2 caller meeting a version 1 answer, or a modem without a key,
// says which.
TEST(PrivateHandshake, EachSideSaysWhenTheOtherSpeaksVersion1) {
  const LineKey key = LineKey::generate();
  PrivateHandshake answerer(PrivateRole::Answerer, key);
  const Bytes oldHello = OldHello(key);
  EXPECT_EQ(answerer.feed(oldHello), oldHello.size());
  EXPECT_EQ(answerer.state(), State::Refused);
  EXPECT_EQ(answerer.refusalKind(), PrivateRefusal::OldVersion);
  EXPECT_EQ(answerer.takeOutput(), Bytes{kPrivateLineVersion});

  struct Case {
    Bytes answer;
    PrivateRefusal kind;
  };
  for (const Case& c : {Case{Bytes(kPrivateAnswerBytes, kOldPrivateLineVersion), PrivateRefusal::OldVersion},
                        Case{Bytes{kNoLineKeyAnswer}, PrivateRefusal::NoLineKey}}) {
    PrivateHandshake caller(PrivateRole::Caller, key);
    caller.takeOutput();
    EXPECT_EQ(caller.feed(c.answer), 1u);  // the first byte says it
    EXPECT_EQ(caller.state(), State::Refused);
    EXPECT_EQ(caller.refusalKind(), c.kind) << caller.refusal();
  }
}

TEST(PrivateHandshake, ACallerHearsWhenTheAnsweringSideIsNoPrivateLine) {
  PrivateHandshake caller(PrivateRole::Caller, LineKey::generate());
  const Bytes answer = ToBytes("\r\nWelcome to the board\r\n");
  caller.feed(answer);
  EXPECT_EQ(caller.state(), State::Refused);
  EXPECT_NE(caller.refusal().find("does not speak the private line"), std::string::npos);
}

TEST(PrivateHandshake, TakesNoMoreThanEachMessage) {
  const LineKey key = LineKey::generate();
  PrivateHandshake caller(PrivateRole::Caller, key);
  PrivateHandshake answerer(PrivateRole::Answerer, key);
  Bytes hello = caller.takeOutput();
  hello.push_back('x');  // what follows is the line's, not the handshake's
  EXPECT_EQ(answerer.bytesWanted(), kPrivateHelloBytes);
  EXPECT_EQ(answerer.feed(hello), kPrivateHelloBytes);
  EXPECT_EQ(answerer.bytesWanted(), kPrivateConfirmBytes);
  const Bytes answer = answerer.takeOutput();
  for (std::size_t i = 0; i < answer.size(); ++i)  // a byte at a time
    EXPECT_EQ(caller.feed(std::span(answer).subspan(i, 1)), 1u);
  EXPECT_EQ(caller.state(), State::Done);
  EXPECT_EQ(caller.bytesWanted(), 0u);
  EXPECT_EQ(caller.feed(answer), 0u);
}

// ---------------------------------------------------------------------------
// Records

struct SessionPair {
  PrivateSession sender;
  PrivateSession receiver;
};

SessionPair Connected() {
  const LineKey key = LineKey::generate();
  PrivateHandshake caller(PrivateRole::Caller, key);
  PrivateHandshake answerer(PrivateRole::Answerer, key);
  Exchange(caller, answerer);
  return {caller.takeSession(), answerer.takeSession()};
}

TEST(PrivateRecords, NothingChangedRepeatedReorderedOrCutIsHandedOn) {
  const std::size_t record = 5 + PrivateSession::kRecordOverhead;
  struct Case {
    std::string name;
    std::function<Bytes(const Bytes& first, const Bytes& second)> line;
    std::string handedOn;
    bool broken;
  };
  const auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const auto flip = [](Bytes b, std::size_t at) {
    b[at] ^= 0x04;
    return b;
  };
  const std::vector<Case> cases = {
      {"as sent", [&](auto& a, auto& b) { return join(a, b); }, "firstsecnd", false},
      {"a length changed", [&](auto& a, auto& b) { return join(flip(a, 1), b); }, "", true},
      {"a byte inside changed", [&](auto& a, auto& b) { return join(a, flip(b, 4)); }, "first",
       true},
      {"the tag changed", [&](auto& a, auto& b) { return join(flip(a, record - 1), b); }, "", true},
      {"reordered", [&](auto& a, auto& b) { return join(b, a); }, "", true},
      {"repeated", [&](auto& a, auto&) { return join(a, a); }, "first", true},
      {"one dropped", [&](auto&, auto& b) { return b; }, "", true},
      {"cut inside a record", [&](auto& a, auto&) { return Bytes(a.begin(), a.end() - 1); }, "",
       false},
      {"a length of 0", [&](auto&, auto&) { return Bytes{0, 0, 1, 2, 3}; }, "", true},
      {"a length over 1024", [&](auto&, auto&) { return Bytes{0x04, 0x01, 1, 2, 3}; }, "", true},
  };
  for (const Case& c : cases) {
    SessionPair pair = Connected();
    const Bytes first = SealAll(pair.sender, "first");
    const Bytes second = SealAll(pair.sender, "secnd");
    ASSERT_EQ(first.size(), record);
    EXPECT_EQ(OpenAll(pair.receiver, c.line(first, second)), c.handedOn) << c.name;
    EXPECT_EQ(pair.receiver.broken(), c.broken) << c.name;
    if (c.broken) {
      EXPECT_FALSE(pair.receiver.problem().empty()) << c.name;
      // Broken for good: even a good record is not taken afterwards.
      Bytes plain;
      EXPECT_EQ(pair.receiver.open(SealAll(pair.sender, "later"), plain), 0u) << c.name;
      EXPECT_TRUE(plain.empty()) << c.name;
    }
  }
}

// The side that hangs up says so in the call's last record, which nothing
// may follow and whose mark cannot be added or taken away on the way.
TEST(PrivateRecords, TheLastRecordSaysTheOtherSideHungUp) {
  {
    SessionPair pair = Connected();
    Bytes line = SealAll(pair.sender, "bye");
    pair.sender.sealLast(line);
    EXPECT_FALSE(pair.receiver.heardLast());
    EXPECT_EQ(OpenAll(pair.receiver, line), "bye");
    EXPECT_TRUE(pair.receiver.heardLast());
    EXPECT_FALSE(pair.receiver.broken());
    Bytes plain;
    const Bytes after = {0, 1, 2};
    pair.receiver.open(after, plain);
    EXPECT_TRUE(pair.receiver.broken());
  }
  {  // a record marked last on the way
    SessionPair pair = Connected();
    Bytes line = SealAll(pair.sender, "move");
    line[0] |= 0x80;
    EXPECT_EQ(OpenAll(pair.receiver, line), "");
    EXPECT_TRUE(pair.receiver.broken());
    EXPECT_FALSE(pair.receiver.heardLast());
  }
  {  // the last record's mark taken away
    SessionPair pair = Connected();
    Bytes line;
    pair.sender.sealLast(line);
    line[0] &= 0x7F;
    EXPECT_EQ(OpenAll(pair.receiver, line), "");
    EXPECT_TRUE(pair.receiver.broken());
    EXPECT_FALSE(pair.receiver.heardLast());
  }
}

TEST(PrivateRecords, AReaderTakesOneRecordAtATime) {
  SessionPair pair = Connected();
  Bytes line = SealAll(pair.sender, "one");
  const Bytes second = SealAll(pair.sender, "two");
  line.insert(line.end(), second.begin(), second.end());
  EXPECT_EQ(pair.receiver.bytesWanted(), 2u);
  Bytes plain;
  EXPECT_EQ(pair.receiver.open(std::span(line).first(2), plain), 2u);
  EXPECT_EQ(pair.receiver.bytesWanted(), 3 + PrivateSession::kRecordOverhead - 2);
  EXPECT_EQ(pair.receiver.open(std::span(line).subspan(2), plain), line.size() - 2);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "onetwo");
}

}  // namespace
}  // namespace rookline::platform
