#pragma once
// The piece-colour picker: ten colour names in a pop-up menu.
#include <cstdint>
#include <string_view>

#include "tui/Toolkit.h"

namespace rookline::tui {

// One picker. The bar starts on `current`, so Enter keeps it (on the first
// item when `current` is not offered); Esc keeps it too.
std::int16_t ChoosePieceColour(Toolkit& toolkit, int column, int row, std::string_view title,
                               std::int16_t current);

// What the player is told when both sides were given one colour.
inline constexpr std::string_view kSameColours =
    "White and Black cannot share one color : choose again.";

// The White picker, then the Black one, each starting on that side's colour
// now. Both sides in one colour cannot be told apart on the board, so the
// player is told and both are asked again, starting on what was chosen.
void ChoosePieceColours(Toolkit& toolkit, std::int16_t& white, std::int16_t& black);

}  // namespace rookline::tui
