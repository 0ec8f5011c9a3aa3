#pragma once
// Small helpers for the game tests: squares by name, colour codes as text.
#include <string>
#include <string_view>
#include <vector>

#include "game/GameState.h"

namespace rookline::game {

// "e4" -> the square of file e, rank 4.
inline Square& At(GameState& game, std::string_view name) {
  return game.at(name[0] - 'a' + 1, name[1] - '0');
}

inline const std::string C1 = "\x9E";  // white-piece colour code
inline const std::string C0 = "\x9D";  // black-piece colour code
inline const std::string Frame = "\x18";
inline const std::string CR = "\r";

// The byte stream split at each line end, so a mismatch names its line.
inline std::vector<std::string> Lines(const std::string& stream) {
  std::vector<std::string> lines(1);
  for (const char c : stream) {
    if (c == '\r')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

inline std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

inline std::string Spaces(int count) {
  return std::string(std::size_t(count), ' ');
}

inline std::string Byte(unsigned value) {
  return std::string(1, char(value));
}

}  // namespace rookline::game
