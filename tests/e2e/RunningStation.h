#pragma once
// One real rookline process in its own 80x25 tmux pane, with its own
// directory (configuration, phone book, saved games) and its built-in
// modem on 127.0.0.1. The pane runs a small shell script around the
// program that records its pid, its exit code and the terminal's modes
// before and after, and keeps the pane open afterwards so what the shell
// shows can be read.
//
// Two of them make the stations of the end-to-end tests: TwoStations
// starts both, has the Remote answer and the Local dial it through its
// phone book.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/Tmux.h"

namespace rookline::e2e {

// Lines the pane's shell prints around the program, and their files.
inline constexpr std::string_view kShellBefore = "e2e: shell before the program";
inline constexpr std::string_view kShellAfter = "e2e: the program ended with";

enum class Role { Local, Remote };

struct PhoneBookEntry {
  std::string number;
  std::uint16_t port;  // on 127.0.0.1
};

class RunningStation {
 public:
  // Waits for a screen, a process or a file.
  static constexpr Clock::duration kPatience = seconds(20);

  RunningStation(Tmux& tmux, const std::filesystem::path& directory, std::string name,
                 std::uint16_t listenPort, std::vector<PhoneBookEntry> phoneBook = {});

  const std::string& name() const { return name_; }
  const std::filesystem::path& directory() const { return directory_; }
  std::uint16_t listenPort() const { return listenPort_; }

  // Before start(): one more number in the phone book.
  void addToPhoneBook(PhoneBookEntry entry) { phoneBook_.push_back(std::move(entry)); }
  // Before start(): an environment variable for the program, in place of
  // the one the harness would give (ROOKLINE_COM1, ROOKLINE_LOG...).
  void setEnvironment(std::string name, std::string value);
  // Before start(): the program's arguments, separated by spaces (none of
  // them may hold one).
  void setArguments(std::string arguments) { arguments_ = std::move(arguments); }
  // Sends a signal to the program.
  void signal(int signo);

  // Before start(): no configuration file, so the first run's notice and
  // dialog come up.
  void leaveOutConfiguration() { writeConfiguration_ = false; }
  // Writes the station's files and starts the program; returns once the
  // main menu shows (the title screen stands for four seconds), or the
  // text given.
  void start(std::string_view until = "Rookline Menu");
  // Picks the role in the main menu and returns once the node loop runs:
  // the Remote's modem is answering, the Local's board is drawn.
  void choose(Role role);

  void type(std::string_view text) { tmux_.type(name_, text); }
  void press(const std::vector<std::string>& keys) { tmux_.press(name_, keys); }
  Screen screen() { return tmux_.capture(name_); }
  bool waitFor(const std::function<bool(const Screen&)>& holds,
               Clock::duration patience = kPatience, Screen* last = nullptr) {
    return tmux_.waitFor(name_, holds, patience, last);
  }
  bool waitForText(std::string_view utf8, Clock::duration patience = kPatience,
                   Screen* last = nullptr) {
    return tmux_.waitForText(name_, utf8, patience, last);
  }
  std::string show(const std::string& format) { return tmux_.show(name_, format); }
  // From now on, what the program writes to its terminal is appended to file.
  void recordOutput(const std::filesystem::path& file) { tmux_.recordOutput(name_, file); }

  // The program's pid (it is the pane's program once the script exec'd it).
  int pid();
  // The exit code once the program has ended; nullopt until then.
  std::optional<int> exitCode() const;
  std::optional<int> waitForExit(Clock::duration patience = kPatience);
  // The terminal's modes (stty -g) before the program started and after it
  // ended; empty until written.
  std::string sttyBefore() const;
  std::string sttyAfter() const;

  // From /proc: resident memory in kB, CPU time used (user + system).
  long residentKb();
  Clock::duration cpuTime();

 private:
  Tmux& tmux_;
  std::filesystem::path directory_;
  std::string name_;
  std::uint16_t listenPort_;
  std::vector<PhoneBookEntry> phoneBook_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::string arguments_;
  int pid_ = -1;
  bool writeConfiguration_ = true;
};

// The binary under test: $ROOKLINE_BINARY, else the one this test program
// was built with.
std::filesystem::path RooklineBinary();

std::string ReadFile(const std::filesystem::path& path);

// The number the Local dials to reach the Remote.
inline constexpr std::string_view kRemoteNumber = "5551234";

// Two stations in one private tmux server, each in its own directory
// under a fresh temporary one (kept when the test fails, for a look).
class TwoStations : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Both started, roles taken, the Local dials [dial] the Remote's number
  // and both show CONNECT.
  void connect();
  // The Local dials `number` (the dial window's field) and returns when
  // the dial window has closed.
  void dial(std::string_view number);
  // The first White move of a game brings the name box up on the Local.
  void enterNames(std::string_view white, std::string_view black);

  // A command typed at a station: '[' and four characters.
  static void Command(RunningStation& station, std::string_view four) {
    station.type("[" + std::string(four));
  }
  // Waits until the Local's Board Window shows a finished board whose
  // status panel reads `moveNumber` and `lastMove`, then until the
  // Remote's Board Window shows the same characters; fails the test
  // (returning false) otherwise.
  bool boardsAgree(int moveNumber, std::string_view lastMove,
                   Clock::duration patience = RunningStation::kPatience);
  // Waits until the Remote's Board Window equals the Local's.
  bool remoteBoardMatchesLocal(Clock::duration patience = RunningStation::kPatience);
  // [show] at the Local of a new game, with the call up: both Board Windows
  // show the same board. (The board the Local drew at start-up, off line,
  // shows move #1 too, so the Local's new one is told by "Online : Yes".)
  bool showBoard();
  // A chat line typed at one station arrives whole at the other.
  bool chat(RunningStation& from, RunningStation& to, const std::string& text);
  // Ends a station with Esc; `confirm` answers a question with Yes first.
  // Returns the exit code (nullopt when the program did not end).
  std::optional<int> quit(RunningStation& station, bool confirm);
  // [save] under `name` at the Local; the saved file's bytes.
  std::string save(std::string_view name);
  // Saves at the Local and checks the file: a whole record that loads, and
  // a game whose played half-moves, in order, are `moves`.
  void expectSavedGame(std::string_view name, const std::vector<std::string>& moves);
  // Kills a station outright (SIGKILL), as a crash or a pulled plug would.
  void killOutright(RunningStation& station);

  std::filesystem::path base_;
  std::optional<Tmux> tmux_;
  std::optional<RunningStation> remote_;
  std::optional<RunningStation> local_;
};

// Checks that the bytes are a whole saved-game record that loads, holding
// a game whose played half-moves, in order, are `moves`.
void ExpectRecordHolds(const std::string& bytes, const std::vector<std::string>& moves);

// Knights out and back, the shuffle the long runs play: half-move i
// (0-based) of a game, and the move number once n half-moves are played.
std::string KnightShuffle(int halfMove);
inline int MoveNumberAfter(int halfMovesPlayed) {
  return 1 + halfMovesPlayed / 2;
}

// A finished board in a Board Window: the status panel's move number and
// last move, and the bottom label drawn (DrawBoard's last line).
bool BoardShows(const Screen& screen, int moveNumber, std::string_view lastMove);

}  // namespace rookline::e2e
