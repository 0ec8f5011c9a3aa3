#include "robot/RobotStation.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "game/LineTexts.h"
#include "platform/event/Waiter.h"
#include "platform/system/TextWrap.h"


namespace rookline::robot {
namespace {

constexpr std::string_view kCommandOpener = "[";

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \r\n");
  return std::string(text.substr(first, last - first + 1));
}

const std::string kNewGameHint = "A left bracket and over starts a new game.";

// While the robot waits for something other than the caller (the engine's
// move, the line taking a byte), what the caller sends stays in the line
// until it reads again: the device is told, or each byte arriving (and a
// hang-up) would wake the wait over and over, and it would spin.
class CallerWaits {
 public:
  explicit CallerWaits(platform::SerialDevice& device) : device_(device) { device_.wantRead(false); }
  ~CallerWaits() { device_.wantRead(true); }
  CallerWaits(const CallerWaits&) = delete;
  CallerWaits& operator=(const CallerWaits&) = delete;

 private:
  platform::SerialDevice& device_;
};

}  // namespace

RobotStation::RobotStation(platform::SerialDevice& device, platform::Waiter& waiter,
                           ChessEngine& engine, const RobotOptions& options,
                           std::function<void(const std::string&)> report,
                           std::function<bool()> stopRequested, platform::DiagnosticLog& log)
    : device_(device),
      waiter_(waiter),
      engine_(engine),
      options_(options),
      report_(std::move(report)),
      stopRequested_(std::move(stopRequested)),
      log_(log),
      game_(options.playsWhite) {
  waiter_.add(device_);
}

RobotStation::~RobotStation() { waiter_.remove(device_); }

std::vector<std::string> RobotStation::greeting() const {
  // No '[' here: from this side it would open a command at the Local.
  return {"Hello, this is Rookline's robot.",
          "I play " + std::string(options_.playsWhite ? "White" : "Black") + ", with " +
              engine_.name() + " at level " + std::to_string(options_.level) + ".",
          "Type a move as a left bracket and four characters, like e2e4.", kNewGameHint,
          "A line with help in it shows this again."};
}

bool RobotStation::send(std::string_view bytes) {
  for (const char c : bytes) {
    if (!device_.readyToSend()) {
      // Sleep until the line takes a byte (the waiter watches for it), a
      // stop signal or the patience runs out.
      const auto deadline = waiter_.clock().now() + kSendPatience;
      const CallerWaits callerWaits(device_);
      device_.wantWrite(true);
      while (!device_.readyToSend() && waiter_.clock().now() < deadline && !stopping())
        waiter_.waitUntil(deadline);
      device_.wantWrite(false);
      if (!device_.readyToSend()) return false;
    }
    if (!device_.write(std::uint8_t(c))) return false;
  }
  return true;
}

void RobotStation::say(const std::string& line) {
  // What the robot says is typed chat: printable text, and Enter after
  // each line, cut at spaces so that no word is split at the window's edge.
  std::string text;
  for (const char c : line)
    if (c >= ' ' && c <= '~' && c != '[') text += c;
  // A caller that does not read what it is told is let go, as one that
  // does not read its move is.
  if (!callUp_) return;
  for (const std::string& piece : platform::WrappedLines(text, kChatLineWidth)) {
    if (!send(piece + "\r")) {
      hangUpWith("the modem took no more bytes");
      return;
    }
  }
}

bool RobotStation::modemCommand(const std::string& command) {
  modemWords_.clear();
  if (!send(command + "\r")) return false;
  const auto deadline = waiter_.clock().now() + kModemPatience;
  std::string words;
  for (;;) {
    std::array<std::uint8_t, 256> buffer{};
    const std::size_t n = device_.read(buffer);
    words.append(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    if (words.find("OK") != std::string::npos) return true;
    if (words.find("ERROR") != std::string::npos) return false;
    if (waiter_.clock().now() >= deadline || stopping()) return false;
    if (n == 0) waiter_.waitUntil(deadline);
  }
}

bool RobotStation::prepareModem() {
  device_.close();
  if (!device_.open(platform::LineSettings{})) {
    report_("the line cannot be opened: " + device_.openFailure());
    return false;
  }
  // Reset, no echo of commands, answer on the first ring.
  if (!modemCommand("ATZ") || !modemCommand("AT E0 S0=1")) {
    if (!stopping()) report_("the modem does not take the commands to answer calls");
    return false;
  }
  return true;
}

std::optional<std::string> RobotStation::awaitCall() {
  modemWords_.clear();
  while (!stopping()) {
    std::array<std::uint8_t, 256> buffer{};
    const std::size_t n = device_.read(buffer);
    for (std::size_t i = 0; i < n; ++i) {
      const char c = char(buffer[i]);
      if (c != '\r' && c != '\n') {
        if (modemWords_.size() < 80) modemWords_ += c;
        continue;
      }
      const std::string word = Trimmed(modemWords_);
      modemWords_.clear();
      if (word.rfind("CONNECT", 0) == 0) {
        // What the caller sent before the answer follows the word.
        return std::string(reinterpret_cast<const char*>(buffer.data()) + i + 1, n - i - 1);
      }
    }
    if (n == 0) waiter_.waitUntil(platform::kForever);
  }
  return std::nullopt;
}

void RobotStation::beginCall() {
  callUp_ = true;
  pending_.clear();
  nextPending_ = 0;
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

void RobotStation::handleBoard(const FramedBoard& board) {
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
  pullFromDevice();
  if (reader_.framesIn(std::string_view(pending_).substr(nextPending_))) return;
  const EngineQuestion question{game_.baseFen(), game_.movesSinceBase(), game_.playableMoves(),
                                options_.thinkingMs};
  const auto move = [&] {
    const CallerWaits callerWaits(device_);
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
  pullFromDevice();
  if (reader_.framesIn(std::string_view(pending_).substr(nextPending_))) return;
  movedOn_ = board;
  verdict_ = Verdict::Pending;
  ++movesPlayed_;
  if (!send(std::string(kCommandOpener) + RobotGame::typedMove(*move)))
    hangUpWith("the modem took no more bytes");
}

void RobotStation::handle(const CallEvent& event) {
  if (event.kind == CallEvent::Kind::Text) {
    handleText(event.text);
    return;
  }
  if (const auto board = ReadBoardFrame(event.frame)) handleBoard(*board);
}

// Tops the bytes not yet handled up to kReadAhead; returns how many came.
std::size_t RobotStation::pullFromDevice() {
  pending_.erase(0, nextPending_);  // handle() may be under way: its place moves with it
  nextPending_ = 0;
  std::array<std::uint8_t, kReadAhead> buffer{};
  std::size_t got = 0;
  while (pending_.size() < kReadAhead) {
    const std::size_t n =
        device_.read(std::span(buffer.data(), kReadAhead - pending_.size()));
    if (n == 0) break;
    lastHeard_ = waiter_.clock().now();
    pending_.append(reinterpret_cast<const char*>(buffer.data()), n);
    got += n;
  }
  return got;
}

// Bytes are read in the order they came, also when a board's answer looks
// ahead for the next frame: handle() may add to pending_ but reads none.
void RobotStation::processPending() {
  if (processing_) return;
  processing_ = true;
  while (nextPending_ < pending_.size() && callUp_) {
    const auto byte = std::uint8_t(pending_[nextPending_++]);
    if (const auto event = reader_.feed(byte)) handle(*event);
  }
  if (nextPending_ >= pending_.size() || !callUp_) {
    pending_.clear();
    nextPending_ = 0;
  }
  processing_ = false;
}

// Reads what the Local has sent, kLinePass bytes at most; false when the
// call is over.
bool RobotStation::drainLine() {
  std::size_t handled = 0;
  while (callUp_ && handled < kLinePass) {
    const std::size_t got = pullFromDevice();
    processPending();
    if (got == 0) break;
    handled += got;
  }
  return callUp_;
}

void RobotStation::takeLineBytes(std::string_view bytes) {
  pending_.append(bytes);
  processPending();
}

void RobotStation::playCall() {
  while (callUp_ && !stopping()) {
    if (!drainLine()) break;
    if (!device_.carrier()) {
      hangUpWith("the caller hung up");
      break;
    }
    const auto now = waiter_.clock().now();
    if (now - lastHeard_ >= kSilentCall) {
      say("Nothing has come for a long time, so I hang up.");
      hangUpWith("the caller was silent");
      break;
    }
    waiter_.waitUntil(lastHeard_ + kSilentCall);
  }
  if (stopping() && hangUpReason_.empty()) hangUpReason_ = "the robot was stopped";
}

void RobotStation::letLastWordsOut() {
  const auto deadline = waiter_.clock().now() + kLastWordsPatience;
  const CallerWaits callerWaits(device_);
  device_.wantWrite(true);
  while (!device_.allSent() && device_.carrier() && waiter_.clock().now() < deadline)
    waiter_.waitUntil(deadline);
  device_.wantWrite(false);
}

void RobotStation::endCall(const std::string& why) {
  letLastWordsOut();
  callUp_ = false;
  reader_.reset();
  report_("call ended: " + why + " (" + std::to_string(movesPlayed_) +
          (movesPlayed_ == 1 ? " move played)" : " moves played)"));
  log_.note("robot: call ended: " + why);
  // Nothing of the call is kept until the next.
  game_.reset();
  movedOn_.reset();
  pending_ = std::string();
  nextPending_ = 0;
}

int RobotStation::run() {
  while (!stopping()) {
    if (!prepareModem()) {
      device_.close();
      return stopping() ? 0 : kNoModemExit;
    }
    const auto early = awaitCall();
    if (!early) break;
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
    takeLineBytes(*early);
    playCall();
    endCall(hangUpReason_.empty() ? "the call ended" : hangUpReason_);
    if (options_.lineFd >= 0) break;  // its one call
  }
  device_.close();
  return 0;
}

}  // namespace rookline::robot
