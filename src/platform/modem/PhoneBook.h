#pragma once
// The built-in modem's phone book: which address a dialled number reaches.
// The file holds one entry a line, a number, an address and, for a
// private line, the key its calls use:
//
//   # number      address              key
//   555-1234      192.0.2.7:6464
//   1 800 555 12  [2001:db8::7]:7000   key=7KQ2-M0XD-...
//
// The key is a last word that begins with "key=" (see LineKey.h); the
// address is the last word before it; everything before that is the number
// (digits, spaces and dashes; only the digits count). '#' starts a comment
// that runs to the end of the line. A line that is not blank or comment and
// does not fit this shape is skipped and listed in problems() with its line
// number, so a modem can show why an entry is not used.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/LineKey.h"
#include "platform/modem/NetAddress.h"

namespace rookline::platform {

struct PhoneBookEntry {
  std::string digits;  // the number's digits only
  NetAddress address;
  std::optional<LineKey> key;  // calls to it are private with this key
};

struct PhoneBookProblem {
  int line = 0;  // 1-based
  std::string reason;
};

class PhoneBook {
 public:
  // Longest file read and longest line taken; more is reported, not read.
  static constexpr std::size_t kMaxFileBytes = 256 * 1024;
  static constexpr std::size_t kMaxLineLength = 512;

  // Entries from the text of a phone book file; a missing port is
  // defaultPort. When others than its owner may read or change the file,
  // or it is another user's (`reach`, see ReachOf), an entry with a key is
  // withheld, as such a key file is refused: its key is no longer the two
  // players' alone, and the number leads nowhere rather than to a call in
  // the clear.
  static PhoneBook parse(std::string_view text, std::uint16_t defaultPort,
                         FileReach reach = FileReach::OwnerOnly);
  // Reads the file now, for `user`, the user running Rookline (whose own
  // file it must be to hold keys). A missing file is an empty book with one
  // problem (line 0) saying so.
  static PhoneBook load(const std::filesystem::path& path, std::uint16_t defaultPort,
                        uid_t user = ::geteuid());

  // The entry for dialled digits: one whose digits are the same, else the
  // one with the longest digits that the dialled digits end with (a prefix
  // such as 9 dialled before the number). Null when none matches.
  const PhoneBookEntry* find(std::string_view dialledDigits) const;

  // Whether the dial string's number leads to an entry withheld for its
  // key (see parse), so that its caller can say why it goes nowhere.
  bool withholdsKeyFor(std::string_view dial) const;
  // Who may reach the file it was loaded from.
  FileReach reach() const { return reach_; }

  const std::vector<PhoneBookEntry>& entries() const { return entries_; }
  const std::vector<PhoneBookProblem>& problems() const { return problems_; }

 private:
  std::vector<PhoneBookEntry> entries_;
  std::vector<PhoneBookEntry> withheld_;  // entries whose key the file cannot keep, without it
  std::vector<PhoneBookProblem> problems_;
  FileReach reach_ = FileReach::OwnerOnly;
};

// Where a dial string (what follows D and the optional T or P) leads:
// - only digits, spaces and dashes: the phone book entry for its digits;
//   else, with 12 or more digits, an IPv4 address written as four
//   three-digit octets, any digits after the twelfth being the port
//   (127000000001 is 127.0.0.1, 1270000000016464 adds port 6464);
// - otherwise its last word, when that is an address: a host and port as
//   ParseNetAddress reads it (a name, "[v6]", anything with a ':'), or an
//   IPv4 address in dotted form. What stands before that word (a dialling
//   prefix such as "9") does not count.
// - anything else, or a number that leads nowhere: nullopt.
// A missing port is defaultPort; port 0 leads nowhere. When `how` is
// given it gets one line saying which way the string was read and where
// it led, for the diagnostic log. When `key` is given it gets the key of
// the phone book entry the number led to, if that entry has one.
std::optional<NetAddress> RouteDialString(std::string_view dial, const PhoneBook& book,
                                          std::uint16_t defaultPort, std::string* how = nullptr,
                                          std::optional<LineKey>* key = nullptr);

}  // namespace rookline::platform
