#pragma once
// The built-in modem's command language: what follows "AT" on one command
// line, read into a list of commands without acting on any of them (Hayes
// AT command set). A line is taken whole or not at all: any fault in it and
// the modem answers ERROR having changed nothing.
//
// Spaces between commands and inside them do not count. Letters may be
// either case. A letter with no number means 0 ("M" is M0). Accepted:
//   E0-1 echo, V0-1 word/digit results, Q0-1 quiet, L0-3 volume,
//   M0-3 speaker, X0-4 result set, I0-2 information, H0-1 hook,
//   Z0-1 reset, &F factory settings, &D0-3 what dropping DTR does,
//   Sn=v set register n (0-27) to v (0-255; "Sn=" is 0), Sn? show it,
//   A answer, O back online, D dial.
// A and O end the line (what follows is ignored); D takes the rest of the
// line as the number, after an optional T or P.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rookline::platform {

inline constexpr int kHayesRegisterCount = 28;  // S0-S27

struct HayesCommand {
  enum class Kind { Basic, Ampersand, SetRegister, QueryRegister, Dial };

  Kind kind = Kind::Basic;
  char letter = 0;  // upper case: the command letter (after '&' for Ampersand)
  int value = 0;    // its number, or the register's new value
  int registerNumber = 0;
  char dialMethod = 0;  // 'T', 'P' or 0 when none was given
  std::string dial;     // the number as typed, spaces at its ends removed

  bool operator==(const HayesCommand&) const = default;
};

std::optional<std::vector<HayesCommand>> ParseHayesCommands(std::string_view afterAt);

}  // namespace rookline::platform
