#pragma once
// The robot: an answering station with no screen of its own that plays the
// game the calling Local Node holds, through a chess engine. It sets its
// modem to answer, and for each call greets in the chat, reads each board
// the Local sends, and when it is its side's turn types the engine's move
// as a Remote player types one ("[e7e5"). One call at a time: while a call
// is up its modem takes no other. When the caller hangs up it is ready for
// the next call with a fresh game.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comm/SerialPort.h"
#include "platform/serial/SerialDevice.h"
#include "platform/system/DiagnosticLog.h"
#include "robot/CallReader.h"
#include "robot/RobotGame.h"
#include "robot/RobotOptions.h"
#include "robot/UciEngine.h"

namespace rookline::platform {
class Waiter;
}  // namespace rookline::platform

namespace rookline::robot {

// It talks to its modem through the serial port driver the stations use
// (comm::SerialPort: its receive ring, its patience with a modem that takes
// nothing), reads the modem's words with the modem result reader and the
// Local's bytes with the line's decoder (CallReader). A byte the modem does
// not take within the driver's patience gives the call up.
class RobotStation final : private comm::ModemNotReadyHandler {
 public:
  // How long a modem command may take to answer OK.
  static constexpr platform::Duration kModemPatience = std::chrono::seconds(5);
  // How long what the robot said last may take to leave before it hangs
  // up (a hang-up throws away what the modem still holds).
  static constexpr platform::Duration kLastWordsPatience = std::chrono::seconds(2);
  // The most bytes handled in one pass before the call loop looks at the
  // carrier, the clock and the stop signal again.
  static constexpr std::size_t kLinePass = 64 * 1024;
  // The longest line the robot types: the Local's Message Window holds 77
  // columns, and a line that fills the last one wraps by itself, so its
  // Enter would leave an empty line behind it.
  static constexpr std::size_t kChatLineWidth = 76;
  // A call with nothing from the caller for this long is hung up.
  static constexpr platform::Duration kSilentCall = std::chrono::minutes(15);
  // The exit code when the modem does not take the answering commands.
  static constexpr int kNoModemExit = 1;

  // `device` is the robot's COM1. `report` gets one line for each call
  // started and ended (standard error); `stopRequested` is asked after
  // every wake-up. The device, the waiter, the engine and the log outlive
  // the station.
  RobotStation(platform::SerialDevice& device, platform::Waiter& waiter, ChessEngine& engine,
               const RobotOptions& options, std::function<void(const std::string&)> report,
               std::function<bool()> stopRequested,
               platform::DiagnosticLog& log = platform::DiagnosticLog::none());
  ~RobotStation() override;
  RobotStation(const RobotStation&) = delete;
  RobotStation& operator=(const RobotStation&) = delete;

  // Answers calls until asked to stop; 0 then, kNoModemExit when the modem
  // cannot be made to answer.
  int run();

  // For tests and benchmarks: a call is up (the port is opened if it is
  // not); bytes from the Local, handled as the call loop handles them,
  // before what waits in the port (a move may be typed before this
  // returns).
  void beginCall();
  void takeLineBytes(std::string_view bytes);
  bool callUp() const { return callUp_; }
  // The robot's moves in this call that the Local did not refuse; a move
  // typed again after a refusal counts once.
  int movesPlayed() const { return movesPlayed_; }
  // The greeting, a line each; what is too long for a line goes on to the
  // next at a space, as everything the robot says does.
  std::vector<std::string> greeting() const;

 private:
  // The port has COM1 only: the robot's device.
  class OnePort final : public platform::SerialWiring {
   public:
    explicit OnePort(platform::SerialDevice& device) : device_(device) {}
    platform::SerialDevice* device(int index) override { return index == 1 ? &device_ : nullptr; }

   private:
    platform::SerialDevice& device_;
  };

  void modemNotReady(comm::SerialPort& port) override;
  bool openPort();
  bool prepareModem();
  bool modemCommand(const std::string& command);
  bool awaitCall();
  void playCall();
  void endCall(const std::string& why);
  bool takeByte(std::uint8_t& byte);
  bool takeFromPort(std::uint8_t& byte);
  std::size_t handleBytes(std::size_t most);
  bool drainLine();
  bool frameWaiting();
  void handle(const CallEvent& event);
  void handleBoard(const FramedPosition& board);
  void handleText(const std::string& text);
  void say(const std::string& line);
  void type(std::string_view bytes);
  void hangUpWith(const std::string& why);
  bool stopping() const { return stopRequested_(); }

  OnePort wiring_;
  platform::Waiter& waiter_;
  ChessEngine& engine_;
  RobotOptions options_;
  std::function<void(const std::string&)> report_;
  std::function<bool()> stopRequested_;
  platform::DiagnosticLog& log_;
  comm::SerialPort port_;

  CallReader reader_;
  // Bytes handed in by takeLineBytes, from given_[givenAt_] on, handled
  // before what waits in the port.
  std::string given_;
  std::size_t givenAt_ = 0;
  bool heard_ = false;  // a byte came from the port since the last look
  RobotGame game_;
  bool callUp_ = false;
  std::string hangUpReason_;  // set when the robot hangs up itself
  // Moves the robot typed and the Local did not refuse: one typed again
  // after a refusal counts once.
  int movesPlayed_ = 0;
  platform::TimePoint lastHeard_{};
  // What became of the move the robot last typed, on the board movedOn_.
  // Pending until the Local answers it: with an announcement before any
  // board (it refused the move: the same board again is played again),
  // or with another board (it carried the move out, or the game moved on;
  // the same board again is then the move taken back, not a turn). What
  // is announced after that board (check, mate, a refusal of the player's
  // own move) says nothing about the robot's move.
  enum class Verdict { Pending, Refused, Passed };
  std::optional<FramedPosition> movedOn_;
  Verdict verdict_ = Verdict::Passed;
};

}  // namespace rookline::robot
