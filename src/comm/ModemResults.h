#pragma once
// The modem's result words, read from what the station receives while no
// call is up (everything then comes from its own modem). Hayes modems set
// to word results (V1, as the station's set-up command asks) put each
// result on a line of its own: "CONNECT 2400", "NO CARRIER", "BUSY".
#include <cstdint>
#include <string>

namespace rookline::comm {

enum class ModemResult {
  None,       // no result ended with this byte
  Connect,    // CONNECT, with or without a rate: the call is up
  NoCarrier,  // NO CARRIER: no call, or the call has ended
  Failed,     // BUSY, NO ANSWER, NO DIALTONE, ERROR: the dial did not connect
};

// What the modem answers a command with that starts no call: OK when it
// took the command, ERROR when it did not.
enum class CommandReply { None, Ok, Error };

class ModemResultReader {
 public:
  // Takes the next received byte; a result is known when the line holding
  // it ends (CR or LF).
  ModemResult feed(std::uint8_t byte);
  // The command reply on the line the last byte fed ended; None for any
  // other byte or line.
  CommandReply reply() const { return reply_; }
  void reset();
  // The rate the last CONNECT read named (CONNECT 2400, CONNECT 2400/ARQ);
  // 0 when it named none or no CONNECT was read.
  int connectRate() const { return connectRate_; }

 private:
  static constexpr std::size_t kLongestResult = 40;  // longer lines are no result
  std::string line_;
  bool overlong_ = false;
  CommandReply reply_ = CommandReply::None;
  int connectRate_ = 0;
};

}  // namespace rookline::comm
