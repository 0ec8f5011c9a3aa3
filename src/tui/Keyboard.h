#pragma once
// Keyboard input for forms, menus and pop-ups: the key wait that keeps the
// clock running in a form heading, the translation of extended keys into
// command letters, and in-place editing of text, number and letter fields.
#include <cstdint>
#include <string>

#include "tui/Toolkit.h"

namespace rookline::tui {

inline constexpr std::uint8_t kPlaceholder = 0xFE;

// A key a text field takes: not a control code, and neither of the two
// glyphs whose codes the line between the stations uses for its colours
// (0x9D and 0x9E, the yen and peseta signs), so nothing typed into a field
// can act on the other station when it is shown there.
inline constexpr bool IsTextKey(std::uint8_t key) {
  return key >= 0x20 && key != 0x9D && key != 0x9E;
}

std::uint8_t ReadKeyWithClock(Toolkit& toolkit);
// True for a command key (an extended key's letter, Esc, Enter, Backspace).
bool ReadCommandKey(Toolkit& toolkit, std::uint8_t& key);
// What typing does to the text a field starts with: it is edited from the
// field's first position (the usual), or the first character typed replaces
// it whole, for a value offered again that is most often either taken as it
// stands or typed anew. Editing keys (arrows, Home, End, Backspace, Ins,
// Del) keep an offered text for editing; in such a field Home and End move
// to its start and end instead of ending it, as they do in a form.
enum class OfferedText { Edit, ReplaceWhenTyping };

// Edits text in place in Width cells at (column, row) of the output window;
// returns the key that ended editing.
std::uint8_t EditLine(Toolkit& toolkit, std::string& text, int width, int column, int row,
                      OfferedText offered = OfferedText::Edit);
std::uint8_t EditNumber(Toolkit& toolkit, std::int16_t& number, int width, int column, int row);
void EditChar(Toolkit& toolkit, char& ch, int column, int row);
std::string PlaceholderRun(int count);

}  // namespace rookline::tui
