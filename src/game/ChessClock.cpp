#include "game/ChessClock.h"

namespace rookline::game {

TimeControlParse ParseTimeControl(std::string_view) { return {std::nullopt, "not yet"}; }
std::string TimeControlText(const TimeControl&) { return {}; }
std::string ClockText(ClockMs) { return {}; }
std::optional<ClockMs> ParseClockText(std::string_view) { return std::nullopt; }

ChessClock::ChessClock(const TimeControl& control) {
  state_.control = control;
  state_.white = state_.black = control.base;
}
ChessClock::ChessClock(ClockState state) : state_(std::move(state)) {}
void ChessClock::start(ClockSide, ClockTime, ClockMs) {}
void ChessClock::stop(ClockTime) {}
TurnCharge ChessClock::move(ClockTime) { return {}; }
TurnCharge ChessClock::pass(ClockTime) { return {}; }
bool ChessClock::takeBack(ClockTime) { return false; }
ClockMs ChessClock::remaining(ClockSide side, ClockTime) const {
  return side == ClockSide::White ? state_.white : state_.black;
}
ClockTime ChessClock::flagFallAt() const { return ClockTime::max(); }
bool ChessClock::checkFlag(ClockTime) { return false; }

}  // namespace rookline::game
