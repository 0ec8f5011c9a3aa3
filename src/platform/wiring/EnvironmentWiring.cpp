/*
 * Turns environment variables into a MachineWiring and builds the serial devices it describes. An
 * ordinary station goes through ReadMachineWiring and a guest's through ReadGuestWiring; both stop
 * at the first bad value, put one line in `problem` and return nullopt, so a caller never sees a
 * half-read wiring. The constructor taking a lookup reads for itself and turns a problem into
 * EndProgram, while the other takes a finished wiring as it stands. Values are handled as views
 * into the lookup's own strings, which must stay unchanged until a reader returns.
 */
#include "platform/wiring/EnvironmentWiring.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/system/EndProgram.h"
#include "platform/modem/GuestRoom.h"
#include "platform/modem/NetAddress.h"
#include "platform/system/QuotedValue.h"
#include "platform/serial/TtyDevice.h"

namespace rookline::platform {
namespace {

// Longest path taken from the environment (the system's own limit).
constexpr std::size_t kMaxPath = 4095;
constexpr std::string_view kDefaultPhoneBook = "rookline.dir";

// Only `value` is lowered, and only A to Z, so `word` must be given in lower case: "MoDem" matches
// "modem", but nothing can match "Modem".
bool SameWord(std::string_view value, std::string_view word) {
  if (value.size() != word.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Makes unset and empty look the same, which suits variables with a default. Where the difference
// counts, as for the line key, the lookup has to be asked directly.
std::string_view Value(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// The words are tried before the path, so a device called "none" in the current directory must be
// written "./none". A bare "ttyS0" has no slash and is refused, as is a path over kMaxPath. The
// device itself isn't opened here.
std::optional<PortWiring> ReadPort(const EnvironmentLookup& lookup, const char* name,
                                   std::string& problem) {
  const std::string_view value = Value(lookup, name);
  if (value.empty() || SameWord(value, "modem")) return PortWiring{};
  if (SameWord(value, "none")) return PortWiring{PortWiring::Kind::None, {}};
  if (value.find('/') != std::string_view::npos && value.size() <= kMaxPath)
    return PortWiring{PortWiring::Kind::SerialPort, std::string(value)};
  problem = std::string(name) + "=" + QuotedValue(value) +
            ": expected modem, none or the path of a serial port (such as /dev/ttyS0)";
  return std::nullopt;
}

// Empty text is not a number. Size isn't checked either: "99999" passes and is left to the address
// parser.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks only the form of the path and writes `room` only on success. Whether the directory can be
// used is asked separately, by ReadGuestWiring.
bool ReadGuestRoom(const EnvironmentLookup& lookup, std::string& room, std::string& problem) {
  const std::string_view value = Value(lookup, "ROOKLINE_GUEST_DIR");
  if (value.empty()) {
    room = std::string(kDefaultGuestRoom);
    return true;
  }
  // The room's sockets must fit a socket address: NAME.PID after it.
  constexpr std::size_t kLongestRoom = kMaxSocketPathLength - kMaxGuestName - 12;
  if (value.front() != '/' || value.size() > kLongestRoom) {
    problem = "ROOKLINE_GUEST_DIR=" + QuotedValue(value) + ": expected an absolute path of at most " +
              std::to_string(kLongestRoom) + " characters";
    return false;
  }
  room = std::string(value);
  return true;
}

}  // namespace

std::optional<MachineWiring> ReadGuestWiring(const EnvironmentLookup& lookup,
                                             std::string_view guestName, long pid,
                                             std::string& problem) {
  std::string room;
  if (!ReadGuestRoom(lookup, room, problem)) return std::nullopt;
  // The name becomes part of a socket path below, so it has to pass before that path is built.
  if (!ValidGuestName(guestName)) {
    problem = "a guest's name is 1 to " + std::to_string(kMaxGuestName) +
              " letters, digits, - or _, not " + QuotedValue(guestName);
    return std::nullopt;
  }
  // An empty answer means the room can be used.
  if (std::string why = GuestRoomProblem(room); !why.empty()) {
    problem = std::move(why);
    return std::nullopt;
  }
  // com1 is left at PortWiring's default, the built-in modem.
  MachineWiring wiring;
  wiring.com2 = PortWiring{PortWiring::Kind::None, {}};
  wiring.modem.listenAddress =
      std::string(kLocalSocketPrefix) + GuestSocketPath(room, guestName, pid).string();
  wiring.modem.phoneBook.clear();
  wiring.modem.guestRoom = room;
  wiring.modem.placesCalls = false;
  return wiring;
}

// The pointer belongs to the C library; a later setenv or putenv may make it stale, so copy what
// must last.
const char* ProcessEnvironment(const char* name) {
  return std::getenv(name);
}

long ThisProcessId() {
  return long(::getpid());
}

std::optional<MachineWiring> ReadMachineWiring(const EnvironmentLookup& lookup,
                                               std::string& problem) {
  MachineWiring wiring;
  const auto com1 = ReadPort(lookup, "ROOKLINE_COM1", problem);
  if (!com1) return std::nullopt;
  const auto com2 = ReadPort(lookup, "ROOKLINE_COM2", problem);
  if (!com2) return std::nullopt;
  wiring.com1 = *com1;
  wiring.com2 = *com2;

  const std::string_view listen = Value(lookup, "ROOKLINE_LISTEN");
  if (!listen.empty()) {
    // A bare number is a port on every interface.
    const std::string text = AllDigits(listen) ? ":" + std::string(listen) : std::string(listen);
    // With "7000" the text parsed is ":7000"; anything holding a non-digit goes in as typed.
    const auto address = ParseNetAddress(text, kDefaultModemPort);
    if (!address) {
      problem = "ROOKLINE_LISTEN=" + QuotedValue(listen) +
                ": expected host:port, [IPv6 address]:port, :port or a port number";
      return std::nullopt;
    }
    wiring.modem.listenAddress = FormatNetAddress(*address);
  }

  const std::string_view book = Value(lookup, "ROOKLINE_PHONEBOOK");
  if (book.size() > kMaxPath) {
    problem = "ROOKLINE_PHONEBOOK=" + QuotedValue(book) + ": the path is too long";
    return std::nullopt;
  }
  wiring.modem.phoneBook = std::string(book.empty() ? kDefaultPhoneBook : book);

  std::string room;
  // The room isn't examined further here, so an unusable one doesn't stop an ordinary station from
  // starting.
  if (!ReadGuestRoom(lookup, room, problem)) return std::nullopt;
  wiring.modem.guestRoom = room;

  // The key itself is never repeated in a problem: only why it is refused.
  const std::string_view key = Value(lookup, "ROOKLINE_LINE_KEY");
  const std::string_view keyFile = Value(lookup, "ROOKLINE_LINE_KEY_FILE");
  std::string keyProblem;
  // Set but empty is a mistake ("$(cat /missing)", a file name left out),
  // never "no key": taken so, it would put the line in the clear. It stands
  // only beside the other variable giving the key.
  const bool keySet = lookup("ROOKLINE_LINE_KEY") != nullptr;
  const bool keyFileSet = lookup("ROOKLINE_LINE_KEY_FILE") != nullptr;
  // An empty key beside a key file named "/k" passes and the file is read; an empty key alone
  // stops the run. With both set but empty, this test answers first and names only
  // ROOKLINE_LINE_KEY.
  if (keySet && key.empty() && keyFile.empty()) {
    problem =
        "ROOKLINE_LINE_KEY is set but empty: give the line key's code, or unset it for a line in "
        "the clear";
    return std::nullopt;
  }
  if (keyFileSet && keyFile.empty() && key.empty()) {
    problem =
        "ROOKLINE_LINE_KEY_FILE is set but empty: give the key file's path, or unset it for a "
        "line in the clear";
    return std::nullopt;
  }
  if (!key.empty() && !keyFile.empty()) {
    problem = "ROOKLINE_LINE_KEY and ROOKLINE_LINE_KEY_FILE are both set: give one";
    return std::nullopt;
  }
  // At most one of the two is non-empty by now. When neither is, lineKey keeps its initial value.
  if (!key.empty()) {
    wiring.modem.lineKey = ParseLineKeyCode(key, keyProblem);
    if (!wiring.modem.lineKey) {
      problem = "ROOKLINE_LINE_KEY: " + keyProblem;
      return std::nullopt;
    }
  } else if (!keyFile.empty()) {
    if (keyFile.size() > kMaxPath) {
      problem = "ROOKLINE_LINE_KEY_FILE: the path is too long";
      return std::nullopt;
    }
    wiring.modem.lineKey = ReadLineKeyFile(std::string(keyFile), keyProblem);
    if (!wiring.modem.lineKey) {
      // Quoting is fine here because the value is the file's path, not the key.
      problem = "ROOKLINE_LINE_KEY_FILE=" + QuotedValue(keyFile) + ": " + keyProblem;
      return std::nullopt;
    }
  }
  return wiring;
}

EnvironmentWiring::EnvironmentWiring(const Clock& clock, const EnvironmentLookup& lookup,
                                     DiagnosticLog& log, OwnNumbers* ownNumbers) {
  std::string problem;
  auto wiring = ReadMachineWiring(lookup, problem);
  // Thrown before either make call, so no device has been created when the run ends.
  if (!wiring) throw EndProgram(kBadWiringExit, problem);
  // The environment cannot supply this pointer, and it must be set before the modems are made from
  // these options.
  wiring->modem.ownNumbers = ownNumbers;
  com1_ = make(wiring->com1, wiring->modem, clock, log);
  com2_ = make(wiring->com2, wiring->modem, clock, log);
}

EnvironmentWiring::EnvironmentWiring(const MachineWiring& wiring, const Clock& clock,
                                     DiagnosticLog& log)
    : com1_(make(wiring.com1, wiring.modem, clock, log)),
      com2_(make(wiring.com2, wiring.modem, clock, log)) {}

// Both ports are given the same modem options, but only a built-in modem uses them; a real port
// needs just its path.
std::unique_ptr<SerialDevice> EnvironmentWiring::make(const PortWiring& port,
                                                      const ModemOptions& modem, const Clock& clock,
                                                      DiagnosticLog& log) {
  switch (port.kind) {
    case PortWiring::Kind::BuiltInModem:
      return std::make_unique<HayesModem>(clock, modem, log);
    case PortWiring::Kind::SerialPort:
      return std::make_unique<TtyDevice>(port.devicePath, clock, log);
    case PortWiring::Kind::None:
      break;
  }
  return nullptr;
}

// Ports count from 1. The device stays owned here, so the pointer is good only while this object
// lives; any other index gives null, just like a port wired to nothing.
SerialDevice* EnvironmentWiring::device(int index) {
  if (index == 1) return com1_.get();
  if (index == 2) return com2_.get();
  return nullptr;
}

}  // namespace rookline::platform
