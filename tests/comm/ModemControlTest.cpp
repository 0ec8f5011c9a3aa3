// Modem control: the exact command strings, the pauses between them on the
// fake clock, the dial window with its dash rule, answering and hanging up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comm/LineOutput.h"
#include "comm/ModemControl.h"
#include "comm/ModemNotReadyScreen.h"
#include "comm/SerialPort.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedWaiter.h"
#include "support/Headless.h"
#include "tui/Keyboard.h"
#include "tui/Windows.h"

namespace rookline::comm {
namespace {

using namespace std::chrono_literals;
using Burst = std::pair<long, std::string>;  // milliseconds from the start, bytes sent then

// A device that notes when each byte was sent, so the pauses between
// commands can be read off the fake clock.
class TimedDevice final : public platform::SerialDevice {
 public:
  // The clock reading taken here is the zero of every burst time, so a bench must send its first
  // bytes before the fake clock moves for any other reason, or the expected times shift.
  explicit TimedDevice(const platform::Clock& clock) : clock_(clock), start_(clock.now()) {}
  bool open(const platform::LineSettings& settings) override { return inner.open(settings); }
  std::string openFailure() const override { return inner.openFailure(); }
  void close() override { inner.close(); }
  std::size_t read(std::span<std::uint8_t> into) override { return inner.read(into); }
  bool readyToSend() const override { return inner.readyToSend(); }
  // A byte the inner device refuses is passed back as refused and not noted, so the bursts hold
  // only what really went out.
  bool write(std::uint8_t byte) override {
    if (!inner.write(byte)) return false;
    const long at =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count());
    // Bytes sent at the same millisecond join one burst, and a new one starts only when the clock
    // has moved. "+++" at 500 and "ATZ\r" at 1500 make two entries; without the pause between them
    // they would read as one string, "+++ATZ\r".
    if (bursts.empty() || bursts.back().first != at) bursts.emplace_back(at, "");
    bursts.back().second.push_back(char(byte));
    return true;
  }
  bool carrier() const override { return inner.carrier(); }
  // The fake clock and the script drive these tests, so there is no real wait that the device
  // would have to be told about.
  void wantRead(bool) override {}
  void wantWrite(bool) override {}
  void service() override {}

  testing::MemoryDevice inner;
  std::vector<Burst> bursts;

 private:
  // Held by reference, so the clock must outlive the device. In ModemBench it belongs to the base
  // class, which is built first and destroyed last.
  const platform::Clock& clock_;
  platform::TimePoint start_;
};

// Members are built in the order they are declared and each one takes references to earlier ones:
// the wiring points at com1, the port at the wiring and the screen, the line at the port, the
// modem at the line. Moving one above what it uses would hand out an object that is not yet built.
struct ModemBench : testing::HeadlessToolkit {
  TimedDevice com1{clock};
  // Only COM1 has a device. A request for port 2 therefore falls back to COM1, which the failure
  // test below relies on.
  testing::FixedWiring wiring{&com1, nullptr};
  CommConfig config;
  ModemNotReadyScreen notReady{toolkit};
  SerialPort port{script, wiring, notReady};
  LineOutput line{console, port, config};
  ModemControl modem{toolkit, line, config};

  // Counts from a moment the test picks, and so also shows a pause after the last byte, which the
  // bursts cannot.
  long elapsedMs(platform::TimePoint since) const {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - since).count());
  }
};

TEST(ModemControl, InitialiseShowsTheSettingsThenResetsAndSetsUpTheModem) {
  ModemBench bench;
  bench.config.port = 1;
  bench.config.baud = 19200;
  bench.config.dialPrefix = "9,w";
  const auto start = bench.clock.now();
  bench.modem.initialiseModem(true);

  // The text is 25 rows joined by 24 line feeds: eight up to the "Modem sound" row and sixteen for
  // the empty rows below it.
  EXPECT_EQ(bench.screenText(),
            "\n"
            "Initializing modem :\n"
            "\n"
            "Comm port      : 1\n"
            "Baud rate      : 19200\n"
            "Local echo     : TRUE\n"
            "Framing        : N,8,1\n"
            "Dialing Prefix : 9,W\n"
            "Modem sound    : TRUE" +
                std::string(16, '\n'));
  EXPECT_EQ(bench.console.cursorRow(), 11);
  const std::vector<Burst> expected = {
      {500, "+++"}, {1500, "ATZ\r"}, {2500, "AT L0 S0=0 S7=30 V1 X4\r"}};
  EXPECT_EQ(bench.com1.bursts, expected);
  // Half a second before the escape, then one second after each of the three strings: 500 + 3 *
  // 1000. The last pause comes after the final burst at 2500.
  EXPECT_EQ(bench.elapsedMs(start), 3500);
  EXPECT_TRUE(bench.port.portOpen());
  EXPECT_EQ(bench.config.dialPrefix, "9,w");  // shown upper-cased, kept as typed
  // The screen shows the 19200 that was configured, while the device is programmed with 9600, the
  // rate the port puts in its place.
  EXPECT_EQ(bench.com1.inner.settingsUsed.baud, 9600);
}

TEST(ModemControl, InitialiseQuietlyShowsNothing) {
  ModemBench bench;
  bench.config.modemSound = false;
  bench.modem.initialiseModem(false);
  EXPECT_EQ(bench.screenText(), std::string(24, '\n'));
  // Must stop the test on failure, since the next line indexes the third burst.
  ASSERT_EQ(bench.com1.bursts.size(), 3u);
  // With the sound off, M stands where L0 stood; the rest of the setup string is the same.
  EXPECT_EQ(bench.com1.bursts[2].second, "AT M S0=0 S7=30 V1 X4\r");
}

TEST(ModemControl, InitialiseWithoutAPortSaysWhyAndGoesOffline) {
  ModemBench bench;
  bench.com1.inner.present = false;
  bench.com1.inner.openError = "/dev/ttyUSB9: No such file or directory";
  bench.config.port = 2;  // no COM2 either: COM1 is tried, and fails
  // The call is put up first so that the offline check below shows the failed open took it down.
  bench.line.call.connected();
  const auto start = bench.clock.now();
  bench.modem.initialiseModem(false);
  // The message names the port that was asked for, 2, although the reason comes from the COM1
  // device.
  EXPECT_EQ(bench.rowText(1),
            "Unable to open comm port #2: /dev/ttyUSB9: No such file or directory");
  EXPECT_EQ(bench.console.cursorRow(), 2);
  EXPECT_FALSE(bench.line.call.online());
  EXPECT_TRUE(bench.com1.bursts.empty());
  // No pause is spent on a modem that cannot be reached.
  EXPECT_EQ(bench.elapsedMs(start), 0);
}

TEST(ModemControl, APortWiredToNothingSaysSo) {
  testing::HeadlessToolkit m;
  // ModemBench always wires COM1, so this test builds its own chain. With no device to give a
  // reason, the text after the port number has to come from the port itself.
  testing::FixedWiring nothing{nullptr, nullptr};
  CommConfig config;
  ModemNotReadyScreen notReady{m.toolkit};
  SerialPort port{m.script, nothing, notReady};
  LineOutput line{m.console, port, config};
  ModemControl(m.toolkit, line, config).initialiseModem(false);
  EXPECT_EQ(m.rowText(1), "Unable to open comm port #1: COM1 is wired to nothing");
}

// [dial] with the port closed tries it again: still closed, the window says
// why and nothing is dialled; opened now, the modem is set up and dialled.
TEST(ModemControl, DialCommandWithoutAPortSaysWhyOrOpensItNow) {
  ModemBench bench;
  bench.config.whiteColour = 14;
  bench.com1.inner.present = false;
  bench.com1.inner.openError = "/dev/ttyUSB9: No such file or directory";
  bench.modem.initialiseModem(false);
  // Clears the message left by the failed initialisation, so that what row 1 holds next comes from
  // the dial command.
  bench.console.clearWindow();
  std::string dialNumber = "555-1234";
  bench.modem.dialCommand(dialNumber);
  EXPECT_EQ(bench.rowText(1) + bench.rowText(2),  // wrapped at the window's edge
            "Cannot dial. Unable to open comm port #1: /dev/ttyUSB9: No such file or directory");
  // The low four bits of the attribute are the text colour, here the configured white colour.
  EXPECT_EQ(bench.attr(1, 1) & 0x0F, 14);
  EXPECT_TRUE(bench.com1.bursts.empty());
  EXPECT_FALSE(bench.line.call.dialling());

  bench.com1.inner.present = true;  // plugged in since
  // The number from the first try is still in dialNumber and is offered again, so Enter alone
  // accepts it.
  bench.script.keys("\r");
  bench.modem.dialCommand(dialNumber);
  EXPECT_TRUE(bench.port.portOpen());
  std::string sent;
  for (const auto& burst : bench.com1.bursts) sent += burst.second;
  // The escape appears twice: once at the head of the modem setup, and once more because each dial
  // sends its own.
  EXPECT_EQ(sent, "+++ATZ\rAT L0 S0=0 S7=30 V1 X4\r+++ATDT 555-1234\r");
  EXPECT_TRUE(bench.line.call.dialling());
}

struct DialCase {
  char method;
  const char* prefix;
  const char* number;
  const char* sent;
};

TEST(ModemControl, DialCommandStrings) {
  const std::vector<DialCase> cases = {
      {'T', "", "555-1234", "ATDT 555-1234\r"},  // one space when there is no prefix
      {'T', "9", "555-1234", "ATDT 9 555-1234\r"},
      {'P', "9,w", "12", "ATDP 9,w 12\r"},  // prefix and number exactly as stored
      {'T', "", "gamer.example", "ATDT gamer.example\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    // A fresh bench for each case sets the fake clock and the list of bursts back to the start.
    ModemBench bench;
    bench.config.dialMethod = c.method;
    bench.config.dialPrefix = c.prefix;
    // Opening the port directly skips the modem setup, so the dial's own strings are the only ones
    // in the bursts.
    ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
    const auto start = bench.clock.now();
    bench.line.call.connected();  // a call that was up is dropped by the dial
    bench.modem.dial(c.number);
    // Off line until the modem says CONNECT.
    EXPECT_FALSE(bench.line.call.online());
    EXPECT_TRUE(bench.line.call.dialling());
    // The escape first, so a modem in a call leaves data mode before it.
    const std::vector<Burst> expected = {{500, "+++"}, {1500, c.sent}};
    EXPECT_EQ(bench.com1.bursts, expected);
    // The dial returns as soon as its command is out: 500 before the escape, 1000 after it, and no
    // pause at the end.
    EXPECT_EQ(bench.elapsedMs(start), 1500);
    EXPECT_EQ(bench.screenText(), std::string(24, '\n'));  // nothing shown
  }
}

// In these cases a dash goes in after the third character only when the text is all digits, four
// to thirteen of them. Thirteen digits and the dash make fourteen characters, the width of the
// number field; a space, a dash or any other character leaves the text alone.
TEST(ModemControl, DashRule) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"5551234", "555-1234"},
      {"555 1234", "555 1234"},
      {"555-1234", "555-1234"},
      {"9 5551234", "9 5551234"},
      {"1234", "123-4"},
      {"1234567890123", "123-4567890123"},   // thirteen: the dash still fits
      {"12345678901234", "12345678901234"},  // fourteen: no room, nothing is lost
      {"123", "123"},
      {"", ""},
      // Addresses reach the modem as typed.
      {"127.0.0.1:6464", "127.0.0.1:6464"},
      {"[::1]:6465", "[::1]:6465"},
      {"localhost", "localhost"},
      {"10.0.0.2", "10.0.0.2"},
  };
  for (const auto& [typed, dialled] : cases) EXPECT_EQ(DashedDialNumber(typed), dialled) << typed;
}

// Starts with the port open and the modem not set up, so sent() holds only what the dial window
// causes. The two colours differ so that the attribute checks can tell them apart.
struct DialWindowBench : ModemBench {
  DialWindowBench() {
    config.whiteColour = 14;
    config.blackColour = 2;
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(port.openPort(1, 2400, 'N', 8, 1));
    tui::FullScreenWindow(console);
  }
  std::string sent() const {
    std::string all;
    for (const auto& burst : com1.bursts) all += burst.second;
    return all;
  }
};

TEST(ModemControl, DialWindowDialsWhatIsTyped) {
  DialWindowBench bench;
  std::string dialNumber;
  bench.script.keys("5551234\r");
  bench.modem.dialWindow(dialNumber);
  // The window writes the number back through the reference with the dash added, and that stored
  // form is what is offered next time.
  EXPECT_EQ(dialNumber, "555-1234");
  EXPECT_EQ(bench.rowText(1), "Dialing : 555-1234");
  EXPECT_EQ(bench.sent(), "+++ATDT 555-1234\r");  // offline: no colour codes to the line
  EXPECT_TRUE(bench.line.call.dialling());
}

// The last number is offered again: Enter dials it as it stands, the
// first character typed replaces it whole, and editing keys keep it.
TEST(ModemControl, DialWindowOffersTheLastNumber) {
  constexpr std::uint8_t kRight = 0x4D, kLeft = 0x4B, kDel = 0x53;
  struct Case {
    const char* name;
    std::function<void(testing::ScriptedWaiter&)> keys;
    const char* dialled;
  } cases[] = {
      {"Enter alone", [](auto& s) { s.keys("\r"); }, "555-1234"},
      {"typed anew", [](auto& s) { s.keys("5550000\r"); }, "555-0000"},
      {"a shorter one typed", [](auto& s) { s.keys("12\r"); }, "12"},
      {"edited at its end",
       [](auto& s) {
         // Eight steps, one for each character of "555-1234", put the cursor behind the last 4.
         // Backspace then removes it and 9 takes its place.
         for (int i = 0; i < 8; ++i) s.extended(kRight);
         s.keys("\b9\r");
       },
       "555-1239"},
      {"edited in insert mode",
       [](auto& s) {
         // Right and then Left end where they began, but an editing key has now come first, so the
         // 1 typed later no longer replaces the whole number. Inserted at the start it gives
         // "1555-1234", which already has a dash and gains no other.
         s.extended(kRight);
         s.extended(kLeft);
         s.extended(kDel);  // insert mode on
         s.keys("1\r");
       },
       "1555-1234"},
      {"Backspace at the start keeps it", [](auto& s) { s.keys("\b\r"); }, "555-1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialWindowBench bench;
    std::string dialNumber = "555-1234";
    c.keys(bench.script);
    bench.modem.dialWindow(dialNumber);
    EXPECT_EQ(dialNumber, c.dialled);
    EXPECT_EQ(bench.sent(), std::string("+++ATDT ") + c.dialled + "\r");
  }
}

// Addresses that fit the field reach the modem exactly as typed.
TEST(ModemControl, DialWindowDialsAddressesAsTyped) {
  for (const std::string address : {"127.0.0.1:6464", "[::1]:6465", "localhost:6464", "10.0.0.2"}) {
    DialWindowBench bench;
    std::string dialNumber;
    bench.script.keys(address + "\r");
    bench.modem.dialWindow(dialNumber);
    EXPECT_EQ(dialNumber, address);
    EXPECT_EQ(bench.sent(), "+++ATDT " + address + "\r");
  }
}

TEST(ModemControl, DialWindowLayout) {
  DialWindowBench bench;
  std::string dialNumber = "42";
  std::string shown;
  // Script steps run in order, so the screen is copied while the window waits for a key, before
  // the Esc below ends it.
  bench.script.call([&] { shown = bench.screenText(); });
  bench.script.key(27);
  bench.modem.dialWindow(dialNumber);
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = shown.find('\n', from)) != std::string::npos; from = at + 1)
      out.push_back(shown.substr(from, at - from));
    // The last row has no line feed after it, so the loop leaves it over and it is added here.
    out.push_back(shown.substr(from));
    return out;
  }();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[1].find("  Rookline - Dial Remote System  "), std::string::npos);
  // Two typed characters and twelve placeholders show the field's fourteen places. Index 4 is
  // screen row 5, as the rows count from 0 here and from 1 in attr.
  EXPECT_EQ(rows[4], "    Number : 42" + tui::PlaceholderRun(12));
  EXPECT_EQ(rows[24], std::string(32, ' ') + "<ESC> to abort");
  // The number is edited in the white-piece colour, the label is not.
  EXPECT_EQ(bench.attr(14, 5) & 0x0F, 14);
  // Column 5 is the N of the label. The number starts in column 14, behind four spaces and "Number
  // : ".
  EXPECT_EQ(bench.attr(5, 5) & 0x0F, 2);
}

TEST(ModemControl, DialWindowEscOrEmptyDialsNothing) {
  for (const std::string& keys : {std::string("555\x1B"), std::string("\r")}) {
    DialWindowBench bench;
    std::string dialNumber;
    bench.script.keys(keys);
    bench.modem.dialWindow(dialNumber);
    EXPECT_FALSE(bench.line.call.online());
    // Not even the escape goes out, so giving up the window leaves the modem undisturbed.
    EXPECT_EQ(bench.sent(), "");
  }
}

TEST(ModemControl, DialWindowDuringACallSwitchesTheOtherStationsColours) {
  DialWindowBench bench;
  bench.line.call.connected();
  std::string dialNumber = "555 1234";
  bench.script.keys("\r");
  bench.modem.dialWindow(dialNumber);
  EXPECT_EQ(dialNumber, "555 1234");
  // With a call up, the colour changes of the window also go to the line as codes, ahead of the
  // escape while the modem is still in the call. Off line the same window sends none.
  EXPECT_EQ(bench.sent(), "\x9E\x9D\x9E\x9D+++ATDT 555 1234\r");
}

TEST(ModemControl, DialCommandPutsTheScreenAndMessageWindowBack) {
  DialWindowBench bench;
  auto& toolkit = bench.toolkit;
  tui::DefineWindow(toolkit.messageWindow, "Messages", 2, 2, 79, 8);
  tui::SelectWindow(bench.console, toolkit.messageWindow);
  // Five characters leave the cursor in column 6, the place checked after the dial.
  bench.console.writeText("hello");
  const std::string before = bench.screenText();
  std::string dialNumber;
  bench.script.keys("5551234\r");
  bench.modem.dialCommand(dialNumber);
  EXPECT_EQ(bench.screenText(), before);
  // The same screen text would not show which window is selected, so the corner and the cursor are
  // checked too: later messages must go on behind "hello".
  EXPECT_EQ(bench.console.outputWindowCorners().y1, 2);
  EXPECT_EQ(bench.console.cursorColumn(), 6);
  EXPECT_EQ(bench.sent(), "+++ATDT 555-1234\r");
}

TEST(ModemControl, PrepareAnswerShowsAndSendsTheAnswerCommand) {
  ModemBench bench;
  bench.config.whiteColour = 14;
  bench.config.blackColour = 2;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  const auto start = bench.clock.now();
  bench.modem.prepareAnswer();
  const std::vector<Burst> expected = {{500, "+++"}, {1500, "ATS0=1\r"}};
  EXPECT_EQ(bench.com1.bursts, expected);
  EXPECT_EQ(bench.elapsedMs(start), 1500);
  EXPECT_EQ(bench.rowText(1), "ATS0=1");
  EXPECT_EQ(bench.attr(1, 1) & 0x0F, 14);
  // Only the command is written in the white colour; the text colour is back to black's for what
  // follows.
  EXPECT_EQ(bench.console.textAttribute() & 0x0F, 2);
  EXPECT_EQ(bench.console.cursorRow(), 2);
  EXPECT_FALSE(bench.line.call.online());  // the answering station never goes online
}

TEST(ModemControl, ShutDownHangsUpResetsAndClosesThePort) {
  ModemBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 2400, 'N', 8, 1));
  bench.line.call.connected();
  // Text from before, so that the empty first row below shows the screen was cleared.
  bench.console.writeText("earlier text");
  const auto start = bench.clock.now();
  bench.modem.shutDownComm();
  EXPECT_EQ(bench.rowText(1), "");
  EXPECT_EQ(bench.rowText(2), "Closing communications port...");
  EXPECT_EQ(bench.console.cursorRow(), 5);
  EXPECT_FALSE(bench.port.portOpen());
  EXPECT_FALSE(bench.line.call.online());
  // Closed (DTR falls), opened again for the reset, closed for good.
  EXPECT_EQ(bench.com1.inner.opens, 2);
  // As many closes as opens: the reset needs an open port, so the one opened for it has to be
  // closed again.
  EXPECT_EQ(bench.com1.inner.closes, 2);
  EXPECT_FALSE(bench.com1.inner.dtr);
  const std::vector<Burst> expected = {
      {500, "+++"}, {1500, "ATZ\r"}, {2500, "AT L0 S0=0 S7=30 V1 X4\r"}};
  EXPECT_EQ(bench.com1.bursts, expected);
  // The same strings and pauses as at initialisation, so the last second passes before the port
  // closes for good.
  EXPECT_EQ(bench.elapsedMs(start), 3500);
}

}  // namespace
}  // namespace rookline::comm
