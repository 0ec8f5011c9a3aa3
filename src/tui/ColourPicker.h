#pragma once
// The piece-colour picker: ten colour names in a pop-up menu.
#include <cstdint>
#include <string_view>

#include "tui/Toolkit.h"

namespace rookline::tui {

std::int16_t ChoosePieceColour(Toolkit& toolkit, int column, int row, std::string_view title);

}  // namespace rookline::tui
