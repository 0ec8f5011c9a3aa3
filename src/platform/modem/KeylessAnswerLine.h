#pragma once
// The line of a call answered by a modem that holds no line key. Its first
// bytes are held while they may be a private caller's first message
// (either version's). That message is no text for the station: it is
// answered kNoLineKeyAnswer, upon which the caller hangs up, and the
// station is told why when it does. Anything else is the station's, in
// order, the moment it cannot be one: a plain caller's first byte, as a
// rule, or bytes held for the hold time, or bytes held when the caller
// hangs up.
#include <string>
#include <string_view>
#include <vector>

#include "platform/event/Time.h"
#include "platform/modem/CallLine.h"
#include "platform/modem/TcpLine.h"
#include "platform/system/DiagnosticLog.h"

namespace rookline::platform {

class Clock;

// What the station's player is told when such a call ends.
inline constexpr std::string_view kSayNoKeyHere =
    "This station has no line key; the caller wanted a private line.";

class KeylessAnswerLine final : public CallLine {
 public:
  // The clock and the log must outlive the line.
  KeylessAnswerLine(TcpLine line, const Clock& clock, Duration hold, DiagnosticLog& log);

  LineResult receive(std::span<std::uint8_t> into) override;
  LineResult send(std::span<const std::uint8_t> bytes) override { return line_.send(bytes); }
  bool readable() const override;
  TimePoint nextDeadline() const override;
  bool hungUp() const override { return line_.hungUp(); }
  bool isOpen() const override { return line_.isOpen(); }
  int fd() const override { return line_.fd(); }
  void close() override { line_.close(); }
  std::vector<std::uint8_t> endWhileHeld() override;
  std::string endedBecause() const override { return line_.endedBecause(); }
  std::string_view sayAfterEnd() const override {
    return callerWantedPrivacy_ ? kSayNoKeyHere : std::string_view();
  }
  std::string peerName() const override { return line_.peerName(); }
  std::optional<std::chrono::microseconds> roundTrip() const override { return line_.roundTrip(); }

 private:
  // Reads what may complete a first message, and decides once it can.
  void watch(bool ending);

  TcpLine line_;
  const Clock& clock_;
  Duration hold_;
  DiagnosticLog& log_;
  bool watching_ = true;
  std::vector<std::uint8_t> held_;  // held, or released and not yet read
  TimePoint heldSince_{};
  bool callerWantedPrivacy_ = false;
};

}  // namespace rookline::platform
