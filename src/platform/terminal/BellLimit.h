#pragma once
// How often the terminal's bell may ring. Bells come from the station's
// own prompts but also from BEL bytes on the line, and a terminal rings (or
// flashes) every one it is sent, so a peer sending 200,000 of them would
// ring 200,000 times. A few ring at once (a prompt's double beep and an
// announcement's bell); after that, one every half second at most. The
// rest are dropped, not saved up.
#include "platform/event/Time.h"

namespace rookline::platform {

class BellLimit {
 public:
  static constexpr int kBurst = 3;
  static constexpr Milliseconds kRefill{500};

  // True when a bell asked for at `now` may ring; counts it if so.
  bool allow(TimePoint now) {
    if (tokens_ == kBurst) {
      lastRefill_ = now;  // a full allowance starts refilling from its first bell
    } else {
      const auto regained = (now - lastRefill_) / kRefill;
      if (regained >= kBurst - tokens_) {
        tokens_ = kBurst;
        lastRefill_ = now;
      } else {
        tokens_ += int(regained);
        lastRefill_ += kRefill * regained;
      }
    }
    if (tokens_ == 0) return false;
    --tokens_;
    return true;
  }

 private:
  int tokens_ = kBurst;
  TimePoint lastRefill_{};
};

}  // namespace rookline::platform
