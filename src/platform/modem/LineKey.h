#pragma once
// The private line's shared key: 32 random bytes that two players hold and
// nobody else. A person handles it as a code that can be read out over the
// phone: 56 letters and digits in groups of four, for example
//
//   7KQ2-M0XD-...-9F3A   (14 groups)
//
// The code carries the key's 32 bytes and a three-byte check of them, in
// base 32 with the digits 0-9 and the letters A-Z without I, L, O and U,
// so that no two characters look alike. Reading a code ignores case, dashes
// and spaces and takes O for 0 and I or L for 1; a mistyped character
// fails the check (all but one in sixteen million mistakes are caught)
// before the key is used.
//
// Rookline never shows a key on its screen, never writes one to its log
// and never puts one in a file: the key lives in memory only, and is
// wiped when it is no longer needed. A process that holds a key is not
// dumpable (see the constructor), so that memory reaches no core file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <unistd.h>

namespace rookline::platform {

class LineKey {
 public:
  static constexpr std::size_t kBytes = 32;

  // Marks the process not dumpable (prctl PR_SET_DUMPABLE 0), as programs
  // that hold keys do: a crash then writes no core file with the key (and
  // its code, which came in the environment) in it, and other programs of
  // the same user cannot read the process's memory. It stays so.
  explicit LineKey(const std::array<std::uint8_t, kBytes>& bytes);
  LineKey(const LineKey& other);
  LineKey& operator=(const LineKey& other);
  ~LineKey();

  // A new key from the system's random source.
  static LineKey generate();

  const std::array<std::uint8_t, kBytes>& bytes() const { return bytes_; }
  // In constant time.
  bool operator==(const LineKey& other) const;

 private:
  std::array<std::uint8_t, kBytes> bytes_{};
};

// Characters in a code, without its dashes.
inline constexpr std::size_t kLineKeyCodeCharacters = 56;

std::string FormatLineKeyCode(const LineKey& key);
// Nullopt, with one line in `problem` that never repeats the code, when
// the text is not a code or its check fails.
std::optional<LineKey> ParseLineKeyCode(std::string_view text, std::string& problem);

// Longest key file read.
inline constexpr std::size_t kMaxLineKeyFileBytes = 4096;

// The code in a file that only its owner, `user`, may read: a file that its
// group or others may read or write is refused, as is one that belongs to
// another user, and anything but a plain file. Blank lines and spaces
// around the code do not count.
std::optional<LineKey> ReadLineKeyFile(const std::filesystem::path& path, std::string& problem,
                                       uid_t user = ::geteuid());

// Who besides the user running Rookline may read or change a file.
enum class FileReach {
  OwnerOnly,     // the user's own file, which nobody else may read or change
  Others,        // its group or others may read or change it
  AnotherOwner,  // it belongs to another user, who may change it at will
};

// The open file `fd` as a holder of a key, for the user `user` (the
// effective user running Rookline): as OpenSSH's StrictModes asks, it must
// be that user's own file and neither its group nor others may read or
// change it. A key from any other file is not used: such a key file is
// refused, and so are the keys of such a phone book. A file that cannot be
// looked at counts as open to others.
FileReach ReachOf(int fd, uid_t user = ::geteuid());
// Whether ReachOf finds the file open to anyone but its owner.
inline bool OthersMayReach(int fd, uid_t user = ::geteuid()) {
  return ReachOf(fd, user) != FileReach::OwnerOnly;
}

// Makes libsodium ready; false when it cannot be (no random source).
bool SodiumReady();

}  // namespace rookline::platform
