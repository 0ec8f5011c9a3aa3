/*
 * Runs the program in a tmux pane and drives it as a user would, by keys typed and screens read. A
 * station's start writes its settings, phone book and run script into its directory; the script
 * then leaves the pid, terminal modes and exit code there as files, which the process queries
 * read. TwoStations joins a Remote and a Local by a call and compares their boards after each
 * step. A station that does not come up or get through its menu throws, while the fixture's
 * helpers report through test assertions.
 */
#include "e2e/RunningStation.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "e2e/LinePeers.h"
#include "files/SavedGameRecord.h"
#include "game/BoardDisplay.h"
#include "game/History.h"

#ifndef ROOKLINE_BINARY_BUILT
#define ROOKLINE_BINARY_BUILT ""
#endif

namespace rookline::e2e {
namespace {

// The script the pane runs: the program between two records of the
// terminal's modes, its pid and exit code in files, and the pane kept
// open afterwards (until the server goes).
constexpr std::string_view kRunScript = R"(# One station of an end-to-end test.
ulimit -c unlimited 2>/dev/null
stty -g > .e2e-stty-before 2>/dev/null
echo "e2e: shell before the program"
sh -c 'echo $$ > .e2e-pid.part && mv .e2e-pid.part .e2e-pid && exec "$0" "$@"' "$ROOKLINE_E2E_BINARY" $ROOKLINE_E2E_ARGUMENTS
code=$?
stty -g > .e2e-stty-after 2>/dev/null
echo "e2e: the program ended with $code"
echo $code > .e2e-exit.part && mv .e2e-exit.part .e2e-exit
exec sleep 86400
)";

// Configuration: COM1, 2400 baud, tone dialling, no prefix, the usual
// piece colours. With it in place the first-run dialog does not come up.
constexpr std::string_view kConfig = "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Keeps a missing file apart from an empty one. The pid and exit code are polled for this way,
// where a missing file means not yet; ReadFile drops the distinction.
std::optional<std::string> ReadIfThere(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The board's bottom label: the side's name alone, or, in a game on the
// clock, followed by that side's time ("White    White's Time : 4:57").
bool RowIsLabel(std::u32string row) {
  while (!row.empty() && row.back() == U' ') row.pop_back();
  const std::size_t first = row.find_first_not_of(U' ');
  if (first == std::u32string::npos) return false;
  // Both names have five letters, so one fixed cut serves for either side.
  const std::u32string word = row.substr(first, 5);
  if (word != U"White" && word != U"Black") return false;
  const std::u32string rest = row.substr(first + 5);
  // What follows the name must be nothing or the same side's clock: "White    White's Time : 4:57"
  // passes, while White's name with Black's time does not.
  return rest.empty() || rest.find(word + U"'s Time : ") != std::u32string::npos;
}

}  // namespace

std::filesystem::path RooklineBinary() {
  const char* fromTest = std::getenv("ROOKLINE_BINARY");
  // A variable that is set but empty counts as not set, and the path fixed at build time is used.
  if (fromTest != nullptr && *fromTest != '\0') return fromTest;
  return ROOKLINE_BINARY_BUILT;
}

std::string ReadFile(const std::filesystem::path& path) {
  return ReadIfThere(path).value_or("");
}

// Gives legal moves for a game of any length: both sides bring a knight out and back. Half moves 0
// to 3 give G1F3, G8F6, F3G1 and F6G8, which restores the starting squares, and 4 begins again
// with G1F3.
std::string KnightShuffle(int halfMove) {
  static constexpr std::array<std::string_view, 4> kMoves = {"G1F3", "G8F6", "F3G1", "F6G8"};
  return std::string(kMoves[std::size_t(halfMove) % kMoves.size()]);
}

bool BoardShows(const Screen& screen, int moveNumber, std::string_view lastMove) {
  const std::u32string board = screen.boardWindow();
  // The blank after the number keeps #1 from matching #12. With an empty lastMove the text sought
  // ends in two blanks, so it matches only a field with no move in it. The label in the bottom row
  // shows that the board is drawn to its end.
  return Contains(board, "Move : #" + std::to_string(moveNumber) + " ") &&
         Contains(board, "Last Move : " + std::string(lastMove) + " ") &&
         RowIsLabel(screen.area(23, 23, 2, 78));
}

// ---------------------------------------------------------------------------
// RunningStation

RunningStation::RunningStation(Tmux& tmux, const std::filesystem::path& directory, std::string name,
                               std::uint16_t listenPort, std::vector<PhoneBookEntry> phoneBook)
    : tmux_(tmux),
      directory_(directory),
      name_(std::move(name)),
      listenPort_(listenPort),
      phoneBook_(std::move(phoneBook)) {}

// Returns only when `until` is on the screen, so keys sent afterwards meet a running program.
// Otherwise it throws with the screen's text, which is the best clue to what went wrong.
void RunningStation::start(std::string_view until) {
  std::filesystem::create_directories(directory_);
  if (writeConfiguration_) WriteFile(directory_ / "rookline.cfg", kConfig);
  std::string book = "# number   address\n";
  for (const auto& entry : phoneBook_)
    book += entry.number + " 127.0.0.1:" + std::to_string(entry.port) + "\n";
  WriteFile(directory_ / "rookline.dir", book);
  WriteFile(directory_ / "e2e-run.sh", kRunScript);
  // These are defaults that setEnvironment can override. The run script expands the arguments
  // unquoted, so the shell splits them at blanks and a single argument cannot contain one.
  std::vector<std::pair<std::string, std::string>> environment = {
      {"ROOKLINE_E2E_BINARY", RooklineBinary().string()},
      {"ROOKLINE_COM1", "modem"},
      {"ROOKLINE_COM2", "none"},
      {"ROOKLINE_LISTEN", "127.0.0.1:" + std::to_string(listenPort_)},
      {"ROOKLINE_PHONEBOOK", (directory_ / "rookline.dir").string()},
      {"ROOKLINE_E2E_ARGUMENTS", arguments_}};
  // A name already present gets the new value instead of a second entry, so when one is set twice
  // the later value holds.
  for (const auto& [name, value] : environment_) {
    const auto given = std::find_if(environment.begin(), environment.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (given != environment.end())
      given->second = value;
    else
      environment.emplace_back(name, value);
  }
  tmux_.start({name_, directory_, environment, "sh ./e2e-run.sh"});
  Screen last;
  if (!waitForText(until, kPatience, &last))
    throw std::runtime_error(name_ + ": no " + std::string(until) + "; the screen:\n" + last.text());
}

void RunningStation::choose(Role role) {
  Screen last;
  if (role == Role::Remote) {
    press({"Down", "Down", "Enter"});
    // The answer command, echoed, then the modem's OK: it takes calls.
    const bool answering = waitFor(
        [](const Screen& s) {
          const std::u32string window = s.messageWindow();
          // The OK is looked for after the echoed command, because one from an earlier modem
          // command may still stand in the window.
          const std::size_t at = window.find(FromUtf8("ATS0=1"));
          return at != std::u32string::npos &&
                 window.find(FromUtf8("OK"), at) != std::u32string::npos;
        },
        kPatience, &last);
    if (!answering)
      throw std::runtime_error(name_ + ": not answering; the screen:\n" + last.text());
  } else {
    press({"Down", "Enter"});
    const bool ready = waitFor(
        [](const Screen& s) { return BoardShows(s, 1, "") && Contains(s.messageWindow(), "OK"); },
        kPatience, &last);
    if (!ready) throw std::runtime_error(name_ + ": no board; the screen:\n" + last.text());
  }
}

// Only recorded here; start() passes it on, so a call made after that does not reach the running
// program.
void RunningStation::setEnvironment(std::string name, std::string value) {
  environment_.emplace_back(std::move(name), std::move(value));
}

// Waits for the script's pid file and then remembers the number, so later calls return at once,
// even after the program has ended. The file is moved into place when complete, so a half-written
// number is not read.
int RunningStation::pid() {
  if (pid_ > 0) return pid_;
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (const auto text = ReadIfThere(directory_ / ".e2e-pid")) {
      pid_ = std::atoi(text->c_str());
      if (pid_ > 0) return pid_;
    }
    std::this_thread::sleep_for(milliseconds(25));
  }
  throw std::runtime_error(name_ + ": the program's pid never came");
}

// Goes to the program alone. The script around it lives on and can still record the exit code.
void RunningStation::signal(int signo) {
  if (::kill(pid(), signo) != 0) throw std::runtime_error(name_ + ": cannot signal the program");
}

// The code is the shell's, so a program ended by a signal reads as 128 plus its number. It is
// nullopt until the script has moved the file into place.
std::optional<int> RunningStation::exitCode() const {
  const auto text = ReadIfThere(directory_ / ".e2e-exit");
  if (!text) return std::nullopt;
  return std::atoi(text->c_str());
}

// The program is a child of the pane's shell, not of the test, so waitpid cannot be used and the
// exit file is polled instead.
std::optional<int> RunningStation::waitForExit(Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (const auto code = exitCode()) return code;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(25));
  }
}

std::string RunningStation::sttyBefore() const {
  return ReadFile(directory_ / ".e2e-stty-before");
}
// Complete once waitForExit has returned a code, because the script records the modes before it
// writes the exit file.
std::string RunningStation::sttyAfter() const {
  return ReadFile(directory_ / ".e2e-stty-after");
}

long RunningStation::residentKb() {
  std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return -1;
}

// Processor time used so far, user and system together, from /proc. It is zero when the process
// has already gone.
Clock::duration RunningStation::cpuTime() {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid()) + "/stat");
  // The command name may hold spaces; the fields start after its ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return Clock::duration::zero();
  // Skips the ')' and the blank after it, so the first field read is number 3; fields 14 and 15
  // then hold user and system time in clock ticks.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {  // field 3 is the state
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  // The kernel counts in ticks, so at 100 per second 150 ticks are 1.5 s. The division is done in
  // double to keep the fraction.
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(utime + stime) / double(ticksPerSecond)));
}

// ---------------------------------------------------------------------------
// TwoStations

void TwoStations::SetUp() {
  std::string pattern = (std::filesystem::path("/tmp") / "rookline-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) FAIL() << "no temporary directory";
  base_ = pattern;
  tmux_.emplace(base_);
  // Kept in a variable because it is needed twice: the Remote listens on it and the Local's phone
  // book maps kRemoteNumber to it.
  const std::uint16_t remotePort = FreeLoopbackPort();
  remote_.emplace(*tmux_, base_ / "remote", "remote", remotePort);
  local_.emplace(*tmux_, base_ / "local", "local", FreeLoopbackPort(),
                 std::vector<PhoneBookEntry>{{std::string(kRemoteNumber), remotePort}});
}

void TwoStations::TearDown() {
  // Read once at the start, so the printing, the hold and the decision to keep the directory all
  // follow the same answer.
  const bool keep = HasFailure();
  if (keep) {
    // ROOKLINE_E2E_HOLD=<seconds>: leave the failed stations running that
    // long, for a look with tmux -S <dir>/tmux.sock attach, ss or gdb.
    if (const char* hold = std::getenv("ROOKLINE_E2E_HOLD")) {
      std::cout << "holding the stations for " << hold << " s; tmux socket " << base_ / "tmux.sock"
                << std::endl;
      // Text that is not a number gives 0 and no wait; the upper bound of one hour keeps a
      // mistyped value from blocking the run.
      std::this_thread::sleep_for(seconds(std::clamp(std::atoi(hold), 0, 3600)));
    }
    for (auto* station : {&*remote_, &*local_}) {
      // Reading the screen can fail when the station or the server has already gone. That must not
      // stop the teardown, or the other station and the directory would be left as they are.
      try {
        std::cout << "--- " << station->name() << " at the end:\n" << station->screen().text();
      } catch (const std::exception&) {
      }
    }
  }
  local_.reset();
  remote_.reset();
  tmux_.reset();  // the server and everything in it
  if (keep) {
    std::cout << "kept for a look: " << base_ << "\n";
  } else {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
}

void TwoStations::connect() {
  remote_->start();
  local_->start();
  // The Remote is brought to the point of answering before the Local dials; choose returns only
  // after its modem has said OK to ATS0=1.
  remote_->choose(Role::Remote);
  local_->choose(Role::Local);
  dial(kRemoteNumber);
  Screen last;
  ASSERT_TRUE(local_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  ASSERT_TRUE(remote_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
}

void TwoStations::dial(std::string_view number) {
  Command(*local_, "dial");
  Screen last;
  ASSERT_TRUE(local_->waitForText("Number : ", RunningStation::kPatience, &last)) << last.text();
  local_->type(number);
  local_->press({"Enter"});
  // Waits for the dialog to close, so that keys sent by the caller do not end up in the number
  // field.
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return !s.contains("Number : "); },
                              RunningStation::kPatience, &last))
      << last.text();
}

void TwoStations::enterNames(std::string_view white, std::string_view black) {
  Screen last;
  ASSERT_TRUE(local_->waitForText("Enter name of white player", RunningStation::kPatience, &last))
      << last.text();
  local_->type(white);
  local_->press({"Enter"});
  ASSERT_TRUE(local_->waitForText("Enter name of black player", RunningStation::kPatience, &last))
      << last.text();
  local_->type(black);
  local_->press({"Enter"});
}

// Takes the Local's board as the measure: first it must show the expected move, then the Remote
// must show the same window. In that order a failure says which of the two stations fell behind.
bool TwoStations::boardsAgree(int moveNumber, std::string_view lastMove, Clock::duration patience) {
  Screen last;
  const std::string move(lastMove);
  if (!local_->waitFor([&](const Screen& s) { return BoardShows(s, moveNumber, move); }, patience,
                       &last)) {
    ADD_FAILURE() << "the Local never showed move #" << moveNumber << " after " << lastMove << ":\n"
                  << last.text();
    return false;
  }
  return remoteBoardMatchesLocal(patience);
}

bool TwoStations::showBoard() {
  Command(*local_, "show");
  Screen last;
  // A private call says so in place of Online.
  if (!local_->waitFor(
          [](const Screen& s) {
            return Contains(s.boardWindow(), "Online : Yes") ||
                   Contains(s.boardWindow(), "Private line : Yes");
          },
          RunningStation::kPatience, &last)) {
    ADD_FAILURE() << "the Local drew no board with the call up:\n" << last.text();
    return false;
  }
  // Expects move 1 with no last move, so this is for a call on which nothing has been played yet.
  return boardsAgree(1, "");
}

bool TwoStations::remoteBoardMatchesLocal(Clock::duration patience) {
  // Taken once, before the wait. The Local's board must have settled by then, since a later change
  // there would leave the Remote compared with an outdated window.
  const std::u32string wanted = local_->screen().boardWindow();
  Screen last;
  if (remote_->waitFor([&](const Screen& s) { return s.boardWindow() == wanted; }, patience, &last))
    return true;
  ADD_FAILURE() << "the Remote's Board Window differs from the Local's.\nLocal:\n"
                << Printable(wanted) << "Remote:\n"
                << Printable(last.boardWindow());
  return false;
}

// The text is sought in the receiver's message window as one piece. Words already standing there
// from an earlier message would match at once, so each call needs text of its own.
bool TwoStations::chat(RunningStation& from, RunningStation& to, const std::string& text) {
  from.type(text);
  from.press({"Enter"});
  Screen last;
  if (to.waitFor([&](const Screen& s) { return Contains(s.messageWindow(), text); },
                 RunningStation::kPatience, &last))
    return true;
  ADD_FAILURE() << "\"" << text << "\" typed at the " << from.name()
                << " did not arrive whole at the " << to.name() << ":\n"
                << last.text();
  return false;
}

// Pass confirm as false where Esc ends the program without asking. nullopt means either that the
// question did not come, which is also reported as a failure, or that the program did not exit in
// time.
std::optional<int> TwoStations::quit(RunningStation& station, bool confirm) {
  station.press({"Escape"});
  if (confirm) {
    Screen last;
    if (!station.waitForText("Verify", RunningStation::kPatience, &last)) {
      ADD_FAILURE() << station.name() << ": no question after Esc:\n" << last.text();
      return std::nullopt;
    }
    station.press({"Left"});  // No is the initial answer
    station.press({"Enter"});
  }
  return station.waitForExit();
}

std::string TwoStations::save(std::string_view name) {
  Command(*local_, "save");
  Screen last;
  if (!local_->waitForText("Enter save file name", RunningStation::kPatience, &last)) {
    ADD_FAILURE() << "no save dialog:\n" << last.text();
    return {};
  }
  local_->type(name);
  local_->press({"Enter"});
  std::string upper(name);
  // toupper is undefined for negative values, hence the cast. Typing "game1" is expected to
  // produce GAME1.RL in the Local's directory.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const auto path = local_->directory() / (upper + ".RL");
  // The file is complete once the dialog has gone and the size stands.
  if (!local_->waitFor([](const Screen& s) { return !s.contains("Enter save file name"); },
                       RunningStation::kPatience, &last)) {
    ADD_FAILURE() << "the save dialog stayed:\n" << last.text();
    return {};
  }
  return ReadFile(path);
}

void TwoStations::expectSavedGame(std::string_view name, const std::vector<std::string>& moves) {
  const std::string bytes = save(name);
  SCOPED_TRACE("the saved game " + std::string(name));
  ExpectRecordHolds(bytes, moves);
}

void ExpectRecordHolds(const std::string& bytes, const std::vector<std::string>& moves) {
  // This has to stop the function on a mismatch: the span below has a fixed length and would reach
  // past the end of a shorter string. An empty result from a failed save ends here as well.
  ASSERT_EQ(bytes.size(), files::kSavedGameSize);
  game::GameState game;
  ASSERT_TRUE(files::DecodeSavedGame(
      std::span<const std::uint8_t, files::kSavedGameSize>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), files::kSavedGameSize),
      game))
      << "the saved game does not load";
  std::vector<std::string> played;
  // Goes through the history in playing order, White before Black in each move, and skips half
  // moves that were not played, so the list lines up with the one the test typed.
  for (int number = 1; number <= game::kLastMoveNumber; ++number)
    for (const bool white : {true, false})
      if (const game::HalfMove* half = game::HalfMoveAt(game, number, white);
          half && half->played())
        played.push_back(game::MoveText(*half));
  EXPECT_EQ(played, moves);
  EXPECT_EQ(game.moveNumber, MoveNumberAfter(int(moves.size())));
  // White moves first, so an even count leaves White to move: 2 half moves give 1, and 3 give 0.
  EXPECT_EQ(game.whiteToMove, moves.size() % 2 == 0 ? 1 : 0);
}

void TwoStations::killOutright(RunningStation& station) {
  station.signal(SIGKILL);
  // Only the program dies, so the script still writes its exit code: 128 + 9 = 137 for SIGKILL.
  const auto code = station.waitForExit();
  ASSERT_TRUE(code.has_value()) << station.name() << " did not die";
  EXPECT_EQ(*code, 128 + SIGKILL);
}

}  // namespace rookline::e2e
