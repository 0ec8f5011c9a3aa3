// The robot in a call, headless: a memory line, a fake clock and an engine
// that answers at once. Frames recorded from a headless Local's own board
// drawing arrive; what the robot types goes out on the line.
#include <gtest/gtest.h>

#include <functional>

#include "robot/RobotFrames.h"
#include "game/MoveList.h"
#include "game/NewGame.h"
#include "node/CommandInterpreter.h"
#include "node/Refereeing.h"
#include "tui/Windows.h"
#include "robot/RobotStation.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedWaiter.h"

namespace rookline::robot {
namespace {

// Answers with a chosen move when it is allowed, else the first allowed;
// or dies when told to.
class FakeEngine final : public ChessEngine {
 public:
  bool start(std::string&) override {
    ++starts;
    running = true;
    return true;
  }
  bool newGame() override { return running; }
  std::optional<std::string> bestMove(const EngineQuestion& question) override {
    questions.push_back(question);
    if (thinking) thinking();
    if (dies || !running) return std::nullopt;
    for (const auto& move : question.allowed)
      if (move == preferred) return move;
    return question.allowed.front();
  }
  void stop() override { running = false; }
  std::string name() const override { return engineName; }

  std::vector<EngineQuestion> questions;
  std::function<void()> thinking;  // runs while it thinks
  std::string preferred;
  std::string engineName = "Fake Engine 1";
  bool dies = false;
  bool running = false;
  int starts = 0;
};

struct RobotCallTest : ::testing::Test {
  RobotStation& robot(bool playsWhite = false) {
    options.playsWhite = playsWhite;
    options.thinkingMs = 50;
    station.emplace(line, script, engine, options, [this](const std::string& r) { reports.push_back(r); },
                    [] { return false; });
    engine.running = true;
    line.open({});
    station->beginCall();
    greeting = line.takeSent();
    return *station;
  }

  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter script{clock, keys};
  testing::MemoryDevice line;
  FakeEngine engine;
  RobotOptions options;
  std::optional<RobotStation> station;
  std::vector<std::string> reports;
  std::string greeting;
  testing::RecordingLocal local;
};

TEST_F(RobotCallTest, GreetsWithoutOpeningACommand) {
  robot();
  EXPECT_NE(greeting.find("I play Black, with Fake Engine 1 at level 10."), std::string::npos)
      << greeting;
  EXPECT_NE(greeting.find("e2e4"), std::string::npos);
  EXPECT_NE(greeting.find("over starts a new game"), std::string::npos);
  // A '[' from this side would open a command at the Local.
  EXPECT_EQ(greeting.find('['), std::string::npos);
  EXPECT_EQ(greeting.back(), '\r');
}

// The Local shows each line in its Message Window, 77 columns wide: a word
// cut at the edge, or a line that fills the last column and so leaves an
// empty one behind its Enter, is what the player would see otherwise.
TEST_F(RobotCallTest, WhatItSaysIsCutAtSpacesToFitTheLocalsMessageWindow) {
  engine.engineName = "Stockfish 15.1 with a very long name that some other engine may well have";
  RobotStation& r = robot();
  local.play("e2e4");
  local.play("f7f6");
  local.play("d1h5");
  local.play("a7a6");  // a board no game reaches: its sentence is long
  r.takeLineBytes(local.board());
  const std::string said = greeting + line.takeSent();
  std::vector<std::string> lines;
  std::string joined;
  for (std::size_t from = 0; from < said.size();) {
    const std::size_t end = said.find('\r', from);
    ASSERT_NE(end, std::string::npos) << said;
    lines.push_back(said.substr(from, end - from));
    joined += lines.back() + " ";
    from = end + 1;
  }
  for (const std::string& text : lines) {
    EXPECT_LE(text.size(), RobotStation::kChatLineWidth) << text;
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.front(), ' ') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
  // Nothing is lost at the cuts: the sentences read whole across them.
  EXPECT_NE(joined.find("I play Black, with " + engine.engineName + " at level 10."),
            std::string::npos)
      << said;
  EXPECT_NE(joined.find("I cannot play on from this position. Take a move back with back, or "
                        "start anew with over, each after a left bracket."),
            std::string::npos)
      << said;
}

TEST_F(RobotCallTest, AnswersABoardOnItsTurnWithATypedMove) {
  RobotStation& r = robot();
  r.takeLineBytes(local.board());  // White to move: nothing to do
  EXPECT_EQ(line.takeSent(), "");
  local.play("e2e4");
  engine.preferred = "e7e5";
  r.takeLineBytes(local.board());
  EXPECT_EQ(line.takeSent(), "[e7e5");
  ASSERT_EQ(engine.questions.size(), 1u);
  EXPECT_EQ(engine.questions[0].moves, std::vector<std::string>{"e2e4"});
  EXPECT_EQ(engine.questions[0].allowed.size(), 20u);
  EXPECT_EQ(engine.questions[0].thinkingMs, 50);
}

// Its move taken back, the robot waits, so the player can take back their
// own move too; the same move played again is a new turn, and is answered.
TEST_F(RobotCallTest, TheSameMovePlayedAgainAfterTakingBothBackIsAnswered) {
  RobotStation& r = robot();
  engine.preferred = "e7e5";
  local.play("e2e4");
  r.takeLineBytes(local.board());
  EXPECT_EQ(line.takeSent(), "[e7e5");
  local.play("e7e5");
  r.takeLineBytes(local.board());
  testing::RecordingLocal oneBack;
  oneBack.play("e2e4");  // [back] once: its move is gone
  r.takeLineBytes(oneBack.board());
  const std::string said = line.takeSent();
  EXPECT_NE(said.find("My move was taken back. I play again after your next move"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find('['), std::string::npos);
  r.takeLineBytes(oneBack.board());  // [show]: said once
  EXPECT_EQ(line.takeSent(), "");
  testing::RecordingLocal takenBack;  // [back] again: the opening
  r.takeLineBytes(takenBack.board());
  takenBack.play("e2e4");
  r.takeLineBytes(takenBack.board());
  EXPECT_EQ(line.takeSent(), "[e7e5");
}

TEST_F(RobotCallTest, PlaysWhiteFromTheFirstBoard) {
  RobotStation& r = robot(true);
  engine.preferred = "d2d4";
  r.takeLineBytes(local.board());
  EXPECT_EQ(line.takeSent(), "[d2d4");
}

TEST_F(RobotCallTest, MovesOnlyOnAWholeFrame) {
  RobotStation& r = robot();
  local.play("e2e4");
  const std::string frame = local.board();
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    r.takeLineBytes(frame.substr(i, 1));
    ASSERT_EQ(line.takeSent(), "") << "after byte " << i;
  }
  r.takeLineBytes(frame.substr(frame.size() - 1));
  EXPECT_EQ(line.takeSent().substr(0, 1), "[");
}

TEST_F(RobotCallTest, ARedrawWhileItsMoveIsOnTheWayIsNotAnsweredTwice) {
  RobotStation& r = robot();
  local.play("e2e4");
  const std::string frame = local.board();
  r.takeLineBytes(frame);
  ASSERT_EQ(line.takeSent().size(), 5u);
  r.takeLineBytes(frame);  // [show] or [size] at the Local
  EXPECT_EQ(line.takeSent(), "");
  // A refused move is announced; then the same board is played again.
  local.local.sent();
  game::Announce(local.local.context(), "That square holds none of your pieces.");
  r.takeLineBytes("\x9d]\r" + local.local.sent());
  r.takeLineBytes(frame);
  EXPECT_EQ(line.takeSent().size(), 5u);
}

// Drawn again in the other square width ([size] at the Local) while its
// move is on the way, the board is still the same board.
TEST_F(RobotCallTest, ARedrawInTheOtherSquareWidthIsNotAnsweredTwice) {
  RobotStation& r = robot();
  local.play("e2e4");
  r.takeLineBytes(local.board());
  ASSERT_EQ(line.takeSent().size(), 5u);
  auto& width = local.local.station.squareWidth;
  width = std::int16_t(width == 3 ? 2 : 3);
  r.takeLineBytes(local.board());
  EXPECT_EQ(line.takeSent(), "");
  EXPECT_EQ(engine.questions.size(), 1u);
}

TEST_F(RobotCallTest, TwoBoardsInARowAreAnsweredOnlyForTheLast) {
  RobotStation& r = robot();
  local.play("e2e4");
  const std::string first = local.board();
  local.play("e7e5");
  local.play("g1f3");
  r.takeLineBytes(first + local.board());
  const std::string sent = line.takeSent();
  EXPECT_EQ(sent.size(), 5u) << sent;
  // The engine is not even asked about the board already gone.
  EXPECT_EQ(engine.questions.size(), 1u);
}

TEST_F(RobotCallTest, AListOrChatIsNoBoardAndHelpBringsTheGreeting) {
  RobotStation& r = robot();
  local.play("e2e4");
  local.local.sent();
  game::ListMoves(local.local.context());
  r.takeLineBytes(local.local.sent());
  EXPECT_EQ(line.takeSent(), "");
  r.takeLineBytes("\x9e[help\x9d]\r");  // the Local's own [help] command
  EXPECT_EQ(line.takeSent(), "");
  r.takeLineBytes("how do I play? helx\bp please\r");
  EXPECT_EQ(line.takeSent(), greeting);
  r.takeLineBytes("hello there\r");  // chat is never echoed
  EXPECT_EQ(line.takeSent(), "");
}

TEST_F(RobotCallTest, AnUnreachableBoardIsSaidOnceAndPlayResumes) {
  RobotStation& r = robot();
  local.play("e2e4");
  local.play("f7f6");
  local.play("d1h5");  // check
  local.play("a7a6");  // Black leaves its king in check: no game gets here
  const std::string strange = local.board();
  r.takeLineBytes(strange);
  const std::string said = line.takeSent();
  EXPECT_NE(said.find("I cannot play on from this position."), std::string::npos) << said;
  EXPECT_EQ(said.find('['), std::string::npos);
  r.takeLineBytes(strange);
  EXPECT_EQ(line.takeSent(), "");
  EXPECT_TRUE(engine.questions.empty());
  testing::RecordingLocal fresh;
  fresh.play("d2d4");
  r.takeLineBytes(fresh.board());
  EXPECT_EQ(line.takeSent().substr(0, 1), "[");
}

TEST_F(RobotCallTest, MateIsSaidAsAGoodGame) {
  RobotStation& r = robot();
  for (const char* move : {"e2e4", "e7e5", "d1h5", "b8c6", "f1c4", "g8f6", "h5f7"})
    local.play(move);
  r.takeLineBytes(local.board());
  const std::string said = line.takeSent();
  EXPECT_NE(said.find("Checkmate: White wins. Good game!"), std::string::npos) << said;
  EXPECT_EQ(said.find('['), std::string::npos);
  EXPECT_TRUE(engine.questions.empty());
}

TEST_F(RobotCallTest, AnEngineThatDiesIsSaidAndTheCallHungUp) {
  RobotStation& r = robot();
  engine.dies = true;
  local.play("e2e4");
  r.takeLineBytes(local.board());
  const std::string said = line.takeSent();
  EXPECT_NE(said.find("My chess engine has stopped"), std::string::npos) << said;
  EXPECT_EQ(said.find('['), std::string::npos);
  EXPECT_FALSE(r.callUp());
  EXPECT_FALSE(engine.running);
}

// While the engine thinks, and while the robot waits for the line to take
// a byte, the caller's bytes and hang-up wait in the line: a device still
// asked for them would wake those waits at once, again and again.
TEST_F(RobotCallTest, NothingIsAskedOfTheLineWhileTheEngineThinks) {
  RobotStation& r = robot();
  std::vector<bool> wantedWhileThinking;
  engine.thinking = [&] { wantedWhileThinking.push_back(line.wantsRead); };
  local.play("e2e4");
  r.takeLineBytes(local.board());
  EXPECT_EQ(wantedWhileThinking, std::vector<bool>{false});
  EXPECT_TRUE(line.wantsRead);  // and afterwards the caller is heard again
  EXPECT_EQ(line.takeSent().substr(0, 1), "[");

  line.clearToSend = false;
  std::vector<bool> wantedWhileSending;
  script.call([&] { wantedWhileSending.push_back(line.wantsRead); });
  r.takeLineBytes("help\r");
  EXPECT_EQ(wantedWhileSending, std::vector<bool>{false});
  EXPECT_TRUE(line.wantsRead);
}

// A caller that floods the line: the robot reads no further ahead of what
// it handles than the port's ring holds, and the rest waits in the line.
TEST_F(RobotCallTest, AFloodBehindABoardStaysInTheLine) {
  RobotStation& r = robot();
  const std::string chat = std::string(200, 'x') + "\r";
  constexpr std::size_t kLines = 5000;  // 1 MB
  for (std::size_t i = 0; i < kLines; ++i) line.arrive(chat);
  local.play("e2e4");
  r.takeLineBytes(local.board());
  // Looking ahead for a newer board, it found none in what it read.
  EXPECT_EQ(line.takeSent().substr(0, 1), "[");
  EXPECT_GE(line.incoming.size(), kLines * chat.size() - comm::SerialPort::kRingSize);
}

// What it says goes out as the caller reads it: one that reads nothing is
// let go once the line has taken nothing for the port's patience, not kept
// waiting that long for every line the robot has to say.
TEST_F(RobotCallTest, ACallerThatReadsNothingIsLetGo) {
  RobotStation& r = robot();
  line.clearToSend = false;
  const auto before = clock.now();
  std::string asks;
  for (int i = 0; i < 20; ++i) asks += "help\r";
  r.takeLineBytes(asks);
  EXPECT_FALSE(r.callUp());
  EXPECT_LE(clock.now() - before, comm::SerialPort::kSendPatience);
}

// A line slow to take a byte, but within the port's patience, keeps the
// call: what the robot says waits for it and goes out whole.
TEST_F(RobotCallTest, ALineThatTakesItsBytesWithinThePatienceKeepsTheCall) {
  RobotStation& r = robot();
  line.clearToSend = false;
  script.pause(comm::SerialPort::kSendPatience - std::chrono::milliseconds(100));
  script.call([&] { line.clearToSend = true; });
  r.takeLineBytes("help\r");
  EXPECT_TRUE(r.callUp());
  EXPECT_EQ(line.takeSent(), greeting);
  EXPECT_TRUE(script.scriptDone());
}

// The robot against a whole Local Node with its referee on: what the Local
// sends goes to the robot, and a move the robot types is carried out at the
// Local as its command.
struct RobotAgainstReferee {
  RobotAgainstReferee() {
    host.station.refereeOn = true;
    game::NewGame(host.context());
    host.goOnline();
    tui::SelectWindow(host.station.console, host.station.toolkit.boardWindow);
    tui::SelectWindow(host.station.console, host.station.toolkit.messageWindow);
    host.script.keys("\r\r");  // the names before White's first move
    options.thinkingMs = 50;
    robot.emplace(line, script, engine, options, [](const std::string&) {}, [] { return false; });
    engine.running = true;
    line.open({});
    robot->beginCall();
    line.takeSent();
    host.sent();
    node::RefereeNewGame(host.station);
    EXPECT_EQ(relay(), "");
  }
  // The player's command at the Local ("F2F3", "BACK"); what the Local
  // sent for it, and what the robot typed in answer (its moves carried out
  // at the Local in turn) in `typed`.
  std::string player(const char* command, std::string* typed = nullptr) {
    host.sent();
    node::InterpretCommand(host.station, command);
    const std::string said = host.sent();
    const std::string answer = relay(said);
    if (typed != nullptr) *typed = answer;
    return said;
  }
  std::string relay(std::string fromLocal = {}) {
    if (fromLocal.empty()) fromLocal = host.sent();
    std::string typed;
    for (;;) {
      robot->takeLineBytes(fromLocal);
      const std::string sent = line.takeSent();
      typed += sent;
      if (sent.size() != 5 || sent[0] != '[') return typed;
      node::InterpretCommand(host.station, sent.substr(1));
      fromLocal = host.sent();
      lastAnswer = fromLocal;
    }
  }

  testing::HeadlessStation host;
  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter script{clock, keys};
  testing::MemoryDevice line;
  FakeEngine engine;
  RobotOptions options;
  std::optional<RobotStation> robot;
  std::string lastAnswer;  // what the Local sent after the robot's last move
};

// After the robot's move the Local says more than the board (check, mate, a
// refusal of the player's next move); none of it refuses the robot's move,
// and [back] leaves the robot waiting, twice in a row.
TEST(RobotAgainstRefereeTest, BackAfterTheRobotsMoveIsNotAnsweredByPlayingItAgain) {
  struct Case {
    const char* name;
    std::vector<const char*> playerMoves;  // each answered by the robot
    std::vector<const char*> robotMoves;
    const char* saidAfterRobot;  // by the Local, after the robot's last move
    const char* refusedPlayerMove;  // then; null for none
  };
  for (const Case& c : {
           Case{"check", {"F2F3", "E2E4"}, {"e7e5", "d8h4"}, "  Check.", nullptr},
           Case{"mate", {"F2F3", "G2G4"}, {"e7e5", "d8h4"}, "  Checkmate. Black wins.", nullptr},
           Case{"refusal", {"E2E4"}, {"e7e5"}, "", "E1E3"},
       }) {
    SCOPED_TRACE(c.name);
    RobotAgainstReferee t;
    std::string typed;
    for (std::size_t i = 0; i < c.playerMoves.size(); ++i) {
      t.engine.preferred = c.robotMoves[i];
      t.player(c.playerMoves[i], &typed);
      ASSERT_TRUE(typed.starts_with(std::string("[") + c.robotMoves[i])) << typed;
    }
    EXPECT_NE(t.lastAnswer.find(c.saidAfterRobot), std::string::npos) << t.lastAnswer;
    if (c.refusedPlayerMove != nullptr) {
      const std::string refused = t.player(c.refusedPlayerMove, &typed);
      ASSERT_EQ(refused.find('\x18'), std::string::npos) << "not refused: " << refused;
      ASSERT_NE(refused.find(std::string(game::kAnnouncementRule)), std::string::npos) << refused;
      EXPECT_EQ(typed, "");
    }
    const int moveNumber = t.host.game().moveNumber;
    const std::uint8_t toMove = t.host.game().whiteToMove;
    // [back]: the robot's move is gone, and stays gone.
    t.player("BACK", &typed);
    EXPECT_EQ(typed.find('['), std::string::npos) << typed;
    EXPECT_NE(typed.find("My move was taken back."), std::string::npos) << typed;
    EXPECT_NE(t.host.game().whiteToMove, toMove);
    // [back] again: the player's move is gone too; the robot waits.
    t.player("BACK", &typed);
    EXPECT_EQ(typed, "");
    EXPECT_EQ(t.host.game().whiteToMove, toMove);
    EXPECT_LT(t.host.game().moveNumber, moveNumber);
    // The player's move again is a new turn, answered once.
    if (game::NamesDue(t.host.game())) t.host.script.keys("\r\r");
    t.player(c.playerMoves.back(), &typed);
    EXPECT_TRUE(typed.starts_with(std::string("[") + c.robotMoves.back())) << typed;
    t.player("SHOW", &typed);
    EXPECT_EQ(typed, "");
    // Each move the Local carried out counts once: the one taken back and
    // played anew counts again, a redraw or a [back] never.
    EXPECT_EQ(t.robot->movesPlayed(), int(c.robotMoves.size()) + 1);
  }
}

// The Local's notice that its referee is on, in the words the Local says
// it with, lets the robot take en passant.
TEST(RobotAgainstRefereeTest, TheRefereesNoticeLetsItTakeEnPassant) {
  RobotAgainstReferee t;
  std::string typed;
  t.engine.preferred = "e7e5";
  t.player("H2H3", &typed);
  ASSERT_EQ(typed, "[e7e5");
  t.engine.preferred = "e5e4";
  t.player("H3H4", &typed);
  ASSERT_EQ(typed, "[e5e4");
  t.engine.preferred = "e4d3";
  t.player("D2D4", &typed);
  EXPECT_EQ(typed, "[e4d3");
  const auto& allowed = t.engine.questions.back().allowed;
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), "e4d3"), allowed.end());
}

// Its own move refused, the robot is answered by an announcement and no
// board: the same board again is its turn again, and only the move the
// Local carries out is counted.
TEST_F(RobotCallTest, AMoveTypedAgainAfterARefusalIsCountedOnce) {
  RobotStation& r = robot();
  engine.preferred = "e7e5";
  local.play("e2e4");
  const std::string frame = local.board();
  r.takeLineBytes(frame);
  ASSERT_EQ(line.takeSent(), "[e7e5");
  local.local.sent();
  game::Announce(local.local.context(), "It is not your turn.");
  r.takeLineBytes("\x9d]\r" + local.local.sent());
  EXPECT_EQ(r.movesPlayed(), 0);
  r.takeLineBytes(frame);
  ASSERT_EQ(line.takeSent(), "[e7e5");
  local.play("e7e5");
  r.takeLineBytes(local.board());
  EXPECT_EQ(r.movesPlayed(), 1);
  // What the Local announces after the board is not about the robot's move.
  local.local.sent();
  game::Announce(local.local.context(), "Check.");
  r.takeLineBytes(local.local.sent());
  r.takeLineBytes(frame);  // [back]
  EXPECT_EQ(line.takeSent().find('['), std::string::npos);
  EXPECT_EQ(r.movesPlayed(), 1);
}

}  // namespace
}  // namespace rookline::robot

namespace rookline::robot {
namespace {

// A modem on a memory line: answers each command line with OK, and the
// test brings calls in and lets them drop.
class AnsweringModem final : public platform::SerialDevice {
 public:
  bool open(const platform::LineSettings&) override {
    isOpen = true;
    return true;
  }
  void close() override {
    if (carrierUp) ++hangUps;
    isOpen = false;
    carrierUp = false;
    unsent.clear();  // what the line had not taken is lost with the call
  }
  std::size_t read(std::span<std::uint8_t> into) override {
    std::size_t n = 0;
    while (n < into.size() && !incoming.empty()) {
      into[n++] = std::uint8_t(incoming.front());
      incoming.erase(0, 1);
    }
    return n;
  }
  bool readyToSend() const override { return isOpen && unsent.size() < kHeld; }
  bool write(std::uint8_t byte) override {
    if (!isOpen) return false;
    if (carrierUp && slowLine) {
      unsent += char(byte);
      return true;
    }
    if (carrierUp) {
      sent += char(byte);
      return true;
    }
    command += char(byte);
    if (byte == '\r') {
      commands.push_back(command);
      incoming += "OK\r\n";
      if (callWithAnswerOk && command == "AT E0 S0=1\r") callComesIn();
      command.clear();
    }
    return true;
  }
  bool carrier() const override { return carrierUp; }
  bool allSent() const override { return unsent.empty(); }
  void wantRead(bool) override {}
  void wantWrite(bool) override {}
  // A slow line: what is held leaves at the next wake-up.
  void service() override {
    sent += unsent;
    unsent.clear();
  }

  void callComesIn() {
    incoming += "RING\r\nCONNECT 2400\r\n";
    carrierUp = true;
  }

  static constexpr std::size_t kHeld = 64;
  bool isOpen = false;
  bool carrierUp = false;
  bool slowLine = false;  // bytes wait in `unsent` until service() sends them
  bool callWithAnswerOk = false;  // a call comes in right behind the OK to answering
  int hangUps = 0;
  std::string incoming, command, sent, unsent;
  std::vector<std::string> commands;
};

TEST(RobotRun, AnswersCallAfterCallUntilStopped) {
  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter script{clock, keys};
  AnsweringModem modem;
  FakeEngine engine;
  RobotOptions options;
  std::vector<std::string> reports;
  bool stop = false;
  RobotStation station(modem, script, engine, options,
                       [&](const std::string& r) { reports.push_back(r); }, [&] { return stop; });
  testing::RecordingLocal local;
  local.play("e2e4");
  const std::string board = local.board();

  script.call([&] { modem.callComesIn(); });
  script.call([&] { modem.incoming += board; });
  script.call([&] {
    EXPECT_NE(modem.sent.find("Rookline's robot"), std::string::npos) << modem.sent;
    EXPECT_EQ(modem.sent.substr(modem.sent.size() - 5, 1), "[") << modem.sent;
    modem.sent.clear();
    modem.carrierUp = false;  // the caller hangs up
  });
  script.call([&] { modem.callComesIn(); });  // a caller who says nothing
  script.pause(RobotStation::kSilentCall + std::chrono::minutes(1));
  script.call([&] {
    EXPECT_NE(modem.sent.find("Nothing has come for a long time"), std::string::npos)
        << modem.sent;
    stop = true;
  });
  EXPECT_EQ(station.run(), 0);
  EXPECT_TRUE(script.scriptDone());

  const std::vector<std::string> expected = {
      "call started", "call ended: the caller hung up (1 move played)", "call started",
      "call ended: the caller was silent (0 moves played)"};
  EXPECT_EQ(reports, expected);
  // Each call's end sets the modem to answer afresh.
  EXPECT_EQ(std::count(modem.commands.begin(), modem.commands.end(), "AT E0 S0=1\r"), 3);
  EXPECT_EQ(modem.hangUps, 1);  // the silent caller; the first hung up by itself
  EXPECT_FALSE(modem.isOpen);
  EXPECT_EQ(engine.starts, 2);  // asked to be running for each call
}

// The call loop works through a flood a pass at a time and still answers
// the board behind it.
TEST(RobotRun, ABoardBehindAFloodIsAnswered) {
  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter script{clock, keys};
  AnsweringModem modem;
  FakeEngine engine;
  bool stop = false;
  RobotStation station(modem, script, engine, RobotOptions{}, [](const std::string&) {},
                       [&] { return stop; });
  testing::RecordingLocal local;
  local.play("e2e4");
  std::string flood;
  while (flood.size() < 4 * RobotStation::kLinePass) flood += std::string(200, 'x') + "\r";

  script.call([&] { modem.callComesIn(); });
  script.call([&] { modem.incoming += flood + local.board(); });
  for (int i = 0; i < 8; ++i) script.pause(std::chrono::seconds(1));
  script.call([&] {
    EXPECT_EQ(modem.incoming, "");
    EXPECT_EQ(modem.sent.substr(modem.sent.size() - 5, 1), "[") << modem.sent;
    stop = true;
  });
  EXPECT_EQ(station.run(), 0);
  EXPECT_TRUE(script.scriptDone());
}

// What the robot says before it hangs up reaches the caller: the hang-up
// waits (a little) for the line to take it.
TEST(RobotRun, ItsLastWordsLeaveBeforeItHangsUp) {
  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter script{clock, keys};
  AnsweringModem modem;
  modem.slowLine = true;
  FakeEngine engine;
  engine.dies = true;
  bool stop = false;
  RobotStation station(
      modem, script, engine, RobotOptions{},
      [&](const std::string& report) { stop = stop || report.starts_with("call ended"); },
      [&] { return stop; });
  testing::RecordingLocal local;
  local.play("e2e4");
  script.call([&] { modem.callComesIn(); });
  script.call([&] { modem.incoming += local.board(); });
  EXPECT_EQ(station.run(), 0);
  EXPECT_EQ(modem.hangUps, 1);
  const std::string lastWords =
      "My chess engine has stopped, so I hang up. Call again for a new game.\r";
  ASSERT_GE(modem.sent.size(), lastWords.size());
  EXPECT_EQ(modem.sent.substr(modem.sent.size() - lastWords.size()), lastWords) << modem.sent;
}

// The modem's words are read as the stations read them, a whole line each
// however the bytes come: "CONNECTED" is no CONNECT, a word cut between two
// reads is read whole, and a call that comes in the same read as the OK
// before it is not thrown away with what followed the OK.
TEST(RobotRun, AnswersTheModemsConnectAsTheStationsReadIt) {
  struct Case {
    const char* name;
    std::vector<std::string> arrivals;  // each at a wake-up, with the carrier up
    std::size_t answeredAfter;  // how many arrivals before the greeting
    bool callWithAnswerOk;
  };
  for (const Case& c : {
           Case{"CutWord", {"RING\r\nCONN", "ECT 2400\r\n"}, 2, false},
           Case{"Connected", {"RING\r\nCONNECTED\r\n", "CONNECT\r\n"}, 2, false},
           Case{"ConnectInsideALine", {"RING\r\nNO CONNECT 2400\r\n", "CONNECT/ARQ\r\n"}, 2,
                false},
           Case{"CallWithTheOk", {}, 0, true},
       }) {
    SCOPED_TRACE(c.name);
    testing::FakeClock clock;
    platform::KeyBuffer keys;
    testing::ScriptedWaiter script{clock, keys};
    AnsweringModem modem;
    modem.callWithAnswerOk = c.callWithAnswerOk;
    FakeEngine engine;
    std::vector<std::string> reports;
    bool stop = false;
    RobotStation station(modem, script, engine, RobotOptions{},
                         [&](const std::string& r) { reports.push_back(r); }, [&] { return stop; });
    const auto greeted = [&] { return modem.sent.find("Rookline's robot") != std::string::npos; };
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
      script.call([&, i] {
        EXPECT_FALSE(greeted()) << "greeted after " << i << " arrivals: " << modem.sent;
        modem.incoming += c.arrivals[i];
        modem.carrierUp = true;
      });
    }
    script.call([&] {
      EXPECT_TRUE(greeted()) << modem.sent;
      stop = true;
    });
    EXPECT_EQ(station.run(), 0);
    EXPECT_TRUE(script.scriptDone());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), "call started");
  }
}

TEST(RobotRun, AModemThatRefusesToAnswerEndsTheRun) {
  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter script{clock, keys};
  testing::MemoryDevice silentModem;  // takes commands, answers nothing
  FakeEngine engine;
  std::vector<std::string> reports;
  RobotStation station(silentModem, script, engine, RobotOptions{},
                       [&](const std::string& r) { reports.push_back(r); }, [] { return false; });
  script.pause(RobotStation::kModemPatience + std::chrono::seconds(1));
  EXPECT_EQ(station.run(), RobotStation::kNoModemExit);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "the modem does not take the commands to answer calls");
}

}  // namespace
}  // namespace rookline::robot
