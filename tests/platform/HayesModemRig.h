#pragma once
// Built-in modems on a fake clock for tests: each end keeps everything its
// modem said to the station, and the rig moves bytes over real loopback
// sockets (127.0.0.1 only) until a condition holds. Socket readiness is
// waited for with poll(); time never passes unless a test advances the
// clock, and a condition that never comes true fails after a bounded
// number of rounds instead of hanging.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event/Clock.h"
#include "platform/modem/HayesModem.h"
#include "support/MemoryLog.h"
#include "support/FakeClock.h"

namespace rookline::platform::testing {

using ::rookline::testing::FakeClock;

using rookline::testing::MemoryLog;

struct ModemEnd {
  ModemEnd(const Clock& clock, ModemOptions options, int baud)
      : modem(clock, std::move(options), log) {
    LineSettings settings;
    settings.baud = baud;
    modem.open(settings);
  }

  // The station types: every byte must be taken.
  void type(std::string_view text) {
    for (const char c : text) ASSERT_TRUE(modem.write(std::uint8_t(c))) << "refused: " << text;
  }
  // Moves what the modem has for the station into heard.
  void listen() {
    std::uint8_t buffer[64];
    while (const std::size_t n = modem.read(buffer)) heard.append(buffer, buffer + n);
  }
  // What the station has heard since the last take().
  std::string take() {
    listen();
    std::string out;
    out.swap(heard);
    return out;
  }
  bool heardText(std::string_view text) const { return heard.find(text) != std::string::npos; }

  MemoryLog log;  // before the modem, which notes in it until it goes
  HayesModem modem;
  std::string heard;
};

class ModemRig {
 public:
  ModemRig() {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("rookline-modem-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
  }
  ~ModemRig() {
    ends_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path phoneBook() const { return dir_ / "rookline.dir"; }

  // A modem whose port the station opened at baud; it takes calls on an
  // ephemeral loopback port once S0 is above 0.
  ModemEnd& add(int baud = 2400, std::optional<LineKey> lineKey = std::nullopt) {
    ModemOptions options;
    options.listenAddress = "127.0.0.1:0";
    options.phoneBook = phoneBook();
    options.lineKey = std::move(lineKey);
    ends_.push_back(std::make_unique<ModemEnd>(clock, options, baud));
    return *ends_.back();
  }

  // A modem with options of the test's own.
  ModemEnd& add(ModemOptions options, int baud = 2400) {
    ends_.push_back(std::make_unique<ModemEnd>(clock, std::move(options), baud));
    return *ends_.back();
  }

  void serviceAll() {
    for (auto& end : ends_) {
      end->modem.service();
      end->listen();
    }
  }

  // Services every modem until done() holds, waiting in poll() for their
  // sockets between rounds.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 200; ++round) {
      serviceAll();
      if (done()) return true;
      std::vector<pollfd> fds;
      for (auto& end : ends_) end->modem.pollFds(fds);
      ::poll(fds.data(), fds.size(), 50);
    }
    return false;
  }

  // Lets whatever is in flight on the sockets arrive, without waiting for
  // anything in particular.
  void settle() {
    for (int round = 0; round < 5; ++round) {
      serviceAll();
      std::vector<pollfd> fds;
      for (auto& end : ends_) end->modem.pollFds(fds);
      ::poll(fds.data(), fds.size(), 5);
    }
    serviceAll();
  }

  void advance(Duration by) {
    clock.advance(by);
    serviceAll();
  }

  // Caller dials callee (which must be taking calls) and both come online.
  void connect(ModemEnd& caller, ModemEnd& callee) {
    callee.type("ATS0=1\r");
    ASSERT_NE(callee.modem.listeningPort(), 0);
    caller.type("ATD127.0.0.1:" + std::to_string(callee.modem.listeningPort()) + "\r");
    ASSERT_TRUE(pumpUntil([&] { return caller.modem.online() && callee.modem.online(); }))
        << "caller heard: " << caller.heard << " callee heard: " << callee.heard;
    caller.take();
    callee.take();
  }

  FakeClock clock;

 private:
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<ModemEnd>> ends_;
};

}  // namespace rookline::platform::testing
