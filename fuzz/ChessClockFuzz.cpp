// The chess clock and what reads its outside input. The first byte picks
// what the rest is:
//
//  0: a time control as --clock or ROOKLINE_CLOCK gives it.
//  1: a saved game's companion clock file.
//  2: a clock's text as a board frame or a PGN comment carries it.
//  3: a game on the clock: a control from a table, then turns started,
//     stopped, moved, passed, taken back and flags checked at times and
//     with line delays the bytes choose.
//
// Properties: a refused value says why in one line; what is read writes
// back as text that reads as the same thing; a clock is never negative, a
// delay never leaves a move with more time than it began with and its
// increment, the lag forgiven stays within its bounds, a take-back puts the
// mover's time back as it was, and every state the clock reaches is kept by
// its companion file to the millisecond.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "files/ClockFile.h"
#include "files/PgnClock.h"
#include "game/ChessClock.h"

namespace {

using namespace rookline;
using game::ClockMs;
using game::ClockSide;

files::SavedGameRecord Record() {
  files::SavedGameRecord record{};
  record[0] = 8;
  return record;
}

void CheckControl(std::string_view text) {
  const game::TimeControlParse parsed = game::ParseTimeControl(text);
  if (!parsed.control) {
    FUZZ_REQUIRE(!parsed.problem.empty(), "a time control refused without a reason");
    FUZZ_REQUIRE(parsed.problem.find('\n') == std::string::npos, "a reason of more than one line");
    return;
  }
  const game::TimeControl& control = *parsed.control;
  FUZZ_REQUIRE(control.base > ClockMs{0} && control.base <= game::kMostBase, "a base out of bounds");
  FUZZ_REQUIRE(control.increment <= game::kMostIncrement && control.delay <= game::kMostIncrement,
               "an increment or delay out of bounds");
  FUZZ_REQUIRE(game::ParseTimeControl(game::TimeControlText(control)).control == control,
               "a time control's text reads back as another");
  FUZZ_REQUIRE(files::TimeControlFromPgn(files::PgnTimeControl(control), files::PgnTimeDelay(control)) == control,
               "a time control's PGN reads back as another");
}

void CheckClockFile(std::string_view text) {
  const files::SavedGameRecord record = Record();
  const files::ClockFileRead read = files::DecodeClockFile(text, record);
  if (!read.clocks) {
    FUZZ_REQUIRE(!read.problem.empty(), "a clock file refused without a reason");
    FUZZ_REQUIRE(read.problem.find('\n') == std::string::npos, "a reason of more than one line");
    return;
  }
  const std::string again = files::EncodeClockFile(*read.clocks, record);
  FUZZ_REQUIRE(files::DecodeClockFile(again, record).clocks == read.clocks, "a clock file reads back as another");
  game::ChessClock clock(*read.clocks);
  while (clock.takeBack({})) {
  }
}

void CheckClockText(std::string_view text) {
  if (const auto time = game::ParseClockText(text)) {
    FUZZ_REQUIRE(*time >= ClockMs{0}, "a clock text read as a negative time");
    const auto shown = game::ParseClockText(game::ClockText(*time));
    FUZZ_REQUIRE(shown && *shown <= *time && *time - *shown < ClockMs{1000}, "a clock text shows another time");
  }
  if (const auto time = files::ClockFromPgnComment(text)) {
    const auto again = files::ClockFromPgnComment(files::PgnClockComment(*time));
    FUZZ_REQUIRE(again && *again <= *time && *time - *again < ClockMs{1000}, "a %clk reads back as another time");
  }
}

constexpr std::string_view kControls[] = {"1", "0.5+2", "1d3", "2/1+0.5", "1/0.5", "2/1+0.5+1", "10s", "3d1"};

void CheckGame(fuzz::FuzzInput& input) {
  const game::TimeControl control = *game::ParseTimeControl(kControls[input.byte() % std::size(kControls)]).control;
  game::ChessClock clock(control);
  game::ClockTime now{};
  while (!input.empty()) {
    const std::uint8_t op = input.byte();
    const ClockMs step{(input.byte() << 8 | input.byte()) * 7};
    const ClockSide side = op & 0x80 ? ClockSide::Black : ClockSide::White;
    const game::ClockState before = clock.state();
    switch (op % 7) {
      case 0:
        clock.start(side, now + ClockMs{op & 0x40 ? step.count() % 5000 : 0}, ClockMs{input.byte() * 20});
        break;
      case 1:
        now += step;
        break;
      case 2: {
        const auto toMove = clock.toMove();
        const game::TurnCharge charge = clock.move(now);
        if (toMove && !charge.flagFell) {
          const game::ClockEntry& entry = clock.state().entries.back();
          FUZZ_REQUIRE(charge.givenBack <= control.delay && charge.givenBack <= charge.used, "a delay added time");
          FUZZ_REQUIRE(entry.after <= entry.before + charge.added, "a move ended with more time than it began with");
          FUZZ_REQUIRE(charge.forgiven <= game::kMostLagPerMove && charge.forgiven <= entry.quotaBefore,
                       "more lag forgiven than its bounds");
        }
        break;
      }
      case 3:
        clock.pass(now);
        break;
      case 4:
        clock.stop(now);
        break;
      case 5:
        if (clock.takeBack(now)) {
          const game::ClockEntry& undone = before.entries.back();
          const game::ClockState& after = clock.state();
          FUZZ_REQUIRE((undone.side == ClockSide::White ? after.white : after.black) == undone.before,
                       "a take-back did not give back the half-move's time");
          FUZZ_REQUIRE(after.entries.size() + 1 == before.entries.size(), "a take-back undid more than a turn");
        }
        break;
      case 6:
        if (clock.checkFlag(now)) FUZZ_REQUIRE(clock.flagged().has_value(), "a flag without a side");
        break;
    }
    const game::ClockState& state = clock.state();
    for (ClockSide each : {ClockSide::White, ClockSide::Black})
      FUZZ_REQUIRE(clock.remaining(each, now) >= ClockMs{0}, "a clock below zero");
    FUZZ_REQUIRE(state.whiteQuota <= game::kLagQuotaMost && state.blackQuota <= game::kLagQuotaMost &&
                     state.whiteQuota >= ClockMs{0} && state.blackQuota >= ClockMs{0},
                 "a lag quota out of bounds");
    if (clock.running()) FUZZ_REQUIRE(clock.flagFallAt() != game::ClockTime::max(), "a running clock with no flag");
    const files::SavedGameRecord record = Record();
    FUZZ_REQUIRE(files::DecodeClockFile(files::EncodeClockFile(state, record), record).clocks == state,
                 "a clock's state is not kept by its file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  switch (input.byte() % 4) {
    case 0: CheckControl(input.rest()); break;
    case 1: CheckClockFile(input.rest()); break;
    case 2: CheckClockText(input.rest()); break;
    case 3: CheckGame(input); break;
  }
  return 0;
}
