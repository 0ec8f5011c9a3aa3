// The built-in modem's command language, in two layers. The input's first
// line is read by the command parser; then the whole input is typed to a
// modem in command mode, followed by a reset.
//
// Parser properties: a line read is a list of commands the modem knows,
// each with its number in range, and A, O and D only at the end; letters
// are read in either case; outside a dial string spaces do not count.
// Modem properties: it takes every byte while it says it is clear to send;
// what it has for the station stays bounded; and whatever was typed, a
// reset ("ATZ" and the command-line end) answers OK and brings back the
// factory settings, not taking calls.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "LoopbackResolver.h"
#include "platform/event/Clock.h"
#include "platform/modem/HayesCommand.h"
#include "platform/modem/HayesModem.h"
#include "support/FakeClock.h"

namespace {

using ::rookline::testing::FakeClock;

using namespace rookline;
using namespace rookline::platform;
using Kind = HayesCommand::Kind;

int HighestValue(char letter) {
  static constexpr std::string_view kLetters = "EHILMOQVXZ";
  static constexpr int kHighest[] = {1, 1, 2, 3, 3, 1, 1, 1, 4, 1};
  const auto at = kLetters.find(letter);
  return at == std::string_view::npos ? -1 : kHighest[at];
}

void CheckCommands(const std::vector<HayesCommand>& commands) {
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const HayesCommand& c = commands[i];
    const bool last = i + 1 == commands.size();
    switch (c.kind) {
      case Kind::Basic:
        if (c.letter == 'A') {
          FUZZ_REQUIRE(last, "a command after A");
          break;
        }
        FUZZ_REQUIRE(c.value >= 0 && c.value <= HighestValue(c.letter),
                     std::string("command ") + c.letter + " unknown or out of range");
        if (c.letter == 'O') FUZZ_REQUIRE(last, "a command after O");
        break;
      case Kind::Ampersand:
        FUZZ_REQUIRE(
            (c.letter == 'F' && c.value == 0) || (c.letter == 'D' && c.value >= 0 && c.value <= 3),
            "an & command unknown or out of range");
        break;
      case Kind::SetRegister:
        FUZZ_REQUIRE(c.value >= 0 && c.value <= 255, "a register set outside 0-255");
        [[fallthrough]];
      case Kind::QueryRegister:
        FUZZ_REQUIRE(c.registerNumber >= 0 && c.registerNumber < kHayesRegisterCount,
                     "a register the modem does not have");
        break;
      case Kind::Dial:
        FUZZ_REQUIRE(last, "a command after D");
        FUZZ_REQUIRE(c.dialMethod == 0 || c.dialMethod == 'T' || c.dialMethod == 'P',
                     "a dial method other than T or P");
        FUZZ_REQUIRE(c.dial.empty() || (c.dial.front() != ' ' && c.dial.back() != ' '),
                     "a dial string with spaces at its ends");
        break;
    }
  }
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool SameIgnoringDialCase(std::vector<HayesCommand> a, std::vector<HayesCommand> b) {
  for (auto* list : {&a, &b})
    for (HayesCommand& c : *list) c.dial = Lower(c.dial);
  return a == b;
}

void CheckParser(std::string_view line) {
  const auto commands = ParseHayesCommands(line);
  if (commands) CheckCommands(*commands);
  const auto lower = ParseHayesCommands(Lower(line));
  FUZZ_REQUIRE(commands.has_value() == lower.has_value() &&
                   (!commands || SameIgnoringDialCase(*commands, *lower)),
               "lower-case letters read differently");
  if (line.find_first_of("Dd") == std::string_view::npos) {
    std::string packed(line);
    packed.erase(std::remove(packed.begin(), packed.end(), ' '), packed.end());
    FUZZ_REQUIRE(ParseHayesCommands(packed) == commands, "spaces changed what a line says");
  }
}

// The most a station can find waiting after one byte: the modem stops
// taking commands at kResponseLimit, and one command line can then add a
// result for each of its characters (each information text here is short:
// there is no phone book).
constexpr std::size_t kMostAnswer = HayesModem::kResponseLimit + HayesModem::kMaxCommandLine * 256;

// Everything the modem has for the station now.
std::string Listen(HayesModem& modem) {
  std::string heard;
  std::uint8_t buffer[256];
  while (const std::size_t n = modem.read(buffer)) heard.append(buffer, buffer + n);
  return heard;
}

// Types the bytes, reading what the modem says as a station would; returns
// what it said.
std::string Type(HayesModem& modem, std::string_view bytes) {
  std::string said;
  for (const char c : bytes) {
    modem.service();
    const bool clear = modem.readyToSend();
    const bool taken = modem.write(std::uint8_t(c));
    FUZZ_REQUIRE(!clear || taken, "the modem refused a byte while clear to send");
    const std::string heard = Listen(modem);
    FUZZ_REQUIRE(heard.size() <= kMostAnswer,
                 "the modem holds an unbounded answer for the station");
    said += heard;
  }
  modem.service();
  return said + Listen(modem);
}

bool ResetReachable(const HayesModem& modem) {
  const int end = modem.sRegister(3), backspace = modem.sRegister(5);
  const std::string_view reset = "AaTtZz";
  return reset.find(char(end)) == std::string_view::npos &&
         reset.find(char(backspace)) == std::string_view::npos && end != backspace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckParser(input.substr(0, std::min(input.find('\r'), input.find('\n'))));

  fuzz::AllowDialPorts({});  // nobody to call: every dial leads nowhere
  FakeClock clock;
  ModemOptions options;
  options.listenAddress = "127.0.0.1:0";
  options.phoneBook = std::filesystem::temp_directory_path() / "rookline-fuzz-no-phone-book";
  HayesModem modem(clock, options);
  LineSettings settings;
  settings.baud = 2400;
  modem.open(settings);
  Type(modem, input);

  // The line still being typed ends first: it may change the line end.
  if (!ResetReachable(modem)) return 0;
  Type(modem, std::string(1, char(modem.sRegister(3))));
  if (!ResetReachable(modem)) return 0;
  const std::string end(1, char(modem.sRegister(3)));
  const std::string answer = Type(modem, "ATZ" + end);
  FUZZ_REQUIRE(answer.ends_with("\r\nOK\r\n"), "a reset did not answer OK: " + answer);
  const HayesModem factory(clock, options);
  for (int r = 0; r < kHayesRegisterCount; ++r)
    FUZZ_REQUIRE(modem.sRegister(r) == factory.sRegister(r),
                 "a reset left S" + std::to_string(r) + " changed");
  FUZZ_REQUIRE(modem.listeningPort() == 0, "still taking calls after a reset");
  FUZZ_REQUIRE(!modem.online() && !modem.carrier(), "a call survived the reset");
  return 0;
}
