#include "robot/RobotStation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "comm/LineCodes.h"
#include "game/ChessPosition.h"
#include "game/LineTexts.h"
#include "platform/event/Waiter.h"
#include "platform/system/TextWrap.h"

namespace rookline::robot {
namespace {

constexpr char kCommandOpener = char(comm::CommandOpenerCode);

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

const std::string kNewGameHint = "A left bracket and over starts a new game.";

// The robot's COM1 and its line: 2400 baud, no parity, 8 data bits, 1 stop bit.
constexpr int kComPort = 1;
constexpr int kBaud = 2400;

// While the robot waits for something other than the caller (the engine's
// move, the line taking a byte), what the caller sends stays in the line
// until it reads again: the port holds, or each byte arriving (and a
// hang-up) would wake the wait over and over once its ring is full.
class CallerWaits {
 public:
  explicit CallerWaits(comm::SerialPort& port) : port_(port) { port_.holdReceiving(true); }
  ~CallerWaits() { port_.holdReceiving(false); }
  CallerWaits(const CallerWaits&) = delete;
  CallerWaits& operator=(const CallerWaits&) = delete;

 private:
  comm::SerialPort& port_;
};

}  // namespace

RobotStation::RobotStation(platform::SerialDevice& device, platform::Waiter& waiter,
                           ChessEngine& engine, const RobotOptions& options,
                           std::function<void(const std::string&)> report,
                           std::function<bool()> stopRequested, platform::DiagnosticLog& log)
    : wiring_(device),
      waiter_(waiter),
      engine_(engine),
      options_(options),
      report_(std::move(report)),
      stopRequested_(std::move(stopRequested)),
      log_(log),
      port_(waiter, wiring_, *this),
      game_(options.playsWhite) {}

RobotStation::~RobotStation() = default;

std::vector<std::string> RobotStation::greeting() const {
  // No '[' here: from this side it would open a command at the Local.
  return {"Hello, this is Rookline's robot.",
          "I play " + std::string(game::SideName(options_.playsWhite)) + ", with " +
              engine_.name() + " at level " + std::to_string(options_.level) + ".",
          "Type a move as a left bracket and four characters, like e2e4.", kNewGameHint,
          "A line with help in it shows this again."};
}

void RobotStation::modemNotReady(comm::SerialPort& port) {
  // A caller that does not read what it is told is let go, as one that
  // does not read its move is; the rest of what was going out goes with
  // the call.
  hangUpWith("the modem took no more bytes");
  port.hangUp();
}

void RobotStation::say(const std::string& line) {
  // What the robot says is typed chat: printable text, and Enter after
  // each line, cut at spaces so that no word is split at the window's edge.
  std::string text;
  for (const char c : line)
    if (c >= ' ' && c <= '~' && c != kCommandOpener) text += c;
  if (!callUp_) return;
  const CallerWaits callerWaits(port_);
  for (const std::string& piece : platform::WrappedLines(text, kChatLineWidth)) {
    port_.sendString(piece + "\r");
    if (!callUp_) return;
  }
}

void RobotStation::type(std::string_view bytes) {
  const CallerWaits callerWaits(port_);
  port_.sendString(bytes);
}

bool RobotStation::openPort() { return port_.openPort(kComPort, kBaud, 'N', 8, 1); }

// A byte from the port; when its ring is empty, the device is looked at
// first.
bool RobotStation::takeFromPort(std::uint8_t& byte) {
  if (port_.takeByte(byte)) return true;
  waiter_.glance();
  return port_.takeByte(byte);
}

bool RobotStation::modemCommand(const std::string& command) {
  port_.sendString(command + "\r");
  if (port_.takePlayerHangUp()) return false;  // the modem took nothing
  const auto deadline = waiter_.clock().now() + kModemPatience;
  comm::ModemResultReader words;
  for (;;) {
    std::uint8_t byte = 0;
    while (takeFromPort(byte)) {
      words.feed(byte);
      if (words.reply() == comm::CommandReply::Ok) return true;
      if (words.reply() == comm::CommandReply::Error) return false;
    }
    if (waiter_.clock().now() >= deadline || stopping()) return false;
    waiter_.waitUntil(deadline);
  }
}

bool RobotStation::prepareModem() {
  port_.closePort();
  if (!openPort()) {
    report_("the line cannot be opened: " + port_.openFailure());
    return false;
  }
  // Reset, no echo of commands, answer on the first ring.
  if (!modemCommand("ATZ") || !modemCommand("AT E0 S0=1")) {
    if (!stopping()) report_("the modem does not take the commands to answer calls");
    return false;
  }
  return true;
}

// True once the modem says CONNECT; what the caller sent after it waits in
// the port for the call.
bool RobotStation::awaitCall() {
  comm::ModemResultReader words;
  while (!stopping()) {
    std::uint8_t byte = 0;
    while (takeFromPort(byte))
      if (words.feed(byte) == comm::ModemResult::Connect) return true;
    if (stopping()) break;
    waiter_.waitUntil(platform::kForever);
  }
  return false;
}

void RobotStation::beginCall() {
  if (!port_.portOpen()) openPort();
  port_.takePlayerHangUp();  // what the driver cut off belongs to the last call
  callUp_ = true;
  given_.clear();
  givenAt_ = 0;
  heard_ = false;
  hangUpReason_.clear();
  movesPlayed_ = 0;
  movedOn_.reset();
  verdict_ = Verdict::Passed;
  reader_.reset();
  game_.reset();
  lastHeard_ = waiter_.clock().now();
  for (const auto& line : greeting()) say(line);
}

void RobotStation::hangUpWith(const std::string& why) {
  if (hangUpReason_.empty()) hangUpReason_ = why;
  callUp_ = false;
}

void RobotStation::handleText(const std::string& text) {
  const std::string lower = Lower(text);
  // The Local's own referee says whether it carries out en passant.
  if (text == game::kRefereeIsOn) game_.setRefereeOn(true);
  // An announcement that answers the robot's move before any board does
  // is the Local refusing it.
  if (text == game::kAnnouncementRule && verdict_ == Verdict::Pending) {
    verdict_ = Verdict::Refused;
    --movesPlayed_;  // it will be counted when it is typed again
  }
  // A command's own line ("[help]") is not a question to the robot.
  if (text.rfind(kCommandOpener, 0) != 0 && lower.find("help") != std::string::npos)
    for (const auto& line : greeting()) say(line);
}

void RobotStation::handleBoard(const FramedPosition& board) {
  const BoardReading reading = game_.see(board);
  // The Local has answered the robot's move with another board.
  if (verdict_ != Verdict::Passed && movedOn_ && !(*movedOn_ == board)) verdict_ = Verdict::Passed;
  switch (reading.standing) {
    case Standing::TheirTurn:
      return;
    case Standing::Over:
      if (!reading.sameBoard) say(reading.ending + " Good game! " + kNewGameHint);
      return;
    case Standing::Unreachable:
      if (!reading.sameBoard)
        say("I cannot play on from this position. Take a move back with back, or start anew "
            "with over, each after a left bracket.");
      return;
    case Standing::OurTurn:
      break;
  }
  // The same board drawn again while the move typed for it is on its way,
  // or come back to by taking that move back (so that the player may take
  // back their own move too). Reached again by a move, it is a new turn.
  if (movedOn_ && *movedOn_ == board && verdict_ != Verdict::Refused && !reading.oneMoveOn) {
    if (!reading.sameBoard)
      say("My move was taken back. I play again after your next move: take yours back too "
          "with back, after a left bracket.");
    return;
  }
  // Another frame is already here: that one is answered instead.
  if (frameWaiting()) return;
  const EngineQuestion question = game_.engineQuestion(options_.thinkingMs, options_.clock);
  const auto move = [&] {
    const CallerWaits callerWaits(port_);
    return engine_.bestMove(question);
  }();
  if (!move) {
    if (stopping()) return;
    say("My chess engine has stopped, so I hang up. Call again for a new game.");
    engine_.stop();
    hangUpWith("the engine stopped");
    return;
  }
  // Only on the board still current: when another frame came while the
  // engine thought, that one is read and answered instead.
  if (frameWaiting()) return;
  movedOn_ = board;
  verdict_ = Verdict::Pending;
  ++movesPlayed_;
  type(std::string(1, kCommandOpener) + RobotGame::typedMove(*move));
}

void RobotStation::handle(const CallEvent& event) {
  if (event.kind == CallEvent::Kind::Text) {
    handleText(event.text);
    return;
  }
  if (const auto board = ReadBoardFrame(event.frame)) handleBoard(*board);
}

// Whether a frame opens or closes in what has come and is not handled
// yet: the board being answered is then not the latest. What is still in
// the line beyond the port's ring is not looked at.
bool RobotStation::frameWaiting() {
  waiter_.pump();
  std::array<std::uint8_t, comm::SerialPort::kRingSize> waiting;
  const std::size_t count = port_.peek(waiting);
  std::string ahead = given_.substr(givenAt_);
  ahead.append(reinterpret_cast<const char*>(waiting.data()), count);
  return reader_.framesIn(ahead);
}

// The next byte to handle: one handed in, else one waiting in the port.
bool RobotStation::takeByte(std::uint8_t& byte) {
  if (givenAt_ < given_.size()) {
    byte = std::uint8_t(given_[givenAt_++]);
    return true;
  }
  if (!port_.takeByte(byte)) return false;
  heard_ = true;
  return true;
}

// Handles up to `most` of the bytes the robot has, in the order they came;
// how many.
std::size_t RobotStation::handleBytes(std::size_t most) {
  std::size_t handled = 0;
  std::uint8_t byte = 0;
  while (callUp_ && handled < most && takeByte(byte)) {
    ++handled;
    if (const auto event = reader_.feed(byte)) handle(*event);
  }
  return handled;
}

// Reads what the Local has sent, kLinePass bytes at most; false when the
// call is over.
bool RobotStation::drainLine() {
  std::size_t handled = 0;
  while (callUp_ && handled < kLinePass) {
    handled += handleBytes(kLinePass - handled);
    if (!callUp_ || handled >= kLinePass) break;
    waiter_.glance();  // the ring is empty: more may have come
    if (port_.bytesWaiting() == 0) break;
  }
  if (heard_) lastHeard_ = waiter_.clock().now();
  heard_ = false;
  return callUp_;
}

void RobotStation::takeLineBytes(std::string_view bytes) {
  given_.append(bytes);
  handleBytes(std::numeric_limits<std::size_t>::max());
  given_.clear();
  givenAt_ = 0;
}

void RobotStation::playCall() {
  while (callUp_ && !stopping()) {
    if (!drainLine()) break;
    if (port_.carrierLost()) {
      hangUpWith("the caller hung up");
      break;
    }
    const auto now = waiter_.clock().now();
    if (now - lastHeard_ >= kSilentCall) {
      say("Nothing has come for a long time, so I hang up.");
      hangUpWith("the caller was silent");
      break;
    }
    if (port_.bytesWaiting() == 0) waiter_.waitUntil(lastHeard_ + kSilentCall);
  }
  if (stopping() && hangUpReason_.empty()) hangUpReason_ = "the robot was stopped";
}

void RobotStation::endCall(const std::string& why) {
  {
    const CallerWaits callerWaits(port_);
    port_.awaitAllSent(kLastWordsPatience);
  }
  port_.takePlayerHangUp();  // a call the driver hung up is over now
  callUp_ = false;
  reader_.reset();
  report_("call ended: " + why + " (" + std::to_string(movesPlayed_) +
          (movesPlayed_ == 1 ? " move played)" : " moves played)"));
  log_.note("robot: call ended: " + why);
  // Nothing of the call is kept until the next.
  game_.reset();
  movedOn_.reset();
  given_ = std::string();
  givenAt_ = 0;
}

int RobotStation::run() {
  while (!stopping()) {
    if (!prepareModem()) {
      port_.closePort();
      return stopping() ? 0 : kNoModemExit;
    }
    if (!awaitCall()) break;
    std::string problem;
    if (!engine_.start(problem)) {
      // The engine died and does not start again: nobody can be played.
      report_("the engine cannot be started again: " + problem);
      beginCall();
      say("My chess engine cannot be started, so I hang up. Please call again later.");
      endCall("the engine cannot be started");
      if (options_.lineFd >= 0) break;
      continue;
    }
    engine_.newGame();
    report_("call started");
    log_.note("robot: call started");
    beginCall();
    playCall();
    endCall(hangUpReason_.empty() ? "the call ended" : hangUpReason_);
    if (options_.lineFd >= 0) break;  // its one call
  }
  port_.closePort();
  return 0;
}

}  // namespace rookline::robot
