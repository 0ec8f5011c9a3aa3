#pragma once
// A keyboard for a station that runs on its own thread: PC key codes (an
// extended key as 0 and its scan code) written into a pipe from another
// thread arrive in the station's key buffer when its waiter services this
// source. Closing the writing end ends the station's run, as a terminal that
// goes away ends the program.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/pc/KeyBuffer.h"
#include "platform/event/Waiter.h"

namespace rookline::bench {

class KeyPipe final : public platform::EventSource {
 public:
  // The exit code of a run ended by closing the pipe.
  static constexpr int kClosedExit = 99;

  explicit KeyPipe(platform::KeyBuffer& keys);
  ~KeyPipe() override;
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;

  // From any thread: queues the codes, blocking while the pipe is full.
  void type(std::string_view codes);
  void typeExtended(std::uint8_t scanCode);
  // From any thread: the station's next service ends its run.
  void close();

  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;

 private:
  platform::KeyBuffer& keys_;
  int readFd_ = -1;
  int writeFd_ = -1;
};

}  // namespace rookline::bench
