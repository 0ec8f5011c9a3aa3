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

class RobotStation {
 public:
  // How long a modem command may take to answer OK.
  static constexpr platform::Duration kModemPatience = std::chrono::seconds(5);
  // How long a byte may wait for the modem to take it before the call is
  // given up.
  static constexpr platform::Duration kSendPatience = std::chrono::seconds(2);
  // How long what the robot said last may take to leave before it hangs
  // up (a hang-up throws away what the modem still holds).
  static constexpr platform::Duration kLastWordsPatience = std::chrono::seconds(2);
  // The most bytes read from the line ahead of the one being handled; the
  // rest waits in the line, so a caller that floods it costs no memory.
  static constexpr std::size_t kReadAhead = 4096;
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

  // `report` gets one line for each call started and ended (standard
  // error); `stopRequested` is asked after every wake-up. The device, the
  // waiter, the engine and the log outlive the station.
  RobotStation(platform::SerialDevice& device, platform::Waiter& waiter, ChessEngine& engine,
               const RobotOptions& options, std::function<void(const std::string&)> report,
               std::function<bool()> stopRequested,
               platform::DiagnosticLog& log = platform::DiagnosticLog::none());
  ~RobotStation();

  // Answers calls until asked to stop; 0 then, kNoModemExit when the modem
  // cannot be made to answer.
  int run();

  // For tests and benchmarks: a call is up; bytes from the Local, handled
  // as the call loop handles them (a move may be typed before this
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
  bool prepareModem();
  bool modemCommand(const std::string& command);
  std::optional<std::string> awaitCall();
  void playCall();
  void endCall(const std::string& why);
  void letLastWordsOut();
  bool drainLine();
  std::size_t pullFromDevice();
  void processPending();
  void handle(const CallEvent& event);
  void handleBoard(const FramedBoard& board);
  void handleText(const std::string& text);
  void say(const std::string& line);
  bool send(std::string_view bytes);
  void hangUpWith(const std::string& why);
  bool stopping() const { return stopRequested_(); }

  platform::SerialDevice& device_;
  platform::Waiter& waiter_;
  ChessEngine& engine_;
  RobotOptions options_;
  std::function<void(const std::string&)> report_;
  std::function<bool()> stopRequested_;
  platform::DiagnosticLog& log_;

  CallReader reader_;
  // Bytes from the line not yet handled, from nextPending_ on (at most
  // kReadAhead of them read ahead from the line).
  std::string pending_;
  std::size_t nextPending_ = 0;
  bool processing_ = false;
  RobotGame game_;
  std::string modemWords_;  // a result word being read, off line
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
  std::optional<FramedBoard> movedOn_;
  Verdict verdict_ = Verdict::Passed;
};

}  // namespace rookline::robot
