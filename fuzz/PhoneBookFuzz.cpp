// The built-in modem's phone book reader and dial routing. The input is the
// text of a phone book file; its first line is also dialled.
//
// Properties: every entry has a number of digits and an address with a
// host and a port other than 0; each line gives at most one entry or one
// problem, and problems carry the number of a line in the file, in order;
// the entries, written back out, read back as the same entries with no
// problem; every entry's number finds an entry with that number; and a
// dial string leads either nowhere or to a host and a port other than 0.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/modem/PhoneBook.h"

namespace {

using namespace rookline::platform;

constexpr std::uint16_t kDefaultPort = 6464;

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PhoneBook book = PhoneBook::parse(text, kDefaultPort);

  const int lines = int(std::count(text.begin(), text.end(), '\n')) +
                    (text.empty() || text.back() == '\n' ? 0 : 1);
  FUZZ_REQUIRE(book.entries().size() + book.problems().size() <= std::size_t(lines),
               "more entries and problems than lines");
  int previous = 0;
  for (const PhoneBookProblem& problem : book.problems()) {
    FUZZ_REQUIRE(problem.line > previous && problem.line <= lines,
                 "a problem names no line of the file, or names lines out of order");
    FUZZ_REQUIRE(!problem.reason.empty(), "a problem without a reason");
    previous = problem.line;
  }

  std::string written;
  for (const PhoneBookEntry& entry : book.entries()) {
    FUZZ_REQUIRE(AllDigits(entry.digits), "an entry's number is not digits");
    FUZZ_REQUIRE(!entry.address.host.empty() && entry.address.port != 0,
                 "an entry leads to no host or to port 0");
    const PhoneBookEntry* found = book.find(entry.digits);
    FUZZ_REQUIRE(found != nullptr && found->digits == entry.digits,
                 "an entry's own number does not find it");
    FUZZ_REQUIRE(RouteDialString(entry.digits, book, kDefaultPort) == found->address,
                 "dialling an entry's number leads elsewhere");
    written += entry.digits + " " + FormatNetAddress(entry.address) + "\n";
  }
  const PhoneBook reread = PhoneBook::parse(written, kDefaultPort);
  FUZZ_REQUIRE(reread.problems().empty(), "the entries written out do not read back");
  FUZZ_REQUIRE(reread.entries().size() == book.entries().size(),
               "the entries written out read back as fewer");
  for (std::size_t i = 0; i < reread.entries().size(); ++i)
    FUZZ_REQUIRE(reread.entries()[i].digits == book.entries()[i].digits &&
                     reread.entries()[i].address == book.entries()[i].address,
                 "an entry written out reads back different");

  const std::string_view dial = text.substr(0, text.find('\n'));
  if (const auto to = RouteDialString(dial, book, kDefaultPort))
    FUZZ_REQUIRE(!to->host.empty() && to->port != 0, "a dial string leads to no host or port 0");
  return 0;
}
