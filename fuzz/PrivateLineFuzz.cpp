// The private line's handshake and record reader, fed what a stranger on
// the line might send. The first byte chooses what the rest is:
//   0: a caller's bytes to an answering modem with the key,
//   1: an answer to a caller with the key,
//   2: changes (XOR) to, and a cut of, three records and the call's last
//      record sent on a private call.
//
// Properties: bytes from anyone without the key never complete a
// handshake, and an answering side says nothing to them; a reader hands on
// only what was sent, in order, never a byte of a record that was changed,
// and everything when nothing was changed or cut; the last record is heard
// only when nothing was changed or cut.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/modem/LineKey.h"
#include "platform/modem/PrivateLine.h"

namespace {

using namespace rookline::platform;
using Bytes = std::vector<std::uint8_t>;

LineKey FixedKey() {
  std::array<std::uint8_t, LineKey::kBytes> bytes{};
  bytes.fill(7);
  return LineKey(bytes);
}

void Stranger(bool answering, std::span<const std::uint8_t> input) {
  PrivateHandshake side(answering ? PrivateRole::Answerer : PrivateRole::Caller, FixedKey());
  if (!answering) side.takeOutput();  // its hello
  std::size_t used = 0;
  while (used < input.size() && side.state() == PrivateHandshake::State::Going) {
    const std::size_t took = side.feed(input.subspan(used));
    FUZZ_REQUIRE(took <= input.size() - used, "the handshake took more than it was given");
    if (took == 0) break;
    used += took;
    if (answering)
      FUZZ_REQUIRE(side.takeOutput().empty(), "the answering side spoke to a stranger");
  }
  FUZZ_REQUIRE(side.state() != PrivateHandshake::State::Done,
               "a handshake completed without the key");
  if (side.state() == PrivateHandshake::State::Refused)
    FUZZ_REQUIRE(!side.refusal().empty(), "a refusal without a reason");
}

void ChangedRecords(std::span<const std::uint8_t> input) {
  const LineKey key = FixedKey();
  PrivateHandshake caller(PrivateRole::Caller, key);
  PrivateHandshake answerer(PrivateRole::Answerer, key);
  for (int round = 0; round < 3; ++round) {
    answerer.feed(caller.takeOutput());
    caller.feed(answerer.takeOutput());
  }
  FUZZ_REQUIRE(caller.state() == PrivateHandshake::State::Done &&
                   answerer.state() == PrivateHandshake::State::Done,
               "two holders of the key did not connect");
  PrivateSession sender = caller.takeSession();
  PrivateSession receiver = answerer.takeSession();

  const std::string sent = "Good luck!" + std::string(PrivateSession::kMaxRecord, 'R') + "[e2e4]";
  Bytes line;
  std::vector<std::size_t> recordEnds, plainEnds;  // where each record ends, on the line and in plain
  std::size_t plain = 0;
  for (const std::string_view part : {std::string_view(sent).substr(0, 10),
                                      std::string_view(sent).substr(10, PrivateSession::kMaxRecord),
                                      std::string_view(sent).substr(10 + PrivateSession::kMaxRecord)}) {
    sender.seal(Bytes(part.begin(), part.end()), line);
    recordEnds.push_back(line.size());
    plainEnds.push_back(plain += part.size());
  }
  sender.sealLast(line);
  recordEnds.push_back(line.size());
  plainEnds.push_back(plain);
  // The input's first two bytes say where the line is cut; the rest is XORed in.
  std::size_t cut = line.size();
  if (input.size() >= 2) {
    cut = ((std::size_t(input[0]) << 8) | input[1]) % (line.size() + 1);
    input = input.subspan(2);
  }
  std::size_t firstChange = line.size();
  for (std::size_t i = 0; i < input.size() && i < line.size(); ++i) {
    if (input[i] != 0 && firstChange == line.size()) firstChange = i;
    line[i] ^= input[i];
  }
  line.resize(cut);

  Bytes handed;
  std::size_t used = 0;
  while (used < line.size() && !receiver.broken())
    used += receiver.open(std::span(line).subspan(used), handed);
  const std::string got(handed.begin(), handed.end());
  FUZZ_REQUIRE(sent.starts_with(got), "the reader handed on what was not sent");
  std::size_t wholeBefore = 0;  // plain bytes in the records before the first change or cut
  const std::size_t limit = std::min(firstChange, cut);
  for (std::size_t r = 0; r < recordEnds.size(); ++r)
    if (recordEnds[r] <= limit) wholeBefore = plainEnds[r];
  if (firstChange < cut)
    FUZZ_REQUIRE(got.size() <= wholeBefore, "a byte of a changed record was handed on");
  FUZZ_REQUIRE(got.size() >= wholeBefore || firstChange < cut,
               "records before any change were not all handed on");
  const bool whole = firstChange >= line.size() && cut == recordEnds.back();
  if (whole) {
    FUZZ_REQUIRE(got == sent, "an unchanged line did not read back whole");
    FUZZ_REQUIRE(receiver.heardLast(), "an unchanged last record was not heard");
  }
  FUZZ_REQUIRE(!receiver.heardLast() || whole, "a changed or cut line ended as a hang-up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      Stranger(true, input);
      break;
    case 1:
      Stranger(false, input);
      break;
    default:
      ChangedRecords(input);
      break;
  }
  return 0;
}
