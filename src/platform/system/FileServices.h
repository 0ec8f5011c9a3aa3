#pragma once
// What the program needs of the file system, always relative to the
// station's directory: text files read line by line (CR LF or LF line ends)
// and written with CR LF, fixed-size record files, replacing a file in one
// step, the directory's path and listing, and the rule that expands a
// name or mask into its 8+3 form.
//
// A file is named by a plain name inside the directory, never by a path:
// names with a separator, ".", ".." and names with control characters are
// refused, so outside input cannot reach files elsewhere. Only plain files
// are opened (platform/PlainFile.h): a FIFO or device under a file's name
// can never hold the station. Every operation
// reports failure by its result and the system's reason in an error_code;
// nothing here ends the program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/system/PlainFile.h"

namespace rookline::platform {

// True for a name that stands for a file directly inside a directory.
bool IsPlainFileName(std::string_view name);

// The full path of a plain name in the directory; empty for anything else.
std::filesystem::path PathInDirectory(const std::filesystem::path& directory,
                                      std::string_view name);

namespace detail {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace detail

// An existing text file opened for reading lines.
class TextReader {
 public:
  // False when the file is missing or cannot be read; error() says why.
  bool open(const std::filesystem::path& directory, std::string_view name);
  bool isOpen() const { return file_ != nullptr; }
  // The next line without its line end (LF, CR LF or a lone CR), cut to
  // `most` characters; the rest of a longer line is skipped. Empty at the end
  // of the file.
  std::string readTextLine(std::size_t most);
  bool atEndOfFile();
  // True once a read has failed for another reason than the end of the file.
  bool failed() const { return static_cast<bool>(error_); }
  const std::error_code& error() const { return error_; }
  void close() { file_.reset(); }

 private:
  int next();  // the next byte or EOF, noting a read error
  detail::FileHandle file_;
  std::error_code error_;
};

// The lines, each followed by CR LF, as a text file holds them.
std::string TextWithLineEnds(const std::vector<std::string>& lines);

// Replaces the file `name` in the directory by `content` in one step: the
// bytes go to a new hidden file in the same directory, which is flushed to
// the disk and then renamed over the old one, and the directory is flushed
// too. An interrupted or failed write, a crash or a power cut at any point
// leaves the old file or the new one, never part of either. A replaced file
// keeps its permissions.
bool ReplaceFile(const std::filesystem::path& directory, std::string_view name,
                 std::string_view content, std::error_code& error);

// Writes `name` in the directory as ReplaceFile does, but only as a new
// file: when a file of that name exists, it stays as it was and the error
// is file_exists.
bool WriteNewFile(const std::filesystem::path& directory, std::string_view name,
                  std::string_view content, std::error_code& error);

// Removes the file `name` from the directory (and flushes the directory);
// false, with the reason, when there was none or it could not be removed.
bool RemoveFile(const std::filesystem::path& directory, std::string_view name,
                std::error_code& error);

// Writes text lines ended by CR LF as the new content of `name`, in one step.
bool WriteTextFile(const std::filesystem::path& directory, std::string_view name,
                   const std::vector<std::string>& lines, std::error_code& error);

// A file read and written in whole records of a fixed size.
class RecordFile {
 public:
  // Opens an existing file for reading and writing; a file that cannot be
  // written, such as a read-only one, fails.
  bool open(const std::filesystem::path& directory, std::string_view name, std::size_t recordSize);
  // Opens an existing file for reading only (a read-only file opens too).
  bool openForReading(const std::filesystem::path& directory, std::string_view name,
                      std::size_t recordSize);
  // Creates the file, or empties an existing one.
  bool create(const std::filesystem::path& directory, std::string_view name,
              std::size_t recordSize);
  // Reads the next whole record; fewer bytes left than a record fails.
  bool readRecord(std::span<std::uint8_t> record);
  bool writeRecord(std::span<const std::uint8_t> record);
  // Flushes and closes; false when buffered bytes could not be written.
  bool close();
  bool isOpen() const { return file_ != nullptr; }
  const std::error_code& error() const { return error_; }

 private:
  bool openWith(const std::filesystem::path& directory, std::string_view name,
                std::size_t recordSize, platform::FileAccess access);
  detail::FileHandle file_;
  std::size_t recordSize_ = 0;
  std::error_code error_;
};

// The directory's absolute path (there are no drive letters here).
std::string CurrentDirectory(const std::filesystem::path& directory);

// The folder of the running program's file; empty when the system does not
// tell it.
std::filesystem::path RunningProgramFolder();
// The running program's own path; empty when the system does not say.
std::filesystem::path RunningProgramPath();

struct DirectoryEntry {
  std::string name;  // as the directory holds it
  bool isDirectory = false;
  friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// True for an 8+3 name: 1-8 name characters, optionally a point and 1-3
// extension characters, from the characters an 8+3 name allows.
bool IsDosName(std::string_view name);

// The plain files and subdirectories of the directory, in directory order.
// Hidden names (starting with '.') and names that are not 8+3 are left out,
// as are entries that cannot be examined. False, with the reason, when the
// directory cannot be read.
bool ListDirectory(const std::filesystem::path& directory, std::vector<DirectoryEntry>& entries,
                   std::error_code& error);

// The 11-character 8+3 form that ParseFileName makes of a name or
// mask: a drive prefix and leading blanks are skipped; the name part fills 8
// positions and the extension 3, upper-cased and padded with blanks; a '*'
// fills the rest of its part with '?'; a '?' is kept; characters beyond a
// part's length are skipped; a separator character ends the name.
std::string ParseFileName(std::string_view text);

}  // namespace rookline::platform
