#pragma once
// The player's choices for how this station shows the game, as the
// environment gives them. The pieces, the colours and the Esc delay change
// only what this terminal shows: video memory, the line, saved games and
// captures stay as they are. The board's facing changes what this station
// draws in its Board Window (so its video memory and captures), never the
// line, the other station or saved games.
//
//   ROOKLINE_PIECES  how the chess pieces are drawn:
//       pc         the PC's glyphs, the sides told apart by colour (default)
//       unicode    the chess symbols, ♔♕♖♗♘♙ White and ♚♛♜♝♞♟ Black
//       letters    K Q R B N P White, k q r b n p Black
//     Unset, it is letters where the sides could not be told apart by
//     colour or glyph: under NO_COLOR, or on a terminal that is not UTF-8.
//   ROOKLINE_BOARD   which side this station shows at the bottom of the board:
//       turn       the side to move, so the board turns over after each
//                  move (default)
//       white      White, always
//       black      Black, always
//   NO_COLOR         set and not empty: no colours, only the emphasis the
//                    terminal has (bold, reverse video, Black's pieces
//                    underlined)
//   ESCDELAY         how long, in milliseconds, an Esc waits for the rest of
//                    a key's sequence before it counts as the Esc key, as in
//                    curses programs (default 150)
//
// Unset and empty variables take their defaults. A bad ROOKLINE_PIECES or
// ROOKLINE_BOARD ends the run before it starts, as a bad wiring variable does; a bad ESCDELAY is
// passed over, as curses passes it over.
#include <functional>
#include <optional>
#include <string>

#include "platform/event/Time.h"
#include "platform/terminal/ShownScreen.h"

namespace rookline::platform {

// Long enough for an arrow key whose bytes a slow link (SSH across a
// continent, a mobile network) splits into two packets, short enough that a
// lone Esc still feels prompt.
inline constexpr Milliseconds kDefaultEscDelay{150};
inline constexpr Milliseconds kLongestEscDelay{10'000};

// Which side a station's board shows at the bottom (ROOKLINE_BOARD).
enum class BoardFacing { Turn, White, Black };

struct DisplayChoices {
  std::optional<PieceStyle> pieces;  // none: not chosen
  BoardFacing board = BoardFacing::Turn;
  bool noColour = false;
  Duration escDelay = kDefaultEscDelay;

  // The piece style on a terminal that is, or is not, UTF-8.
  PieceStyle piecesOn(bool utf8Terminal) const;
};

// Reads the four variables through `lookup` (null for a variable that is
// not set). A value that makes no sense gives nullopt and one line in
// `problem` naming the variable, what it held and what it may hold.
std::optional<DisplayChoices> ReadDisplayChoices(
    const std::function<const char*(const char* name)>& lookup, std::string& problem);

}  // namespace rookline::platform
