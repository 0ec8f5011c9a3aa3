#pragma once
// The station's communications settings and piece colours.
#include <cstdint>
#include <string>

#include "platform/pc/Colours.h"

namespace rookline::comm {

struct CommConfig {
  std::int16_t port = 1;   // 2 means COM2, any other value COM1
  std::int16_t baud = 2400;
  char dialMethod = 'T';   // 'P' pulse or 'T' tone
  std::string dialPrefix;  // at most 25 characters
  std::int16_t blackColour = platform::colour::kGreen;   // ordinary text, black pieces
  std::int16_t whiteColour = platform::colour::kYellow;  // highlights, white pieces
  bool modemSound = true;
  bool localEcho = true;
  std::string fileName = "rookline.cfg";
};

}  // namespace rookline::comm
