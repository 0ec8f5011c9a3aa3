#include "platform/terminal/TerminalSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace rookline::platform {
namespace {

// The signals the program handles in its own time. Those that end the run
// are every signal whose default action ends the process without a core
// dump: Ctrl-C, SIGTERM, SIGHUP, but also SIGUSR1, SIGALRM, the real-time
// signals and the rest, so that no ending leaves the terminal raw.
constexpr int kEnding[] = {SIGINT,    SIGTERM, SIGHUP, SIGUSR1, SIGUSR2,  SIGALRM,
                           SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT};
constexpr int kInTheRun[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatal[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,
                          SIGQUIT, SIGSYS,  SIGXCPU, SIGXFSZ, SIGTRAP};
constexpr int kMostSignal = 64;

// Every signal that ends the run, the real-time ones included (their
// numbers are only known at run time).
std::vector<int> EndingSignals() {
  std::vector<int> signals(std::begin(kEnding), std::end(kEnding));
  for (int signo = SIGRTMIN; signo <= SIGRTMAX && signo <= kMostSignal; ++signo)
    signals.push_back(signo);
  return signals;
}

// A signal handler is called for the process, not for an object, so what
// the handlers reach lives here, and only while a TerminalSignals exists.
// It is set before the handlers go in and cleared after they come out.
struct HandlerState {
  std::atomic<bool> installed{false};
  std::atomic<int> pipeWrite{-1};
  std::atomic<bool> armed{false};
  int ttyFd = -1;
  termios modes{};
  int outFd = -1;
  char bytes[512]{};
  std::size_t length = 0;
  struct sigaction previous[kMostSignal + 1]{};
};
HandlerState handlerState;

bool IsFault(int signo) {
  return signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE || signo == SIGILL;
}

extern "C" void ReportSignal(int signo) {
  const int savedErrno = errno;
  const int fd = handlerState.pipeWrite.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds news enough.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

extern "C" void FatalSignal(int signo, siginfo_t* info, void*) {
  if (handlerState.armed.exchange(false)) {
    tcsetattr(handlerState.ttyFd, TCSANOW, &handlerState.modes);
    [[maybe_unused]] const ssize_t written =
        write(handlerState.outFd, handlerState.bytes, handlerState.length);
  }
  // Die as the program would have without us: the previous handler (a
  // sanitizer's, say) or the default action. A real fault happens again
  // when the handler returns; a signal that was sent is sent again.
  sigaction(signo, &handlerState.previous[signo], nullptr);
  const bool sent = info == nullptr || info->si_code <= 0;
  if (!IsFault(signo) || sent) raise(signo);
}

}  // namespace

bool TerminalSignals::endsTheRun(int signo) {
  const std::vector<int> ending = EndingSignals();
  return std::find(ending.begin(), ending.end(), signo) != ending.end();
}

std::unique_ptr<TerminalSignals> TerminalSignals::install(std::string& error) {
  if (handlerState.installed.exchange(true)) {
    error = "the terminal's signals are already taken";
    return nullptr;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("no pipe for signals: ") + std::strerror(errno);
    handlerState.installed = false;
    return nullptr;
  }
  handlerState.pipeWrite = fds[1];

  struct sigaction report {};
  report.sa_handler = ReportSignal;
  sigemptyset(&report.sa_mask);
  report.sa_flags = SA_RESTART;  // system calls elsewhere go on undisturbed
  for (const int signo : kInTheRun) sigaction(signo, &report, &handlerState.previous[signo]);
  // A signal that ends the run interrupts whatever system call the station
  // is blocked in, so it is seen at the next wait however long that call
  // would have taken.
  report.sa_flags = 0;
  for (const int signo : EndingSignals())
    sigaction(signo, &report, &handlerState.previous[signo]);

  struct sigaction fatal {};
  fatal.sa_sigaction = FatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO;
  for (const int signo : kFatal) sigaction(signo, &fatal, &handlerState.previous[signo]);

  return std::unique_ptr<TerminalSignals>(new TerminalSignals(fds[0], fds[1]));
}

TerminalSignals::~TerminalSignals() {
  disarmEmergencyRestore();
  for (const int signo : kInTheRun) sigaction(signo, &handlerState.previous[signo], nullptr);
  for (const int signo : EndingSignals()) sigaction(signo, &handlerState.previous[signo], nullptr);
  for (const int signo : kFatal) sigaction(signo, &handlerState.previous[signo], nullptr);
  handlerState.pipeWrite = -1;
  close(readFd_);
  close(writeFd_);
  handlerState.installed = false;
}

std::vector<int> TerminalSignals::take() {
  std::vector<int> signals;
  unsigned char buffer[64];
  for (;;) {
    const ssize_t n = read(readFd_, buffer, sizeof buffer);
    if (n <= 0) break;
    signals.insert(signals.end(), buffer, buffer + n);
  }
  return signals;
}

void TerminalSignals::armEmergencyRestore(int ttyFd, const termios& modes, int outFd,
                                          std::string_view bytes) {
  handlerState.armed = false;
  handlerState.ttyFd = ttyFd;
  handlerState.modes = modes;
  handlerState.outFd = outFd;
  handlerState.length = std::min(bytes.size(), sizeof handlerState.bytes);
  std::memcpy(handlerState.bytes, bytes.data(), handlerState.length);
  handlerState.armed = true;
}

void TerminalSignals::disarmEmergencyRestore() {
  handlerState.armed = false;
}

void TerminalSignals::stopProcess() {
  struct sigaction ours {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace rookline::platform
