#include "platform/terminal/TerminalSession.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/event/Clock.h"
#include "platform/event/PollWaiter.h"
#include "platform/system/EndProgram.h"
#include "platform/terminal/TerminalDisplay.h"
#include "platform/terminal/TerminalModes.h"
#include "platform/terminal/TerminalScreen.h"
#include "platform/terminal/TerminalSignals.h"

namespace rookline::platform {
namespace {

// How the run ends when the terminal goes away without a SIGHUP (its input
// reads as ended): as a hang-up would end it.
constexpr int kHangUpExit = 128 + SIGHUP;

// "SIGTERM", for the message that says what ended the run.
std::string SignalAbbreviation(int signo) {
  if (const char* abbreviation = sigabbrev_np(signo)) return std::string("SIG") + abbreviation;
  if (signo >= SIGRTMIN && signo <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(signo - SIGRTMIN);
  return "an unnamed signal";
}

std::string Named(int fd, const char* standardName, const char* otherName) {
  return fd == 0 || fd == 1 ? standardName : otherName;
}

}  // namespace

bool TerminalSession::standardStreamsAreTerminals() {
  return isatty(0) != 0 && isatty(1) != 0;
}

std::unique_ptr<TerminalSession> TerminalSession::open(const VideoMemory& video, KeyBuffer& keys,
                                                       const Clock& clock, std::string& error,
                                                       const TerminalOptions& options) {
  if (!isatty(options.inputFd)) {
    error = Named(options.inputFd, "standard input", "the input") +
            " is not a terminal; Rookline runs in a terminal of at least 80x25";
    return nullptr;
  }
  if (!isatty(options.outputFd)) {
    error = Named(options.outputFd, "standard output", "the output") +
            " is not a terminal; Rookline runs in a terminal of at least 80x25";
    return nullptr;
  }
  const std::string codeset = AdoptLocaleCharacterSet(options.utf8WhenLocaleUnset);

  std::unique_ptr<TerminalSession> session(new TerminalSession(video, keys, clock, options));
  // The handlers go in before the terminal is taken, so a signal that comes
  // meanwhile is ours to handle.
  session->signals_ = TerminalSignals::install(error);
  if (!session->signals_) return nullptr;
  session->modes_ = std::make_unique<TerminalModes>(options.inputFd);
  if (!session->modes_->saved()) {
    error = "the terminal's modes cannot be read";
    return nullptr;
  }
  const int outFd = dup(options.outputFd);
  const int inFd = dup(options.inputFd);
  session->out_ = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  session->in_ = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  if (!session->out_ || !session->in_) {
    if (!session->out_ && outFd >= 0) close(outFd);
    if (!session->in_ && inFd >= 0) close(inFd);
    error = "the terminal cannot be opened for drawing";
    return nullptr;
  }
  session->screen_ = TerminalScreen::open(session->out_, session->in_, options.terminalType,
                                          {VideoMemory::kRows, VideoMemory::kColumns}, error,
                                          {codeset, options.display.noColour});
  if (!session->screen_) return nullptr;
  const TerminalCharacters& characters = session->screen_->characters();
  if (!characters.utf8()) session->decoder_.readEightBitSet(characters.upperHalfInput());
  session->modes_->enter();
  session->signals_->armEmergencyRestore(options.inputFd, session->modes_->savedModes(),
                                         options.outputFd, session->screen_->restoreSequence());
  session->display_ = std::make_unique<TerminalDisplay>(video, *session->screen_);
  session->pieceStyle_ = options.display.piecesOn(characters.utf8());
  session->display_->showPieces(session->pieceStyle_, nullptr);
  session->display_->resized();
  return session;
}

TerminalSession::TerminalSession(const VideoMemory&, KeyBuffer& keys, const Clock& clock,
                                 const TerminalOptions& options)
    : clock_(clock), options_(options), decoder_(keys, options.display.escDelay) {}

std::string TerminalSession::description() const {
  return screen_->description();
}

TerminalSession::~TerminalSession() {
  if (signals_) signals_->disarmEmergencyRestore();
  display_.reset();
  screen_.reset();  // attributes, cursor and the terminal's own screen back
  if (out_) std::fclose(out_);
  if (in_) std::fclose(in_);
  modes_.reset();  // the line discipline as it was
  signals_.reset();
}

void TerminalSession::attach(PollWaiter& waiter) {
  waiter.add(*this);
  waiter.addBeforeBlock([this] { present(); });
}

void TerminalSession::present() {
  if (!display_->fits()) waitUntilLargeEnough();
  // The waiter calls this only when the station is about to block, or about
  // once a frame while input keeps coming: what changed goes out now.
  display_->present();
}

void TerminalSession::findPiecesWith(PieceFinder finder) {
  display_->showPieces(pieceStyle_, std::move(finder));
}

bool TerminalSession::keepOnFailure(const FileToKeep& file) {
  return signals_->armEmergencyKeep(file);
}

void TerminalSession::keepNothingOnFailure() {
  signals_->disarmEmergencyKeep();
}

void TerminalSession::ring() {
  if (display_->fits() && bellLimit_.allow(clock_.now())) screen_->bell();
}

void TerminalSession::service() {
  handleSignals();
  if (!readInput(true)) throw EndProgram{kHangUpExit};
  decoder_.timeout(clock_.now());
}

void TerminalSession::pollFds(std::vector<pollfd>& out) const {
  out.push_back({options_.inputFd, POLLIN, 0});
  out.push_back({signals_->fd(), POLLIN, 0});
}

TimePoint TerminalSession::nextDeadline() const {
  return decoder_.deadline();
}

void TerminalSession::handleSignals() {
  for (std::vector<int> signals = signals_->take(); !signals.empty(); signals = signals_->take()) {
    for (const int signo : signals) {
      if (TerminalSignals::endsTheRun(signo))
        throw EndProgram{128 + signo, "ended by signal " + std::to_string(signo) + " (" +
                                          SignalAbbreviation(signo) + ")"};
      switch (signo) {
        case SIGTSTP:
          suspend();
          break;
        case SIGCONT:
          resume();
          break;
        case SIGWINCH:
          display_->resized();
          break;
        default:
          break;
      }
    }
  }
}

bool TerminalSession::readInput(bool keep) {
  // A bounded number of reads, so a flood of input cannot hold the station.
  for (int round = 0; round < 16; ++round) {
    pollfd ready{options_.inputFd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return true;
    if (ready.revents & POLLNVAL) return false;
    std::uint8_t buffer[256];
    const ssize_t n = ::read(options_.inputFd, buffer, sizeof buffer);
    if (n > 0) {
      if (keep) {
        const TimePoint now = clock_.now();
        for (ssize_t i = 0; i < n; ++i) decoder_.add(buffer[i], now);
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;  // the terminal is gone
    }
  }
  return true;
}

void TerminalSession::suspend() {
  screen_->suspend();
  modes_->leave();
  signals_->stopProcess();
  // Continued (or never stopped, without job control): take the terminal
  // back at once rather than wait for SIGCONT.
  resume();
}

void TerminalSession::resume() {
  modes_->enter();
  screen_->resume();
  display_->resized();
  decoder_.reset();
}

void TerminalSession::waitUntilLargeEnough() {
  while (!display_->fits()) {
    display_->present();  // the notice
    pollfd fds[2] = {{signals_->fd(), POLLIN, 0}, {options_.inputFd, POLLIN, 0}};
    ::poll(fds, 2, -1);
    handleSignals();
    // Keys typed at a screen that cannot be seen are dropped.
    if (!readInput(false)) throw EndProgram{kHangUpExit};
  }
  decoder_.reset();
}

}  // namespace rookline::platform
