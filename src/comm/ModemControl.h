#pragma once
// Modem control: opening the port and putting the Hayes modem into a known
// state when a node loop starts, placing the call (the DIAL command and its
// window), setting the answering station's modem to pick up, and hanging up
// and closing the port on the way out.
//
// The modem is driven only by Hayes AT command strings ended by a carriage
// return, each followed by a fixed pause on the station's clock. Nothing
// here reads what the modem answers: its replies arrive as ordinary text and
// the node loops show them.
//
// ModemControl holds no state of its own (the port, Online and the settings
// live in the station), so callers may make one wherever they need it.
#include <string>
#include <string_view>

#include "comm/CommConfig.h"
#include "comm/LineOutput.h"
#include "tui/Toolkit.h"

namespace rookline::comm {

// The modem's commands, each sent with a carriage return after it.
inline constexpr std::string_view kResetCommand = "ATZ";
inline constexpr std::string_view kAnswerCommand = "ATS0=1";
// The set-up command for a speaker option ("L0" quiet, "M" off).
std::string ConfigureCommand(bool modemSound);
// The number as it is dialled: a telephone number of 4 to 13 digits and
// nothing else gets a dash after its third digit (5551234 becomes
// 555-1234). Anything else stays as typed: a number with its own spaces or
// dashes, one of 14 digits (the dash would push its last digit out of the
// field), and addresses (127.0.0.1:6464, [::1]:6465), which a dash would
// break.
std::string DashedDialNumber(std::string_view number);

class ModemControl {
 public:
  ModemControl(tui::Toolkit& toolkit, LineOutput& line, const CommConfig& config)
      : toolkit_(toolkit), line_(line), config_(config) {}

  // Shows the settings (when asked), opens the port, escapes the modem to
  // command mode, resets it and sets it up. When the port cannot be opened
  // it says so, with the reason, and goes offline; no command is then sent.
  void initialiseModem(bool show);
  // "Unable to open comm port #1: /dev/ttyUSB9: No such file or directory":
  // why the port did not open.
  std::string portFailureText() const;
  // The port failure on a line of its own in the current window, in the
  // white-piece colour, after `before`.
  void showPortFailure(std::string_view before);
  // A pause, three '+', a longer pause: the Hayes escape, guard times around
  // it. Sent whether or not a call is up.
  void escapeToCommandMode();
  // Sends the dial command with the method letter and the prefix (only
  // when there is one), the number exactly as given. The station is
  // offline until the modem says CONNECT (see LineOutput).
  void dial(std::string_view number);
  // The dial window on the whole screen: edits dialNumber (the station's
  // DialNumber) in place and dials it, unless Esc ended the edit or the
  // number is empty.
  // With DialEntry::Given the number is shown as typed and dialled at
  // once, nothing asked.
  enum class DialEntry { Typed, Given };
  void dialWindow(std::string& dialNumber, DialEntry entry = DialEntry::Typed);
  // The DIAL command of the Local Node: the dial window over the whole
  // screen, then the screen and the Message Window as they were. With the
  // port closed (it did not open at the start) it tries it again, since a
  // device may have come since; when it still does not open, the Message
  // Window says why nothing can be dialled.
  void dialCommand(std::string& dialNumber, DialEntry entry = DialEntry::Typed);
  // The Remote Node's modem answers on the first ring; the command shows in
  // the Message Window in the white-piece colour.
  void prepareAnswer();
  // Online off and the port closed.
  void goOffline();
  // Hangs up (the modem is reset) and closes the port, saying so.
  void shutDownComm();

 private:
  // The escape, the reset and the set-up command, with their pauses.
  void resetModem();

  tui::Toolkit& toolkit_;
  LineOutput& line_;
  const CommConfig& config_;
};

}  // namespace rookline::comm
