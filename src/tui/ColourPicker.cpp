#include "tui/ColourPicker.h"

#include <algorithm>
#include <array>

#include "platform/pc/Colours.h"
#include "platform/pc/Keys.h"
#include "tui/Menus.h"
#include "tui/Prompts.h"

namespace rookline::tui {

std::int16_t ChoosePieceColour(Toolkit& toolkit, int column, int row, std::string_view title,
                               std::int16_t current) {
  // PC text colours in menu order; black, dark grey and the light greens,
  // cyans, reds and magentas are not offered.
  using namespace platform::colour;
  static constexpr std::array<std::int16_t, 10> kColours = {
      kWhite, kBlue, kLightBlue, kYellow, kGreen, kLightGrey, kBrown, kCyan, kRed, kMagenta};
  const auto offered = std::find(kColours.begin(), kColours.end(), current);
  const int initialChoice = offered == kColours.end() ? 1 : int(offered - kColours.begin()) + 1;
  // A fresh record each call, so the picker is drawn anew over whatever is
  // on the screen now.
  MenuRecord menu;
  DefineMenu(menu, title, "White/Blue/Light Blue/Yellow/Green/Gray/Brown/Cyan/Red/Magenta", column,
             row, initialChoice, "");
  const int choice = PopUpMenu(toolkit, menu);
  // Esc leaves the side as it was, so a player can always back out of the
  // pickers, even past the question that refuses one colour for both.
  if (toolkit.lastKey == platform::keys::kEsc) return current;
  if (choice < 1 || choice > int(kColours.size())) return kColours[0];
  return kColours[std::size_t(choice - 1)];
}

void ChoosePieceColours(Toolkit& toolkit, std::int16_t& white, std::int16_t& black) {
  const std::int16_t whiteInUse = white;
  const std::int16_t blackInUse = black;
  for (;;) {
    white = ChoosePieceColour(toolkit, 35, 4, "Enter White Piece Color", white);
    black = ChoosePieceColour(toolkit, 45, 6, "Enter Black Piece Color", black);
    if (white != black) return;
    StrikeAnyKey(toolkit, kSameColours);
    // Both pickers start again on the colours in use, not on the refused
    // pair: otherwise Esc or Enter at one would keep the shared colour and
    // the question would come back for ever.
    white = whiteInUse;
    black = blackInUse;
  }
}

}  // namespace rookline::tui
