#pragma once
// The diagnostic log: timestamped lines about what the station's devices
// and terminal did and why (calls placed and taken, their results and the
// reasons behind them, listening, DTR and escapes, phone-book lines
// skipped, the terminal chosen, why the run ended), so that a call that
// fails can be understood afterwards. It holds addresses and byte counts,
// never what the players typed or the game.
//
// A log is handed to whatever notes something in it; DiagnosticLog::None()
// writes nothing and is what they get when there is no log. Noting never
// fails the caller: a file that cannot be written is given up quietly, and
// problem() says why.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/event/Time.h"

namespace rookline::platform {

class Clock;

class DiagnosticLog {
 public:
  virtual ~DiagnosticLog() = default;
  // One line. Anything but printable ASCII in it is written as '?', so the
  // log stays one line an event whatever the text came from.
  virtual void note(std::string_view text) = 0;
  // The log that writes nothing. It holds no state.
  static DiagnosticLog& none();
};

// The text as it goes into a log line: printable ASCII, the rest as '?'.
std::string LogText(std::string_view text);

// A log appended to a file, each line stamped with the local date and time
// from the clock (to the hundredth of a second) and the process id, so that
// two stations may share one file.
class FileLog final : public DiagnosticLog {
 public:
  // Opens the file for appending, creating it with mode 0600. Refuses a
  // symbolic link and anything that is not a plain file (a FIFO would
  // block, a device would take the lines somewhere else). Null, with the
  // reason in error, when it cannot be opened.
  static std::unique_ptr<FileLog> open(const std::filesystem::path& path, const Clock& clock,
                                       std::string& error);
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;

  void note(std::string_view text) override;
  // Why lines stopped being written; empty while every line was.
  const std::string& problem() const { return problem_; }

 private:
  FileLog(int fd, std::filesystem::path path, const Clock& clock);

  int fd_;
  std::filesystem::path path_;
  const Clock& clock_;
  std::string problem_;
};

}  // namespace rookline::platform
