#include "tui/ColourPicker.h"

#include <array>

#include "platform/pc/Colours.h"
#include "tui/Menus.h"

namespace rookline::tui {

std::int16_t ChoosePieceColour(Toolkit& toolkit, int column, int row, std::string_view title) {
  // PC text colours in menu order; black, dark grey and the light greens,
  // cyans, reds and magentas are not offered.
  using namespace platform::colour;
  static constexpr std::array<std::int16_t, 10> kColours = {
      kWhite, kBlue, kLightBlue, kYellow, kGreen, kLightGrey, kBrown, kCyan, kRed, kMagenta};
  // A fresh record each call, so the picker is drawn anew over whatever is
  // on the screen now.
  MenuRecord menu;
  DefineMenu(menu, title, "White/Blue/Light Blue/Yellow/Green/Gray/Brown/Cyan/Red/Magenta", column,
             row, 1, "");
  const int choice = PopUpMenu(toolkit, menu);
  if (choice < 1 || choice > int(kColours.size())) return kColours[0];
  return kColours[std::size_t(choice - 1)];
}

}  // namespace rookline::tui
