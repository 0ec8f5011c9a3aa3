#include "platform/terminal/TerminalSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/system/FileServices.h"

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
// Of those, the ones that are never a fault of the program: they are sent,
// by a person or by the kernel when a limit is passed.
constexpr int kAlwaysSent[] = {SIGQUIT, SIGXCPU, SIGXFSZ};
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
  // The file kept when the program fails, written by FatalSignal.
  std::atomic<bool> keepArmed{false};
  int keepDirectoryFd = -1;
  std::filesystem::path keepDirectory;
  char keepName[256]{};
  char keepTemporary[300]{};
  bool keepReplace = false;
  char keepBytes[FileToKeep::kMostBytes]{};
  std::size_t keepLength = 0;
  char keptNote[512]{};
  char lostNote[512]{};
};
HandlerState handlerState;

bool WriteAll(int fd, const char* bytes, std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Async-signal-safe text for the fatal handler: into a fixed buffer.
struct SafeText {
  char text[1200];
  std::size_t length = 0;
  void add(const char* more) {
    while (*more != '\0' && length < sizeof text) text[length++] = *more++;
  }
  void add(unsigned number) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = char('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0 && length < sizeof text) text[length++] = digits[--count];
  }
};

const char* SignalName(int signo) {
  switch (signo) {
    case SIGSEGV: return "SIGSEGV, an invalid memory access";
    case SIGBUS: return "SIGBUS, a bus error";
    case SIGFPE: return "SIGFPE, an arithmetic fault";
    case SIGILL: return "SIGILL, an illegal instruction";
    case SIGABRT: return "SIGABRT, an abort";
    case SIGSYS: return "SIGSYS, a forbidden system call";
    case SIGTRAP: return "SIGTRAP, a trap";
    default: return "a fault";
  }
}

// Writes the armed file from inside the fatal handler: the bytes to a
// hidden file beside it, flushed, then put in place (renamed over the old
// one, or linked under the name only if it is free), and the folder
// flushed.
bool KeepArmedFile() {
  const int dir = handlerState.keepDirectoryFd;
  const int fd = openat(dir, handlerState.keepTemporary,
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool written = WriteAll(fd, handlerState.keepBytes, handlerState.keepLength) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (written && handlerState.keepReplace)
    written = renameat(dir, handlerState.keepTemporary, dir, handlerState.keepName) == 0;
  else if (written)
    written = linkat(dir, handlerState.keepTemporary, dir, handlerState.keepName, 0) == 0;
  // Gone already when renamed; the name's other link when linked.
  unlinkat(dir, handlerState.keepTemporary, 0);
  // The new name outlasts a power cut only once the folder is flushed.
  if (written) fsync(dir);
  return written;
}

// The program is failing: the armed file, and why on standard error.
void KeepOnFailure(int signo) {
  SafeText line;
  line.add("rookline: stopped by signal ");
  line.add(unsigned(signo));
  line.add(" (");
  line.add(SignalName(signo));
  line.add(" in the program)\n");
  if (handlerState.keepArmed.exchange(false)) {
    line.add("rookline: ");
    line.add(KeepArmedFile() ? handlerState.keptNote : handlerState.lostNote);
    line.add("\n");
  }
  WriteAll(STDERR_FILENO, line.text, line.length);
}

// True for a signal that ends the run in order rather than as a failure.
bool Sent(int signo, const siginfo_t* info) {
  if (std::find(std::begin(kAlwaysSent), std::end(kAlwaysSent), signo) != std::end(kAlwaysSent))
    return true;
  return info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
}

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
  if (Sent(signo, info)) {
    ReportSignal(signo);
    return;
  }
  if (handlerState.armed.exchange(false)) {
    tcsetattr(handlerState.ttyFd, TCSANOW, &handlerState.modes);
    [[maybe_unused]] const ssize_t written =
        write(handlerState.outFd, handlerState.bytes, handlerState.length);
  }
  KeepOnFailure(signo);
  // Die as the program would have without us: the previous handler (a
  // sanitizer's, say) or the default action. A real fault happens again
  // when the handler returns; a signal raised in the program (abort) is
  // raised again.
  sigaction(signo, &handlerState.previous[signo], nullptr);
  const bool raised = info == nullptr || info->si_code <= 0;
  if (!IsFault(signo) || raised) raise(signo);
}

}  // namespace

bool TerminalSignals::endsTheRun(int signo) {
  // A signal of kFatal reaches the pipe only when it was sent.
  const std::vector<int> ending = EndingSignals();
  return std::find(ending.begin(), ending.end(), signo) != ending.end() ||
         std::find(std::begin(kFatal), std::end(kFatal), signo) != std::end(kFatal);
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

  // A sent one is reported like an ending signal, so it too interrupts
  // the system call the station is blocked in (no SA_RESTART).
  struct sigaction fatal {};
  fatal.sa_sigaction = FatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO;
  for (const int signo : kFatal) sigaction(signo, &fatal, &handlerState.previous[signo]);

  return std::unique_ptr<TerminalSignals>(new TerminalSignals(fds[0], fds[1]));
}

TerminalSignals::~TerminalSignals() {
  disarmEmergencyRestore();
  disarmEmergencyKeep();
  if (handlerState.keepDirectoryFd >= 0) close(handlerState.keepDirectoryFd);
  handlerState.keepDirectoryFd = -1;
  handlerState.keepDirectory.clear();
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

bool TerminalSignals::armEmergencyKeep(const FileToKeep& file) {
  handlerState.keepArmed = false;
  const std::string temporary = "." + file.name + "." + std::to_string(getpid());
  if (file.bytes.size() > sizeof handlerState.keepBytes || !IsPlainFileName(file.name) ||
      file.name.size() >= sizeof handlerState.keepName ||
      temporary.size() >= sizeof handlerState.keepTemporary)
    return false;
  if (handlerState.keepDirectoryFd < 0 || handlerState.keepDirectory != file.directory) {
    if (handlerState.keepDirectoryFd >= 0) close(handlerState.keepDirectoryFd);
    handlerState.keepDirectory = file.directory;
    handlerState.keepDirectoryFd =
        open(file.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (handlerState.keepDirectoryFd < 0) return false;
  const auto copy = [](char* to, std::size_t room, const std::string& text) {
    const std::size_t length = std::min(text.size(), room - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
  };
  copy(handlerState.keepName, sizeof handlerState.keepName, file.name);
  copy(handlerState.keepTemporary, sizeof handlerState.keepTemporary, temporary);
  copy(handlerState.keptNote, sizeof handlerState.keptNote, file.keptNote);
  copy(handlerState.lostNote, sizeof handlerState.lostNote, file.lostNote);
  handlerState.keepReplace = file.replace;
  std::memcpy(handlerState.keepBytes, file.bytes.data(), file.bytes.size());
  handlerState.keepLength = file.bytes.size();
  handlerState.keepArmed = true;
  return true;
}

void TerminalSignals::disarmEmergencyKeep() {
  handlerState.keepArmed = false;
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
