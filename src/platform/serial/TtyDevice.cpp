#include "platform/serial/TtyDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/event/Clock.h"

namespace rookline::platform {
namespace {

// How often CTS is looked at again while a byte waits for it.
constexpr Milliseconds kCtsRecheck{10};

struct SpeedRow {
  int baud;
  speed_t speed;
};
constexpr std::array<SpeedRow, 12> kSpeeds = {{{110, B110},
                                               {150, B150},
                                               {300, B300},
                                               {600, B600},
                                               {1200, B1200},
                                               {2400, B2400},
                                               {4800, B4800},
                                               {9600, B9600},
                                               {19200, B19200},
                                               {38400, B38400},
                                               {57600, B57600},
                                               {115200, B115200}}};

std::string describe(const std::string& path, const char* what, int error) {
  return path + ": " + what + ": " + std::strerror(error);
}

}  // namespace

bool ApplyLineSettings(termios& tio, const LineSettings& settings) {
  speed_t speed = 0;
  bool known = false;
  for (const auto& row : kSpeeds)
    if (row.baud == settings.baud) {
      speed = row.speed;
      known = true;
    }
  if (!known) return false;
  ::cfmakeraw(&tio);
  tio.c_iflag &= tcflag_t(~(IXON | IXOFF | IXANY | INPCK));
  tio.c_cflag &= tcflag_t(~(CSIZE | PARENB | PARODD | CSTOPB));
  tio.c_cflag |= (settings.dataBits == 7 ? CS7 : CS8);
  if (settings.parity == 'E' || settings.parity == 'O') {
    tio.c_cflag |= PARENB;
    if (settings.parity == 'O') tio.c_cflag |= PARODD;
  }
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  // CLOCAL: the kernel ignores DCD (we read it ourselves), so neither open
  // nor the end of a call blocks or hangs up the port; HUPCL: DTR falls
  // when the port closes, whatever happens to us; CRTSCTS: the kernel holds
  // our output while CTS is down and lowers RTS when its input buffer is
  // full, so a station that falls behind loses nothing on a real port.
  tio.c_cflag |= CLOCAL | CREAD | HUPCL | CRTSCTS;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  return true;
}

TtyDevice::TtyDevice(std::string path, const Clock& clock, DiagnosticLog& log)
    : path_(std::move(path)), clock_(clock), log_(log) {}

TtyDevice::~TtyDevice() {
  close();
}

bool TtyDevice::open(const LineSettings& settings) {
  close();
  // Non-blocking, so neither the open nor any read or write waits for the
  // carrier or the line; not our controlling terminal.
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = path_ + ": " + std::strerror(errno);
    log_.note("serial port: cannot open " + lastError_);
    return false;
  }
  termios tio{};
  if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
    lastError_ = describe(path_, "not a serial port", errno ? errno : ENOTTY);
    log_.note("serial port: " + lastError_);
    ::close(fd);
    return false;
  }
  if (!ApplyLineSettings(tio, settings)) {
    lastError_ = path_ + ": no such line speed: " + std::to_string(settings.baud);
    log_.note("serial port: " + lastError_);
    ::close(fd);
    return false;
  }
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    lastError_ = describe(path_, "cannot set the line", errno);
    log_.note("serial port: " + lastError_);
    ::close(fd);
    return false;
  }
  // Raise DTR and RTS: the modem sees a terminal that is ready. A
  // pseudo-terminal has no such lines and refuses; that is no failure.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &lines);
  log_.note("serial port: " + path_ + " open at " + std::to_string(settings.baud) +
            " bit/s, DTR and RTS up");
  fd_ = fd;
  gone_ = false;
  lastError_.clear();
  return true;
}

void TtyDevice::close() {
  if (fd_ < 0) return;
  // Drop DTR and RTS: a modem hangs up.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd_, TIOCMBIC, &lines);
  log_.note("serial port: " + path_ + " closed, DTR and RTS down");
  ::close(fd_);
  fd_ = -1;
  gone_ = false;
}

int TtyDevice::modemLines() const {
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) return -1;
  return lines;
}

void TtyDevice::markGone(const char* what, int error) {
  if (gone_) return;
  gone_ = true;
  lastError_ = describe(path_, what, error);
  log_.note("serial port: " + lastError_);
}

std::size_t TtyDevice::read(std::span<std::uint8_t> into) {
  if (!usable() || into.empty()) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, into.data(), into.size());
    if (got > 0) return std::size_t(got);
    if (got == 0) {
      markGone("the line was closed", EPIPE);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) markGone("read failed", errno);
    return 0;
  }
}

bool TtyDevice::readyToSend() const {
  if (!usable()) return false;
  const int lines = modemLines();
  if (lines >= 0 && !(lines & TIOCM_CTS)) return false;
  pollfd probe{fd_, POLLOUT, 0};
  return ::poll(&probe, 1, 0) == 1 && (probe.revents & POLLOUT) &&
         !(probe.revents & (POLLERR | POLLHUP | POLLNVAL));
}

bool TtyDevice::write(std::uint8_t byte) {
  if (!usable()) return false;
  for (;;) {
    const ssize_t put = ::write(fd_, &byte, 1);
    if (put == 1) return true;
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) markGone("write failed", errno);
    return false;
  }
}

bool TtyDevice::carrier() const {
  if (!usable()) return false;
  const int lines = modemLines();
  return lines < 0 || (lines & TIOCM_CD);
}

void TtyDevice::service() {
  if (!usable()) return;
  // A port that went away reports a hang-up or an error to every poll();
  // note it once, so the waiter stops watching the descriptor and does not
  // wake for it again and again.
  pollfd probe{fd_, 0, 0};
  if (::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLERR | POLLHUP | POLLNVAL))) {
    // What is still buffered is read first (the driver's read then finds the
    // end), unless a send is waiting, which no hung-up line will ever take.
    if (!(probe.revents & POLLIN) || wantWrite_) markGone("the line hung up", EPIPE);
  }
}

void TtyDevice::pollFds(std::vector<pollfd>& out) const {
  if (!usable()) return;
  short events = 0;
  if (wantRead_) events |= POLLIN;
  if (wantWrite_) events |= POLLOUT;
  if (events != 0) out.push_back(pollfd{fd_, events, 0});
}

TimePoint TtyDevice::nextDeadline() const {
  if (!usable() || !wantWrite_) return kForever;
  const int lines = modemLines();
  if (lines >= 0 && !(lines & TIOCM_CTS)) return clock_.now() + kCtsRecheck;
  return kForever;
}

}  // namespace rookline::platform
