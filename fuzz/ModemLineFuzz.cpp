// The built-in modem's data path: two modems with a call up between them
// over loopback TCP, on a fake clock. The input is what each station types
// (the calling one anything, escapes and commands included; the answering
// one anything but the escape character, so it stays online), time
// passing, the line settling, and either station dropping DTR.
//
// Properties: a modem takes every byte while it says it is clear to send;
// a modem online has a carrier; and while the answering station is in the
// call, what it reads is exactly what the calling station sent as data, in
// order, nothing lost, changed or added: a prefix of it at every step, all
// of it once the line has settled, followed by NO CARRIER when the caller
// hangs up. The one exception is designed: the answering modem holds no
// line key, so a call that opens with a whole private caller's first
// message (either version's) may have it taken as one (answered, not
// shown), and then the rest arrives as above and the hang-up is followed
// by the sentence that says why.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "LoopbackResolver.h"
#include "platform/event/Clock.h"
#include "platform/modem/HayesModem.h"
#include "platform/modem/KeylessAnswerLine.h"
#include "platform/modem/PrivateLine.h"
#include "support/FakeClock.h"

namespace {

using ::rookline::testing::FakeClock;

using namespace rookline;
using namespace rookline::platform;

constexpr std::string_view kNoCarrier = "\r\nNO CARRIER\r\n";

struct Station {
  explicit Station(const Clock& clock) : modem(clock, options()) { raiseDtr(); }

  static ModemOptions options() {
    ModemOptions options;
    options.listenAddress = "127.0.0.1:0";
    options.phoneBook = std::filesystem::temp_directory_path() / "rookline-fuzz-no-phone-book";
    return options;
  }
  void raiseDtr() {
    LineSettings settings;
    settings.baud = 2400;
    modem.open(settings);
  }
  // Types the bytes until the modem is no longer clear to send, as a
  // station would before waiting; returns the bytes the modem took while
  // online, which it sends on as data.
  std::string type(std::string_view bytes) {
    std::string data;
    for (const char c : bytes) {
      modem.service();
      const bool clear = modem.readyToSend();
      const bool wasOnline = modem.online();
      const bool taken = modem.write(std::uint8_t(c));
      FUZZ_REQUIRE(!clear || taken, "the modem refused a byte while clear to send");
      if (!taken) break;
      // Data, unless it went to the command line (an escape completed
      // before it) or ended a command line (one that went back online).
      if (wasOnline && modem.online()) data.push_back(c);
    }
    return data;
  }
  void listen() {
    modem.service();
    std::uint8_t buffer[512];
    while (const std::size_t n = modem.read(buffer)) heard.append(buffer, buffer + n);
  }

  HayesModem modem;
  std::string heard;
};

class Call {
 public:
  Call() : caller_(clock_), callee_(clock_) {}
  ~Call() {
    // Closed with a reset rather than the usual goodbye, so the thousands
    // of calls a fuzzing run makes leave no sockets waiting in TIME_WAIT
    // and hold no ports that other programs on this machine need.
    std::vector<pollfd> fds;
    caller_.modem.pollFds(fds);
    callee_.modem.pollFds(fds);
    const linger abort{1, 0};
    for (const pollfd& p : fds) ::setsockopt(p.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }

  bool connect() {
    callee_.type("ATS0=1\r");
    const std::uint16_t port = callee_.modem.listeningPort();
    if (port == 0) return false;
    fuzz::AllowDialPorts({port});
    caller_.type("ATD127.0.0.1:" + std::to_string(port) + "\r");
    for (int round = 0; round < 200 && !(caller_.modem.online() && callee_.modem.online()); ++round)
      wait(10);
    if (!caller_.modem.online() || !callee_.modem.online()) return false;
    caller_.heard.clear();
    callee_.heard.clear();
    inCall_ = true;
    return true;
  }

  void run(fuzz::FuzzInput& in) {
    while (!in.empty()) {
      const std::uint8_t step = in.byte();
      switch (step % 8) {
        case 0:
        case 1:
          sentByCaller_ += caller_.type(in.run(64));
          break;
        case 2: {
          std::string bytes(in.run(64));
          for (char& c : bytes)
            if (c == char(callee_.modem.sRegister(2))) c = '*';  // no escape
          callee_.type(bytes);
          break;
        }
        case 3:
        case 4:
          clock_.advance(std::chrono::milliseconds(20 * in.byte()));
          break;
        case 5:
          settle();
          break;
        case 6:
          caller_.modem.close();
          caller_.raiseDtr();
          break;
        case 7:
          if (inCall_) calleeHungUp_ = true;
          callee_.modem.close();
          callee_.raiseDtr();
          break;
      }
      serviceBoth();
      check();
    }
    // Settled: what is on its way has arrived, and bytes held while they
    // may be a private caller's first message have been held long enough.
    clock_.advance(HayesModem::kHelloHold);
    settle();
    check();
    if (inCall_ && !calleeHungUp_)
      FUZZ_REQUIRE(callee_.heard == sentByCaller_ ||
                       (helloAtStart() > 0 && callee_.heard == sentByCaller_.substr(helloAtStart())),
                   "data sent in the call did not all arrive");
  }

 private:
  void serviceBoth() {
    caller_.listen();
    callee_.listen();
  }
  // Waits for the sockets, up to the time given, then services both modems.
  void wait(int milliseconds) {
    std::vector<pollfd> fds;
    caller_.modem.pollFds(fds);
    callee_.modem.pollFds(fds);
    ::poll(fds.data(), fds.size(), milliseconds);
    serviceBoth();
  }
  // Lets whatever is on its way over the line arrive. Loopback hands a
  // send over to the other socket at once, so a few rounds without
  // sleeping are enough.
  void settle() {
    for (int round = 0; round < 4; ++round) wait(0);
  }

  // The length of the private caller's first message the call opened
  // with, whole, or 0.
  std::size_t helloAtStart() const {
    if (sentByCaller_.empty()) return 0;
    const std::size_t length = PrivateHelloLength(std::uint8_t(sentByCaller_.front()));
    return sentByCaller_.size() >= length ? length : 0;
  }

  void check() {
    for (const Station* s : {&caller_, &callee_})
      FUZZ_REQUIRE(!s->modem.online() || s->modem.carrier(), "a modem online without a carrier");
    if (!inCall_ || calleeHungUp_) return;
    std::string_view heard = callee_.heard;
    const std::size_t hello = helloAtStart();
    const std::string afterHello = hello > 0 ? sentByCaller_.substr(hello) : std::string();
    if (!callee_.modem.carrier()) {
      // The caller hung up: everything it sent, then NO CARRIER, once.
      FUZZ_REQUIRE(heard == sentByCaller_ + std::string(kNoCarrier) ||
                       (hello > 0 && heard == afterHello + std::string(kNoCarrier) +
                                                 std::string(kSayNoKeyHere) + "\r\n"),
                   "the call ended without all of its data or without NO CARRIER");
      inCall_ = false;
      return;
    }
    FUZZ_REQUIRE(std::string_view(sentByCaller_).starts_with(heard) ||
                     (hello > 0 && std::string_view(afterHello).starts_with(heard)),
                 "the answering station read something the caller did not send");
  }

  FakeClock clock_;
  Station caller_;
  Station callee_;
  std::string sentByCaller_;
  bool inCall_ = false;
  bool calleeHungUp_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  Call call;
  FUZZ_REQUIRE(call.connect(), "the call could not be set up over loopback");
  call.run(in);
  return 0;
}
