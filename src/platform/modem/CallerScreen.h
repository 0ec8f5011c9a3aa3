#pragma once
// An answering modem with a line key screens each caller before any ring:
// the callers still proving the key, side by side, and the first messages
// answered lately, whose replays are let go unanswered. A caller has
// kHelloTime for its first message, which a holder of the key sends the
// moment it connects, and once answered kHandshakeTime for the rest; up to
// kMaxScreening are screened at once (one more lets the one screened
// longest go), so a stranger calling again and again cannot keep out a
// caller who holds the key.
#include <poll.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/event/Time.h"
#include "platform/modem/LineKey.h"
#include "platform/modem/PrivateCall.h"
#include "platform/modem/PrivateLine.h"
#include "platform/modem/TcpLine.h"
#include "platform/system/DiagnosticLog.h"

namespace rookline::platform {

class Clock;

class CallerScreen {
 public:
  static constexpr Duration kHelloTime = std::chrono::seconds(2);
  static constexpr Duration kHandshakeTime = std::chrono::seconds(10);
  static constexpr std::size_t kMaxScreening = 8;

  // The clock and the log must outlive the screen.
  CallerScreen(const Clock& clock, DiagnosticLog& log) : clock_(clock), log_(log) {}

  // Starts screening a caller with this key.
  void add(TcpLine caller, const LineKey& key);
  // Moves every handshake on; the first caller that proved the key, whose
  // call may ring now. The others are let go then: the line is in use.
  std::unique_ptr<PrivateCall> service();
  void letEveryCallerGo(std::string_view why);

  void pollFds(std::vector<pollfd>& out) const;
  TimePoint nextDeadline() const;

 private:
  TimePoint deadline(const ProvingLine& proving) const;
  void letGo(std::size_t which, std::string_view why);
  void note(std::string_view text) const;

  const Clock& clock_;
  DiagnosticLog& log_;
  std::vector<ProvingLine> screening_;  // oldest first
  RecentHellos answered_;
};

}  // namespace rookline::platform
