/*
 * Gathers received bytes into a line and matches the whole line against the modem's words when CR
 * or LF ends it. The result is returned once, the command reply lasts until the next byte is fed,
 * and the connect rate stays until another CONNECT is read, even across reset.
 */
#include "comm/ModemResults.h"

#include <array>
#include <string_view>

namespace rookline::comm {
namespace {

struct ResultWord {
  std::string_view word;
  ModemResult result;
};

constexpr std::array<ResultWord, 5> kEndings = {{{"NO CARRIER", ModemResult::NoCarrier},
                                                 {"BUSY", ModemResult::Failed},
                                                 {"NO ANSWER", ModemResult::Failed},
                                                 {"NO DIALTONE", ModemResult::Failed},
                                                 {"ERROR", ModemResult::Failed}}};

bool IsConnect(std::string_view line) {
  constexpr std::string_view kConnect = "CONNECT";
  if (!line.starts_with(kConnect)) return false;
  // What follows must start a new word: "CONNECTED" leaves "ED" and is refused.
  line.remove_prefix(kConnect.size());
  // CONNECT, CONNECT 2400, CONNECT 2400/ARQ
  return line.empty() || line.front() == ' ' || line.front() == '/';
}

// The digits after CONNECT and a space, as a rate; 0 for none (or one no
// modem ever spoke of).
int ConnectRate(std::string_view line) {
  constexpr std::string_view kConnect = "CONNECT ";
  if (!line.starts_with(kConnect)) return 0;
  line.remove_prefix(kConnect.size());
  int rate = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') break;
    rate = rate * 10 + (c - '0');
    // Tested after each digit, so the next multiplication starts from at most 10,000,000 and
    // cannot overflow an int.
    if (rate > 10'000'000) return 0;
  }
  return rate;
}

}  // namespace

void ModemResultReader::reset() {
  line_.clear();
  overlong_ = false;
  reply_ = CommandReply::None;
}

ModemResult ModemResultReader::feed(std::uint8_t byte) {
  reply_ = CommandReply::None;
  if (byte != '\r' && byte != '\n') {
    if (line_.size() < kLongestResult)
      line_.push_back(char(byte));
    else
      overlong_ = true;
    return ModemResult::None;
  }
  std::string_view line = line_;
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  ModemResult result = ModemResult::None;
  if (!overlong_) {
    if (IsConnect(line)) {
      result = ModemResult::Connect;
      connectRate_ = ConnectRate(line);
    }
    for (const ResultWord& ending : kEndings)
      if (line == ending.word) result = ending.result;
  }
  CommandReply reply = CommandReply::None;
  if (!overlong_ && line == "OK") reply = CommandReply::Ok;
  // ERROR is reported twice over: as this reply and, through kEndings, as ModemResult::Failed.
  if (!overlong_ && line == "ERROR") reply = CommandReply::Error;
  // The matching must be finished by now, because line views the text cleared here. The reply is
  // set afterwards since reset wipes it; the LF of a CR LF pair then ends an empty line and clears
  // it again.
  reset();
  reply_ = reply;
  return result;
}

}  // namespace rookline::comm
