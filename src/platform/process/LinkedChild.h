#pragma once
// A program started for one call and joined to this process by a private
// connection: one end of a fresh socket pair is its descriptor kChildLine,
// the other is this process's. Nothing listens anywhere; nobody else can
// reach either end. Its standard input, output and error are /dev/null, so
// it never writes on the terminal this process draws.
//
// It never outlives this process or its object: it is started with
// SIGTERM as its parent-death signal (a killed station's child ends too),
// and stop() or the destructor asks it to end (SIGTERM), gives it
// kGraceTime to end in order, kills it when it has not, and reaps it.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace rookline::platform {

class LinkedChild {
 public:
  // The child's end of the connection.
  static constexpr int kChildLine = 3;
  // How long stop() waits for the child to end after SIGTERM.
  static constexpr std::chrono::milliseconds kGraceTime{2000};

  // Starts `program` (a path) with `arguments` after its name and
  // `environment` (NAME=value) as its whole environment. Null, with the
  // reason in `error`, when it cannot be started.
  static std::unique_ptr<LinkedChild> start(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment,
                                            std::string& error);
  ~LinkedChild();
  LinkedChild(const LinkedChild&) = delete;
  LinkedChild& operator=(const LinkedChild&) = delete;

  // This process's end of the connection, handed over once (then -1): a
  // connected, non-blocking stream socket, closed on exec.
  int takeLine();
  pid_t pid() const { return pid_; }
  // Ends and reaps the child now (see above); its end of the line, if not
  // yet taken, is closed.
  void stop();

 private:
  LinkedChild(pid_t pid, int line) : pid_(pid), line_(line) {}

  pid_t pid_;
  int line_;
};

}  // namespace rookline::platform
