// The built-in modem's pure parts: the command language, addresses, the
// phone book and where a dialled number leads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "platform/modem/HayesCommand.h"
#include "platform/modem/LineKey.h"
#include "platform/modem/NetAddress.h"
#include "platform/modem/PhoneBook.h"
#include "support/OpensWithoutWaiting.h"

namespace rookline::platform {
namespace {

using Kind = HayesCommand::Kind;

// These helpers fill HayesCommand by position: kind, letter, value, register number, dial method,
// number. Fields a kind does not use are expected as 0 or empty, so reordering the struct's
// members means changing all of these helpers.
HayesCommand basic(char letter, int value) {
  return {Kind::Basic, letter, value, 0, 0, ""};
}
HayesCommand amp(char letter, int value) {
  return {Kind::Ampersand, letter, value, 0, 0, ""};
}
// The struct takes the value before the register, the reverse of this helper's arguments: set(7,
// 30) gives value 30 and register 7.
HayesCommand set(int reg, int value) {
  return {Kind::SetRegister, 'S', value, reg, 0, ""};
}
// The value is 0 for a query, so query(7) and set(7, 0) differ by kind alone; that is what
// separates "S7?" from "S7=" in the table below.
HayesCommand query(int reg) {
  return {Kind::QueryRegister, 'S', 0, reg, 0, ""};
}
// A method of 0 means neither T nor P followed the D. The number keeps its inner spaces and dashes
// and loses those around it: "DT 9 555-1234" gives 'T' and "9 555-1234".
HayesCommand dial(char method, std::string number) {
  return {Kind::Dial, 'D', 0, 0, method, std::move(number)};
}

// The parser is given what follows "AT". Letters in either case come back as capitals, spaces
// between commands do not count, and a missing number reads as 0. D takes the rest of the line as
// its number, while whatever follows A or O is ignored, even text that would be refused elsewhere.
TEST(HayesModemParsing, CommandLinesAccepted) {
  struct Case {
    const char* line;
    std::vector<HayesCommand> commands;
  } cases[] = {
      {"", {}},
      {" L0 S0=0 S7=30 V1 X4",
       {basic('L', 0), set(0, 0), set(7, 30), basic('V', 1), basic('X', 4)}},
      {"z", {basic('Z', 0)}},
      {"e0v0q1", {basic('E', 0), basic('V', 0), basic('Q', 1)}},
      {"M", {basic('M', 0)}},  // no number is 0
      {"&F&D3", {amp('F', 0), amp('D', 3)}},
      {"S7?S12 = 25", {query(7), set(12, 25)}},
      {"S7=", {set(7, 0)}},
      {"S2=255", {set(2, 255)}},
      {"H I1", {basic('H', 0), basic('I', 1)}},
      {"DT 9 555-1234", {dial('T', "9 555-1234")}},
      {"dp5551234", {dial('P', "5551234")}},
      {"D localhost:6464", {dial(0, "localhost:6464")}},
      {"E1DT[::1]:7000 ", {basic('E', 1), dial('T', "[::1]:7000")}},
      {"A Q9 nonsense", {basic('A', 0)}},  // A ends the line
      {"O1 junk", {basic('O', 1)}},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseHayesCommands(c.line);
    // An empty line is accepted with no commands, which is not the same as a refusal, so the
    // optional is checked before the list inside it is compared.
    ASSERT_TRUE(parsed.has_value()) << c.line;
    EXPECT_EQ(*parsed, c.commands) << c.line;
  }
}

// Several of these sit one past an accepted value: X5 against X4, S7=256 against S2=255. "S7=30Y"
// and "E0 #" start with a good command, and the whole line is still refused, so a caller is never
// left with half a line to carry out.
TEST(HayesModemParsing, CommandLinesRefused) {
  for (const char* line :
       {"Y",     "E2",      "X5",     "L4",      "I3",     "&Z",   "&", "&D4", "&F1", "S",   "S7",
        "S28=1", "S1000=1", "S7=256", "S7=1000", "S7=30Y", "E0 #", "5", "+++", "Z2",  "\x80"}) {
    EXPECT_FALSE(ParseHayesCommands(line).has_value()) << line;
  }
}

// Whatever bytes a line holds, the parser returns and everything it accepts
// is within the ranges the modem indexes and stores.
TEST(HayesModemParsing, ArbitraryLinesStayInRange) {
  // The seed is fixed, so each run tries the same lines and a failure can be repeated.
  std::mt19937 random(1234);
  // Mostly characters the command language uses, so that some random lines parse and reach the
  // range checks. The last two bytes add a control character and one that is negative where char
  // is signed.
  const std::string alphabet = "ADEFHILMOPQSTVXZ&=?0123456789 :.[]-adz\x01\xff";
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 23, so empty lines are tried too.
    std::string line(random() % 24, ' ');
    for (char& c : line) c = alphabet[random() % alphabet.size()];
    const auto parsed = ParseHayesCommands(line);
    // A refusal is a good outcome here; the ranges matter for what is accepted.
    if (!parsed) continue;
    for (const HayesCommand& command : *parsed) {
      // Checked for every kind of command, so a command without a register must still carry a
      // number within the table.
      EXPECT_GE(command.registerNumber, 0) << line;
      EXPECT_LT(command.registerNumber, kHayesRegisterCount) << line;
      EXPECT_GE(command.value, 0) << line;
      EXPECT_LE(command.value, 255) << line;
    }
  }
}

// The port may be left out, but a colon with nothing after it is refused. A bare "::1" is all
// host, since its colons cannot mark a port; brackets are needed to add one. Port 0 and an empty
// host are valid here, though RouteDialString refuses both as places to call.
TEST(HayesModemParsing, Addresses) {
  struct Case {
    const char* text;
    std::optional<NetAddress> address;
  } cases[] = {
      {"example.org:23", NetAddress{"example.org", 23}},
      {"example.org", NetAddress{"example.org", 6464}},
      {"127.0.0.1:0", NetAddress{"127.0.0.1", 0}},
      {":7000", NetAddress{"", 7000}},
      {"[::1]:7000", NetAddress{"::1", 7000}},
      {"[::1]", NetAddress{"::1", 6464}},
      {"::1", NetAddress{"::1", 6464}},
      {"my-host_1.lan:65535", NetAddress{"my-host_1.lan", 65535}},
      {"", std::nullopt},
      {":", std::nullopt},
      {"host:", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:123456", std::nullopt},
      {"host:-1", std::nullopt},
      {"ho st:23", std::nullopt},
      {"host/x:23", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]x", std::nullopt},
      {"[::1]:", std::nullopt},
      {"[]:23", std::nullopt},
      {"[g::1]:23", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNetAddress(c.text, 6464), c.address) << c.text;
  // One character past the longest host allowed.
  EXPECT_EQ(ParseNetAddress(std::string(kMaxHostLength + 1, 'a'), 1), std::nullopt);
  // The brackets go back around a host with colons, so the text parses to the same address again,
  // as the table above shows.
  EXPECT_EQ(FormatNetAddress({"::1", 7000}), "[::1]:7000");
  EXPECT_EQ(FormatNetAddress({"", 6464}), ":6464");
}

TEST(HayesModemParsing, PhoneBookEntriesAndSkippedLines) {
  const PhoneBook book = PhoneBook::parse(
      "# the club\n"
      "555-1234   192.0.2.7:7000\n"
      "\n"
      "  1 800 555 12\t[2001:db8::7]:7001   # the league\n"
      "5551234\n"
      "555-CLUB host:1\n"
      "777 host:99999\n"
      "888 no_port\r\n" +
          std::string(PhoneBook::kMaxLineLength + 1, '9') + " host:1\n" + "999 host:0",
      6464);
  ASSERT_EQ(book.entries().size(), 3u);
  // Entries are kept as bare digits, so the way a number is punctuated in the book or when dialled
  // makes no difference to the lookup.
  EXPECT_EQ(book.entries()[0].digits, "5551234");
  EXPECT_EQ(book.entries()[0].address, (NetAddress{"192.0.2.7", 7000}));
  // The number itself may hold spaces, so the address is the last field before the tab or comment,
  // not the second word.
  EXPECT_EQ(book.entries()[1].digits, "180055512");
  EXPECT_EQ(book.entries()[1].address, (NetAddress{"2001:db8::7", 7001}));
  // The line ends in CR LF; the CR must not become part of the host, and the missing port becomes
  // the default 6464.
  EXPECT_EQ(book.entries()[2].address, (NetAddress{"no_port", 6464}));
  std::vector<int> skipped;
  for (const auto& problem : book.problems()) {
    skipped.push_back(problem.line);
    EXPECT_FALSE(problem.reason.empty());
  }
  EXPECT_EQ(skipped, (std::vector<int>{5, 6, 7, 9, 10}));
}

TEST(HayesModemParsing, PhoneBookEntriesWithTheirOwnKeys) {
  const LineKey key = LineKey::generate();
  const std::string code = FormatLineKeyCode(key);
  std::string typo = code;
  // Picks a letter that differs from the one there, whatever key was generated, so the code is
  // sure to be a wrong one.
  typo[0] = typo[0] == 'Z' ? 'Y' : 'Z';
  const PhoneBook book = PhoneBook::parse("555-1234 192.0.2.7:7000 key=" + code +
                                              "\n"
                                              "555-9999 192.0.2.8:7000\n"
                                              "555-0000 192.0.2.9:7000 key=" +
                                              typo + "\n" + "key=" + code + "\n",
                                          6464);
  ASSERT_EQ(book.entries().size(), 2u);
  ASSERT_TRUE(book.entries()[0].key);
  EXPECT_TRUE(*book.entries()[0].key == key);
  EXPECT_EQ(book.entries()[0].address, (NetAddress{"192.0.2.7", 7000}));
  EXPECT_FALSE(book.entries()[1].key);
  ASSERT_EQ(book.problems().size(), 2u);
  EXPECT_EQ(book.problems()[0].line, 3);
  EXPECT_NE(book.problems()[0].reason.find("check does not match"), std::string::npos);
  // The reason is shown to people, so it must not quote even the start of the key as typed.
  EXPECT_EQ(book.problems()[0].reason.find(typo.substr(0, 9)), std::string::npos);
  EXPECT_EQ(book.problems()[1].line, 4);

  std::optional<LineKey> routed;
  std::string how;
  EXPECT_EQ(RouteDialString("5551234", book, 6464, &how, &routed), (NetAddress{"192.0.2.7", 7000}));
  ASSERT_TRUE(routed);
  EXPECT_TRUE(*routed == key);
  EXPECT_EQ(how.find(code.substr(0, 9)), std::string::npos);
  // The variable still holds the key from the call before. Routing to an entry without a key has
  // to clear it, or the old key would be used for the wrong station.
  RouteDialString("5559999", book, 6464, nullptr, &routed);
  EXPECT_FALSE(routed);

  // From a file others may read, the entry with a key is skipped whole;
  // those without one are kept.
  const PhoneBook shared = PhoneBook::parse(
      "555-1234 192.0.2.7:7000 key=" + code + "\n555-9999 192.0.2.8:7000\n", 6464,
      FileReach::Others);
  ASSERT_EQ(shared.entries().size(), 1u);
  EXPECT_EQ(shared.entries()[0].digits, "5559999");
  ASSERT_EQ(shared.problems().size(), 1u);
  EXPECT_EQ(shared.problems()[0].line, 1);
  // The withheld number leads nowhere; it is not dialled without its key.
  EXPECT_FALSE(RouteDialString("5551234", shared, 6464).has_value());
}

// A phone book that is another user's cannot keep a key to its reader: its
// entries with keys are withheld, with the reason, and their numbers lead
// nowhere, not even as digits of an IPv4 address.
TEST(HayesModemParsing, PhoneBookKeysOnlyFromTheUsersOwnFile) {
  namespace fs = std::filesystem;
  const std::string code = FormatLineKeyCode(LineKey::generate());
  // The process id keeps test runs at the same time from sharing a file.
  const fs::path path =
      fs::temp_directory_path() / ("rookline-book-" + std::to_string(::getpid()) + ".dir");
  // The unnamed stream is closed at the end of this statement, so the file is complete before it
  // is loaded.
  std::ofstream(path) << "555-1234 192.0.2.7:7000 key=" << code << "\n"
                      << "127000000001 192.0.2.9:7000 key=" << code << "\n"
                      << "555-9999 192.0.2.8:7000\n";
  ::chmod(path.c_str(), 0600);
  const PhoneBook own = PhoneBook::load(path, 6464, ::geteuid());
  EXPECT_EQ(own.entries().size(), 3u);
  EXPECT_EQ(own.reach(), FileReach::OwnerOnly);
  EXPECT_FALSE(own.withholdsKeyFor("555-1234"));

  // Another owner is imitated by changing the user id expected, since giving the file away would
  // need privileges.
  const PhoneBook others = PhoneBook::load(path, 6464, ::geteuid() + 1);
  fs::remove(path);
  EXPECT_EQ(others.reach(), FileReach::AnotherOwner);
  ASSERT_EQ(others.entries().size(), 1u);
  EXPECT_EQ(others.entries()[0].digits, "5559999");
  ASSERT_EQ(others.problems().size(), 2u);
  EXPECT_EQ(others.problems()[0].reason,
            "the key: the phone book belongs to another user (a key is read only from a file of "
            "your own)");
  // Withheld numbers match as entries do, with punctuation dropped and a prefix such as 9 allowed.
  // The last would otherwise be read as 127.0.0.1.
  for (const char* dial : {"555-1234", "9 555 1234", "127000000001"})
    EXPECT_TRUE(others.withholdsKeyFor(dial)) << dial;
  // An address written with dots is not taken for the withheld digits, and numbers with a usable
  // entry or none are not withheld.
  for (const char* dial : {"555-9999", "127.0.0.1:6464", "555-0000", ""})
    EXPECT_FALSE(others.withholdsKeyFor(dial)) << dial;
}

// An exact match or the longest entry that ends the dialled digits wins, not the first in the
// book. 915551234 ends with all three entries, and the longest, 15551234, is chosen although it
// stands last.
TEST(HayesModemParsing, PhoneBookFindsByDigitsAndAfterAPrefix) {
  const PhoneBook book = PhoneBook::parse(
      "1234 short:1\n"
      "555-1234 local:1\n"
      "1 555 1234 long:1\n",
      6464);
  struct Case {
    const char* digits;
    const char* host;  // null: no entry
  } cases[] = {
      {"5551234", "local"},  {"15551234", "long"}, {"915551234", "long"},
      {"95551234", "local"}, {"1234", "short"},    {"01234", "short"},
      {"234", nullptr},      {"5551235", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    const PhoneBookEntry* entry = book.find(c.digits);
    if (c.host == nullptr) {
      EXPECT_EQ(entry, nullptr) << c.digits;
    } else {
      ASSERT_NE(entry, nullptr) << c.digits;
      EXPECT_EQ(entry->address.host, c.host) << c.digits;
    }
  }
}

// The book is tried first. Otherwise twelve digits are four octets of three, and up to five more
// are the port: 19216800100265535 splits into 192 168 001 002 and 65535.
TEST(HayesModemParsing, DialStringRoutes) {
  const PhoneBook book = PhoneBook::parse("555-1234 192.0.2.7:7000\n", 6464);
  struct Case {
    const char* dial;
    std::optional<NetAddress> to;
  } cases[] = {
      {"555-1234", NetAddress{"192.0.2.7", 7000}},
      {"9 555 1234", NetAddress{"192.0.2.7", 7000}},
      {"127000000001", NetAddress{"127.0.0.1", 6464}},
      {"127-000-000-001", NetAddress{"127.0.0.1", 6464}},
      {"1270000000017000", NetAddress{"127.0.0.1", 7000}},
      {"19216800100265535", NetAddress{"192.168.1.2", 65535}},
      {"localhost:7000", NetAddress{"localhost", 7000}},
      {"localhost", NetAddress{"localhost", 6464}},
      {"[::1]:7000", NetAddress{"::1", 7000}},
      {"my-host:7000", NetAddress{"my-host", 7000}},
      {"5551235", std::nullopt},             // not in the book, too short for an address
      {"12700000000", std::nullopt},         // 11 digits
      {"256000000001", std::nullopt},        // octet above 255
      {"1270000000010", std::nullopt},       // port 0
      {"12700000000165536", std::nullopt},   // port above 65535
      {"127000000001123456", std::nullopt},  // six port digits
      {"555,1234", std::nullopt},
      {"127.0.0.1", NetAddress{"127.0.0.1", 6464}},
      {"127.0.0.1:6465", NetAddress{"127.0.0.1", 6465}},
      {"9 127.0.0.1:7000", NetAddress{"127.0.0.1", 7000}},  // a prefix before an address
      {"9, [::1]:7000", NetAddress{"::1", 7000}},
      {"1.2.3", std::nullopt},  // neither a number nor an address
      {"1.2.3.256", std::nullopt},
      {"555.1234", std::nullopt},
      {"host:0", std::nullopt},
      {":7000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RouteDialString(c.dial, book, 6464), c.to) << c.dial;
}

TEST(HayesModemParsing, PhoneBookFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("rookline-phonebook-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const PhoneBook missing = PhoneBook::load(dir / "absent.dir", 6464);
  EXPECT_TRUE(missing.entries().empty());
  ASSERT_EQ(missing.problems().size(), 1u);
  EXPECT_EQ(missing.problems()[0].line, 0);

  // A FIFO in the book's place is refused at once: reading it would hold
  // the station, deaf to its keys and signals, until someone wrote to it.
  ASSERT_EQ(mkfifo((dir / "fifo.dir").c_str(), 0600), 0);
  // Stays empty unless the load returns, which the check after it relies on.
  std::optional<PhoneBook> fifo;
  EXPECT_TRUE(testing::OpensWithoutWaiting(dir / "fifo.dir",
                                           [&] { fifo = PhoneBook::load(dir / "fifo.dir", 6464); }));
  ASSERT_TRUE(fifo);
  EXPECT_TRUE(fifo->entries().empty());
  ASSERT_EQ(fifo->problems().size(), 1u);
  EXPECT_EQ(fifo->problems()[0].line, 0);

  // A file beyond the size limit: whole lines up to it are read, the rest
  // is reported and not read.
  const std::string entry = "5551234 host:1\n";
  std::string text;
  while (text.size() <= PhoneBook::kMaxFileBytes) text += entry;
  { std::ofstream(dir / "big.dir", std::ios::binary) << text; }
  const PhoneBook big = PhoneBook::load(dir / "big.dir", 6464);
  // Each entry is 15 bytes, and the division drops the one cut off at the limit. Repeated numbers
  // are all kept, so the count shows how much was read.
  EXPECT_EQ(big.entries().size(), PhoneBook::kMaxFileBytes / entry.size());
  // The unread rest is one problem, not one for each line.
  ASSERT_EQ(big.problems().size(), 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rookline::platform
