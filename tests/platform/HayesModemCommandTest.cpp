// The built-in modem in command mode: what the station types and exactly
// what it gets back.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "HayesModemRig.h"

namespace rookline::platform {
namespace {

using testing::ModemRig;

TEST(HayesModemCommands, LinesAndResponses) {
  struct Case {
    std::string typed;
    std::string heard;
  } cases[] = {
      // Echo is on and results are words after a reset.
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"ATZ\r", "ATZ\r\r\nOK\r\n"},
      {"at&f\r", "at&f\r\r\nOK\r\n"},
      // The start-up strings as a station sends them, the escape first.
      {"+++ATZ\rAT L0 S0=0 S7=30 V1 X4\r", "+++ATZ\r\r\nOK\r\nAT L0 S0=0 S7=30 V1 X4\r\r\nOK\r\n"},
      // Bytes before "AT" do not count; a lone CR says nothing.
      {"hello\r\nxAT\r", "hello\r\nxAT\r\r\nOK\r\n"},
      {"AAT\r", "AAT\r\r\nOK\r\n"},
      // Echo off, digit results, quiet.
      {"ATE0\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
      {"ATV0\rAT\rATY\r", "ATV0\r0\rAT\r0\rATY\r4\r"},
      {"ATQ1\rAT\rATY\r", "ATQ1\rAT\rATY\r"},
      {"ATE0V0\rAT&F\r", "ATE0V0\r0\r\r\nOK\r\n"},
      // Registers: set, query (three digits, shown even when quiet).
      {"ATS7?\r", "ATS7?\r\r\n050\r\n\r\nOK\r\n"},
      {"AT L0 S0=0 S7=30 V1 X4 S7? S12?\r",
       "AT L0 S0=0 S7=30 V1 X4 S7? S12?\r\r\n030\r\n\r\n020\r\n\r\nOK\r\n"},
      {"ATQ1S2?\r", "ATQ1S2?\r\r\n043\r\n"},
      {"ATV0S3?\r", "ATV0S3?\r013\r\n0\r"},
      {"ATS7=30\rATZ\rATS7?\r", "ATS7=30\r\r\nOK\r\nATZ\r\r\nOK\r\nATS7?\r\r\n050\r\n\r\nOK\r\n"},
      // A line with a fault is refused whole: S7 keeps its value.
      {"ATS7=30Y\rATS7?\r", "ATS7=30Y\r\r\nERROR\r\nATS7?\r\r\n050\r\n\r\nOK\r\n"},
      {"ATS99=1\r", "ATS99=1\r\r\nERROR\r\n"},
      {"ATS7=256\r", "ATS7=256\r\r\nERROR\r\n"},
      {"ATE2\r", "ATE2\r\r\nERROR\r\n"},
      // Backspace edits the line, and can take back the T of "AT".
      {"ATS7=9\b45\rATS7?\r", "ATS7=9\b45\r\r\nOK\r\nATS7?\r\r\n045\r\n\r\nOK\r\n"},
      {"AT\bTE0\rAT\r", "AT\bTE0\r\r\nOK\r\n\r\nOK\r\n"},
      {"ATY\b\r", "ATY\b\r\r\nOK\r\n"},
      {"\b\bAT\r", "\b\bAT\r\r\nOK\r\n"},
      // Control characters other than CR and backspace do not count.
      {"AT\tE\x01"
       "0\rAT\r",
       "AT\tE\x01"
       "0\r\r\nOK\r\n\r\nOK\r\n"},
      // No call to answer, go back to or hang up.
      {"ATA\r", "ATA\r\r\nNO CARRIER\r\n"},
      {"ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
      {"ATH\r", "ATH\r\r\nOK\r\n"},
      {"ATV0O\r", "ATV0O\r3\r"},
      // Numbers that lead nowhere (the phone book file does not exist).
      {"ATDT 555-1234\r", "ATDT 555-1234\r\r\nNO CARRIER\r\n"},
      {"ATD\r", "ATD\r\r\nNO CARRIER\r\n"},
      {"ATDT 256000000001\r", "ATDT 256000000001\r\r\nNO CARRIER\r\n"},
      // Information.
      {"ATI0\r",
       "ATI0\r\r\nRookline built-in modem, Hayes compatible, line over TCP\r\n\r\nOK\r\n"},
      {"ATI1\r", "ATI1\r\r\nNot taking calls\r\n\r\nOK\r\n"},
      // Line ending and backspace characters are registers too.
      {"ATS3=33\rAT!", "ATS3=33\r!\nOK!\nAT!!\nOK!\n"},
      {"ATS4=42\rAT\r", "ATS4=42\r\r*OK\r*AT\r\r*OK\r*"},
  };
  for (const auto& c : cases) {
    ModemRig rig;
    auto& end = rig.add();
    end.type(c.typed);
    EXPECT_EQ(end.take(), c.heard) << c.typed;
  }
}

TEST(HayesModemCommands, OverlongLineIsAnErrorAndTheNextLineWorks) {
  ModemRig rig;
  auto& end = rig.add();
  end.type("ATE0\r");
  end.take();
  std::string line = "AT";
  while (line.size() < HayesModem::kMaxCommandLine + 10) line += "S7=1";
  end.type(line + "\r");
  EXPECT_EQ(end.take(), "\r\nERROR\r\n");
  EXPECT_EQ(end.modem.sRegister(7), 50);
  // Backspacing a too-long line back under the limit makes it whole again.
  line = "ATS7=33";
  line.append(HayesModem::kMaxCommandLine, ' ');
  line.append(HayesModem::kMaxCommandLine, '\b');
  end.type(line + "\r");
  EXPECT_EQ(end.take(), "\r\nOK\r\n");
  EXPECT_EQ(end.modem.sRegister(7), 33);
}

// Flow control in command mode: a station that types without reading
// sees clear-to-send fall, and nothing it typed or the modem said is lost.
TEST(HayesModemCommands, ResponsesThatAreNotReadHoldTheStationBack) {
  ModemRig rig;
  auto& end = rig.add();
  int lines = 0;
  while (end.modem.readyToSend() && lines < 10000) {
    for (const char c : std::string("AT\r")) ASSERT_TRUE(end.modem.write(std::uint8_t(c)));
    ++lines;
  }
  ASSERT_FALSE(end.modem.readyToSend());
  EXPECT_FALSE(end.modem.write('A'));
  std::string expected;
  for (int i = 0; i < lines; ++i) expected += "AT\r\r\nOK\r\n";
  EXPECT_EQ(end.take(), expected);
  EXPECT_TRUE(end.modem.readyToSend());
}

// Byte soup in command mode (no D, so nothing is dialled): the modem never
// reads or writes out of bounds (the sanitizer build watches), keeps its
// registers in range, and answers a clean line afterwards.
TEST(HayesModemCommands, ByteSoupLeavesTheModemWorking) {
  ModemRig rig;
  auto& end = rig.add();
  std::mt19937 random(99);
  const std::string alphabet = "ATatEVQLMXIHZO&F=?S0123456789 \r\b\n\x7f\xff+";
  for (int i = 0; i < 50000; ++i) {
    end.type(std::string(1, alphabet[random() % alphabet.size()]));
    if (i % 64 == 0) end.take();
  }
  for (int reg = 0; reg < kHayesRegisterCount; ++reg) {
    EXPECT_GE(end.modem.sRegister(reg), 0);
    EXPECT_LE(end.modem.sRegister(reg), 255);
  }
  const char terminator = char(end.modem.sRegister(3));
  end.type(std::string(1, terminator) + "AT&F" + terminator);
  end.take();
  end.type("AT\r");
  EXPECT_EQ(end.take(), "AT\r\r\nOK\r\n");
}

TEST(HayesModemCommands, PhoneBookProblemsAreShownByI2) {
  ModemRig rig;
  { std::ofstream(rig.phoneBook()) << "555-1234 127.0.0.1:7000\nbroken\n# fine\n666 host:99999\n"; }
  auto& end = rig.add();
  end.type("ATE0I2\r");
  EXPECT_EQ(end.take(), "ATE0I2\r\r\nPhone book " + rig.phoneBook().string() +
                            ": 1 entry\r\n"
                            "Line 2 skipped: a number and an address are needed\r\n"
                            "Line 4 skipped: the address is not host:port\r\n\r\nOK\r\n");
}

// No file is no line of it: I2 says why the book was not read.
TEST(HayesModemCommands, APhoneBookThatCannotBeReadIsSaidSoByI2) {
  ModemRig rig;
  std::filesystem::remove(rig.phoneBook());
  auto& end = rig.add();
  end.type("ATE0I2\r");
  const std::string book = rig.phoneBook().string();
  EXPECT_EQ(end.take(), "ATE0I2\r\r\nPhone book " + book + ": 0 entries\r\nCannot read " + book +
                            ": No such file or directory\r\n\r\nOK\r\n");
}

TEST(HayesModemCommands, ClosedPortTakesNothingAndForgetsWhatWasSaid) {
  ModemRig rig;
  auto& end = rig.add();
  end.type("ATE0\r");
  end.modem.close();
  EXPECT_FALSE(end.modem.readyToSend());
  EXPECT_FALSE(end.modem.write('A'));
  EXPECT_EQ(end.take(), "");
  end.modem.open(LineSettings{});
  end.type("AT\r");
  EXPECT_EQ(end.take(), "\r\nOK\r\n");  // settings survive DTR (&D2)
}

TEST(HayesModemCommands, DtrDropWithD3ResetsTheSettings) {
  ModemRig rig;
  auto& end = rig.add();
  end.type("ATE0&D3\r");
  end.modem.close();
  end.modem.open(LineSettings{});
  end.type("AT\r");
  EXPECT_EQ(end.take(), "AT\r\r\nOK\r\n");
}

}  // namespace
}  // namespace rookline::platform
