#pragma once
// The chess clock at the Local Node, which holds both clocks (the rule of
// where time is charged is written in game/ChessClock.h): what the station
// hands the clock and when, what it shows and says.
//
// - A turn begins with the first board of it drawn while the call is up.
//   The player at the Local's keyboard is charged from that moment; the
//   player at the far end from the moment the board's last byte has left
//   for the line at its rate (comm::LineArrival), the line's round trip and
//   one character's time given as the lag allowance. Which player sits
//   where is learnt from the moves: a side's move typed here is the
//   keyboard's, one that came down the line the far end's, and the other
//   side sits at the other end. Until a side's seat is known its turn is
//   held open unstarted and started at its command from the right moment;
//   meanwhile the screen and the flag go by the far end's start, the later
//   one, so no flag falls early.
// - The turn ends at the first byte of the command that moves: the '['.
//   What comes after (the names box before White's first move) is not
//   charged.
// - The clocks run only while a call is up: they stand before the first
//   call and while a call that fell is down, and go on from the board drawn
//   when it is up again.
// - A flag is called by the Local as it falls (the loop wakes for it), or
//   at the command that comes after it. From then on no move or pass is
//   played until [over], [back] or [load].
// - A saved game keeps its clocks in its companion file (files/ClockFile.h);
//   a game loaded without one plays without clocks, and says so.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/FilesContext.h"
#include "game/ChessClock.h"
#include "game/PanelClocks.h"
#include "platform/event/Time.h"

namespace rookline::node {

class Station;
enum class CommandSource;

// ROOKLINE_CLOCK, ROOKLINE_LINE_DELAY and ROOKLINE_LINE_RATE as a station
// uses them.
struct ClockOptions {
  std::optional<game::TimeControl> control;  // none: no clock
  platform::Milliseconds lineDelay{0};       // one way, what Rookline cannot see
  int lineRate = 0;                          // bit/s of a slower line beyond; 0 none
};

// The longest one-way delay ROOKLINE_LINE_DELAY takes, and the range of
// ROOKLINE_LINE_RATE.
inline constexpr platform::Milliseconds kMostLineDelay{10000};
inline constexpr int kLeastLineRate = 50;
inline constexpr int kMostLineRate = 10'000'000;

// Reads the three variables; `clockArgument` (--clock) wins over
// ROOKLINE_CLOCK. Nullopt, with one line in `problem`, on a bad value.
std::optional<ClockOptions> ReadClockOptions(
    const std::function<const char*(const char*)>& lookup, std::string_view clockArgument,
    std::string& problem);

class GameClock final : public game::BoardClocks, public files::GameCompanion {
 public:
  explicit GameClock(Station& station) : station_(station) {}

  // The station's options; the line's part goes to its port at once.
  void setOptions(const ClockOptions& options);
  const ClockOptions& options() const { return options_; }

  // A new game: the clocks as the time control sets them, or none.
  void newGame();
  // Whether the game in play has clocks, and its clock (for tests and PGN).
  bool active() const { return clock_.has_value(); }
  const std::optional<game::ChessClock>& clock() const { return clock_; }

  // The first byte of a command has come, from the keyboard or the line.
  void commandOpened(CommandSource source);
  // True, having announced why, when a flag has fallen (by now, or by the
  // command's first byte) and no move may be played.
  bool refusesMove();
  // The command's move has been played (the record's side to move is the
  // next), or the turn is being passed (before the record passes it).
  void moved();
  void passed();
  // A take-back is about to be made: the running turn is charged and the
  // last one given back.
  void takingBack();
  // The call came up or fell (before the board is drawn for it).
  void callChanged(bool online);
  // When the idle loop must wake for the clocks: the next change of the
  // running time's text, the 10 s notice, the flag; kForever while none runs.
  platform::TimePoint nextWake() const;
  // The loop woke: the running time on the screen, the notice, the flag.
  void tick();
  // What is to be said after a save or a load, once: empty when nothing.
  std::string takeNote();

  // game::BoardClocks
  std::optional<game::PanelClocks> panelClocks() override;
  void boardDrawn() override;
  // files::GameCompanion
  void gameSaved(std::string_view fileName, const files::SavedGameRecord& record) override;
  void gameLoaded(std::string_view fileName, const files::SavedGameRecord& record) override;

 private:
  enum class Seat { Unknown, Keyboard, Line };
  // The turn of the side to move, from its first board drawn online.
  struct Turn {
    game::ClockSide side = game::ClockSide::White;
    platform::TimePoint drawnAt{};    // on the Local's screen
    platform::TimePoint reachedAt{};  // the board's last byte left for the line
    game::ClockMs lag{};              // the lag allowance the far end is given
    bool started = false;             // handed to the clock
  };

  game::ClockSide sideToMove() const;
  // The clocks go: a game with clocks, not over, its flag up, the call up.
  bool clocksGo() const;
  // A turn runs on them now.
  bool running() const;
  Seat& seat(game::ClockSide side) { return seats_[std::size_t(side)]; }
  Seat expectedSeat(game::ClockSide side) const;
  // The clock with the open turn started as it will be counted: its seat's
  // start, or the far end's while the seat is unknown.
  // `scratch` holds it when it is not the clock itself.
  const game::ChessClock& projected(std::optional<game::ChessClock>& scratch) const;
  // Hands the open turn to the clock from the start of `seat`'s player.
  void startTurn(Seat seat);
  // Ends `side`'s open turn at the command, for a move or a pass.
  void endTurn(bool moved, game::ClockSide side);
  void announce(std::string_view text);
  void callFlag();
  bool gameOverByRules() const;

  Station& station_;
  ClockOptions options_;
  std::optional<game::ChessClock> clock_;
  std::optional<Turn> turn_;
  bool stoppedByCall_ = false;  // the open turn stands while the call is down
  bool gameOver_ = false;       // mate or stalemate: no turn runs
  std::array<Seat, 2> seats_{Seat::Unknown, Seat::Unknown};
  std::array<bool, 2> tenSecondsSaid_{false, false};
  std::optional<platform::TimePoint> commandAt_;
  Seat commandSeat_ = Seat::Unknown;
  std::string note_;
  std::string lastShown_;  // the running time's text on the screen now
};

}  // namespace rookline::node
