/*
 * Turns values into short display texts, and typed or stored text back into numbers. The routines
 * keep no state and return new values, so calls need no order. PosNoCase compares through
 * UpperText, and NumberValue16 narrows what NumberValue parses. Text that forms no number gives 0
 * rather than an error.
 */
#include "tui/Text.h"

#include <cmath>
#include <cstdio>

namespace rookline::tui {

std::string YesNoText(bool value) { return value ? "Yes" : "No"; }

std::string NumText(long value, int width) {
  std::string digits = std::to_string(value);
  if (int(digits.size()) < width) digits.insert(0, std::size_t(width) - digits.size(), ' ');
  return digits;
}

std::string TrimText(std::string_view text) {
  // The cut comes before the trim, so leading spaces count towards the 80 characters. Tabs and
  // line ends are kept.
  text = text.substr(0, 80);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string PadText(std::string_view text, int width) {
  if (width < 0) width = 0;
  if (width > 80) width = 80;
  std::string out(text.substr(0, std::size_t(width)));
  out.resize(std::size_t(width), ' ');
  return out;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

int PosNoCase(std::string_view sub, std::string_view text) {
  sub = sub.substr(0, 80);
  text = text.substr(0, 80);
  if (sub.empty() || text.empty() || sub.size() > text.size()) return 0;
  const std::string upperSub = UpperText(sub);
  const std::string upperText = UpperText(text);
  int found = 0;
  // Runs on past a match so that the last one wins: "ab" in "ABxab" gives 4.
  for (std::size_t start = 0; start + upperSub.size() <= upperText.size(); ++start)
    if (upperText.compare(start, upperSub.size(), upperSub) == 0) found = int(start) + 1;
  return found;
}

double NumberValue(std::string_view text) {
  // Other characters are dropped, not taken as an end: "COM2" gives 2 and "1x2" gives 12, but
  // "1-2", ".5" and "5." give 0.
  std::string kept;
  for (const char c : text)
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept.push_back(c);
  // An optional minus, one or more digits, then optionally a point and one
  // or more digits; anything else is not a number.
  std::size_t i = 0;
  if (i < kept.size() && kept[i] == '-') ++i;
  const std::size_t intStart = i;
  while (i < kept.size() && kept[i] >= '0' && kept[i] <= '9') ++i;
  if (i == intStart) return 0;
  if (i < kept.size() && kept[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < kept.size() && kept[i] >= '0' && kept[i] <= '9') ++i;
    if (i == fracStart) return 0;
  }
  if (i != kept.size()) return 0;
  return std::strtod(kept.c_str(), nullptr);
}

std::int16_t NumberValue16(std::string_view text) {
  const double value = std::round(NumberValue(text));
  // Bounds are tested before the cast, since converting an out-of-range double to an integer is
  // undefined.
  if (!(value >= -32768.0)) return -32768;  // also catches NaN
  if (value > 32767.0) return 32767;
  return std::int16_t(value);
}

std::string BuildDateText(const Date& today) {
  char text[32];
  // The remainders keep non-negative fields at fixed widths, so the slices line up: " 3/ 7/1994"
  // becomes " 3/ 7/94", then "03/07/94".
  std::snprintf(text, sizeof text, "%2d/%2d/%4d", today.month % 100, today.day % 100,
                today.year % 10000);
  std::string out(text);
  // Month, "/", day, "/", then the third and fourth characters of the year.
  out = out.substr(0, 6) + out.substr(8, 2);
  for (char& c : out)
    if (c == ' ') c = '0';
  return out;
}

std::string MakeBanner() { return "\x1e  Bracken Hollow Workshop Guild  \x1e"; }

}  // namespace rookline::tui
