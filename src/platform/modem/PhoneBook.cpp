/*
 * Turns phone book text into entries, and a dial string into the network address it leads to. load
 * opens the file, judges who may reach it and hands its text to parse, which sorts lines into
 * usable entries, withheld entries and problems. RouteDialString asks the book first and reads the
 * digits as an IPv4 address only when no entry matches; a string that is not a number is tried as
 * a written address. It does not look at withheld entries, so a caller that has to respect them
 * asks withholdsKeyFor as well.
 */
#include "platform/modem/PhoneBook.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/system/PlainFile.h"

namespace rookline::platform {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
// The carriage return is here for files with CRLF line ends: parse cuts at the line feed, and trim
// then takes off the '\r' left behind.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The digits of a number made of digits, spaces and dashes; nullopt when
// anything else is in it.
std::optional<std::string> numberDigits(std::string_view number) {
  // Blanks and dashes alone give an empty string, not nullopt, so callers test for both.
  std::string digits;
  for (const char c : number) {
    if (isDigit(c))
      digits.push_back(c);
    else if (!isBlank(c) && c != '-')
      return std::nullopt;
  }
  return digits;
}

std::optional<NetAddress> digitsToIpv4(std::string_view digits, std::uint16_t defaultPort) {
  if (digits.size() < 12 || digits.size() > 17) return std::nullopt;
  std::string host;
  for (std::size_t octet = 0; octet < 4; ++octet) {
    // The last octet of 192000002007 is "007": 0 * 100 + 0 * 10 + 7 = 7, which to_string writes
    // without the leading zeros.
    const int value = (digits[octet * 3] - '0') * 100 + (digits[octet * 3 + 1] - '0') * 10 +
                      (digits[octet * 3 + 2] - '0');
    if (value > 255) return std::nullopt;
    if (octet > 0) host += '.';
    host += std::to_string(value);
  }
  NetAddress out{host, defaultPort};
  if (digits.size() > 12) {
    unsigned port = 0;
    for (const char c : digits.substr(12)) port = port * 10 + unsigned(c - '0');
    // At most 99999 here, so the sum cannot overflow, but it has to be checked before it is
    // narrowed to 16 bits. Port 0 passes and is dropped by RouteDialString.
    if (port > 65535) return std::nullopt;
    out.port = std::uint16_t(port);
  }
  return out;
}

// Four decimal numbers joined by dots, each 0-255: 192.0.2.7.
bool isDottedIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    std::size_t n = 0;
    unsigned value = 0;
    // Reads up to a fourth digit so that a part such as 0192 is seen as too long, while value
    // stays at 9999 or less.
    while (n < text.size() && n < 4 && isDigit(text[n]))
      value = value * 10 + unsigned(text[n++] - '0');
    // A text that ends in a dot, such as "1.2.3.", comes round once more with nothing left and
    // fails on n == 0.
    if (n == 0 || n > 3 || value > 255) return false;
    ++parts;
    text.remove_prefix(n);
    if (text.empty()) return parts == 4;
    if (text.front() != '.' || parts == 4) return false;
    text.remove_prefix(1);
  }
}

std::string_view ReachProblem(FileReach reach) {
  return reach == FileReach::AnotherOwner
             ? "the key: the phone book belongs to another user (a key is read only from a file "
               "of your own)"
             : "the key: the phone book may be read or changed by others (chmod 600 it)";
}

// The entry for dialled digits among `entries` (see PhoneBook::find).
const PhoneBookEntry* BestMatch(const std::vector<PhoneBookEntry>& entries,
                                std::string_view dialledDigits) {
  const PhoneBookEntry* best = nullptr;
  // Dialling 95551234 with entries 1234 and 5551234 picks 5551234, the longer ending. Among
  // entries with equal digits the earlier line of the file wins.
  for (const PhoneBookEntry& entry : entries) {
    if (entry.digits == dialledDigits) return &entry;
    if (dialledDigits.size() > entry.digits.size() && dialledDigits.ends_with(entry.digits) &&
        (best == nullptr || entry.digits.size() > best->digits.size()))
      best = &entry;
  }
  return best;
}

}  // namespace

PhoneBook PhoneBook::parse(std::string_view text, std::uint16_t defaultPort, FileReach reach) {
  PhoneBook book;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Measured before the comment is cut off, so an overlong comment line is reported too.
    if (line.size() > kMaxLineLength) {
      book.problems_.push_back({lineNumber, "line too long"});
      continue;
    }
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::optional<LineKey> key;
    bool withheld = false;  // a key the file cannot keep to its owner
    if (auto split = line.find_last_of(" \t"); split != std::string_view::npos) {
      const std::string_view last = line.substr(split + 1);
      if (last.size() >= 4 && (last.substr(0, 4) == "key=" || last.substr(0, 4) == "KEY=")) {
        // The key is not parsed in this case, but the line is still read to its end:
        // withholdsKeyFor needs its digits in withheld_.
        if (reach != FileReach::OwnerOnly) {
          book.problems_.push_back({lineNumber, std::string(ReachProblem(reach))});
          withheld = true;
        } else {
          std::string problem;
          key = ParseLineKeyCode(last.substr(4), problem);
          // A key that does not parse drops the whole entry; kept without its key, the number
          // would be called in the clear.
          if (!key) {
            book.problems_.push_back({lineNumber, "the key: " + problem});
            continue;
          }
        }
        line = trim(line.substr(0, split));
      }
    }
    const auto split = line.find_last_of(" \t");
    // A withheld entry's own faults are not listed: its key already was.
    if (split == std::string_view::npos) {
      if (!withheld) book.problems_.push_back({lineNumber, "a number and an address are needed"});
      continue;
    }
    const auto digits = numberDigits(trim(line.substr(0, split)));
    // An entry without digits must not get in: any dialled number ends with the empty string, so
    // BestMatch would pick it whenever nothing longer matched.
    if (!digits || digits->empty()) {
      if (!withheld)
        book.problems_.push_back({lineNumber, "the number has something other than digits"});
      continue;
    }
    const auto address = ParseNetAddress(line.substr(split + 1), defaultPort);
    if (!address || address->host.empty() || address->port == 0) {
      if (!withheld) book.problems_.push_back({lineNumber, "the address is not host:port"});
      continue;
    }
    (withheld ? book.withheld_ : book.entries_).push_back({*digits, *address, std::move(key)});
  }
  return book;
}

PhoneBook PhoneBook::load(const std::filesystem::path& path, std::uint16_t defaultPort, uid_t user) {
  std::error_code error;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
      OpenPlainFileStream(path, FileAccess::Read, error), &std::fclose);
  if (!in) {
    PhoneBook book;
    book.problems_.push_back({0, "cannot read " + path.string() + ": " + error.message()});
    return book;
  }
  // Asked of the open stream, not of the path, so the answer is about the very file being read
  // even if the path is replaced meanwhile.
  const FileReach reach = ReachOf(::fileno(in.get()), user);
  // One byte over the limit, to tell a file of exactly kMaxFileBytes from a longer one.
  std::string text(kMaxFileBytes + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), in.get()));
  const bool tooLong = text.size() > kMaxFileBytes;
  if (tooLong) {
    // Keep whole lines only: the cut one is not read at all.
    text.resize(kMaxFileBytes);
    const auto lastEnd = text.rfind('\n');
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  }
  PhoneBook book = parse(text, defaultPort, reach);
  book.reach_ = reach;
  if (tooLong)
    book.problems_.push_back({int(std::count(text.begin(), text.end(), '\n')) + 1,
                              "file too long: the rest is not read"});
  return book;
}

const PhoneBookEntry* PhoneBook::find(std::string_view dialledDigits) const {
  return BestMatch(entries_, dialledDigits);
}

bool PhoneBook::withholdsKeyFor(std::string_view dial) const {
  const auto digits = numberDigits(dial);
  if (!digits || digits->empty()) return false;
  const PhoneBookEntry* withheld = BestMatch(withheld_, *digits);
  if (withheld == nullptr) return false;
  const PhoneBookEntry* kept = find(*digits);
  // A tie goes to the withheld entry. With 5551234 withheld and 1234 kept, dialling 95551234
  // compares 7 digits with 4 and gives true, although find returns the shorter entry.
  return kept == nullptr || withheld->digits.size() >= kept->digits.size();
}

std::optional<NetAddress> RouteDialString(std::string_view dial, const PhoneBook& book,
                                          std::uint16_t defaultPort, std::string* how,
                                          std::optional<LineKey>* key) {
  std::string ignored;
  std::string& said = how != nullptr ? *how : ignored;
  if (const auto digits = numberDigits(dial)) {
    if (digits->empty()) {
      said = "no number";
      return std::nullopt;
    }
    if (const PhoneBookEntry* entry = book.find(*digits)) {
      said = "phone book entry " + entry->digits + " -> " + FormatNetAddress(entry->address);
      if (entry->key) said += ", with its own line key";
      // Written on this path alone: an entry without a key clears *key, while the other ways out
      // leave the caller's value as it was.
      if (key != nullptr) *key = entry->key;
      return entry->address;
    }
    auto address = digitsToIpv4(*digits, defaultPort);
    if (address && address->port == 0) address.reset();
    said = "not in the phone book (" + std::to_string(book.entries().size()) + " entries)";
    if (address) said += "; an IPv4 address in digits -> " + FormatNetAddress(*address);
    return address;
  }
  std::string_view word = trim(dial);
  if (const auto blank = word.find_last_of(" \t"); blank != std::string_view::npos)
    word.remove_prefix(blank + 1);
  const bool looksLikeAddress =
      std::any_of(word.begin(), word.end(),
                  [](char c) { return isLetter(c) || c == ':' || c == '['; }) ||
      isDottedIpv4(word);
  auto address = looksLikeAddress ? ParseNetAddress(word, defaultPort) : std::nullopt;
  if (address && (address->host.empty() || address->port == 0)) address.reset();
  said =
      address ? "an address -> " + FormatNetAddress(*address) : "neither a number nor an address";
  return address;
}

}  // namespace rookline::platform
