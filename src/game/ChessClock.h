#pragma once
// The chess clock: two players' times under one time control, kept in
// milliseconds and charged from time points the station hands in. It reads
// no clock of its own, draws nothing and knows nothing of the line, so
// every rule below runs on a fake clock in tests; the station measures, the
// clock decides.
//
// WHERE TIME IS CHARGED, AND HOW MUCH OF THE LINE IS FORGIVEN
//
// The Local Node holds both clocks; the Remote Node only shows the values
// the boards carry. A turn is charged from the moment its player can see
// the board to the moment the first byte of that player's move reaches the
// Local Node:
//
// - The player at the Local's keyboard is charged from the moment the
//   board is drawn on the Local's screen until the first key of the move.
//   Nothing of the line is in between, so nothing is forgiven.
// - The player at the far end is charged from the moment the board's last
//   byte has reached the other station until the first byte of that
//   player's command arrives. The Local cannot see the arrival, but it
//   knows when it handed the last byte to the line and the line's rate (a
//   real port's DTE rate, the rate a modem reported on CONNECT, next to
//   nothing for the built-in modem's TCP call), so it knows when the byte
//   has been clocked out; that is where the turn starts. This is what
//   makes the clock fair: over a 2400 bit/s line a board takes about 3.2 s
//   to arrive, and a clock started when the board is sent would charge the
//   far player those seconds on every move.
// - What the rate does not tell is the delay beyond it: the time a byte
//   spends in the network (TCP) or in the modems' buffers, once on the
//   board's way out and once on the command's way back, plus one
//   character's time for the command's first byte. The station estimates
//   it (the TCP round trip the kernel measures, or the delay the user gives
//   for a line Rookline cannot see into) and hands it in when the turn
//   starts; the clock forgives that much of the turn, the LAG ALLOWANCE,
//   within bounds:
//     * at most kMostLagPerMove (1 s) on any one move: a longer round trip
//       is no line Rookline meets (a geostationary satellite hop is about
//       0.6 s), so more than that is a wrong estimate, or one the far end
//       inflated by holding back its acknowledgements;
//     * at most what the player's lag quota holds. Each player's quota
//       starts at kLagQuotaStart (3 s), grows by kLagQuotaGain (0.5 s) with
//       each move the player makes and never holds more than kLagQuotaMost
//       (3 s); what is forgiven is taken from it. Like the quota of the
//       large internet chess servers, it lets an honest line with a round
//       trip of up to 0.5 s be forgiven in full, for ever, and an occasional
//       stall of up to a second, while a far end that claims more lag than
//       that on every move gains at most 0.5 s a move on average and never
//       more than 3 s at any moment beyond it;
//     * never more than the turn lasted: forgiving lag never adds time.
//   The allowance is granted at the turn's start, like a delay: the far
//   player's clock begins counting down only once it has passed, and the
//   flag falls only after remaining time plus the allowance. So a flag is
//   never called that the command already on its way would have beaten.
//   The allowance is not a claim the far end makes: it comes from the
//   Local's own measurement, so a far end cannot buy itself time by saying
//   anything.
//
// THE TIME CONTROLS
//
// - "5": 5 minutes each for the whole game.
// - "5+3" (Fischer): 3 s are added after each move of the mover's.
// - "5d3" (Bronstein delay): after each move, what the move used up to 3 s
//   is given back, so a move never ends with more time than it began with.
//   The clock counts down from the start of the turn and the flag falls
//   when the time is gone, whatever the delay.
// - "40/90+30": 90 minutes for the first 40 moves each, then 30 more minutes
//   for the rest of the game, added when a player completes the 40th move.
//   "40/90" alone adds another 90 minutes every 40 moves. An increment or
//   delay may follow: "40/90+30+30", "40/90+30d5".
// Minutes and seconds may carry up to three decimals ("0.5+0.5").
//
// Taking back a half-move gives its mover back the time it had when that
// turn began (increment undone, quota restored, the move uncounted); the
// turn that was running when the take-back came is charged, since either
// player may take back and a take-back must not be free thinking time.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ChessPosition.h"

namespace rookline::game {

using ClockMs = std::chrono::milliseconds;
// The monotonic clock's time points: the station's platform::TimePoint.
using ClockTime = std::chrono::steady_clock::time_point;

inline constexpr ClockMs kMostLagPerMove{1000};
inline constexpr ClockMs kLagQuotaStart{3000};
inline constexpr ClockMs kLagQuotaGain{500};
inline constexpr ClockMs kLagQuotaMost{3000};

// At this much time left or less the clock shows tenths ("0:09.4").
inline constexpr ClockMs kTenthsBelow{10000};

enum class ClockSide : std::uint8_t { White, Black };

constexpr ClockSide Opponent(ClockSide side) {
  return side == ClockSide::White ? ClockSide::Black : ClockSide::White;
}

struct TimeControl {
  ClockMs base{};           // each side's time at the start
  int periodMoves = 0;      // moves in a period; 0: the base is for the whole game
  ClockMs nextPeriod{};     // added on completing a period
  bool periodsRepeat = false;  // every periodMoves moves ("40/90"), or once ("40/90+30")
  ClockMs increment{};      // Fischer: added after each move
  ClockMs delay{};          // Bronstein: given back after each move, at most what it used
  bool operator==(const TimeControl&) const = default;
};

// Bounds of what a time control may ask for.
inline constexpr ClockMs kMostBase{std::chrono::hours{10}};
inline constexpr ClockMs kMostIncrement{std::chrono::minutes{10}};
inline constexpr int kMostPeriodMoves = 200;
// No clock holds more than this (what a saved game's clocks may say).
inline constexpr ClockMs kMostClockTime{std::chrono::hours{1000}};

struct TimeControlParse {
  std::optional<TimeControl> control;
  std::string problem;  // empty when control is set; else why not, one line
};

// "5", "5+3", "5d3", "40/90+30", "40/90", "40/90+30+30", "40/90+30d5".
TimeControlParse ParseTimeControl(std::string_view text);
// The shortest text ParseTimeControl reads back as the same control.
std::string TimeControlText(const TimeControl& control);

// Moves a side has left to make in its period, for an engine's
// "movestogo": 0 when the control has no periods or its last one is for
// the rest of the game.
int MovesToGo(const TimeControl& control, int movesMade);

// A time on a clock for the screen: "4:57", "1:02:03", and under
// kTenthsBelow "0:09.4". Counted down, so cut, not rounded: the flag has
// not fallen while "0:00.0" shows. Negative times show as 0.
std::string ClockText(ClockMs time);
// A clock text read back (the Remote's and the robot's view of a board):
// "4:57", "1:02:03", "0:09.4", with or without the tenths. Empty on
// anything else.
std::optional<ClockMs> ParseClockText(std::string_view text);

// One turn as the clock kept it: what take-back undoes and PGN's %clk shows.
struct ClockEntry {
  ClockSide side = ClockSide::White;
  bool moved = true;          // false: the turn was passed (no move, no increment)
  ClockMs before{};           // the mover's time when the turn began
  ClockMs after{};            // the mover's time after the move, increment included
  ClockMs quotaBefore{};      // the mover's lag quota when the turn began
  ClockMs used{};             // what the turn charged before delay and increment
  ClockMs forgiven{};         // the lag allowance the turn used
  bool operator==(const ClockEntry&) const = default;
};

// Everything a clock holds between turns: what a saved game keeps.
struct ClockState {
  TimeControl control;
  ClockMs white{};
  ClockMs black{};
  ClockMs whiteQuota = kLagQuotaStart;
  ClockMs blackQuota = kLagQuotaStart;
  int whiteMoves = 0;
  int blackMoves = 0;
  std::optional<ClockSide> flagged;  // whose flag fell, until a take-back
  std::vector<ClockEntry> entries;   // every turn ended, oldest first
  bool operator==(const ClockState&) const = default;
};

// What the end of a turn did.
struct TurnCharge {
  ClockSide side = ClockSide::White;
  ClockMs used{};       // charged before delay and increment
  ClockMs forgiven{};   // lag allowance
  ClockMs givenBack{};  // Bronstein delay
  ClockMs added{};      // increment and a new period
  ClockMs left{};       // the side's time now
  bool flagFell = false;
};

// What a fallen flag means on the board: the side with time left wins,
// unless no series of legal moves could let it mate; then the game is drawn.
// That is so when it has its king alone, or when neither side has the
// pieces to mate (the referee's test of a dead position). Anything more
// (a knight against a pawn, say) can mate with the other side's help, so
// the flag loses.
enum class FlagOutcome : std::uint8_t { OpponentWins, Draw };
FlagOutcome OutcomeOfFlag(const ChessPosition& position, ClockSide flagged);

class ChessClock {
 public:
  explicit ChessClock(const TimeControl& control);
  explicit ChessClock(ClockState state);

  const TimeControl& control() const { return state_.control; }
  // The state between turns: a running turn is not in it.
  const ClockState& state() const { return state_; }

  // Starts or resumes charging `side`, to move, from `from`, which may lie
  // ahead (the moment a board still on the line will have reached the far
  // end): nothing is charged before it, and a move that comes earlier costs
  // nothing.
  // `unseenLineDelay` is the station's estimate of the delay the line's rate
  // does not account for (zero for the player at the keyboard); the
  // allowance granted is it, within the bounds above. Starting the other
  // side while a turn is open passes that turn.
  void start(ClockSide side, ClockTime from, ClockMs unseenLineDelay = ClockMs{0});
  // Stops the running clock at `at`, keeping the turn open (a call that
  // falls); start() with the same side goes on with it.
  void stop(ClockTime at);
  // The side to move moved at `at`: charge, delay, increment, periods.
  TurnCharge move(ClockTime at);
  // The side to move passed the turn at `at` without a move.
  TurnCharge pass(ClockTime at);
  // Charges a running turn up to `at`, then undoes the last turn ended:
  // its mover gets back the time it had when it began. The clock is left
  // stopped and the flag cleared. False when there is no turn to undo.
  bool takeBack(ClockTime at);

  bool running() const { return running_; }
  // The side whose turn is open, running or stopped.
  std::optional<ClockSide> toMove() const { return open_; }
  // A side's time at `now`, the running turn counted.
  ClockMs remaining(ClockSide side, ClockTime now) const;
  // When the running side's flag falls; ClockTime::max() when none runs.
  ClockTime flagFallAt() const;
  // Calls the flag at `now` if it has fallen: stops the clock, the side at
  // zero. True when it has (now or before).
  bool checkFlag(ClockTime now);
  std::optional<ClockSide> flagged() const { return state_.flagged; }

 private:
  ClockMs& time(ClockSide side);
  ClockMs& quota(ClockSide side);
  int& moves(ClockSide side);
  ClockMs spentAt(ClockTime now) const;
  TurnCharge endTurn(ClockTime at, bool moved);

  ClockState state_;
  std::optional<ClockSide> open_;  // the side whose turn is open
  bool running_ = false;
  ClockTime from_{};               // when the running stretch began
  ClockMs allowance_{};            // lag allowance left for the open turn
  ClockMs spent_{};                // charged in stopped stretches of the open turn
  ClockMs forgiven_{};             // allowance used in stopped stretches
  ClockMs turnBefore_{};           // the side's time when the open turn began
  ClockMs quotaBefore_{};
};

}  // namespace rookline::game
