/*
 * Blocks the stop signals and reads them from a signalfd inside service(), keeping the number of
 * the first one.
 */
#include "platform/process/StopSignals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace rookline::platform {

StopSignals::StopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : kStopped) sigaddset(&stops, signal);
  ::sigprocmask(SIG_BLOCK, &stops, &previousMask_);
  fd_ = ::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  if (fd_ >= 0) ::close(fd_);
  ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

void StopSignals::service() {
  if (fd_ < 0) return;
  signalfd_siginfo info{};
  // Reads until the descriptor is empty: a signal left unread stays pending and could still act
  // once the destructor restores the old mask.
  for (;;) {
    const ssize_t n = ::read(fd_, &info, sizeof info);
    if (n < 0 && errno == EINTR) continue;
    if (n != ssize_t(sizeof info)) return;
    if (received_ == 0) received_ = int(info.ssi_signo);
  }
}

void StopSignals::pollFds(std::vector<pollfd>& out) const {
  if (fd_ >= 0) out.push_back({fd_, POLLIN, 0});
}

}  // namespace rookline::platform
