/*
 * Bytes written by one thread cross a kernel pipe, and service() pushes them in order into the key
 * buffer, so this class touches that buffer on the servicing thread alone. The writing end blocks
 * and the reading end does not, so a station is never held up here. Closing the writing end shows
 * up as end of file, after the bytes already queued.
 */
#include "support/KeyPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/system/EndProgram.h"

namespace rookline::bench {

KeyPipe::KeyPipe(platform::KeyBuffer& keys) : keys_(keys) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a key pipe");
  readFd_ = fds[0];
  writeFd_ = fds[1];
  ::fcntl(readFd_, F_SETFL, ::fcntl(readFd_, F_GETFL) | O_NONBLOCK);
}

KeyPipe::~KeyPipe() {
  close();
  ::close(readFd_);
}

void KeyPipe::type(std::string_view codes) {
  while (!codes.empty()) {
    const ssize_t n = ::write(writeFd_, codes.data(), codes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the key pipe is closed");
    codes.remove_prefix(std::size_t(n));
  }
}

void KeyPipe::typeExtended(std::uint8_t scanCode) {
  // The length is given explicitly because the leading zero would end a C string.
  const char codes[2] = {0, char(scanCode)};
  type(std::string_view(codes, 2));
}

void KeyPipe::close() {
  // The -1 marks a closed end, so the destructor may call this again after an explicit close.
  if (writeFd_ >= 0) ::close(writeFd_);
  writeFd_ = -1;
}

void KeyPipe::service() {
  // As much as a terminal would deliver in one go; the rest waits in the pipe.
  std::uint8_t buffer[4096];
  const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
  // A negative result, such as from an empty pipe, leaves the buffer alone; zero means that the
  // writing end is closed and the pipe is drained.
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) keys_.push(buffer[i]);
  } else if (n == 0) {
    throw EndProgram{kClosedExit};
  }
}

void KeyPipe::pollFds(std::vector<pollfd>& out) const {
  out.push_back({readFd_, POLLIN, 0});
}

}  // namespace rookline::bench
