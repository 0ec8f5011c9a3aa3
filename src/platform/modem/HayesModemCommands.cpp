// The built-in modem in command mode: the command line as it is typed,
// each command carried out, and what the modem says to its station.
#include "platform/modem/HayesModem.h"

#include <cctype>

#include "platform/modem/HayesRegisters.h"
#include "platform/modem/PhoneBook.h"

namespace rookline::platform {
namespace {


// The numeric result of a connection at a rate (Hayes result codes);
// rates without one of their own report plain CONNECT.
int connectCode(int rate) {
  switch (rate) {
    case 1200:
      return 5;
    case 2400:
      return 10;
    case 4800:
      return 11;
    case 9600:
      return 12;
    default:
      return 1;
  }
}

}  // namespace

HayesModem::Settings HayesModem::factorySettings() {
  Settings s;
  s.s.fill(0);
  s.s[kEscapeRegister] = '+';
  s.s[kCarriageReturnRegister] = 13;
  s.s[kLineFeedRegister] = 10;
  s.s[kBackspaceRegister] = 8;
  s.s[6] = 2;  // seconds to wait for a dial tone (no effect here)
  s.s[kCarrierWaitRegister] = 50;
  s.s[8] = 2;    // comma pause (no effect here)
  s.s[9] = 6;    // carrier detect time (no effect here)
  s.s[10] = 14;  // carrier loss time (no effect here)
  s.s[11] = 95;  // tone spacing (no effect here)
  // 0.4 s rather than the customary 1 s: the station pauses half a second
  // before its three '+', and must reach command mode with a call up.
  s.s[kGuardTimeRegister] = 20;
  return s;
}

void HayesModem::commandByte(std::uint8_t byte) {
  if (settings_.echo) toStation_.push_back(byte);
  if (byte == settings_.s[kBackspaceRegister]) {
    if (prefix_ == 2 && lineLength_ > 0) {
      if (lineLength_ <= kMaxCommandLine) line_.pop_back();
      --lineLength_;
    } else if (prefix_ > 0) {
      --prefix_;
    }
    return;
  }
  const bool isA = byte == 'A' || byte == 'a';
  switch (prefix_) {
    case 0:  // anything before "AT" does not count
      if (isA) prefix_ = 1;
      return;
    case 1:
      prefix_ = (byte == 'T' || byte == 't') ? 2 : isA ? 1 : 0;
      line_.clear();
      lineLength_ = 0;
      return;
    default:
      break;
  }
  if (byte == settings_.s[kCarriageReturnRegister]) {
    prefix_ = 0;
    executeLine();
    return;
  }
  if (byte < 0x20 || byte == 0x7F) return;  // other control characters do not count
  // line_ keeps the first kMaxCommandLine characters; lineLength_ counts
  // them all, so backspacing a too-long line can bring it back in bounds.
  if (lineLength_ < kMaxCommandLine) line_.push_back(char(byte));
  ++lineLength_;
}

void HayesModem::executeLine() {
  const bool tooLong = lineLength_ > kMaxCommandLine;
  const std::string text = std::move(line_);
  line_.clear();
  lineLength_ = 0;
  const auto commands = tooLong ? std::nullopt : ParseHayesCommands(text);
  if (!commands) {
    result(Result::Error);
    return;
  }
  for (const HayesCommand& command : *commands) {
    bool finished = false;  // the command gives its own result
    if (!execute(command, finished)) {
      result(Result::Error);
      return;
    }
    if (finished) return;
  }
  result(Result::Ok);
}

bool HayesModem::execute(const HayesCommand& command, bool& finished) {
  using Kind = HayesCommand::Kind;
  switch (command.kind) {
    case Kind::Dial:
      finished = true;
      startDial(command);
      return true;
    case Kind::SetRegister: {
      auto& reg = settings_.s[std::size_t(command.registerNumber)];
      const std::uint8_t old = reg;
      reg = std::uint8_t(command.value);
      if (command.registerNumber == 0 && reg != old) note("S0=" + std::to_string(reg));
      if (command.registerNumber == 0) notTakingCallsBecause_.clear();
      if (command.registerNumber == 0 && !updateListener()) {
        // Cannot take calls: say why (the address and the system's reason)
        // before the ERROR, rather than pretend; ATI1 says it again.
        notTakingCallsBecause_ = listenProblem_;
        reg = old;
        updateListener();
        if (!notTakingCallsBecause_.empty()) {
          std::string why = notTakingCallsBecause_;
          why.front() = char(std::toupper(static_cast<unsigned char>(why.front())));
          informationText(why);
        }
        return false;
      }
      return true;
    }
    case Kind::QueryRegister: {
      std::string value = std::to_string(settings_.s[std::size_t(command.registerNumber)]);
      value.insert(0, 3 - value.size(), '0');
      informationText(value);
      return true;
    }
    case Kind::Ampersand:
      if (command.letter == 'F') {
        settings_ = factorySettings();
        updateListener();
      } else {  // 'D'
        settings_.dtrAction = command.value;
      }
      return true;
    case Kind::Basic:
      break;
  }
  return executeBasic(command, finished);
}

bool HayesModem::executeBasic(const HayesCommand& command, bool& finished) {
  switch (command.letter) {
    case 'E':
      settings_.echo = command.value == 1;
      break;
    case 'V':
      settings_.verbose = command.value == 1;
      break;
    case 'Q':
      settings_.quiet = command.value == 1;
      break;
    case 'L':
      settings_.volume = command.value;
      break;
    case 'M':
      settings_.speaker = command.value;
      break;
    case 'X':
      settings_.resultSet = command.value;
      break;
    case 'I':
      informationText(information(command.value));
      break;
    case 'H':
      if (command.value == 0) hangUp("ATH");
      break;
    case 'Z':
      hangUp("ATZ");
      settings_ = factorySettings();
      updateListener();
      break;
    case 'A':
      finished = true;
      if (ringing())
        answer();
      else
        result(Result::NoCarrier);
      break;
    case 'O':
      finished = true;
      if (callUp()) {
        note("back online (ATO)");
        goOnline(true);
      } else
        result(Result::NoCarrier);
      break;
    default:
      return false;
  }
  return true;
}

std::string HayesModem::information(int which) const {
  const std::string lineEnd = {char(settings_.s[kCarriageReturnRegister]),
                               char(settings_.s[kLineFeedRegister])};
  switch (which) {
    case 0: {
      std::string text = "Rookline built-in modem, Hayes compatible, line over TCP";
      if (privateLine())
        text += lineEnd + "Private line: this call is encrypted, the other side proved the key";
      else if (options_.lineKey)
        text += lineEnd + "Private line: calls need the line key";
      return text;
    }
    case 1:
      if (givenLineOnly_) return "Taking only the call this modem was started with";
      if (!takingCalls_ || !listenAddress_)
        return notTakingCallsBecause_.empty() ? "Not taking calls"
                                              : "Not taking calls: " + notTakingCallsBecause_;
      {
        NetAddress where = *listenAddress_;
        where.port = callPort_;
        return "Taking calls on " + FormatNetAddress(where) +
               (listener_.isOpen() ? "" : " when the line is free");
      }
    default: {
      const PhoneBook book = PhoneBook::load(options_.phoneBook, defaultDialPort_);
      const std::size_t entries = book.entries().size();
      std::string text = "Phone book " + options_.phoneBook.string() + ": " +
                         std::to_string(entries) + (entries == 1 ? " entry" : " entries");
      for (const PhoneBookProblem& problem : book.problems()) {
        if (problem.line > 0) {
          text += lineEnd + "Line " + std::to_string(problem.line) + " skipped: " + problem.reason;
        } else {  // the whole file: it could not be read
          std::string reason = problem.reason;
          if (!reason.empty()) reason[0] = char(std::toupper(static_cast<unsigned char>(reason[0])));
          text += lineEnd + reason;
        }
      }
      return text;
    }
  }
}

void HayesModem::informationText(std::string_view text) {
  const std::string lineEnd = {char(settings_.s[kCarriageReturnRegister]),
                               char(settings_.s[kLineFeedRegister])};
  if (settings_.verbose) queueForStation(lineEnd);
  queueForStation(text);
  queueForStation(lineEnd);
}

void HayesModem::result(Result r) {
  if (settings_.quiet) return;
  if (r == Result::Busy && settings_.resultSet < 3) r = Result::NoCarrier;
  const char cr = char(settings_.s[kCarriageReturnRegister]);
  const char lf = char(settings_.s[kLineFeedRegister]);
  const bool withRate = settings_.resultSet >= 1;
  if (!settings_.verbose) {
    static constexpr int kCodes[] = {0, 1, 2, 3, 4, 7};
    const int code = (r == Result::Connect && withRate) ? connectCode(rate_) : kCodes[int(r)];
    queueForStation(std::to_string(code) + cr);
    return;
  }
  static constexpr const char* kWords[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "BUSY"};
  std::string word = kWords[int(r)];
  if (r == Result::Connect && withRate) word += " " + std::to_string(rate_);
  queueForStation(std::string{cr, lf} + word + cr + lf);
}

void HayesModem::explain(std::string_view sentence) {
  if (settings_.quiet || !settings_.verbose || sentence.empty()) return;
  std::string line;
  for (const char c : sentence) {  // text only, whatever a file name holds
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte >= 0x7F ? '?' : c;
  }
  line += char(settings_.s[kCarriageReturnRegister]);
  line += char(settings_.s[kLineFeedRegister]);
  queueForStation(line);
}

void HayesModem::queueForStation(std::string_view bytes) {
  toStation_.insert(toStation_.end(), bytes.begin(), bytes.end());
}

}  // namespace rookline::platform
