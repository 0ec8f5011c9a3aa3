#pragma once
// The chess clocks in the status panel. With a clock, the row above the
// board and the row below it (which name the side on that edge) carry that
// side's time in the panel's column: "White's Time : 4:57". The line's
// board has the side to move at the bottom, so its bottom clock is the one
// that counts down. While the clocks stand (no call up, the game over) the
// side to move's time is followed by "stopped". Without a clock the rows
// are as they always were.
//
// The Remote Node reads the values back from the board's frame and counts
// the side to move's time down by itself between boards; the robot reads
// them to give its engine the clocks. Both find a clock by its label, in
// the frame's text or on the screen, wherever the board stands.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ChessClock.h"
#include "tui/Console.h"
#include "tui/Windows.h"

namespace rookline::game {

// The panel's labels for the two clocks, as wide as its other labels.
inline constexpr std::string_view kWhiteTimeLabel = "          White's Time : ";
inline constexpr std::string_view kBlackTimeLabel = "          Black's Time : ";
// After the side to move's time while the clocks stand.
inline constexpr std::string_view kClocksStandMark = " stopped";

constexpr std::string_view TimeLabel(ClockSide side) {
  return side == ClockSide::White ? kWhiteTimeLabel : kBlackTimeLabel;
}

// What the panel shows of the clocks when a board is drawn.
struct PanelClocks {
  std::string white;  // ClockText of each side's time
  std::string black;
  bool running = false;  // the side to move's clock counts down

  const std::string& of(ClockSide side) const { return side == ClockSide::White ? white : black; }
};

// What DrawBoard asks of the station's clocks: the texts for the panel,
// and word that a board has been drawn (and sent, while the call is up),
// from which a turn is charged.
class BoardClocks {
 public:
  virtual ~BoardClocks() = default;
  // Nothing when the game has no clock.
  virtual std::optional<PanelClocks> panelClocks() = 0;
  virtual void boardDrawn() = 0;
};

// The clocks a board's frame carries, read from its lines as shown (colour
// codes taken out).
struct FramedClocks {
  ClockMs white{};
  ClockMs black{};
  ClockSide toMove = ClockSide::White;  // the side whose clock is lower in the frame
  bool running = false;                 // no "stopped" after the side to move's time

  ClockMs of(ClockSide side) const { return side == ClockSide::White ? white : black; }
};

// Nothing when the lines do not hold both clocks, each once.
std::optional<FramedClocks> ReadFramedClocks(const std::vector<std::string>& shownLines);

// Writes `text` as one side's time where this screen's Board Window shows
// it (after its label), in the colour already there, blanking what is left
// of the old value. False when the window shows no such label.
bool ShowClockValue(tui::Console& console, const tui::WindowRecord& boardWindow, ClockSide side,
                    std::string_view text);

}  // namespace rookline::game
