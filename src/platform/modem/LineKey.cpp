/*
 * Turns a 32-byte key into a code people can type and back, and reads such a code from a file.
 * FormatLineKeyCode() and ParseLineKeyCode() mirror each other: both move bits through a small
 * buffer, highest first, and both use Check() for the last three bytes. ReadLineKeyFile() judges
 * the open file with ReachOf() before it reads a byte, then passes the trimmed text to the parser.
 */
#include "platform/modem/LineKey.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/system/PlainFile.h"

namespace rookline::platform {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kCheckBytes = 3;
constexpr std::size_t kCodeBytes = LineKey::kBytes + kCheckBytes;  // 35 bytes = 56 characters
constexpr std::size_t kGroup = 4;
// 35 bytes are 280 bits, and so are 56 characters of 5 bits: no bits are left over, so neither
// direction needs padding.
static_assert(kCodeBytes * 8 == kLineKeyCodeCharacters * 5);

// An unkeyed BLAKE2b hash of the key with a three-byte output. It catches typing mistakes and
// needs no secret.
std::array<std::uint8_t, kCheckBytes> Check(const std::array<std::uint8_t, LineKey::kBytes>& key) {
  std::array<std::uint8_t, kCheckBytes> check{};
  crypto_generichash(check.data(), check.size(), key.data(), key.size(), nullptr, 0);
  return check;
}

// The value of one code character, or -1.
int CharacterValue(char c) {
  // Case is folded before the look-alikes are replaced, so 'o' becomes 'O' and then '0'. U has no
  // replacement and is not in the alphabet: it gives -1.
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c == 'O') c = '0';
  if (c == 'I' || c == 'L') c = '1';
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : int(at);
}

std::string Printable(char c) {
  // A plain char may be negative, and %02X would then print its sign extension; as an unsigned
  // byte a tab comes out as 0x09.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

bool SodiumReady() {
  return sodium_init() >= 0;  // 1: ready already
}

LineKey::LineKey(const std::array<std::uint8_t, kBytes>& bytes) : bytes_(bytes) {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
// A copy need not call prctl: the key it is made from has done so, and the setting belongs to the
// whole process.
LineKey::LineKey(const LineKey& other) = default;
LineKey& LineKey::operator=(const LineKey& other) = default;
LineKey::~LineKey() {
  sodium_memzero(bytes_.data(), bytes_.size());
}

LineKey LineKey::generate() {
  if (!SodiumReady()) throw std::runtime_error("libsodium cannot start: no random source");
  std::array<std::uint8_t, kBytes> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  LineKey key(bytes);
  // The key object has its own copy by now, so the one on the stack is wiped.
  sodium_memzero(bytes.data(), bytes.size());
  return key;
}

bool LineKey::operator==(const LineKey& other) const {
  return sodium_memcmp(bytes_.data(), other.bytes_.data(), kBytes) == 0;
}

std::string FormatLineKeyCode(const LineKey& key) {
  std::array<std::uint8_t, kCodeBytes> all{};
  std::copy(key.bytes().begin(), key.bytes().end(), all.begin());
  const auto check = Check(key.bytes());
  std::copy(check.begin(), check.end(), all.begin() + LineKey::kBytes);
  std::string code;
  std::size_t characters = 0;
  unsigned buffer = 0;
  int bits = 0;
  for (const std::uint8_t byte : all) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    // Takes five bits at a time from the top. A first byte of 0xFF gives 31, 'Z', and leaves three
    // bits to lead the next character. Bits already used stay in the buffer above these, which is
    // why the value is masked with 31.
    while (bits >= 5) {
      bits -= 5;
      if (characters > 0 && characters % kGroup == 0) code += '-';
      code += kAlphabet[(buffer >> bits) & 31];
      ++characters;
    }
  }
  sodium_memzero(all.data(), all.size());
  return code;
}

std::optional<LineKey> ParseLineKeyCode(std::string_view text, std::string& problem) {
  std::array<std::uint8_t, kCodeBytes> all{};
  std::size_t characters = 0;
  std::size_t filled = 0;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '-' || c == ' ') continue;
    const int value = CharacterValue(c);
    if (value < 0) {
      problem = "the line key code has a character no code has: " + Printable(c);
      return std::nullopt;
    }
    // The 56th character fills the 35th and last byte of `all`; decoding one more could write past
    // its end.
    if (++characters > kLineKeyCodeCharacters) continue;  // counted, reported below
    buffer = (buffer << 5) | unsigned(value);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      // The cast keeps the low eight bits and drops older ones. After "ZZ" the buffer holds ten
      // set bits: shifted right by two it gives 0xFF, and two bits wait for the next character.
      all[filled++] = std::uint8_t(buffer >> bits);
    }
  }
  if (characters != kLineKeyCodeCharacters) {
    problem = "the line key code has " + std::to_string(characters) + " letters and digits, not " +
              std::to_string(kLineKeyCodeCharacters);
    return std::nullopt;
  }
  std::array<std::uint8_t, LineKey::kBytes> bytes{};
  std::copy_n(all.begin(), LineKey::kBytes, bytes.begin());
  const auto check = Check(bytes);
  const bool good = sodium_memcmp(check.data(), all.data() + LineKey::kBytes, kCheckBytes) == 0;
  std::optional<LineKey> key;
  if (good)
    key.emplace(bytes);
  else
    problem = "the line key code's check does not match: a character is mistyped";
  sodium_memzero(bytes.data(), bytes.size());
  sodium_memzero(all.data(), all.size());
  return key;
}

FileReach ReachOf(int fd, uid_t user) {
  struct stat status {};
  // Permissions are looked at before ownership, so another user's file that its group may read is
  // reported as Others.
  if (::fstat(fd, &status) != 0 || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return FileReach::Others;
  return status.st_uid == user ? FileReach::OwnerOnly : FileReach::AnotherOwner;
}

std::optional<LineKey> ReadLineKeyFile(const std::filesystem::path& path, std::string& problem,
                                       uid_t user) {
  std::error_code error;
  const int fd = OpenPlainFile(path, FileAccess::Read, error);
  if (fd < 0) {
    problem = error == std::errc::is_a_directory || error == std::errc::not_supported
                  ? "the line key file is not a plain file"
                  : "cannot read the line key file: " + error.message();
    return std::nullopt;
  }
  std::vector<char> text;
  // The check is made on the open descriptor, not on the path, so the file judged is the file read
  // even if the path is replaced meanwhile.
  if (const FileReach reach = ReachOf(fd, user); reach == FileReach::Others) {
    problem = "the line key file may be read or changed by others (chmod 600 it)";
  } else if (reach == FileReach::AnotherOwner) {
    problem = "the line key file belongs to another user (a key is read only from a file of your own)";
  } else {
    // One byte more than the limit, so that a file of 4097 bytes or more is told from one of
    // exactly 4096. The buffer gets its full size at once and never grows, so no reallocation
    // leaves a copy of the code behind.
    text.resize(kMaxLineKeyFileBytes + 1);
    std::size_t have = 0;
    while (have < text.size()) {
      const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      have += std::size_t(got);
    }
    text.resize(have);
    if (have > kMaxLineKeyFileBytes) problem = "the line key file is too long to hold a code";
  }
  ::close(fd);
  std::optional<LineKey> key;
  // `problem` decides whether the text is parsed, so the caller must pass it in empty.
  if (problem.empty()) {
    std::string_view code(text.data(), text.size());
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!code.empty() && blank(code.front())) code.remove_prefix(1);
    while (!code.empty() && blank(code.back())) code.remove_suffix(1);
    key = ParseLineKeyCode(code, problem);
    if (!key) problem = "in the line key file, " + problem;
  }
  // Only now, because `code` is a view into this buffer.
  sodium_memzero(text.data(), text.size());
  return key;
}

}  // namespace rookline::platform
