// The robot with the real engine: a Rookline Local with the referee on calls
// `rookline --robot` and plays a game against it; a second caller is turned
// away while the call is up; after the Local hangs up a new caller gets a
// new game; SIGTERM ends the robot with 0 and no engine left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningRobot.h"
#include "e2e/RunningStation.h"
#include "game/ChessPosition.h"
#include "node/RobotProgram.h"
#include "platform/event/Clock.h"
#include "platform/event/PollWaiter.h"
#include "robot/RobotFrames.h"
#include "robot/RobotGame.h"
#include "robot/UciEngine.h"

namespace rookline::e2e {
namespace {

// The number only has to agree with itself: callFromLocal writes it into the Local's phone book
// beside robotPort_ and then types it at the dial prompt, so the call ends up at the robot's
// loopback port.
constexpr std::string_view kRobotNumber = "5557626";
// Sets both the robot's own limit (--robot-time) and the test's. The wait for an answer is 300 /
// 1000 + 10 seconds, which integer division makes 10 s; the stricter check afterwards allows 300
// ms plus one second.
constexpr int kRobotThinkingMs = 300;
// An upper bound on turns: the game may end sooner by running out of legal moves, but the test
// still wants ten answers from the robot.
constexpr int kWhiteMoves = 20;

// The last move and move number in a finished board of the Local's screen.
struct Panel {
  int moveNumber = 0;
  std::string lastMove;
};
// Returns nullopt for a screen without a board or with one only partly drawn. Callers poll it
// through waitFor, so nullopt just means that the next screen is looked at.
std::optional<Panel> ReadPanel(const Screen& screen) {
  if (!Contains(screen.boardWindow(), "Black Player")) return std::nullopt;
  const std::string board = Printable(screen.boardWindow());
  const auto move = board.find("Move : #");
  const auto last = board.find("Last Move : ");
  const auto bottom = ToUtf8(screen.row(23));
  // The side's name in the bottom row is required along with both labels, so a board whose lower
  // edge is not drawn yet is refused.
  if (move == std::string::npos || last == std::string::npos ||
      (bottom.find("White") == std::string::npos && bottom.find("Black") == std::string::npos))
    return std::nullopt;
  Panel panel;
  // "Move : #" is 8 characters long, so atoi starts on the first digit and stops at whatever
  // follows the number. The '#' keeps the search from matching inside "Last Move : ".
  panel.moveNumber = std::atoi(board.c_str() + move + 8);
  panel.lastMove = board.substr(last + 12, 4);
  // Before the first move the field is blank. Any blank among the four characters therefore counts
  // as no move, and the empty string tells callers so.
  if (panel.lastMove.find(' ') != std::string::npos) panel.lastMove.clear();
  return panel;
}

// Turns move text from the screen or from an engine into a move of this position by comparing it
// with the engine text of each legal move. An illegal or garbled text gives nullopt, so this is
// also the legality check.
std::optional<game::ChessMove> Find(const game::ChessPosition& position, const std::string& move) {
  std::string lower = move;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  for (const auto& legal : position.legalMoves()) {
    const std::string text = robot::EngineMoveText(legal);
    // The screen shows four characters and no promotion piece, so "E7E8" becomes "e7e8" and also
    // matches the legal move "e7e8q". Full engine text such as "e7e8q" matches by the first
    // comparison.
    if (text == lower || text == lower + "q") return legal;
  }
  return std::nullopt;
}

class RobotCall : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string; afterwards it
    // holds the name of the new directory.
    std::string pattern = (std::filesystem::path("/tmp") / "rookline-robot-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "no temporary directory";
    base_ = pattern;
    tmux_.emplace(base_);
    // Chosen before either program starts because the robot's listening address and the Local's
    // phone book must carry the same port.
    robotPort_ = FreeLoopbackPort();
  }
  void TearDown() override {
    if (HasFailure()) {
      if (robot_) std::cout << "--- robot's journal:\n" << robot_->journal();
      if (local_) std::cout << "--- local at the end:\n" << local_->screen().text();
      std::cout << "kept for a look: " << base_ << "\n";
    }
    // The Local was built on *tmux_, so it goes before the server. Resetting robot_ kills and
    // reaps a robot that still runs, and this has to happen before the directory holding its
    // journal is removed.
    local_.reset();
    robot_.reset();
    tmux_.reset();
    if (!HasFailure()) {
      std::error_code ignored;
      std::filesystem::remove_all(base_, ignored);
    }
  }

  void startRobot() {
    // Constructing the robot only spawns the process. The journal line waited for below is the
    // sign that it takes calls, so dialling must not begin before this method returns.
    robot_.emplace(base_ / "robot", robotPort_,
                   std::vector<std::string>{"--robot-time", std::to_string(kRobotThinkingMs),
                                            "--robot-level", "20"});
    ASSERT_TRUE(robot_->waitForJournal("robot answering on the built-in modem at 127.0.0.1:"))
        << robot_->journal();
  }

  // A Local with the referee on dials the robot and is greeted.
  void callFromLocal() {
    local_.emplace(*tmux_, base_ / "local", "local", FreeLoopbackPort(),
                   std::vector<PhoneBookEntry>{{std::string(kRobotNumber), robotPort_}});
    // The environment is handed to the pane by start(), so this must come first.
    local_->setEnvironment("ROOKLINE_REFEREE", "on");
    local_->start();
    local_->choose(Role::Local);
    local_->type("[dial");
    Screen last;
    // The number is typed only once the prompt is up; keys sent earlier could reach the program
    // before the dialog does.
    ASSERT_TRUE(local_->waitForText("Number : ", RunningStation::kPatience, &last)) << last.text();
    local_->type(kRobotNumber);
    local_->press({"Enter"});
    ASSERT_TRUE(local_->waitForText("Rookline's robot", RunningStation::kPatience, &last))
        << last.text();
  }

  std::filesystem::path base_;
  std::optional<Tmux> tmux_;
  std::uint16_t robotPort_ = 0;
  std::optional<RunningRobot> robot_;
  std::optional<RunningStation> local_;
};

TEST_F(RobotCall, PlaysAGameAndTakesTheNextCallerAfterTheFirstHangsUp) {
  // A failed ASSERT inside a helper leaves only that helper. The wrapper ends the test itself, so
  // no call is tried on a robot that did not start.
  ASSERT_NO_FATAL_FAILURE(startRobot());
  ASSERT_NO_FATAL_FAILURE(callFromLocal());
  ASSERT_TRUE(robot_->waitForJournal("call started")) << robot_->journal();

  // White's moves come from an engine of the test's own.
  platform::SystemClock clock;
  platform::PollWaiter waiter(clock);
  robot::UciEngine white(node::DefaultEngine(), 20, waiter);
  std::string problem;
  ASSERT_TRUE(white.start(problem)) << problem;

  // The test keeps its own copy of the game: position judges which moves are legal, and moves
  // holds the same game as engine text. Both must be advanced after each half move, White's and
  // Black's, or the next bestMove would think about a different position.
  game::ChessPosition position = game::ChessPosition::start();
  std::vector<std::string> moves;
  int robotMoves = 0;
  Clock::duration slowest{};
  for (int turn = 1; turn <= kWhiteMoves; ++turn) {
    // Only four characters are typed per move, which leaves no room for a promotion piece, so
    // White's engine is kept to plain moves and queen promotions.
    std::vector<std::string> allowed;
    for (const auto& legal : position.legalMoves())
      if (legal.promotion == game::Piece::None || legal.promotion == game::Piece::Queen)
        allowed.push_back(robot::EngineMoveText(legal));
    const auto mine = white.bestMove(
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", moves, allowed, 50});
    ASSERT_TRUE(mine.has_value()) << "the test's engine has no move at turn " << turn;
    local_->type("[" + mine->substr(0, 4));
    // The Local asks for the players' names after the first move only, and that move is not on the
    // board until both are given.
    if (turn == 1) {
      Screen last;
      ASSERT_TRUE(local_->waitForText("Enter name of white player", RunningStation::kPatience,
                                      &last))
          << last.text();
      local_->type("Tester");
      local_->press({"Enter"});
      ASSERT_TRUE(local_->waitForText("Enter name of black player", RunningStation::kPatience,
                                      &last))
          << last.text();
      local_->type("Robot");
      local_->press({"Enter"});
    }
    // The Local's board after White's move: the robot's clock starts.
    std::string mineShown = mine->substr(0, 4);
    std::transform(mineShown.begin(), mineShown.end(), mineShown.begin(), ::toupper);
    Screen last;
    ASSERT_TRUE(local_->waitFor(
        [&](const Screen& s) {
          const auto panel = ReadPanel(s);
          return panel && panel->lastMove == mineShown;
        },
        RunningStation::kPatience, &last))
        << "White's " << *mine << " never showed:\n" << last.text();
    // Timing starts when the test sees White's move, not when the robot receives it, so drawing
    // and polling delays are part of the measurement. The extra second in the limit below covers
    // them.
    const auto shown = Clock::now();
    // Dereferencing here relies on bestMove returning one of the allowed moves, which were all
    // taken from this position.
    position.play(*Find(position, *mine));
    moves.push_back(*mine);
    // Black has no move, by mate or stalemate, so no answer will come and waiting for one would
    // only time out.
    if (position.legalMoves().empty()) {
      ASSERT_TRUE(local_->waitForText("Good game", RunningStation::kPatience, &last))
          << last.text();
      break;
    }
    // The robot's answer: the Local's board with Black's move.
    std::optional<Panel> answer;
    ASSERT_TRUE(local_->waitFor(
        [&](const Screen& s) {
          answer = ReadPanel(s);
          // The number tells Black's answer from White's own move: in turn 1 the board shows #1
          // after White's move and #2 after the reply.
          return answer && answer->moveNumber == turn + 1 && !answer->lastMove.empty();
        },
        seconds(kRobotThinkingMs / 1000 + 10), &last))
        << "the robot never answered " << *mine << ":\n" << last.text();
    slowest = std::max(slowest, Clock::now() - shown);
    const auto reply = Find(position, answer->lastMove);
    ASSERT_TRUE(reply.has_value()) << answer->lastMove << " is not legal after " << *mine;
    position.play(*reply);
    // Stored as engine text rather than as read from the screen: "E2E1" for a pawn becomes
    // "e2e1q", the form in which bestMove is given the game.
    moves.push_back(robot::EngineMoveText(*reply));
    ++robotMoves;
    EXPECT_LE(slowest, milliseconds(kRobotThinkingMs) + seconds(1))
        << "the robot took too long over " << answer->lastMove;
    if (position.legalMoves().empty()) break;
  }
  std::cout << "the robot played " << robotMoves << " moves; slowest answer seen "
            << std::chrono::duration_cast<milliseconds>(slowest).count() << " ms\n";
  EXPECT_GE(robotMoves, 10);

  // A second caller while the call is up is turned away.
  Socket second = ConnectLoopback(robotPort_, seconds(2));
  // Either outcome counts as turned away: the connection is not made at all, or it is made and
  // closed again within five seconds.
  EXPECT_TRUE(!second.isOpen() || second.waitClosed(seconds(5)))
      << "a second caller got through";

  // The Local hangs up: Esc, and Yes to abandoning the game.
  local_->press({"Escape"});
  Screen asked;
  ASSERT_TRUE(local_->waitForText("Verify", RunningStation::kPatience, &asked)) << asked.text();
  // The question opens on No, so Enter alone would keep the game going.
  local_->press({"Left"});
  local_->press({"Enter"});
  ASSERT_TRUE(local_->waitForExit().has_value());
  // The robot must have let go of the first call before the next caller tries, since a caller
  // during a call is turned away.
  ASSERT_TRUE(robot_->waitForJournal("call ended")) << robot_->journal();

  // The next caller, a plain line that shows what comes and types moves,
  // is greeted and gets a new game.
  Socket next;
  const auto deadline = Clock::now() + seconds(10);
  std::string greeting;
  // Each round makes a new connection and replaces the old socket and greeting, so a robot that is
  // not quite ready costs another try rather than the test.
  while (Clock::now() < deadline && greeting.find("Rookline's robot") == std::string::npos) {
    next = ConnectLoopback(robotPort_, seconds(2));
    if (next.isOpen()) greeting = next.receive(80, seconds(5));
  }
  ASSERT_NE(greeting.find("Rookline's robot"), std::string::npos) << greeting;
  testing::RecordingLocal recording;
  recording.play("d2d4");
  ASSERT_TRUE(next.sendAll(recording.board(), seconds(5)));
  std::string typed;
  // Reads byte by byte until '[' and four more characters are in: with '[' at index 3 it stops at
  // size 8. The size is compared only once '[' was found, because adding 5 to npos would wrap
  // round to 4.
  for (auto until = Clock::now() + seconds(10);
       Clock::now() < until && (typed.find('[') == std::string::npos ||
                                typed.size() < typed.find('[') + 5);)
    typed += next.receive(1, seconds(1));
  const auto bracket = typed.find('[');
  ASSERT_NE(bracket, std::string::npos) << typed;
  game::ChessPosition fresh = game::ChessPosition::start();
  fresh.play(*Find(fresh, "d2d4"));
  EXPECT_TRUE(Find(fresh, typed.substr(bracket + 1, 4)).has_value()) << typed;

  // SIGTERM with the call up: status 0, the engine gone with it.
  const auto engines = robot_->children();
  EXPECT_EQ(engines.size(), 1u);
  robot_->signal(SIGTERM);
  EXPECT_EQ(robot_->waitForExit(), 0) << robot_->journal();
  // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so this
  // passes only when the engine has been reaped too.
  for (const pid_t engine : engines) EXPECT_NE(::kill(engine, 0), 0) << "engine " << engine;
  EXPECT_TRUE(next.waitClosed(seconds(5)));
  EXPECT_NE(robot_->journal().find("robot stopped by signal 15"), std::string::npos);
}

TEST_F(RobotCall, AnEngineThatCannotStartEndsItWithStatusTwo) {
  const auto result = RunCommand({RooklineBinary().string(), "--robot", "--engine",
                                  (base_ / "no-engine").string()});
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.errors.find("the chess engine cannot be started"), std::string::npos)
      << result.errors;
  // Exactly one newline: the failure is told in a single line, with no further output after it.
  EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1);
}

// An engine that lives on when its input closes, as some do.
std::filesystem::path StubbornEngine(const std::filesystem::path& folder) {
  const auto path = folder / "stubborn-engine";
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before it is made executable and run. At end of input, exec turns the shell itself into sleep,
  // so the pid stays the same.
  std::ofstream(path) << "#!/bin/sh\n"
                         "while :; do\n"
                         "  read -r line || exec sleep 600\n"
                         "  case \"$line\" in\n"
                         "    uci) echo 'id name Stubborn'; echo uciok ;;\n"
                         "    isready) echo readyok ;;\n"
                         "  esac\n"
                         "done\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Gone, or a zombie its new parent has not yet reaped.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The command name in parentheses may itself hold spaces or ')', so the last ')' is the anchor.
  // In "42 (sh) Z 1" it stands at index 6 and the state at index 8.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() &&
         (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

// The robot's exit does not mean its engine has gone at that same instant, so the end is polled
// for up to five seconds, with one last look after the deadline.
bool EndsSoon(pid_t pid) {
  for (const auto until = Clock::now() + seconds(5); Clock::now() < until;) {
    if (Ended(pid)) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return Ended(pid);
}

// Closing its terminal, quitting, the user and timer signals: each ends the
// robot in order (status 0, its closing line), its engine with it.
TEST_F(RobotCall, EverySignalThatEndsItEndsItInOrder) {
  const auto engine = StubbornEngine(base_ / "engines");
  for (const int signo : {SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signo);
    // emplace destroys the previous robot first. A directory and port for each signal keep one
    // round's journal and address out of the next.
    robot_.emplace(base_ / ("robot-" + std::to_string(signo)), FreeLoopbackPort(),
                   std::vector<std::string>{"--engine", engine.string()});
    ASSERT_TRUE(robot_->waitForJournal("robot answering on")) << robot_->journal();
    const auto engines = robot_->children();
    ASSERT_EQ(engines.size(), 1u);
    robot_->signal(signo);
    EXPECT_EQ(robot_->waitForExit(), 0) << robot_->journal();
    EXPECT_NE(robot_->journal().find("robot stopped by signal " + std::to_string(signo)),
              std::string::npos)
        << robot_->journal();
    EXPECT_TRUE(EndsSoon(engines[0])) << "engine " << engines[0];
    // A stubborn engine that survived would sleep on for ten minutes, so it is not left behind
    // even when the check above fails.
    if (!Ended(engines[0])) ::kill(engines[0], SIGKILL);
  }
}

// Killed outright, the robot cannot end its engine itself: the engine is
// ended with it all the same, even one that ignores its input closing.
TEST_F(RobotCall, TheEngineDiesWithARobotKilledOutright) {
  robot_.emplace(base_ / "robot", robotPort_,
                 std::vector<std::string>{"--engine", StubbornEngine(base_ / "engines").string()});
  ASSERT_TRUE(robot_->waitForJournal("robot answering on")) << robot_->journal();
  const auto engines = robot_->children();
  ASSERT_EQ(engines.size(), 1u);
  robot_->signal(SIGKILL);
  // waitForExit reports death by signal the way a shell does: 128 + 9 = 137.
  EXPECT_EQ(robot_->waitForExit(), 128 + SIGKILL);
  EXPECT_TRUE(EndsSoon(engines[0])) << "engine " << engines[0] << " outlived the robot";
  if (!Ended(engines[0])) ::kill(engines[0], SIGKILL);
}

}  // namespace
}  // namespace rookline::e2e
