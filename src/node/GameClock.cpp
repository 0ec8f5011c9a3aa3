/*
 * Times a game whose two players sit at this keyboard and at the far end of the line. A board
 * drawn while the call is up opens a turn, the first byte of a command fixes the moment it is
 * charged to, and a move, pass or take-back closes it. In between, nextWake() tells the loop when
 * to call tick(), which repaints the running time and calls the flag. The open turn is kept apart
 * from the chess clock because its start depends on who is playing. So commandOpened() must come
 * before the move it times, and refusesMove() before that move is played.
 */
#include "node/GameClock.h"

#include <algorithm>
#include <charconv>

#include "files/ClockFile.h"
#include "game/BoardDisplay.h"
#include "game/GameLine.h"
#include "game/LineTexts.h"
#include "node/LocalNode.h"
#include "node/Station.h"
#include "platform/event/Clock.h"
#include "platform/system/QuotedValue.h"

namespace rookline::node {
namespace {

using game::ClockMs;
using game::ClockSide;
using namespace std::chrono_literals;

std::string_view SideName(ClockSide side) {
  return side == ClockSide::White ? "White" : "Black";
}

// A whole number of `text`'s digits alone, within [least, most].
std::optional<long> WholeNumber(std::string_view text, long least, long most) {
  long value = 0;
  // from_chars stops at the first character that is not a digit, so "250ms" leaves `end` short of
  // the text and is refused; a number too large for a long sets `error`.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || text[0] == '-' ||
      text[0] == '+' || value < least || value > most)
    return std::nullopt;
  return value;
}

// Rounds up, so a part of a millisecond in the lag counts as a whole one for the far player.
ClockMs ToMs(platform::Duration duration) {
  return std::chrono::ceil<ClockMs>(duration);
}

}  // namespace

// The first bad value ends the reading with nullopt, so a caller never gets half-read options;
// `problem` is left alone on success.
std::optional<ClockOptions> ReadClockOptions(
    const std::function<const char*(const char*)>& lookup, std::string_view clockArgument,
    std::string& problem) {
  ClockOptions options;
  const char* variable = lookup("ROOKLINE_CLOCK");
  const std::string_view fromVariable = variable == nullptr ? "" : variable;
  const bool argumentGiven = !clockArgument.empty();
  // An empty ROOKLINE_CLOCK counts as unset. When --clock is given the variable is not parsed at
  // all, so a bad value in it is no error.
  const std::string_view text = argumentGiven ? clockArgument : fromVariable;
  if (!text.empty()) {
    const game::TimeControlParse parsed = game::ParseTimeControl(text);
    if (!parsed.control) {
      problem = (argumentGiven ? "--clock " : "ROOKLINE_CLOCK=") + platform::QuotedValue(text) +
                ": " + parsed.problem;
      return std::nullopt;
    }
    options.control = parsed.control;
  }
  if (const char* delay = lookup("ROOKLINE_LINE_DELAY"); delay != nullptr && *delay != '\0') {
    const auto ms = WholeNumber(delay, 0, kMostLineDelay.count());
    if (!ms) {
      problem = "ROOKLINE_LINE_DELAY=" + platform::QuotedValue(delay) +
                ": expected the line's one-way delay in milliseconds, 0 to " +
                std::to_string(kMostLineDelay.count());
      return std::nullopt;
    }
    options.lineDelay = platform::Milliseconds(*ms);
  }
  // Zero is below the least rate and is refused here; the 0 that means no slower line comes from
  // leaving the variable unset or empty.
  if (const char* rate = lookup("ROOKLINE_LINE_RATE"); rate != nullptr && *rate != '\0') {
    const auto bits = WholeNumber(rate, kLeastLineRate, kMostLineRate);
    if (!bits) {
      problem = "ROOKLINE_LINE_RATE=" + platform::QuotedValue(rate) +
                ": expected the line's rate in bit/s, " + std::to_string(kLeastLineRate) +
                " to " + std::to_string(kMostLineRate);
      return std::nullopt;
    }
    options.lineRate = int(*bits);
  }
  return options;
}

// The line delay and rate take effect now, but a new time control waits for newGame(): the clock
// in play is not touched.
void GameClock::setOptions(const ClockOptions& options) {
  options_ = options;
  auto& arrival = station_.port.lineArrival();
  arrival.setGivenDelay(options.lineDelay);
  arrival.setGivenRate(options.lineRate);
}

void GameClock::newGame() {
  if (options_.control)
    clock_.emplace(*options_.control);
  else
    clock_.reset();
  turn_.reset();
  stoppedByCall_ = false;
  gameOver_ = false;
  seats_ = {Seat::Unknown, Seat::Unknown};
  tenSecondsSaid_ = {false, false};
  commandAt_.reset();
}

ClockSide GameClock::sideToMove() const {
  return station_.game.whiteToMove == 1 ? ClockSide::White : ClockSide::Black;
}

// A side that has not moved yet is placed opposite its opponent. Once White's first move is typed
// here, Black is expected on the line; before any move both are Unknown.
GameClock::Seat GameClock::expectedSeat(ClockSide side) const {
  const Seat own = seats_[std::size_t(side)];
  if (own != Seat::Unknown) return own;
  switch (seats_[std::size_t(game::Opponent(side))]) {
    case Seat::Keyboard: return Seat::Line;
    case Seat::Line: return Seat::Keyboard;
    case Seat::Unknown: break;
  }
  return Seat::Unknown;
}

bool GameClock::clocksGo() const {
  return clock_ && !gameOver_ && !clock_->flagged() && station_.line.call.online();
}

bool GameClock::running() const {
  return clocksGo() && turn_ && !stoppedByCall_;
}

// Needs a game with clocks. The open turn is started on a copy, so asking for the time does not
// commit it to a seat. The result may refer to `scratch`, which must outlive it.
const game::ChessClock& GameClock::projected(std::optional<game::ChessClock>& scratch) const {
  if (!running() || turn_->started) return *clock_;
  scratch.emplace(*clock_);
  scratch->start(turn_->side, turn_->reachedAt, turn_->lag);  // the later start
  return *scratch;
}

// Needs both a clock and an open turn. Unknown is handled as the line's seat, with the later start
// and the lag.
void GameClock::startTurn(Seat seat) {
  if (seat == Seat::Keyboard)
    clock_->start(turn_->side, turn_->drawnAt);
  else
    clock_->start(turn_->side, turn_->reachedAt, turn_->lag);
  turn_->started = true;
}

std::optional<game::PanelClocks> GameClock::panelClocks() {
  if (!clock_) return std::nullopt;
  const platform::TimePoint now = station_.console.clock().now();
  std::optional<game::ChessClock> scratch;
  const game::ChessClock& clock = projected(scratch);
  game::PanelClocks panel;
  panel.white = game::ClockText(clock.remaining(ClockSide::White, now));
  panel.black = game::ClockText(clock.remaining(ClockSide::Black, now));
  // The board being drawn starts or goes on with the turn when the clocks go.
  panel.running = clocksGo();
  return panel;
}

void GameClock::boardDrawn() {
  lastShown_.clear();  // the board shows the times as they were drawn
  if (!clocksGo()) return;
  // The board leaves now, as the turn is counted, not after the game is
  // kept on disk at the next wait.
  station_.port.sendNow();
  const ClockSide side = sideToMove();
  // A redraw within the same turn must keep the first start, or redrawing the board would give the
  // player time back.
  if (turn_ && turn_->side == side && !stoppedByCall_) return;  // drawn again
  const platform::TimePoint now = station_.console.clock().now();
  auto& arrival = station_.port.lineArrival();
  // With nothing left to send, the board counts as having reached the line now.
  const platform::TimePoint reached = std::max(now, arrival.lastByteLeaves().value_or(now));
  // The round trip, and the time of the command's first byte on its way.
  const ClockMs lag = ToMs(arrival.roundTrip() + arrival.byteTime());
  const bool resumed = turn_ && turn_->side == side && stoppedByCall_;
  const bool wasStarted = resumed && turn_->started;
  turn_ = Turn{side, now, reached, lag, false};
  stoppedByCall_ = false;
  Seat seat = expectedSeat(side);
  // A turn that was already on the clock when the call fell goes on at once, even if its seat is
  // still unknown, rather than being held open again.
  if (wasStarted && seat == Seat::Unknown) seat = Seat::Line;
  if (seat != Seat::Unknown) startTurn(seat);
}

void GameClock::commandOpened(CommandSource source) {
  commandAt_ = station_.console.clock().now();
  commandSeat_ = source == CommandSource::Keyboard ? Seat::Keyboard : Seat::Line;
}

// Judges by the command's first byte, so a move begun in time is not refused because the rest of
// it came late.
bool GameClock::refusesMove() {
  if (!clock_) return false;
  if (!clock_->flagged() && running() && commandAt_) {
    // The flag as the command's player is charged: had it fallen by the
    // command's first byte?
    game::ChessClock clock = *clock_;
    // The trial start is made on the copy: if the flag stands, the real turn stays open for
    // moved(), passed() or takingBack() to start.
    if (!turn_->started) {
      if (commandSeat_ == Seat::Keyboard)
        clock.start(turn_->side, turn_->drawnAt);
      else
        clock.start(turn_->side, turn_->reachedAt, turn_->lag);
    }
    if (clock.checkFlag(*commandAt_)) {
      // The real clock must be started before its flag is checked, or the fall found on the copy
      // would not be recorded on it.
      if (!turn_->started) startTurn(commandSeat_);
      clock_->checkFlag(*commandAt_);
      callFlag();
      return true;
    }
  }
  if (!clock_->flagged()) return false;
  announce(game::kTimeIsUpRefusal);
  return true;
}

void GameClock::endTurn(bool moved, ClockSide side) {
  const platform::TimePoint now = station_.console.clock().now();
  const platform::TimePoint at = commandAt_.value_or(now);
  if (!turn_ || turn_->side != side) {
    // No turn ran (the clocks stood): the half-move still counts, at no cost.
    clock_->start(side, at);
  } else if (!turn_->started) {
    turn_->started = true;
    if (commandSeat_ == Seat::Keyboard)
      clock_->start(side, turn_->drawnAt);
    else
      clock_->start(side, turn_->reachedAt, turn_->lag);
  }
  const game::TurnCharge charge = moved ? clock_->move(at) : clock_->pass(at);
  // Seats are learnt from moves, not passes, and not from a turn that stood while the call was
  // down.
  if (moved && turn_ && !stoppedByCall_) seat(side) = commandSeat_;
  turn_.reset();
  stoppedByCall_ = false;
  commandAt_.reset();
  // Comes after the turn is closed, since callFlag() redraws the board and announces the result.
  if (charge.flagFell) callFlag();
}

void GameClock::moved() {
  if (!clock_) return;
  // The record has played it: the side to move is the other one now.
  endTurn(true, game::Opponent(sideToMove()));
  if (gameOverByRules()) gameOver_ = true;
}

void GameClock::passed() {
  if (!clock_) return;
  endTurn(false, sideToMove());
}

void GameClock::takingBack() {
  if (!clock_) return;
  const platform::TimePoint at = commandAt_.value_or(station_.console.clock().now());
  // The clock must hold the running turn before takeBack() can charge it, so a turn still waiting
  // for its seat is given to the command's player.
  if (running() && !turn_->started) startTurn(commandSeat_);
  clock_->takeBack(at);
  // A side given back more than 10 s hears the notice again when it comes.
  for (const ClockSide side : {ClockSide::White, ClockSide::Black})
    if (clock_->remaining(side, at) > game::kTenthsBelow) tenSecondsSaid_[std::size_t(side)] = false;
  turn_.reset();
  stoppedByCall_ = false;
  // Taking back a mate or stalemate puts the game in play again.
  gameOver_ = false;
  commandAt_.reset();
}

void GameClock::callChanged(bool online) {
  // Only a falling call is handled here; one that comes up resumes the turn through boardDrawn().
  // running() would not serve as the test, being false once the call is down.
  if (!clock_ || online || !turn_ || stoppedByCall_) return;
  if (gameOver_ || clock_->flagged()) return;
  const platform::TimePoint now = station_.console.clock().now();
  if (!turn_->started) {
    const Seat seat = expectedSeat(turn_->side);
    // The turn must be started to be stopped with its time charged; an unknown seat gets the
    // line's later start.
    startTurn(seat == Seat::Unknown ? Seat::Line : seat);
  }
  clock_->stop(now);
  stoppedByCall_ = true;
  auto& line = station_.line;
  if (station_.console.cursorColumn() != 1) station_.console.writeLineEnd();
  line.echoLine(game::kClocksStandWhileCallIsDown, comm::EchoTo::Screen);
}

platform::TimePoint GameClock::nextWake() const {
  if (!running()) return platform::kForever;
  const platform::TimePoint now = station_.console.clock().now();
  std::optional<game::ChessClock> scratch;
  const game::ChessClock& clock = projected(scratch);
  const platform::TimePoint flagAt = clock.flagFallAt();
  if (flagAt == game::ClockTime::max()) return platform::kForever;
  const ClockMs left = clock.remaining(turn_->side, now);
  if (left <= ClockMs{0}) return now;
  // The time counts down from flagAt - left; its text changes when it
  // drops below the tenth (under 10 s) or the second it shows.
  const ClockMs step = left < game::kTenthsBelow ? ClockMs{100} : ClockMs{1000};
  // With 65,300 ms left the step is 1,000 and the remainder 300, so the wake is 301 ms on, at
  // 64,999, where the shown second changes. With 40 ms left the flag comes before the change, and
  // min() picks it.
  const platform::TimePoint change = flagAt - left + (left % step) + ClockMs{1};
  return std::min(change, flagAt);
}

void GameClock::tick() {
  if (!running()) return;
  const platform::TimePoint now = station_.console.clock().now();
  std::optional<game::ChessClock> scratch;
  const game::ChessClock& clock = projected(scratch);
  if (clock.flagFallAt() <= now) {
    // A turn still unstarted here has an unknown seat. Starting it as the line's matches the start
    // projected() used, so the real clock finds the same flag.
    if (!turn_->started) startTurn(Seat::Line);
    clock_->checkFlag(now);
    callFlag();
    return;
  }
  const ClockSide side = turn_->side;
  const ClockMs left = clock.remaining(side, now);
  std::string text = game::ClockText(left);
  if (station_.boardShown && text != lastShown_) {
    game::ShowClockValue(station_.console, station_.toolkit.boardWindow, side, text);
    lastShown_ = std::move(text);
  }
  // Said once for a side, at exactly 10 s or below; takingBack() clears the mark when the side is
  // given back more than that.
  if (left <= game::kTenthsBelow && !tenSecondsSaid_[std::size_t(side)]) {
    tenSecondsSaid_[std::size_t(side)] = true;
    announce(game::TenSecondsLeftText(SideName(side)));
  }
}

void GameClock::callFlag() {
  const std::optional<ClockSide> side = clock_->flagged();
  if (!side) return;
  const ClockSide other = game::Opponent(*side);
  game::TimeUpOutcome outcome = game::TimeUpOutcome::NotJudged;
  // The player who still has time wins unless the position leaves that side unable to mate, which
  // makes a draw. Without a judging referee the outcome stays NotJudged.
  if (station_.refereeOn && station_.referee.judging())
    outcome = game::CannotMate(station_.referee.position(), other == ClockSide::White)
                  ? game::TimeUpOutcome::Drawn
                  : game::TimeUpOutcome::Wins;
  // The redraw below cannot open a new turn, because clocksGo() is false once a flag has fallen.
  turn_.reset();
  // Both stations see the clocks as they stand: the board goes again.
  if (station_.boardShown) game::DrawBoard(station_.gameContext);
  announce(game::TimeUpText(SideName(*side), SideName(other), outcome));
}

bool GameClock::gameOverByRules() const {
  return station_.refereeOn && station_.referee.judging() &&
         station_.referee.ending() != game::GameEnd::None;
}

void GameClock::announce(std::string_view text) {
  game::Announce(station_.gameContext, text);
}

std::string GameClock::takeNote() {
  std::string note;
  // The swap empties note_, so the same note is not said twice.
  note.swap(note_);
  return note;
}

void GameClock::gameSaved(std::string_view fileName, const files::SavedGameRecord& record) {
  if (!clock_) return;
  std::error_code error;
  // A failed write does not fail the save; it leaves a note for takeNote().
  if (!files::WriteClockFile(station_.machine.directory, fileName, clock_->state(), record, error))
    note_ = game::kClocksNotSaved;
}

void GameClock::gameLoaded(std::string_view fileName, const files::SavedGameRecord& record) {
  // Tests the station's option, not clock_, so a game loaded without clocks does not keep the next
  // load from bringing its own.
  if (!options_.control) return;  // a station without clocks loads as it always has
  newGame();
  const files::ClockFileRead read =
      files::ReadClockFile(station_.machine.directory, fileName, record);
  if (read.clocks) {
    clock_.emplace(*read.clocks);
  } else {
    // newGame() has just set fresh clocks from the time control; without this the loaded game
    // would run on full time.
    clock_.reset();
    note_ = game::kLoadedWithoutClocks;
  }
}

}  // namespace rookline::node
