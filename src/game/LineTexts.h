#pragma once
// Lines the Local Node sends that a program on the other end (the robot)
// recognises: written here once, for the station that says them and the
// reader that looks for them, so that neither matches the other's prose.
#include <string>
#include <string_view>

namespace rookline::game {

// Said on both stations when a game begins with the referee on, and to the
// other station when a call comes up with it on.
inline constexpr std::string_view kRefereeIsOn = "The referee is on: only legal moves are played.";

// The rule above and below the text of an announcement (Announce): a
// refused move, what a move has brought (check, mate), a save. The one
// above comes after a bell.
inline constexpr std::string_view kAnnouncementRule =
    "--------------------------------------------------------------------------";
static_assert(kAnnouncementRule.size() == 74);

// The chess clock's words, announced on both stations. A side is named by
// its colour: "White", "Black".

// Said once a game for each side, when its time comes down to 10 s.
inline std::string TenSecondsLeftText(std::string_view side) {
  return std::string(side) + " has 10 seconds left.";
}

// How a game ends when a side's time is up.
enum class TimeUpOutcome {
  Wins,        // the other side wins
  Drawn,       // the other side cannot mate (the referee's dead-position test)
  NotJudged,   // the referee is off: the players decide
};

// Said when `side`'s flag falls; `other` is the side with time left.
inline std::string TimeUpText(std::string_view side, std::string_view other,
                              TimeUpOutcome outcome) {
  const std::string up = std::string(side) + "'s time is up";
  switch (outcome) {
    case TimeUpOutcome::Wins: return up + ": " + std::string(other) + " wins.";
    case TimeUpOutcome::Drawn:
      return up + ", and " + std::string(other) + " cannot mate: the game is drawn.";
    case TimeUpOutcome::NotJudged: break;
  }
  return up + ".";
}

// A move (or a pass) after a flag has fallen.
inline constexpr std::string_view kTimeIsUpRefusal =
    "The time is up: no move is played until [over], [back] or [load].";

// A game loaded without the clocks its station plays with.
inline constexpr std::string_view kLoadedWithoutClocks =
    "This game was saved without its clocks: it is played without them.";

// The call fell with the clocks running.
inline constexpr std::string_view kClocksStandWhileCallIsDown =
    "The call fell: both clocks stand until it is up again.";

// The game was saved, its clocks not.
inline constexpr std::string_view kClocksNotSaved =
    "The clocks could not be saved beside the game: it will load without them.";

}  // namespace rookline::game
