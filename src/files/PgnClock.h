#pragma once
// The clock in PGN. A time control is the TimeControl tag in the PGN
// standard's form (its fields in seconds): "300" for 5 minutes,
// "300+3" with an increment, "40/5400:1800" for 40 moves in 90 minutes and
// 30 for the rest, "40/5400" for a period that repeats; an increment rides
// on every field ("40/5400+30:1800+30"). The standard has no form for a
// delay, so a delay goes into a tag of its own, TimeDelay, in seconds
// ("3"), which readers that do not know it skip: they see the base time,
// and the clocks after each move stay true. Each move's clock is the
// comment "{[%clk 0:04:57]}" (hours, minutes, seconds, cut to the second)
// that chess sites write and read.
#include <optional>
#include <string>
#include <string_view>

#include "game/ChessClock.h"

namespace rookline::files {

inline constexpr std::string_view kTimeDelayTag = "TimeDelay";

// The TimeControl tag's value.
std::string PgnTimeControl(const game::TimeControl& control);
// The TimeDelay tag's value; empty when the control has no delay.
std::string PgnTimeDelay(const game::TimeControl& control);
// A time control from the two tags' values (timeDelay empty when absent).
// Empty for "?", "-", a sandclock ("*180") and what the clock cannot keep.
std::optional<game::TimeControl> TimeControlFromPgn(std::string_view timeControl,
                                                    std::string_view timeDelay);

// "[%clk 0:04:57]" for a clock's time.
std::string PgnClockComment(game::ClockMs time);
// The time of a "[%clk H:MM:SS]" (seconds may have decimals) found in a
// move's comment text; empty when it has none.
std::optional<game::ClockMs> ClockFromPgnComment(std::string_view comment);

}  // namespace rookline::files
