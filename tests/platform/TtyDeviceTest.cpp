// A real serial port path: COM1 wired to a pseudo-terminal, with the test
// playing the modem on the other end. The station's side goes through
// termios, non-blocking reads and writes and poll() exactly as it would on
// /dev/ttyS0; only time is fake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm/LineOutput.h"
#include "comm/ModemControl.h"
#include "comm/ModemNotReadyScreen.h"
#include "comm/SerialPort.h"
#include "support/MemoryDevice.h"
#include "platform/serial/TtyDevice.h"
#include "support/Headless.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

using namespace std::chrono_literals;

// How long the kernel may take to carry bytes across the pseudo-terminal.
// Only a bound for a failing test: a passing one never waits it out.
constexpr int kKernelPatienceMs = 5000;

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) slavePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() { hangUp(); }
  bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
  const std::string& slavePath() const { return slavePath_; }
  int master() const { return master_; }

  // Reads from the modem's end until `count` bytes have come (or nothing
  // more comes within the kernel's patience).
  std::string read(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, kKernelPatienceMs) != 1) break;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, std::size_t(n));
    }
    return got;
  }
  // Whatever has come, without waiting.
  std::string drain() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
      got.append(buffer, std::size_t(n));
    return got;
  }
  void write(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  termios lineSettings() const {
    termios tio{};
    ::tcgetattr(master_, &tio);  // a master reports its slave's settings
    return tio;
  }
  void hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

struct PtyStation : rookline::testing::HeadlessToolkit {
  PseudoTerminal pty;
  TtyDevice tty{pty.slavePath(), clock};
  rookline::testing::FixedWiring wiring{&tty, nullptr};
  comm::CommConfig config;
  comm::ModemNotReadyScreen notReady{toolkit};
  comm::SerialPort port{script, wiring, notReady};
  comm::LineOutput line{console, port, config};
  comm::ModemControl modem{toolkit, line, config};

  // Blocks (on the kernel, bounded) until the port's device has something,
  // then lets the port take it, as the station's waiter would.
  void awaitLine(std::size_t count) {
    while (port.bytesWaiting() < count) {
      std::vector<pollfd> fds;
      port.pollFds(fds);
      if (fds.empty() || ::poll(fds.data(), fds.size(), kKernelPatienceMs) != 1) return;
      port.service();
    }
  }
  std::string received() {
    std::string out;
    while (const auto event = line.receive()) out.push_back(char(event->byte));
    return out;
  }
};

TEST(TtyDevice, ModemOnTheOtherEndOfAPseudoTerminal) {
  PtyStation station;
  ASSERT_TRUE(station.pty.ok());
  station.config.baud = 19200;
  station.modem.initialiseModem(false);
  ASSERT_TRUE(station.port.portOpen()) << station.tty.lastError();

  // The modem reads the escape and the two commands, byte for byte.
  const std::string expected = "+++ATZ\rAT L0 S0=0 S7=30 V1 X4\r";
  EXPECT_EQ(station.pty.read(expected.size()), expected);

  // The line as the driver programmed it: raw 8N1 at 9600 (the PC has no
  // 19200), no software flow control, the modem lines left to us.
  const termios tio = station.pty.lineSettings();
  EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
  EXPECT_EQ(::cfgetispeed(&tio), speed_t(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_NE(tio.c_cflag & CREAD, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  // The modem answers; every byte comes through unchanged, 0x0D and all.
  station.pty.write("OK\r\n");
  station.awaitLine(4);
  EXPECT_EQ(station.received(), "OK\r\n");

  // The answering station's command, then a call and eight-bit data.
  station.modem.prepareAnswer();
  EXPECT_EQ(station.pty.read(10), "+++ATS0=1\r");
  const std::string call = "RING\r\nCONNECT 9600\r\n\x18\xDB\xFF\x18";
  station.pty.write(call);
  station.awaitLine(call.size());
  EXPECT_EQ(station.received(), call);
  EXPECT_TRUE(station.tty.carrier());  // a pseudo-terminal has no DCD: up
}

struct FramingCase {
  LineSettings settings;
  speed_t speed;
  tcflag_t size, parity, stop;
};

TEST(TtyDevice, ProgramsTheLineAsAsked) {
  const std::vector<FramingCase> cases = {
      {{2400, 'N', 8, 1}, B2400, CS8, 0, 0},
      {{300, 'E', 7, 2}, B300, CS7, PARENB, CSTOPB},
      {{1200, 'O', 8, 1}, B1200, CS8, PARENB | PARODD, 0},
      {{110, 'N', 8, 2}, B110, CS8, 0, CSTOPB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.baud);
    // Starting from a cooked line with software flow control on.
    termios tio{};
    tio.c_iflag = ICRNL | IXON | IXOFF | ISTRIP;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ISIG;
    tio.c_cflag = CS7 | PARENB;
    ASSERT_TRUE(ApplyLineSettings(tio, c.settings));
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), c.parity);
    EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD | HUPCL | CRTSCTS),
              tcflag_t(CLOCAL | CREAD | HUPCL | CRTSCTS));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  }
  termios tio{};
  EXPECT_FALSE(ApplyLineSettings(tio, LineSettings{1234, 'N', 8, 1}));

  // A pseudo-terminal keeps the speed and the stop bits (it forces eight
  // bits and no parity whatever it is told).
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  FakeClock clock;
  TtyDevice tty(pty.slavePath(), clock);
  ASSERT_TRUE(tty.open(LineSettings{300, 'N', 8, 2})) << tty.lastError();
  const termios applied = pty.lineSettings();
  EXPECT_EQ(::cfgetospeed(&applied), speed_t(B300));
  EXPECT_EQ(applied.c_cflag & CSTOPB, tcflag_t(CSTOPB));
}

TEST(TtyDevice, FullLineHoldsTheSenderAndLosesNothing) {
  PtyStation station;
  ASSERT_TRUE(station.pty.ok());
  ASSERT_TRUE(station.port.openPort(1, 2400, 'N', 8, 1)) << station.tty.lastError();

  // Nobody reads the modem's end: the kernel's buffers fill and the port
  // stops taking bytes.
  std::size_t sent = 0;
  while (station.tty.readyToSend() && sent < (1u << 22)) {
    station.port.sendByte(std::uint8_t('a' + sent % 26));
    ++sent;
  }
  ASSERT_FALSE(station.tty.readyToSend());

  // One more byte waits its two seconds, then the modem-not-ready screen
  // asks for a key, and that byte is not sent.
  std::string shown;
  station.script.pause(3s);
  station.script.call([&] { shown = station.screenText(); });
  station.script.key(' ');
  const auto start = station.clock.now();
  station.port.sendByte('!');
  EXPECT_GE(station.clock.now() - start, 2s);
  EXPECT_NE(shown.find("Your modem is not ready."), std::string::npos);

  // Everything that was taken arrives, in order.
  std::string arrived;
  while (arrived.size() < sent) {
    std::string more = station.pty.read(1);
    if (more.empty()) break;
    arrived += more + station.pty.drain();
  }
  ASSERT_EQ(arrived.size(), sent);
  for (std::size_t i = 0; i < sent; ++i)
    if (arrived[i] != char('a' + i % 26)) FAIL() << "byte " << i << " changed";

  // With room again, sending goes on.
  ASSERT_TRUE(station.tty.readyToSend());
  station.port.sendByte('z');
  EXPECT_EQ(station.pty.read(1), "z");
}

TEST(TtyDevice, HangUpOfTheOtherEndDropsTheCarrierAndStopsWatching) {
  PtyStation station;
  ASSERT_TRUE(station.pty.ok());
  ASSERT_TRUE(station.port.openPort(1, 2400, 'N', 8, 1));
  EXPECT_FALSE(station.port.carrierLost());
  station.pty.write("bye");
  station.awaitLine(3);
  station.pty.hangUp();

  // Whatever came before the hang-up is still there; then the line is gone,
  // and its descriptor is no longer watched (it would wake every poll).
  for (int i = 0; i < 10 && station.tty.usable(); ++i) station.port.service();
  EXPECT_EQ(station.received(), "bye");
  EXPECT_FALSE(station.tty.usable());
  EXPECT_TRUE(station.port.carrierLost());
  EXPECT_FALSE(station.tty.lastError().empty());
  std::vector<pollfd> fds;
  station.port.pollFds(fds);
  EXPECT_TRUE(fds.empty());
  EXPECT_FALSE(station.tty.write('x'));
}

TEST(TtyDevice, RefusesWhatIsNoSerialPort) {
  FakeClock clock;
  for (const char* path : {"/dev/null", "/nonexistent/ttyS9"}) {
    TtyDevice tty(path, clock);
    EXPECT_FALSE(tty.open(LineSettings{}));
    EXPECT_NE(tty.lastError().find(path), std::string::npos) << tty.lastError();
    EXPECT_FALSE(tty.usable());
  }
}

}  // namespace
}  // namespace rookline::platform
