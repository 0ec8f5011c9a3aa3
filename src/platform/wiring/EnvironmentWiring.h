#pragma once
// The machine's serial wiring as the environment describes it. This is the
// hardware the station runs on, not the program's configuration (which
// stays in its configuration file):
//
//   ROOKLINE_COM1, ROOKLINE_COM2  what each port is wired to:
//       modem        the built-in Hayes modem, whose line is TCP (default)
//       none         the machine has no such port
//       a path       a real serial port: /dev/ttyS0, /dev/ttyUSB0, a
//                    pseudo-terminal (any value with a '/' in it)
//   ROOKLINE_LISTEN     where the built-in modem takes calls: host:port,
//                       [v6]:port, :port, or just a port (default :6464,
//                       every interface)
//   ROOKLINE_PHONEBOOK  the built-in modem's phone book (default
//                       rookline.dir in the current directory)
//   ROOKLINE_LINE_KEY   a line key's code: the built-in modem answers only
//                       callers that prove it, and its calls are private
//                       (see PrivateLine.h)
//   ROOKLINE_LINE_KEY_FILE  the same code read from a file only its owner
//                       may read (one of the two, not both)
//   ROOKLINE_GUEST_DIR  the guest room, where guests' stations wait to be
//                       called (default /run/rookline-guests; GuestRoom.h)
//
// Unset and empty variables take their defaults, but for the key's two: one
// of those set but empty is a mistake (the run stops), unless the other
// gives the key.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event/Time.h"
#include "platform/system/DiagnosticLog.h"
#include "platform/modem/HayesModem.h"
#include "platform/serial/SerialDevice.h"

namespace rookline::platform {

class Clock;

struct PortWiring {
  enum class Kind { BuiltInModem, SerialPort, None };
  Kind kind = Kind::BuiltInModem;
  std::string devicePath;  // for a real serial port

  bool operator==(const PortWiring&) const = default;
};

struct MachineWiring {
  PortWiring com1;
  PortWiring com2;
  ModemOptions modem;
};

// Looks a variable up; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;
// The process's own environment.
const char* ProcessEnvironment(const char* name);
// This process's id (a guest's socket is named by it).
long ThisProcessId();

// Reads the variables. A value that makes no sense gives nullopt and
// one line in `problem` naming the variable, what it held and what it may
// hold.
std::optional<MachineWiring> ReadMachineWiring(const EnvironmentLookup& lookup,
                                               std::string& problem);

// A guest's station (rookline --guest): COM1 is a built-in modem that
// only answers, on the guest's own socket in the guest room
// (ROOKLINE_GUEST_DIR), and COM2 is wired to nothing; no other variable
// counts, so the guest account's environment cannot wire it elsewhere.
// Nullopt, with the reason in `problem`, when the room cannot be used.
std::optional<MachineWiring> ReadGuestWiring(const EnvironmentLookup& lookup,
                                             std::string_view guestName, long pid,
                                             std::string& problem);

class EnvironmentWiring final : public SerialWiring {
 public:
  // From the environment. A bad value ends the run before anything is
  // wired: EndProgram with kBadWiringExit and the one-line reason.
  // The devices note what they do in the log; the clock and the log
  // outlive them.
  // A built-in modem asks `ownNumbers`, when given, about every number
  // dialled before it looks it up (ModemOptions::ownNumbers).
  explicit EnvironmentWiring(const Clock& clock,
                             const EnvironmentLookup& lookup = ProcessEnvironment,
                             DiagnosticLog& log = DiagnosticLog::none(),
                             OwnNumbers* ownNumbers = nullptr);
  EnvironmentWiring(const MachineWiring& wiring, const Clock& clock,
                    DiagnosticLog& log = DiagnosticLog::none());

  // The device for COM1 or COM2; null for a port wired to nothing.
  SerialDevice* device(int index) override;

 private:
  static std::unique_ptr<SerialDevice> make(const PortWiring& port, const ModemOptions& modem,
                                            const Clock& clock, DiagnosticLog& log);

  std::unique_ptr<SerialDevice> com1_;
  std::unique_ptr<SerialDevice> com2_;
};

// The exit code of a run whose wiring variables are wrong (a usage error).
inline constexpr int kBadWiringExit = 2;

}  // namespace rookline::platform
