#pragma once
// A serial device in memory for tests and benchmarks: the test feeds the
// bytes that arrive and reads back everything sent.
#include <algorithm>
#include <deque>
#include <functional>
#include <string>

#include "platform/serial/SerialDevice.h"

namespace rookline::testing {

class MemoryDevice final : public platform::SerialDevice {
 public:
  bool open(const platform::LineSettings& settings) override {
    if (!present) return false;
    isOpen = true;
    dtr = true;
    settingsUsed = settings;
    ++opens;
    return true;
  }
  void close() override {
    isOpen = false;
    dtr = false;
    ++closes;
  }
  std::size_t read(std::span<std::uint8_t> into) override {
    std::size_t n = 0;
    while (n < into.size() && !incoming.empty()) {
      into[n++] = std::uint8_t(incoming.front());
      incoming.pop_front();
    }
    return n;
  }
  std::string openFailure() const override { return present ? std::string() : openError; }
  bool readyToSend() const override { return isOpen && clearToSend; }
  bool write(std::uint8_t byte) override {
    if (!readyToSend()) return false;
    (sendsWhenServiced ? held : sent).push_back(char(byte));
    return true;
  }
  bool carrier() const override { return carrierUp; }
  bool privateLine() const override { return isOpen && carrierUp && privateCall; }
  void wantRead(bool want) override { wantsRead = want; }
  void wantWrite(bool) override {}
  // A device that sends only when serviced (as the built-in modem does)
  // passes what it held on, telling onSend first.
  void service() override {
    if (held.empty()) return;
    if (onSend) onSend(held);
    sent += held;
    held.clear();
  }

  void arrive(std::string_view bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
  std::string takeSent() {
    std::string out;
    out.swap(sent);
    return out;
  }

  bool present = true;
  std::string openError = "the test's device is absent";  // said while not present
  bool isOpen = false;
  bool dtr = false;
  bool clearToSend = true;
  bool carrierUp = true;
  bool privateCall = false;  // the call up is a private line
  bool wantsRead = true;  // as its user last said
  int opens = 0, closes = 0;
  platform::LineSettings settingsUsed{};
  std::deque<char> incoming;
  std::string sent;
  bool sendsWhenServiced = false;  // written bytes wait in `held` until service()
  std::string held;
  std::function<void(const std::string&)> onSend;
};

// Wiring with fixed devices, for tests.
class FixedWiring final : public platform::SerialWiring {
 public:
  FixedWiring(platform::SerialDevice* com1, platform::SerialDevice* com2) : com1_(com1), com2_(com2) {}
  platform::SerialDevice* device(int index) override { return index == 2 ? com2_ : index == 1 ? com1_ : nullptr; }

 private:
  platform::SerialDevice* com1_;
  platform::SerialDevice* com2_;
};

}  // namespace rookline::testing
