// The serial port driver: the receive ring, backpressure into the device,
// the parameter byte, which port opens, and the paced send with its
// modem-not-ready screen.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "comm/ModemNotReadyScreen.h"
#include "comm/SerialPort.h"
#include "platform/system/EndProgram.h"
#include "support/MemoryDevice.h"
#include "support/Headless.h"

namespace rookline::comm {
namespace {

using namespace std::chrono_literals;

struct PortBench : testing::HeadlessToolkit {
  testing::MemoryDevice com1;
  testing::MemoryDevice com2;
  testing::FixedWiring wiring{&com1, &com2};
  ModemNotReadyScreen notReady{toolkit};
  SerialPort port{script, wiring, notReady};

  PortBench() {
    script.setLineSink([this](std::string_view bytes) { com1.arrive(bytes); });
  }
  std::string takeAll() {
    std::string out;
    std::uint8_t byte = 0;
    while (port.takeByte(byte)) out.push_back(char(byte));
    return out;
  }
};

// Bytes whose value says where they stood in the stream.
std::string Numbered(std::size_t count, std::size_t from = 0) {
  std::string bytes;
  for (std::size_t i = from; i < from + count; ++i) bytes.push_back(char(i * 7 % 251));
  return bytes;
}

// Moves both indexes close to the end of the ring, then `run` arrives and
// is taken in, straddling it.
void ArriveAcrossTheWrap(PortBench& bench, const std::string& run) {
  bench.com1.arrive(Numbered(4000));
  bench.port.service();
  EXPECT_EQ(bench.takeAll().size(), 4000u);
  bench.com1.arrive(run);
  bench.port.service();
}

TEST(SerialPortRing, EmptyRingLeavesTheArgumentAlone) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  std::uint8_t byte = 0x5A;
  bench.port.service();
  EXPECT_FALSE(bench.port.takeByte(byte));
  EXPECT_EQ(byte, 0x5A);
}

TEST(SerialPortRing, HoldsAtMost4095AndLeavesTheRestInTheDevice) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  const std::string stream = Numbered(5000);
  bench.com1.arrive(stream);
  bench.port.service();
  EXPECT_EQ(bench.port.bytesWaiting(), 4095u);
  EXPECT_EQ(bench.com1.incoming.size(), 5000u - 4095u);  // not lost: still in the device

  // One byte taken makes room for exactly one more.
  std::uint8_t byte = 0;
  ASSERT_TRUE(bench.port.takeByte(byte));
  EXPECT_EQ(byte, std::uint8_t(stream[0]));
  bench.port.service();
  EXPECT_EQ(bench.port.bytesWaiting(), 4095u);
  EXPECT_EQ(bench.com1.incoming.size(), 5000u - 4096u);

  // Drained and refilled as the station goes on, every byte comes out once,
  // in arrival order, across the wrap of both indexes.
  std::string received(1, char(byte));
  for (int round = 0; round < 4; ++round) {
    received += bench.takeAll();
    bench.port.service();
  }
  EXPECT_EQ(received, stream);
}

TEST(SerialPortRing, KeepsArrivalOrderAcrossTheWrap) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  const std::string straddling = Numbered(300, 4000);
  ArriveAcrossTheWrap(bench, straddling);
  EXPECT_EQ(bench.port.bytesWaiting(), 300u);
  EXPECT_EQ(bench.takeAll(), straddling);
}

TEST(SerialPortRing, FillsWheneverTheStationWaits) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  bench.script.line("RING\r\n");
  bench.console.pauseMs(10ms);
  EXPECT_EQ(bench.takeAll(), "RING\r\n");
  bench.port.closePort();
  // A closed port is no longer served: what comes stays in the device.
  bench.script.line("late");
  bench.console.pauseMs(10ms);
  EXPECT_EQ(bench.port.bytesWaiting(), 0u);
  EXPECT_EQ(bench.com1.incoming.size(), 4u);
}

// A look at what waits, for a reader deciding whether to answer what it
// has or what comes next, takes nothing and keeps the order across the wrap.
TEST(SerialPortRing, PeekCopiesWhatWaitsWithoutTakingIt) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  const std::string straddling = Numbered(300, 4000);
  ArriveAcrossTheWrap(bench, straddling);
  std::array<std::uint8_t, 100> few{};
  ASSERT_EQ(bench.port.peek(few), 100u);
  EXPECT_EQ(std::string(few.begin(), few.end()), straddling.substr(0, 100));
  std::array<std::uint8_t, SerialPort::kRingSize> all{};
  ASSERT_EQ(bench.port.peek(all), 300u);
  EXPECT_EQ(std::string(all.begin(), all.begin() + 300), straddling);
  EXPECT_EQ(bench.takeAll(), straddling);
}

// Held, the port takes nothing from the device and says it wants nothing,
// so a wait for something else is not woken by the line; let go, it reads
// again from where it stopped.
TEST(SerialPortRing, HeldItTakesNothingAndTheDeviceIsTold) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  bench.com1.arrive("ab");
  bench.port.service();
  bench.port.holdReceiving(true);
  EXPECT_FALSE(bench.com1.wantsRead);
  bench.com1.arrive("cd");
  bench.port.service();
  EXPECT_EQ(bench.takeAll(), "ab");  // what was in the ring is still there
  EXPECT_FALSE(bench.com1.wantsRead);
  bench.port.service();
  EXPECT_EQ(bench.port.bytesWaiting(), 0u);
  // Opened again while held, it stays held.
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  EXPECT_FALSE(bench.com1.wantsRead);
  bench.port.holdReceiving(false);
  EXPECT_TRUE(bench.com1.wantsRead);
  bench.port.service();
  EXPECT_EQ(bench.takeAll(), "cd");
}

// What was sent is given the patience to leave before a hang-up throws it
// away; a line that has dropped, or that takes nothing, does not hold the
// station longer.
TEST(SerialPortSend, AwaitsWhatWasSentToLeaveWithinItsPatience) {
  struct SlowDevice final : platform::SerialDevice {
    bool open(const platform::LineSettings&) override { return true; }
    void close() override {}
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    bool readyToSend() const override { return true; }
    bool write(std::uint8_t) override {
      ++held;
      return true;
    }
    bool carrier() const override { return carrierUp; }
    bool allSent() const override { return held == 0; }
    void wantRead(bool) override {}
    void wantWrite(bool want) override { wantsWrite = want; }
    void service() override {
      if (leaves && held > 0) --held;  // one byte leaves at each wake-up
    }
    int held = 0;
    bool leaves = true;
    bool carrierUp = true;
    bool wantsWrite = false;
  };
  struct Case {
    const char* name;
    bool leaves, carrierUp;
    platform::Duration waited;
  };
  for (const Case& c : {Case{"leaves", true, true, 2s}, Case{"stuck", false, true, 5s},
                        Case{"dropped", false, false, 0s}}) {
    SCOPED_TRACE(c.name);
    testing::FakeClock clock;
    platform::KeyBuffer keys;
    testing::ScriptedWaiter script{clock, keys};
    SlowDevice device;
    device.leaves = c.leaves;
    device.carrierUp = c.carrierUp;
    testing::FixedWiring wiring{&device, nullptr};
    struct : ModemNotReadyHandler {
      void modemNotReady(SerialPort&) override { ADD_FAILURE() << "the device took every byte"; }
    } notReady;
    SerialPort port{script, wiring, notReady};
    ASSERT_TRUE(port.openPort(1, 2400, 'N', 8, 1));
    port.sendString("abc");
    script.call([&] { EXPECT_TRUE(device.wantsWrite); });  // then a byte leaves
    for (int i = 0; i < 8; ++i) script.pause(1s);
    const auto before = clock.now();
    port.awaitAllSent(5s);
    EXPECT_EQ(clock.now() - before, c.waited);
    EXPECT_EQ(port.allSent(), c.leaves);
    EXPECT_FALSE(device.wantsWrite);
  }
}

struct ParameterCase {
  int baud;
  char parity;
  int dataBits;
  int stopBits;
  std::uint8_t byte;
  int programmedBaud;
};

TEST(SerialPortParameters, ByteFromTheBaudTableAndFraming) {
  const std::vector<ParameterCase> cases = {
      {2400, 'N', 8, 1, 0xA3, 2400}, {19200, 'N', 8, 1, 0xE3, 9600},  // the PC has no 19200: 9600
      {9600, 'N', 8, 1, 0xE3, 9600}, {110, 'O', 8, 1, 0x0B, 110},    {300, 'e', 7, 2, 0x5E, 300},
      {1200, 'E', 8, 2, 0x9F, 1200}, {1234, 'x', 5, 3, 0xE3, 9600},  // anything unknown: 9600, no
                                                                     // parity, 8, 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.baud << ' ' << c.parity << c.dataBits << c.stopBits);
    EXPECT_EQ(ParameterByte(c.baud, c.parity, c.dataBits, c.stopBits), c.byte);
    PortBench bench;
    ASSERT_TRUE(bench.port.openPort(1, c.baud, c.parity, c.dataBits, c.stopBits));
    const auto& used = bench.com1.settingsUsed;
    EXPECT_EQ(used.baud, c.programmedBaud);
    EXPECT_EQ(ParameterByte(used.baud, used.parity, used.dataBits, used.stopBits), c.byte);
  }
}

struct WiringCase {
  const char* name;
  bool com1Wired, com1Works, com2Wired, com2Works;
  int requested;
  bool opens;
  int index;  // which device opened
};

TEST(SerialPortOpen, WhichPortOpens) {
  const std::vector<WiringCase> cases = {
      {"COM2 there", true, true, true, true, 2, true, 2},
      {"no COM2: COM1 instead", true, true, false, false, 2, true, 1},
      {"COM1", true, true, true, true, 1, true, 1},
      {"any other number is COM1", true, true, true, true, 3, true, 1},
      {"no COM1", false, false, true, true, 1, false, 0},
      {"COM2 there but refuses: no fallback", true, true, true, false, 2, false, 0},
      {"COM1 refuses", true, false, false, false, 1, false, 0},
      {"no ports at all", false, false, false, false, 2, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::HeadlessToolkit machine;
    testing::MemoryDevice com1, com2;
    com1.present = c.com1Works;
    com2.present = c.com2Works;
    testing::FixedWiring wiring{c.com1Wired ? &com1 : nullptr, c.com2Wired ? &com2 : nullptr};
    ModemNotReadyScreen notReady{machine.toolkit};
    SerialPort port{machine.script, wiring, notReady};
    EXPECT_EQ(port.openPort(c.requested, 2400, 'N', 8, 1), c.opens);
    EXPECT_EQ(port.portOpen(), c.opens);
    EXPECT_EQ(com1.isOpen, c.index == 1);
    EXPECT_EQ(com2.isOpen, c.index == 2);
    if (c.opens) {
      EXPECT_EQ(port.portIndex(), c.index);
    }
  }
}

TEST(SerialPortOpen, OpenAgainClosesFirstAndEmptiesTheRing) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  bench.com1.arrive("old");
  bench.port.service();
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  EXPECT_EQ(bench.com1.closes, 1);  // DTR dropped in between: a modem hangs up
  EXPECT_EQ(bench.com1.opens, 2);
  EXPECT_EQ(bench.port.bytesWaiting(), 0u);
}

TEST(SerialPortOpen, CloseDropsDtrOnceAndKeepsWhatWasReceived) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  bench.com1.arrive("OK");
  bench.port.service();
  bench.port.closePort();
  bench.port.closePort();
  EXPECT_FALSE(bench.com1.dtr);
  EXPECT_EQ(bench.com1.closes, 1);
  EXPECT_FALSE(bench.port.portOpen());
  EXPECT_EQ(bench.takeAll(), "OK");
}

TEST(SerialPortOpen, CarrierLostOnlyWhileOpenWithoutCarrier) {
  PortBench bench;
  bench.com1.carrierUp = false;
  EXPECT_FALSE(bench.port.carrierLost());
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  EXPECT_TRUE(bench.port.carrierLost());
  bench.com1.carrierUp = true;
  EXPECT_FALSE(bench.port.carrierLost());
}

// The send side.

TEST(SerialPortSend, SendsEachByteInOrderWithNothingAdded) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  bench.port.sendString("ATZ\r");
  bench.port.sendByte(0x9E);
  EXPECT_EQ(bench.com1.takeSent(), "ATZ\r\x9E");
  bench.port.sendString(std::string(300, 'x'));
  EXPECT_EQ(bench.com1.takeSent().size(), 255u);
}

TEST(SerialPortSend, ClosedPortDropsTheByteQuietly) {
  PortBench bench;
  const std::string before = bench.screenText();
  bench.port.sendByte('A');
  EXPECT_EQ(bench.com1.takeSent(), "");
  EXPECT_EQ(bench.screenText(), before);
}

TEST(SerialPortSend, WaitsForClearToSendOnTheClock) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  bench.com1.clearToSend = false;
  const std::string before = bench.screenText();
  const auto start = bench.clock.now();
  bench.script.pause(1500ms);
  bench.script.call([&] { bench.com1.clearToSend = true; });
  bench.port.sendByte('A');
  EXPECT_EQ(bench.com1.takeSent(), "A");
  EXPECT_EQ(bench.clock.now() - start, 1500ms);
  EXPECT_EQ(bench.screenText(), before);
}

struct NotReadyBench : PortBench {
  NotReadyBench() {
    tui::FullScreenWindow(console);
    console.setOutputWindow(3, 2, 78, 20);
    console.writeText("some text already here");
    console.setTextColour(14);
    cursorX = console.cursorColumn();
    cursorY = console.cursorRow();
    before = screenText();
    EXPECT_TRUE(port.openPort(1, 2400, 'N', 8, 1));
    com1.clearToSend = false;
  }
  int cursorX, cursorY;
  std::string before;
  std::string shown;  // the screen while the key is awaited
};

TEST(SerialPortSend, ModemNotReadyAfterTwoSecondsThenAnyKeyGoesOn) {
  NotReadyBench bench;
  const auto start = bench.clock.now();
  bench.script.pause(5s);  // nothing changes: the wait ends by itself
  bench.script.call([&] { bench.shown = bench.screenText(); });
  bench.script.key(' ');
  bench.port.sendByte('A');

  EXPECT_EQ(bench.com1.takeSent(), "");  // the byte is not sent
  EXPECT_GE(bench.clock.now() - start, 2s);
  // Centred in the current window (columns 3-78, from row 2), which was
  // cleared first.
  const auto centred = [](std::string_view text) {
    return std::string(2 + 37 - text.size() / 2, ' ') + std::string(text);
  };
  EXPECT_EQ(bench.shown, std::string("\n\n\n\n\n") + centred("Attention !!") + "\n\n" +
                             centred("Your modem is not ready.  Please make it ready and strike") +
                             "\n" + centred("any key.  Strike <ESC> to abort this program.") +
                             "\n\n" + centred("Strike H to hang up and go on without the line.") +
                             std::string(14, '\n'));
  EXPECT_GE(bench.rings(), 1);  // the alarm sweep
  // Afterwards all is as it was: the screen, the cursor, the colour.
  EXPECT_EQ(bench.screenText(), bench.before);
  EXPECT_EQ(bench.console.cursorColumn(), bench.cursorX);
  EXPECT_EQ(bench.console.cursorRow(), bench.cursorY);
  EXPECT_EQ(bench.console.textAttribute() & 0x0F, 14);
  EXPECT_TRUE(bench.port.portOpen());
}

// A peer that stops reading would bring the screen back for every byte,
// two seconds each: H lets the call go. The modem hangs up (DTR drops) and
// the port is ready for the next call; the rest of what was going out is
// dropped until the node loop has taken the hang-up.
TEST(SerialPortSend, ModemNotReadyHLetsTheCallGo) {
  NotReadyBench bench;
  std::string told;
  bench.script.pause(5s);
  bench.script.key('h');
  bench.script.call([&] { told = bench.screenText(); });
  bench.script.key(' ');
  bench.port.sendByte('A');
  // Once: no further screen (the script holds no key for one).
  bench.port.sendString("the rest of a board");

  EXPECT_NE(told.find("The line is hung up.  Rookline goes on off line."), std::string::npos)
      << told;
  EXPECT_EQ(bench.screenText(), bench.before);
  EXPECT_EQ(bench.com1.closes, 1) << "DTR dropped: the modem hung up";
  EXPECT_TRUE(bench.port.portOpen()) << "and the port is ready for the next call";
  EXPECT_TRUE(bench.com1.dtr);
  EXPECT_EQ(bench.com1.takeSent(), "");
  EXPECT_TRUE(bench.port.takePlayerHangUp());
  EXPECT_FALSE(bench.port.takePlayerHangUp()) << "once";
  bench.com1.clearToSend = true;
  bench.port.sendByte('B');
  EXPECT_EQ(bench.com1.takeSent(), "B") << "sending again once the loop knows";
}

TEST(SerialPortSend, ModemNotReadyEscEndsTheProgram) {
  NotReadyBench bench;
  bench.script.pause(5s);
  bench.script.key(27);
  try {
    bench.port.sendByte('A');
    FAIL() << "Esc on the modem-not-ready screen must end the program";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.message, "Program terminated.") << "said again after the terminal is restored";
  }
  EXPECT_EQ(bench.rowText(2), "  Program terminated.");
  EXPECT_EQ(bench.rowText(3), "");
  EXPECT_EQ(bench.console.cursorRow(), 4);  // two empty lines after it
  EXPECT_FALSE(bench.port.portOpen());
  EXPECT_FALSE(bench.com1.dtr);
  EXPECT_EQ(bench.com1.takeSent(), "");
}

}  // namespace
}  // namespace rookline::comm
