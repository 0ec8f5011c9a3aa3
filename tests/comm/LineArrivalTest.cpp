// When the bytes a station sends reach the other one: the line's rate, a
// slower CONNECT, the built-in modem's unpaced line, the delays given and
// measured; and the port keeping the model as it sends.
#include <gtest/gtest.h>

#include "comm/LineArrival.h"
#include "comm/ModemNotReadyScreen.h"
#include "comm/ModemResults.h"
#include "comm/SerialPort.h"
#include "support/Headless.h"
#include "support/MemoryDevice.h"

namespace rookline::comm {
namespace {

using namespace std::chrono_literals;
using platform::TimePoint;

const TimePoint kStart = TimePoint{} + 1000s;

TEST(LineArrival, ALastByteLeavesAfterEveryByteBeforeItAtTheLinesRate) {
  struct Case {
    const char* what;
    int portRate;
    bool paced;
    int connectRate;
    int givenRate;
    int bytes;
    platform::Duration leaves;  // after kStart, all handed over at once
  } cases[] = {
      // 1200 bytes of 10 bits at 2400 bit/s: 5 s on the wire.
      {"a port at 2400", 2400, true, 0, 0, 1200, 5s},
      {"a port at 9600", 9600, true, 0, 0, 960, 1s},
      // The modem connected slower than its port: the connection paces.
      {"CONNECT 1200 on a 9600 port", 9600, true, 1200, 0, 120, 1s},
      // A CONNECT faster than the port changes nothing.
      {"CONNECT 14400 on a 2400 port", 2400, true, 14400, 0, 240, 1s},
      // The built-in modem names its port's rate and sends over TCP at once.
      {"the built-in modem", 2400, false, 2400, 0, 1200, 0s},
      // A line slower further on, as the player said.
      {"the built-in modem to a 300 bit/s line", 2400, false, 0, 300, 30, 1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineArrival arrival;
    arrival.setRate(c.portRate, 10);
    arrival.setPaced(c.paced);
    arrival.setConnectRate(c.connectRate);
    arrival.setGivenRate(c.givenRate);
    for (int i = 0; i < c.bytes; ++i) arrival.handedOver(kStart);
    ASSERT_TRUE(arrival.lastByteLeaves());
    EXPECT_EQ(*arrival.lastByteLeaves() - kStart, c.leaves);
    EXPECT_EQ(*arrival.lastByteArrives(), *arrival.lastByteLeaves());  // no delay given
  }
}

TEST(LineArrival, ABytePacedAfterAnIdleLineLeavesFromItsOwnHandOver) {
  LineArrival arrival;
  arrival.setRate(1000, 10);  // 10 ms a byte
  EXPECT_FALSE(arrival.lastByteLeaves());
  arrival.handedOver(kStart);
  arrival.handedOver(kStart);
  EXPECT_EQ(*arrival.lastByteLeaves(), kStart + 20ms);
  // The line was idle meanwhile: nothing of the earlier bytes is owed.
  arrival.handedOver(kStart + 5s);
  EXPECT_EQ(*arrival.lastByteLeaves(), kStart + 5s + 10ms);
  EXPECT_EQ(*arrival.lastHandedOver(), kStart + 5s);
  // Handed over while the line is still busy: it waits its turn.
  arrival.handedOver(kStart + 5s + 1ms);
  EXPECT_EQ(*arrival.lastByteLeaves(), kStart + 5s + 20ms);
}

TEST(LineArrival, TheDelayBeyondTheRateIsHalfTheMeasuredRoundTripAndTheGivenDelay) {
  LineArrival arrival;
  arrival.setRate(2400, 10);
  arrival.setPaced(false);
  arrival.setMeasuredRoundTrip(std::chrono::microseconds(30'000));
  arrival.setGivenDelay(200ms);
  EXPECT_EQ(arrival.oneWayDelay(), 215ms);
  EXPECT_EQ(arrival.roundTrip(), 430ms);
  arrival.handedOver(kStart);
  EXPECT_EQ(*arrival.lastByteArrives(), kStart + 215ms);
  // Nothing measured (a real modem's line): the given delay alone.
  arrival.setMeasuredRoundTrip(std::nullopt);
  EXPECT_EQ(arrival.roundTrip(), 400ms);
}

TEST(LineArrival, AByteCostsItsStartParityAndStopBits) {
  LineArrival arrival;
  arrival.setRate(1200, 1 + 7 + 1 + 2);  // 7E2: 11 bits
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(arrival.byteTime()).count(), 9166);
  arrival.setRate(0, 10);
  EXPECT_EQ(arrival.byteTime(), platform::Duration::zero());
}

TEST(ModemResults, ConnectNamesTheRateItConnectedAt) {
  struct Case {
    const char* line;
    int rate;
  } cases[] = {{"CONNECT", 0},        {"CONNECT 2400", 2400}, {"CONNECT 1200/ARQ", 1200},
               {"CONNECT 33600 ", 33600}, {"CONNECT FAST", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ModemResultReader reader;
    for (const char* p = c.line; *p != '\0'; ++p) reader.feed(std::uint8_t(*p));
    EXPECT_EQ(reader.feed('\r'), ModemResult::Connect);
    EXPECT_EQ(reader.connectRate(), c.rate);
  }
}

struct PortBench : testing::HeadlessToolkit {
  testing::MemoryDevice com1;
  testing::FixedWiring wiring{&com1, nullptr};
  ModemNotReadyScreen notReady{toolkit};
  SerialPort port{script, wiring, notReady};
};

TEST(LineArrival, ThePortClocksOutWhatItSendsAtTheRateItOpenedAt) {
  PortBench bench;
  ASSERT_TRUE(bench.port.openPort(1, 1200, 'E', 7, 1));  // 10 bits a byte
  const TimePoint now = bench.clock.now();
  bench.port.sendString(std::string(60, 'x'));
  EXPECT_EQ(*bench.port.lineArrival().lastByteLeaves() - now, 500ms);
  EXPECT_EQ(*bench.port.lineArrival().lastHandedOver(), now);
}

}  // namespace
}  // namespace rookline::comm
