#include "files/PgnClock.h"

namespace rookline::files {

std::string PgnTimeControl(const game::TimeControl&) { return {}; }
std::string PgnTimeDelay(const game::TimeControl&) { return {}; }
std::optional<game::TimeControl> TimeControlFromPgn(std::string_view, std::string_view) { return std::nullopt; }
std::string PgnClockComment(game::ClockMs) { return {}; }
std::optional<game::ClockMs> ClockFromPgnComment(std::string_view) { return std::nullopt; }

}  // namespace rookline::files
