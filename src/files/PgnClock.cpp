/*
 * Converts the chess clock's times and time controls to PGN text and back. Seconds and ReadSeconds
 * are the two directions for a plain time; ReadField adds the move count and increment around it.
 * Text that does not fit its form gives an empty result, not a partial one. TimeControlFromPgn
 * also passes what it read through the game's own time control text and parser before accepting
 * it.
 */
#include "files/PgnClock.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace rookline::files {
namespace {

using game::ClockMs;

constexpr long long kMsPerSecond = 1000;

// Seconds, with up to three decimals where the time is not whole seconds.
std::string Seconds(ClockMs time) {
  std::string text = std::to_string(time.count() / kMsPerSecond);
  // Whole seconds skip this block, so "300" keeps its zeros. 1500 ms gives "1" and ".500", cut to
  // "1.5"; the trimming stops before the point because a remainder above zero has a digit above
  // zero.
  if (const long long ms = time.count() % kMsPerSecond; ms != 0) {
    char decimals[8];
    std::snprintf(decimals, sizeof decimals, ".%03lld", ms);
    text += decimals;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

std::optional<ClockMs> ReadSeconds(std::string_view text) {
  std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  long long seconds = 0;
  // At six digits the value stays below a million seconds, so turning it into milliseconds cannot
  // overflow.
  if (whole.empty() || whole.size() > 6) return std::nullopt;
  auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  if (error != std::errc{} || end != whole.data() + whole.size()) return std::nullopt;
  long long ms = seconds * kMsPerSecond;
  if (point != std::string_view::npos) {
    std::string_view decimals = text.substr(point + 1);
    if (decimals.empty() || decimals.size() > 3) return std::nullopt;
    long long fraction = 0;
    for (char c : decimals) {
      if (c < '0' || c > '9') return std::nullopt;
      fraction = fraction * 10 + (c - '0');
    }
    // Scales by the digits not written: "2.5" reads 5, becomes 500 and gives 2500 ms, while "2.05"
    // also reads 5 but becomes 50.
    for (std::size_t i = decimals.size(); i < 3; ++i) fraction *= 10;
    ms += fraction;
  }
  return ClockMs{ms};
}

struct Field {
  int moves = 0;  // 0: sudden death
  ClockMs time{};
  ClockMs increment{};
};

// "40/5400+30", "1800", "300+3".
std::optional<Field> ReadField(std::string_view text) {
  Field field;
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    std::string_view moves = text.substr(0, slash);
    auto [end, error] = std::from_chars(moves.data(), moves.data() + moves.size(), field.moves);
    // A written count of 0 is refused, since 0 in Field means no count was given.
    if (moves.empty() || error != std::errc{} || end != moves.data() + moves.size() || field.moves < 1)
      return std::nullopt;
    text.remove_prefix(slash + 1);
  }
  const std::size_t plus = text.find('+');
  auto time = ReadSeconds(text.substr(0, plus));
  if (!time) return std::nullopt;
  field.time = *time;
  if (plus != std::string_view::npos) {
    auto increment = ReadSeconds(text.substr(plus + 1));
    if (!increment) return std::nullopt;
    field.increment = *increment;
  }
  return field;
}

}  // namespace

std::string PgnTimeControl(const game::TimeControl& control) {
  const std::string increment = control.increment > ClockMs{0} ? "+" + Seconds(control.increment) : "";
  if (control.periodMoves == 0) return Seconds(control.base) + increment;
  // 40 moves in 5400 s, then 1800 s, with a 30 s increment, gives "40/5400+30:1800+30". A
  // repeating period stops before the colon, which is how TimeControlFromPgn recognises it.
  std::string text = std::to_string(control.periodMoves) + "/" + Seconds(control.base) + increment;
  if (!control.periodsRepeat) text += ":" + Seconds(control.nextPeriod) + increment;
  return text;
}

std::string PgnTimeDelay(const game::TimeControl& control) {
  return control.delay > ClockMs{0} ? Seconds(control.delay) : std::string();
}

std::optional<game::TimeControl> TimeControlFromPgn(std::string_view timeControl, std::string_view timeDelay) {
  game::TimeControl control;
  const std::size_t colon = timeControl.find(':');
  auto first = ReadField(timeControl.substr(0, colon));
  if (!first) return std::nullopt;
  control.base = first->time;
  control.increment = first->increment;
  control.periodMoves = first->moves;
  if (colon == std::string_view::npos) {
    // A lone field with a move count repeats, so "40/5400" adds another 5400 s every 40 moves;
    // without a count it is sudden death.
    if (first->moves > 0) {
      control.periodsRepeat = true;
      control.nextPeriod = first->time;
    }
  } else {
    // Two periods at most, the second for the rest of the game, with the
    // same increment: what the clock keeps.
    auto second = ReadField(timeControl.substr(colon + 1));
    // Sudden death cannot be followed by a period, and the control has a single increment, so
    // "40/5400+30:1800" is refused.
    if (first->moves == 0 || !second || second->moves != 0 || second->increment != first->increment)
      return std::nullopt;
    control.nextPeriod = second->time;
  }
  if (!timeDelay.empty()) {
    auto delay = ReadSeconds(timeDelay);
    if (!delay) return std::nullopt;
    control.delay = *delay;
  }
  if (control.delay > ClockMs{0} && control.increment > ClockMs{0}) return std::nullopt;
  // The bounds are the command line's: the control must read back as itself.
  const game::TimeControlParse again = game::ParseTimeControl(game::TimeControlText(control));
  if (!again.control || !(*again.control == control)) return std::nullopt;
  return control;
}

std::string PgnClockComment(ClockMs time) {
  // A negative time is written as zero. 297999 ms is cut to 297 s and written as 0:04:57.
  const long long seconds = std::max<long long>(time.count(), 0) / kMsPerSecond;
  char text[48];
  std::snprintf(text, sizeof text, "[%%clk %lld:%02lld:%02lld]", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::optional<ClockMs> ClockFromPgnComment(std::string_view comment) {
  const std::size_t at = comment.find("[%clk");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = comment.substr(at + 5);
  // The blank must follow directly, so a longer command that merely begins with "[%clk" is not
  // read as a clock.
  if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) return std::nullopt;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  const std::size_t close = rest.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view value = rest.substr(0, close);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // H:MM:SS only: "4:57" would read as hours and minutes.
  if (std::count(value.begin(), value.end(), ':') != 2) return std::nullopt;
  return game::ParseClockText(value);
}

}  // namespace rookline::files
