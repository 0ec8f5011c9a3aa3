#pragma once
// Where the chess pieces stand on the screen, for a terminal that draws them
// in the player's piece style (letters, chess symbols) instead of their
// glyphs. Both stations draw the board the same way, the Remote from the
// bytes the line brings, so the pieces are found in video memory itself:
// in the Board Window, on a row laid out as a board rank (the rank's digit
// in the black-piece colour, then eight squares of one glyph each, as wide
// as either square width), a piece glyph in the white-piece colour is
// White's and one in the black-piece colour is Black's.
//
// Anything else keeps its glyph: a row a pop-up covers even in part, text
// in the panel beside the board, a board whose two colours are the same
// (the sides cannot be told apart there).
#include <cstdint>

#include "platform/pc/VideoMemory.h"
#include "platform/terminal/ShownScreen.h"
#include "tui/Windows.h"

namespace rookline::game {

void FindBoardPieces(const platform::VideoMemory& video, const tui::WindowRecord& boardWindow,
                     int whiteColour, int blackColour, platform::PieceMarks& marks);

}  // namespace rookline::game
