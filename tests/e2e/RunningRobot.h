#pragma once
// `rookline --robot` as a real process, started as a service manager
// starts it: no terminal, standard input closed, standard error to a file
// (its journal). Its built-in modem answers on 127.0.0.1.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/Tmux.h"

namespace rookline::e2e {

class RunningRobot {
 public:
  // Starts it in `directory` with the extra arguments; returns once it
  // says where it answers.
  RunningRobot(const std::filesystem::path& directory, std::uint16_t port,
               const std::vector<std::string>& arguments);
  ~RunningRobot();  // kills it when it still runs
  RunningRobot(const RunningRobot&) = delete;
  RunningRobot& operator=(const RunningRobot&) = delete;

  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }
  // What it wrote to standard error so far.
  std::string journal() const;
  // Waits until its journal holds `text` `count` times.
  bool waitForJournal(std::string_view text, int count = 1,
                      Clock::duration patience = seconds(20)) const;
  void signal(int signo);
  // Its exit status once ended (nullopt when it has not within patience).
  std::optional<int> waitForExit(Clock::duration patience = seconds(20));
  // Its children (the engine) as /proc tells them.
  std::vector<pid_t> children() const;
  // Open descriptors, resident size in kB (/proc).
  int openDescriptors() const;
  long residentKb() const;

 private:
  std::filesystem::path journal_;
  std::uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace rookline::e2e
