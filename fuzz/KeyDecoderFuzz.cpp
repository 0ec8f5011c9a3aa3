// The terminal's key decoder. The input is a run of chunks, each a time gap
// (none, short, just under and just over the Esc time-out) and the bytes
// the terminal sends then.
//
// Properties: every extended key (0) is followed by a scan code the PC
// keyboard has; no byte gives more than one key; bytes without Esc or
// UTF-8 come through as themselves (DEL as Backspace, NUL as Ctrl-@); once
// the time-out has passed nothing is pending; and no input can wedge the
// decoder: a cursor key sent after anything, without waiting, still
// arrives as that key.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "platform/terminal/KeyDecoder.h"

namespace {

using namespace rookline;
using namespace rookline::platform;
using std::chrono::milliseconds;

bool KnownScanCode(std::uint8_t code) {
  switch (code) {
    case scan::kCtrlAt:
    case scan::kBackTab:
    case scan::kHome:
    case scan::kUp:
    case scan::kPageUp:
    case scan::kLeft:
    case scan::kRight:
    case scan::kEnd:
    case scan::kDown:
    case scan::kPageDown:
    case scan::kInsert:
    case scan::kDelete:
      return true;
    default:
      return code >= scan::kF1 && code <= scan::kF10;
  }
}

// The keys in the buffer, each an ordinary code or 0 and a scan code.
std::basic_string<std::uint8_t> TakeKeys(KeyBuffer& keys) {
  std::basic_string<std::uint8_t> codes;
  while (auto code = keys.take()) {
    codes.push_back(*code);
    if (*code == 0) {
      const auto scanCode = keys.take();
      FUZZ_REQUIRE(scanCode.has_value(), "an extended key without its scan code");
      FUZZ_REQUIRE(KnownScanCode(*scanCode), "an extended key the PC keyboard does not have");
      codes.push_back(*scanCode);
    }
  }
  return codes;
}

std::size_t KeyCount(const std::basic_string<std::uint8_t>& codes) {
  return codes.size() - std::size_t(std::count(codes.begin(), codes.end(), 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  const milliseconds timeout = std::chrono::duration_cast<milliseconds>(KeyDecoder::kEscTimeout);
  const milliseconds gaps[] = {milliseconds(0), milliseconds(5), timeout - milliseconds(1),
                               timeout + milliseconds(1)};
  TimePoint now{};
  std::string sent;
  std::basic_string<std::uint8_t> codes;
  while (!in.empty()) {
    now += gaps[in.byte() % 4];
    if (decoder.deadline() <= now) decoder.timeout(now);
    const std::string_view chunk = in.run(16);
    decoder.add(chunk, now);
    sent += chunk;
    codes += TakeKeys(keys);
  }
  now += timeout;
  decoder.timeout(now);
  codes += TakeKeys(keys);
  FUZZ_REQUIRE(decoder.deadline() == kForever, "something still pending after the time-out");
  FUZZ_REQUIRE(KeyCount(codes) <= sent.size(), "more keys than bytes");

  const bool plain = std::none_of(sent.begin(), sent.end(), [](char c) {
    return c == '\x1b' || static_cast<std::uint8_t>(c) >= 0x80;
  });
  if (plain) {
    std::basic_string<std::uint8_t> expected;
    for (const char c : sent) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b == 0)
        expected += {0, scan::kCtrlAt};
      else
        expected.push_back(b == 0x7F ? 8 : b);
    }
    FUZZ_REQUIRE(codes == expected, "plain bytes did not come through as themselves");
  }

  // Whatever came before, and with no time-out in between, an arrow key
  // comes through whole.
  KeyBuffer afterKeys;
  KeyDecoder after(afterKeys);
  const TimePoint start{};
  after.add(sent, start);
  after.add("\x1b[A", start);
  const auto tail = TakeKeys(afterKeys);
  FUZZ_REQUIRE(tail.size() >= 2 && tail[tail.size() - 2] == 0 && tail.back() == scan::kUp,
               "a cursor key after the input was lost");
  return 0;
}
