#pragma once
// Small text, number and date routines shared by the whole program. Texts are
// byte strings in code page 437; each routine works on copies of at most 80
// characters unless it says otherwise.
#include <cstdint>
#include <string>
#include <string_view>

#include "tui/Console.h"

namespace rookline::tui {

inline constexpr std::size_t kMaxText = 255;

std::string YesNoText(bool value);
// Right-aligned in Width with leading spaces; a longer number is not cut.
std::string NumText(long value, int width);
std::string TrimText(std::string_view text);
std::string PadText(std::string_view text, int width);
std::string UpperText(std::string_view text);
// 1-based position of the last case-insensitive match of sub in text; 0 if none.
int PosNoCase(std::string_view sub, std::string_view text);
// The number formed by the digits, minus signs and points of text; 0 if they
// do not form one.
double NumberValue(std::string_view text);
// NumberValue rounded to the nearest integer and held within 16 bits, for
// values read from files a person may have edited.
std::int16_t NumberValue16(std::string_view text);
std::string BuildDateText(const Date& today);

// Cuts a text to a field's maximum length.
inline std::string Cut(std::string_view text, std::size_t most) {
  return std::string(text.substr(0, most));
}

// The maker banner shown on the menu screen's bottom line.
std::string MakeBanner();

}  // namespace rookline::tui
