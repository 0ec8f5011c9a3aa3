#pragma once
// The station's communications settings and piece colours.
#include <cstdint>
#include <string>

namespace rookline::comm {

struct CommConfig {
  std::int16_t port = 1;   // 2 means COM2, any other value COM1
  std::int16_t baud = 2400;
  char dialMethod = 'T';   // 'P' pulse or 'T' tone
  std::string dialPrefix;  // at most 25 characters
  std::int16_t blackColour = 2;   // green: ordinary text and the black pieces
  std::int16_t whiteColour = 14;  // yellow: highlights and the white pieces
  bool modemSound = true;
  bool localEcho = true;
  std::string fileName = "rookline.cfg";
};

}  // namespace rookline::comm
