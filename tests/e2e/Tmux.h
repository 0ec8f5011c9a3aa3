#pragma once
// A private tmux server for one end-to-end test: terminals of exactly 80x25
// in which real programs run, keys typed into them, and what they show read
// back as text. The server lives on its own socket in the test's directory
// and is killed, with everything running in it, when the object goes.
//
// Every tmux command runs as a client process with a deadline; a client
// that does not answer in time is killed and the command counts as failed,
// so a test never hangs on tmux itself.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rookline::e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// What a terminal shows: 25 rows of 80 characters (code points; blanks
// where nothing stands), with 1-based rows and columns as on Rookline's screen.
class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  Screen();
  // From capture-pane's text (UTF-8, one line per row).
  static Screen FromCapture(std::string_view text);

  const std::u32string& row(int row) const { return rows_.at(std::size_t(row - 1)); }
  // Columns fromColumn..toColumn of rows fromRow..toRow, one row a line.
  std::u32string area(int fromRow, int toRow, int fromColumn, int toColumn) const;
  // The interiors of the two windows every station draws.
  std::u32string messageWindow() const { return area(2, 8, 2, 78); }
  std::u32string boardWindow() const { return area(11, 24, 2, 78); }

  bool contains(std::string_view utf8) const;
  // The whole screen as UTF-8 lines, trailing blanks dropped: for messages.
  std::string text() const;

  bool operator==(const Screen&) const = default;

 private:
  std::vector<std::u32string> rows_;
};

std::u32string FromUtf8(std::string_view text);
std::string ToUtf8(std::u32string_view text);
// The area as UTF-8 with trailing blanks dropped, for messages.
std::string Printable(std::u32string_view area);
bool Contains(std::u32string_view area, std::string_view utf8);

struct CommandResult {
  bool finished = false;  // the client ended by itself within its deadline
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs a program (looked up on PATH) with the arguments, the extra
// environment variables and a deadline, and collects what it writes.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& extraEnv = {},
                         Clock::duration patience = seconds(10));

struct PaneSpec {
  std::string name;  // the session's name, also how the pane is addressed
  std::filesystem::path directory;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string command;  // run by sh in the pane
};

class Tmux {
 public:
  // Starts a server on a socket in `directory` (which must outlive it).
  explicit Tmux(const std::filesystem::path& directory);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // A session of one 80x25 pane running spec.command.
  void start(const PaneSpec& spec);
  // Types text as it stands, byte for byte (UTF-8 for other characters).
  void type(const std::string& pane, std::string_view text);
  // Presses named keys: Escape, Enter, BSpace, F2, Up, Left...
  void press(const std::string& pane, const std::vector<std::string>& keys);
  Screen capture(const std::string& pane);
  // capture-pane -e: the text with its attribute sequences.
  std::string captureWithAttributes(const std::string& pane);
  // tmux's view of the pane: display-message -p with a format.
  std::string show(const std::string& pane, const std::string& format);
  // The pid of the pane's first process.
  int panePid(const std::string& pane);
  // Appends everything the pane's program writes to its terminal from now
  // on to a file (tmux pipe-pane).
  void recordOutput(const std::string& pane, const std::filesystem::path& file);
  // Closes the pane as closing its window would (the processes get SIGHUP).
  void killPane(const std::string& pane);

  // Polls the pane every 25 ms until the predicate holds; false when the
  // deadline passes first. `last` gets the last screen seen.
  bool waitFor(const std::string& pane, const std::function<bool(const Screen&)>& holds,
               Clock::duration patience, Screen* last = nullptr);
  bool waitForText(const std::string& pane, std::string_view utf8, Clock::duration patience,
                   Screen* last = nullptr);

 private:
  CommandResult tmux(std::vector<std::string> args);
  void mustRun(std::vector<std::string> args);

  std::filesystem::path socket_;
  bool running_ = false;
};

}  // namespace rookline::e2e
