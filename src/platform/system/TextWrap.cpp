/*
 * Breaks text greedily, each line taking as much as fits; WrappedLines() splits what WrapText()
 * joined, so both cut alike.
 */
#include "platform/system/TextWrap.h"

#include <algorithm>

namespace rookline::platform {

std::string WrapText(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t lineStart = 0;
  while (text.size() - lineStart > width) {
    // The space may sit just past the width: "a quick fox" at width 5 gives "a", "quick", "fox".
    std::size_t cut = text.rfind(' ', lineStart + width);
    if (cut == std::string_view::npos || cut <= lineStart) cut = lineStart + width;
    out += text.substr(lineStart, cut - lineStart);
    out += '\n';
    lineStart = cut < text.size() && text[cut] == ' ' ? cut + 1 : cut;
  }
  out += text.substr(lineStart);
  return out;
}

std::vector<std::string> WrappedLines(std::string_view text, std::size_t width) {
  const std::string wrapped = WrapText(text, width);
  std::vector<std::string> lines;
  // The <= lets an empty text still give one empty line.
  for (std::size_t from = 0; from <= wrapped.size();) {
    const std::size_t end = std::min(wrapped.find('\n', from), wrapped.size());
    lines.push_back(wrapped.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

}  // namespace rookline::platform
