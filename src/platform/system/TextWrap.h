#pragma once
// Text cut into lines for a screen that would otherwise break a word at its
// edge: the Message Window, the notice of a terminal too small.
#include <string>
#include <string_view>
#include <vector>

namespace rookline::platform {

// A sentence cut into lines of at most `width` characters at its spaces (a
// word longer than the width is cut within it), joined by '\n'.
std::string WrapText(std::string_view text, std::size_t width);
// The same lines, one an element; an empty text is one empty line.
std::vector<std::string> WrappedLines(std::string_view text, std::size_t width);

}  // namespace rookline::platform
