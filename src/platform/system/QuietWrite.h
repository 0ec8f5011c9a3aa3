#pragma once
// write(2) for a descriptor whose reader may vanish (a pipe to a child, a
// FIFO, standard error under a service manager): a reader that has gone is
// the error EPIPE, never a SIGPIPE that ends the program, whatever the
// program has set for that signal. SIGPIPE is blocked in this thread for
// the one call, and one that the call raises is taken back before the mask
// is restored; one that was pending before is left pending.
#include <sys/types.h>

#include <cstddef>

namespace rookline::platform {

// As ::write(fd, data, size), errno included, without SIGPIPE.
ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size);

}  // namespace rookline::platform
