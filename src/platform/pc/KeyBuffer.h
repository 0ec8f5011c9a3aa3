#pragma once
// Rookline's PC keyboard buffer, holding PC key codes. An ordinary key
// is its character code; an extended key is a 0 followed by its scan code,
// and both are queued together so that a code is waiting right after the 0.
#include <cstdint>
#include <deque>
#include <optional>

namespace rookline::platform {

class KeyBuffer {
 public:
  bool keyWaiting() const { return !codes_.empty(); }
  std::optional<std::uint8_t> take() {
    if (codes_.empty()) return std::nullopt;
    const std::uint8_t code = codes_.front();
    codes_.pop_front();
    return code;
  }
  // The code take() would give, left in the buffer.
  std::optional<std::uint8_t> peek() const {
    if (codes_.empty()) return std::nullopt;
    return codes_.front();
  }
  void push(std::uint8_t code) { codes_.push_back(code); }
  void pushExtended(std::uint8_t scanCode) {
    codes_.push_back(0);
    codes_.push_back(scanCode);
  }
  std::size_t size() const { return codes_.size(); }
  // True when an ordinary key with this code waits anywhere in the buffer
  // (an extended key's scan code does not count).
  bool holds(std::uint8_t key) const {
    for (std::size_t i = 0; i < codes_.size(); ++i) {
      if (codes_[i] == 0)
        ++i;  // the scan code that goes with it
      else if (codes_[i] == key)
        return true;
    }
    return false;
  }

 private:
  std::deque<std::uint8_t> codes_;
};

}  // namespace rookline::platform
