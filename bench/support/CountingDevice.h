#pragma once
// A serial device that passes everything to another and counts the bytes
// each way, so a figure can say how many bytes a station put on the line.
// The counters may be read from any thread.
#include <atomic>
#include <cstdint>

#include "platform/serial/SerialDevice.h"

namespace rookline::bench {

class CountingDevice final : public platform::SerialDevice {
 public:
  explicit CountingDevice(platform::SerialDevice& device) : device_(device) {}

  std::uint64_t sent() const { return sent_.load(std::memory_order_relaxed); }
  std::uint64_t received() const { return received_.load(std::memory_order_relaxed); }

  bool open(const platform::LineSettings& settings) override { return device_.open(settings); }
  void close() override { device_.close(); }
  std::size_t read(std::span<std::uint8_t> into) override {
    const std::size_t n = device_.read(into);
    received_.fetch_add(n, std::memory_order_relaxed);
    return n;
  }
  bool readyToSend() const override { return device_.readyToSend(); }
  bool write(std::uint8_t byte) override {
    const bool taken = device_.write(byte);
    if (taken) sent_.fetch_add(1, std::memory_order_relaxed);
    return taken;
  }
  bool carrier() const override { return device_.carrier(); }
  bool allSent() const override { return device_.allSent(); }
  bool privateLine() const override { return device_.privateLine(); }
  bool pacedByRate() const override { return device_.pacedByRate(); }
  std::optional<platform::Duration> measuredRoundTrip() const override {
    return device_.measuredRoundTrip();
  }
  void sendNow() override { device_.sendNow(); }
  void wantRead(bool want) override { device_.wantRead(want); }
  void wantWrite(bool want) override { device_.wantWrite(want); }
  void service() override { device_.service(); }
  void pollFds(std::vector<pollfd>& out) const override { device_.pollFds(out); }
  platform::TimePoint nextDeadline() const override { return device_.nextDeadline(); }

 private:
  platform::SerialDevice& device_;
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<std::uint64_t> received_{0};
};

}  // namespace rookline::bench
