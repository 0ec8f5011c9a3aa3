#pragma once
// Lines the Local Node sends that a program on the other end (the robot)
// recognises: written here once, for the station that says them and the
// reader that looks for them, so that neither matches the other's prose.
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

}  // namespace rookline::game
