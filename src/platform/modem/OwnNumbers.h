#pragma once
// Numbers the built-in modem's owner reaches by itself, not over the
// network: the robot, which the station starts for the call. The modem asks
// before it looks a dialled number up; a number that is one of these is
// reached through the connected socket the owner hands back, and the owner
// hears when that call ends, so whatever it started for it ends with it.
#include <optional>
#include <string>
#include <string_view>

namespace rookline::platform {

struct OwnCall {
  // This process's end of a connected stream socket: the call. Below 0
  // when the number cannot be reached; `refusal` then says why in one line
  // the station shows before NO CARRIER.
  int line = -1;
  std::string refusal;
};

class OwnNumbers {
 public:
  virtual ~OwnNumbers() = default;
  // `dial` is what follows D and the T or P; nullopt when it is not one of
  // these numbers and the modem dials it as usual.
  virtual std::optional<OwnCall> dial(std::string_view dial) = 0;
  // The call dial() gave has ended (either side hung up, or DTR fell).
  virtual void hungUp() = 0;
};

}  // namespace rookline::platform
