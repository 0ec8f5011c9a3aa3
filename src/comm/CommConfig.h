#pragma once
// The station's communications settings and piece colours. The initialisers
// are the start values: what a station has before its file is read, and
// what the first run's dialog offers.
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

// Puts the six settings the file holds back to their start values.
inline void SetFileSettingsToStart(CommConfig& config) {
  const CommConfig start;
  config.port = start.port;
  config.baud = start.baud;
  config.dialMethod = start.dialMethod;
  config.dialPrefix = start.dialPrefix;
  config.blackColour = start.blackColour;
  config.whiteColour = start.whiteColour;
}

}  // namespace rookline::comm
