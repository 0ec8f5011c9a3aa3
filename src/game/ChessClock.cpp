/*
 * Reads and writes time controls and clock texts, and charges two players' time from time points
 * passed in. The parsing helpers take what they recognise off the front of a string_view, so
 * ParseTimeControl consumes its text piece by piece and refuses a remainder. In ChessClock, start
 * opens or resumes a turn, stop charges the running stretch, and move or pass close the turn
 * through endTurn, which records an entry that takeBack can undo. A fallen flag blocks start and
 * endTurn until takeBack clears it. Whenever running_ is true open_ is set, so it can be
 * dereferenced.
 */
#include "game/ChessClock.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "game/GameLine.h"

namespace rookline::game {

namespace {

constexpr long long kMsPerSecond = 1000;
constexpr long long kMsPerMinute = 60 * kMsPerSecond;
constexpr long long kMsPerHour = 60 * kMsPerMinute;
// Enough digits for any bound below, few enough never to overflow.
constexpr std::size_t kMostWholeDigits = 6;
constexpr std::size_t kMostDecimals = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A decimal number at the front of `text` ("90", "0.5", "1.25") in units of
// `unitMs` milliseconds, taken off the front. Empty when there is none, it
// has too many digits or its decimals do not make whole milliseconds.
std::optional<long long> TakeAmount(std::string_view& text, long long unitMs) {
  std::size_t at = 0;
  long long whole = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (at == kMostWholeDigits) return std::nullopt;
    whole = whole * 10 + (text[at] - '0');
    ++at;
  }
  if (at == 0) return std::nullopt;
  long long ms = whole * unitMs;
  if (at < text.size() && text[at] == '.') {
    ++at;
    long long fraction = 0;
    long long scale = 1;
    std::size_t decimals = 0;
    while (at < text.size() && IsDigit(text[at])) {
      if (++decimals > kMostDecimals) return std::nullopt;
      fraction = fraction * 10 + (text[at] - '0');
      scale *= 10;
      ++at;
    }
    if (decimals == 0) return std::nullopt;
    // For "0.5" minutes, fraction is 5 and scale 10, so 5 * 60000 / 10 adds 30000 ms. Testing the
    // remainder first keeps the division exact.
    if ((fraction * unitMs) % scale != 0) return std::nullopt;
    ms += fraction * unitMs / scale;
  }
  text.remove_prefix(at);
  return ms;
}

// Minutes, or seconds when an 's' follows.
std::optional<long long> TakeMinutes(std::string_view& text) {
  // The same digits are read twice, on copies, because the unit is known only from what follows
  // them: "30s" gives 30000 ms, "30" gives 1800000. If neither reading succeeds, text stays as it
  // was.
  std::string_view probe = text;
  auto minutes = TakeAmount(probe, kMsPerMinute);
  std::string_view seconds = text;
  auto asSeconds = TakeAmount(seconds, kMsPerSecond);
  if (asSeconds && !seconds.empty() && (seconds.front() == 's' || seconds.front() == 'S')) {
    seconds.remove_prefix(1);
    text = seconds;
    return asSeconds;
  }
  if (minutes) text = probe;
  return minutes;
}

std::optional<long long> TakeSeconds(std::string_view& text) {
  auto seconds = TakeAmount(text, kMsPerSecond);
  if (seconds && !text.empty() && (text.front() == 's' || text.front() == 'S')) text.remove_prefix(1);
  return seconds;
}

constexpr std::string_view kForms =
    "give MINUTES, then +SECONDS of increment or dSECONDS of delay (5, 5+3, 5d3), "
    "or MOVES/MINUTES+MINUTES (40/90+30)";

// The value as a message shows it: on one line, printable, not too long.
std::string Shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string shown;
  for (char c : text.substr(0, kLongest)) shown += c >= ' ' && c <= '~' ? c : '?';
  if (text.size() > kLongest) shown += "...";
  return "\"" + shown + "\"";
}

std::string Form(std::string_view text) { return Shown(text) + " is not a time control: " + std::string(kForms); }

TimeControlParse Refused(std::string problem) { return {std::nullopt, std::move(problem)}; }

// An amount in the largest unit that writes it exactly with at most three
// decimals: minutes, else seconds with an 's'.
std::string AmountText(long long ms, long long unitMs) {
  long long scale = 1000;
  // An empty result makes MinutesText fall back to seconds. 90000 ms is 1500 thousandths of a
  // minute, written "1.5"; 1000 ms is no whole number of them, so it becomes "1s".
  if ((ms * scale) % unitMs != 0) return {};
  long long thousandths = ms * scale / unitMs;
  std::string text = std::to_string(thousandths / scale);
  long long fraction = thousandths % scale;
  if (fraction != 0) {
    char digits[8];
    // The zero padding keeps the decimal places: 50 thousandths print as "050" and are cut to
    // "05", not "5".
    std::snprintf(digits, sizeof digits, "%03lld", fraction);
    std::string decimals = digits;
    while (decimals.back() == '0') decimals.pop_back();
    text += "." + decimals;
  }
  return text;
}

std::string MinutesText(ClockMs time) {
  std::string minutes = AmountText(time.count(), kMsPerMinute);
  if (!minutes.empty()) return minutes;
  return AmountText(time.count(), kMsPerSecond) + "s";
}

std::string SecondsText(ClockMs time) { return AmountText(time.count(), kMsPerSecond); }

// Two digits, below 60.
std::optional<int> TakeSixty(std::string_view& text) {
  if (text.size() < 2 || !IsDigit(text[0]) || !IsDigit(text[1])) return std::nullopt;
  int value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value >= 60) return std::nullopt;
  text.remove_prefix(2);
  return value;
}

}  // namespace

TimeControlParse ParseTimeControl(std::string_view given) {
  std::string_view text = Trimmed(given);
  if (text.empty()) return Refused("no time control given: " + std::string(kForms));
  TimeControl control;
  std::string_view rest = text;
  const std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    std::string_view moves = rest.substr(0, slash);
    int count = 0;
    auto [end, error] = std::from_chars(moves.data(), moves.data() + moves.size(), count);
    if (moves.empty() || error != std::errc{} || end != moves.data() + moves.size()) return Refused(Form(given));
    if (count < 1 || count > kMostPeriodMoves)
      return Refused("time control " + Shown(given) + ": a period is 1 to " +
                     std::to_string(kMostPeriodMoves) + " moves");
    control.periodMoves = count;
    rest.remove_prefix(slash + 1);
  }
  auto base = TakeMinutes(rest);
  if (!base) return Refused(Form(given));
  control.base = ClockMs{*base};
  // With a period, the first '+' introduces the next period, never the increment: "40/90+30+5"
  // gives 30 minutes after move 40 and 5 s a move. Without that '+', the base is reused and the
  // period repeats.
  if (control.periodMoves > 0) {
    if (!rest.empty() && rest.front() == '+') {
      rest.remove_prefix(1);
      auto next = TakeMinutes(rest);
      if (!next) return Refused(Form(given));
      control.nextPeriod = ClockMs{*next};
    } else {
      control.nextPeriod = control.base;
      control.periodsRepeat = true;
    }
  }
  // At most one suffix is read: "5+3d2" leaves "d2" over and is refused below.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == 'd' || rest.front() == 'D')) {
    const bool delay = rest.front() != '+';
    rest.remove_prefix(1);
    auto seconds = TakeSeconds(rest);
    if (!seconds) return Refused(Form(given));
    (delay ? control.delay : control.increment) = ClockMs{*seconds};
  }
  if (!rest.empty()) return Refused(Form(given));
  const std::string named = "time control " + Shown(given);
  if (control.base <= ClockMs{0}) return Refused(named + " gives no time");
  if (control.periodMoves > 0 && control.nextPeriod <= ClockMs{0})
    return Refused(named + " gives no time after its period");
  if (control.base > kMostBase || control.nextPeriod > kMostBase)
    return Refused(named + ": at most 600 minutes a period");
  if (control.increment > kMostIncrement || control.delay > kMostIncrement)
    return Refused(named + ": at most 600 seconds of increment or delay");
  return {control, {}};
}

std::string TimeControlText(const TimeControl& control) {
  std::string text;
  if (control.periodMoves > 0) text = std::to_string(control.periodMoves) + "/";
  text += MinutesText(control.base);
  if (control.periodMoves > 0 && !control.periodsRepeat) text += "+" + MinutesText(control.nextPeriod);
  if (control.increment > ClockMs{0}) text += "+" + SecondsText(control.increment);
  if (control.delay > ClockMs{0}) text += "d" + SecondsText(control.delay);
  return text;
}

int MovesToGo(const TimeControl& control, int movesMade) {
  if (control.periodMoves <= 0) return 0;
  if (!control.periodsRepeat && movesMade >= control.periodMoves) return 0;
  // After 38 of 40 moves this gives 2. After exactly 40 a repeating control gives a full 40 again,
  // while a single period has already returned 0 above.
  return control.periodMoves - movesMade % control.periodMoves;
}

std::string ClockText(ClockMs time) {
  const long long ms = std::max<long long>(time.count(), 0);
  char text[32];
  // Integer division does the cutting: 9499 ms shows as "0:09.4", and 10000 ms, no longer below
  // the limit, as "0:10".
  if (ms < kTenthsBelow.count()) {
    std::snprintf(text, sizeof text, "0:%02lld.%lld", ms / kMsPerSecond, ms % kMsPerSecond / 100);
  } else if (ms < kMsPerHour) {
    std::snprintf(text, sizeof text, "%lld:%02lld", ms / kMsPerMinute, ms % kMsPerMinute / kMsPerSecond);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", ms / kMsPerHour, ms % kMsPerHour / kMsPerMinute,
                  ms % kMsPerMinute / kMsPerSecond);
  }
  return text;
}

std::optional<ClockMs> ParseClockText(std::string_view text) {
  // The first field: hours or minutes, one to four digits.
  std::size_t at = 0;
  long long first = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (at == 4) return std::nullopt;
    first = first * 10 + (text[at] - '0');
    ++at;
  }
  if (at == 0 || at == text.size() || text[at] != ':') return std::nullopt;
  text.remove_prefix(at + 1);
  auto second = TakeSixty(text);
  if (!second) return std::nullopt;
  long long ms = 0;
  // Only a second ':' shows that the first field was hours: "4:57" is 297000 ms, while "1:02:03"
  // is 3723000 ms.
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    auto third = TakeSixty(text);
    if (!third) return std::nullopt;
    ms = first * kMsPerHour + *second * kMsPerMinute + *third * kMsPerSecond;
  } else {
    ms = first * kMsPerMinute + *second * kMsPerSecond;
  }
  if (!text.empty()) {
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
    if (text.empty() || text.size() > kMostDecimals) return std::nullopt;
    long long fraction = 0;
    long long scale = 1;
    for (char c : text) {
      if (!IsDigit(c)) return std::nullopt;
      fraction = fraction * 10 + (c - '0');
      scale *= 10;
    }
    ms += fraction * kMsPerSecond / scale;
  }
  return ClockMs{ms};
}

FlagOutcome OutcomeOfFlag(const ChessPosition& position, ClockSide flagged) {
  const bool winnerWhite = flagged == ClockSide::Black;
  bool winnerHasMore = false;
  for (const PlacedPiece& cell : position.placement())
    if (cell.piece != Piece::None && cell.piece != Piece::King && cell.white == winnerWhite) winnerHasMore = true;
  if (!winnerHasMore || InsufficientMaterial(position)) return FlagOutcome::Draw;
  return FlagOutcome::OpponentWins;
}

ChessClock::ChessClock(const TimeControl& control) {
  state_.control = control;
  state_.white = control.base;
  state_.black = control.base;
}

ChessClock::ChessClock(ClockState state) : state_(std::move(state)) {}

ClockMs& ChessClock::time(ClockSide side) { return side == ClockSide::White ? state_.white : state_.black; }
ClockMs& ChessClock::quota(ClockSide side) {
  return side == ClockSide::White ? state_.whiteQuota : state_.blackQuota;
}
int& ChessClock::moves(ClockSide side) { return side == ClockSide::White ? state_.whiteMoves : state_.blackMoves; }

// Works out the running stretch's charge without changing anything. With a 300 ms allowance, 1000
// ms after from_ gives 700 ms, and the first 300 ms give zero. Earlier stretches are left out
// because stop has already taken them from the side's time.
ClockMs ChessClock::spentAt(ClockTime now) const {
  if (!running_ || now <= from_) return ClockMs{0};
  const auto stretch = std::chrono::duration_cast<ClockMs>(now - from_);
  return std::max(stretch - allowance_, ClockMs{0});
}

// A repeated call for the side already running changes nothing, so from_ does not move and no time
// drops out of the count. A call for the other side first ends the open turn at `from`, which can
// itself make the flag fall; hence the second test of flagged.
void ChessClock::start(ClockSide side, ClockTime from, ClockMs unseenLineDelay) {
  if (state_.flagged) return;
  if (open_ && *open_ == side && running_) return;
  if (open_ && *open_ != side) pass(from);
  if (state_.flagged) return;
  if (!open_) {
    open_ = side;
    turnBefore_ = time(side);
    quotaBefore_ = quota(side);
    spent_ = ClockMs{0};
    forgiven_ = ClockMs{0};
  }
  // The per-move limit and the quota both count what earlier stretches of this turn used, so
  // stopping and restarting earns no fresh allowance. With 400 ms already forgiven, at most 600 ms
  // more is granted, less if the quota holds less. The clamp turns a negative result into zero.
  allowance_ = std::clamp(std::min({unseenLineDelay, kMostLagPerMove - forgiven_, quota(side) - forgiven_}),
                          ClockMs{0}, kMostLagPerMove);
  from_ = from;
  running_ = true;
}

void ChessClock::stop(ClockTime at) {
  if (!running_) return;
  const ClockSide side = *open_;
  const auto stretch = at > from_ ? std::chrono::duration_cast<ClockMs>(at - from_) : ClockMs{0};
  // The allowance is used up before time is charged: a 1500 ms stretch with 300 ms allowed
  // forgives 300 and charges 1200. A stop before from_ counts as a stretch of zero.
  const ClockMs forgiven = std::min(allowance_, stretch);
  const ClockMs charged = stretch - forgiven;
  forgiven_ += forgiven;
  running_ = false;
  // Using up exactly the remaining time also loses, in agreement with flagFallAt. Only the time
  // the side still had goes into spent_, not what ran on past the flag.
  if (charged >= time(side)) {
    spent_ += time(side);
    time(side) = ClockMs{0};
    state_.flagged = side;
    return;
  }
  spent_ += charged;
  time(side) -= charged;
}

TurnCharge ChessClock::endTurn(ClockTime at, bool moved) {
  TurnCharge charge;
  // With a flag already down no turn is closed: no entry is added, and the result carries only the
  // side and flagFell, its amounts staying zero.
  if (state_.flagged) {
    charge.side = *state_.flagged;
    charge.flagFell = true;
    return charge;
  }
  if (!open_) return charge;
  const ClockSide side = *open_;
  stop(at);
  charge.side = side;
  if (state_.flagged) {
    charge.flagFell = true;
    charge.used = spent_;
    charge.forgiven = forgiven_;
    return charge;
  }
  const TimeControl& control = state_.control;
  charge.used = spent_;
  charge.forgiven = forgiven_;
  if (moved) {
    // With a 3 s delay, a turn that spent 2 s gets 2 s back and one that spent 8 s gets 3 s.
    // spent_ covers the whole turn, including stretches before a stop.
    charge.givenBack = std::min(spent_, control.delay);
    charge.added = control.increment;
    const int made = ++moves(side);
    if (control.periodMoves > 0 &&
        (control.periodsRepeat ? made % control.periodMoves == 0 : made == control.periodMoves))
      charge.added += control.nextPeriod;
  }
  time(side) += charge.givenBack + charge.added;
  // Forgiven time leaves the quota before the cap applies: 3000 - 200 + 500 = 3300 is held to
  // 3000. A passed turn earns no gain.
  quota(side) = std::min(quota(side) - forgiven_ + (moved ? kLagQuotaGain : ClockMs{0}), kLagQuotaMost);
  charge.left = time(side);
  state_.entries.push_back({side, moved, turnBefore_, time(side), quotaBefore_, spent_, forgiven_});
  open_.reset();
  return charge;
}

TurnCharge ChessClock::move(ClockTime at) { return endTurn(at, true); }

TurnCharge ChessClock::pass(ClockTime at) { return endTurn(at, false); }

bool ChessClock::takeBack(ClockTime at) {
  if (state_.entries.empty()) return false;
  stop(at);
  if (open_) {
    // The open turn's time stands; the turn itself is gone with the board.
    quota(*open_) -= forgiven_;
    open_.reset();
  }
  // Must be a copy, since pop_back destroys the element. Time and quota are then set back to their
  // recorded values rather than adjusted, so increment, delay and any new period vanish together.
  const ClockEntry undone = state_.entries.back();
  state_.entries.pop_back();
  time(undone.side) = undone.before;
  quota(undone.side) = undone.quotaBefore;
  if (undone.moved) --moves(undone.side);
  state_.flagged.reset();
  return true;
}

ClockMs ChessClock::remaining(ClockSide side, ClockTime now) const {
  const ClockMs kept = side == ClockSide::White ? state_.white : state_.black;
  if (!running_ || *open_ != side) return kept;
  return std::max(kept - spentAt(now), ClockMs{0});
}

// The same limit stop applies, written as a time point: here the stretch less the allowance equals
// the time left. Each start can move it, since from_ and allowance_ change.
ClockTime ChessClock::flagFallAt() const {
  if (!running_) return ClockTime::max();
  const ClockMs kept = *open_ == ClockSide::White ? state_.white : state_.black;
  return from_ + allowance_ + kept;
}

bool ChessClock::checkFlag(ClockTime now) {
  // Nothing watches the time between calls, so a flag that is due stays unset until this or
  // another call stops the clock. A turn not yet due is left running.
  if (!state_.flagged && running_ && now >= flagFallAt()) stop(now);
  return state_.flagged.has_value();
}

}  // namespace rookline::game
