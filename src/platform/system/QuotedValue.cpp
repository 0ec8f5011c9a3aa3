/*
 * Builds a quoted, printable copy of a value, cut by its input bytes, so escapes can make the
 * result longer than kLongestQuoted.
 */
#include "platform/system/QuotedValue.h"

#include <algorithm>
#include <cstdio>

namespace rookline::platform {

std::string QuotedValue(std::string_view value) {
  std::string quoted = "\"";
  const std::size_t shown = std::min(value.size(), kLongestQuoted);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += char(byte);
    } else {
      // Backslash, x, two hex digits and the terminating null: byte 0x1B becomes \x1B.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(byte));
      quoted += escaped;
    }
  }
  quoted += '"';
  if (shown < value.size()) quoted += "...";
  return quoted;
}

}  // namespace rookline::platform
