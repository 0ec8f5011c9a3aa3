// The Local Node's call: its transitions as the modem's words and the
// carrier drive them.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "comm/Call.h"

namespace rookline::comm {
namespace {

// One event and the state the call must show right after it.
struct Step {
  std::function<void(Call&)> action;
  bool online;
  bool dialling;
};

// Captures by value, since the returned lambda is stored in a Step and runs after these parameters
// are gone.
auto Result(ModemResult result, bool carrierLost) {
  return [=](Call& call) { call.followResult(result, carrierLost); };
}
auto Carrier(bool portOpen, bool carrierLost) {
  return [=](Call& call) { call.followCarrier(portOpen, carrierLost); };
}
const auto Dial = [](Call& call) { call.dialled(); };
const auto HangUp = [](Call& call) { call.hungUp(); };

// Each case is a script played on one Call, so what a row expects rests on the rows before it. In
// the first case the same Carrier(true, true) leaves the call online before a carrier has been
// seen and ends it afterwards; the redial case checks that a new dial clears that memory.
TEST(Call, FollowsTheModemAndTheCarrier) {
  using R = ModemResult;
  struct Case {
    std::string_view label;
    std::vector<Step> steps;
  } cases[] = {
      {"a dial that connects, then falls with its carrier",
       {{Dial, false, true},
        {Result(R::None, true), false, true},
        {Result(R::Connect, true), true, false},
        {Carrier(true, true), true, false},  // no carrier seen yet: no wire, or not up yet
        {Carrier(true, false), true, false},
        {Carrier(true, true), false, false}}},
      {"a dial that fails",
       {{Dial, false, true}, {Result(R::Failed, false), false, false}}},
      {"NO CARRIER while dialling ends the dial",
       {{Dial, false, true}, {Result(R::NoCarrier, true), false, false}}},
      {"results count only while dialling",
       {{Result(R::Connect, false), false, false}}},
      {"online, NO CARRIER ends the call only with the carrier down",
       {{Dial, false, true},
        {Result(R::Connect, false), true, false},
        {Result(R::NoCarrier, false), true, false},  // the other player typed it
        {Result(R::Failed, true), true, false},
        {Result(R::NoCarrier, true), false, false}}},
      {"a closed port tells nothing about the call",
       {{Dial, false, true},
        {Result(R::Connect, false), true, false},
        {Carrier(true, false), true, false},
        {Carrier(false, true), true, false}}},
      {"a new dial drops the call and forgets the carrier it saw",
       {{Dial, false, true},
        {Result(R::Connect, false), true, false},
        {Carrier(true, false), true, false},
        {Dial, false, true},
        {Result(R::Connect, true), true, false},
        {Carrier(true, true), true, false}}},
      {"hanging up ends a dial or a call",
       {{Dial, false, true},
        {HangUp, false, false},
        {Dial, false, true},
        {Result(R::Connect, false), true, false},
        {HangUp, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new Call for each case keeps a carrier seen in one from affecting the next. It must start
    // neither online nor dialling, which the case of a Connect without a dial relies on.
    Call call;
    int index = 0;
    for (const Step& step : c.steps) {
      // Counts from 0, so a failure names the row within the labelled case.
      SCOPED_TRACE(index++);
      step.action(call);
      EXPECT_EQ(call.online(), step.online);
      EXPECT_EQ(call.dialling(), step.dialling);
      // Bytes are the other station's only while online; during a dial they must still count as
      // the own modem's, since its result words arrive then.
      EXPECT_EQ(call.sender(), step.online ? ByteFrom::OtherStation : ByteFrom::OwnModem);
    }
  }
}

}  // namespace
}  // namespace rookline::comm
