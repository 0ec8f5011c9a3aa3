#include "support/OpensWithoutWaiting.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace rookline::testing {

bool OpensWithoutWaiting(const std::filesystem::path& fifo, const std::function<void()>& open) {
  auto opening = std::async(std::launch::async, open);
  if (opening.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
    opening.get();
    return true;
  }
  // A reader blocked in open() lets a non-blocking writer in, and both go on.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  opening.get();
  return false;
}

}  // namespace rookline::testing
