/*
 * Reads, writes, removes and lists files given as a directory plus a bare name. PathInDirectory
 * joins the two and yields an empty path for a name that could lead elsewhere, so the readers, the
 * writers and RemoveFile all build their paths through it. Whole files are written to a hidden
 * temporary file, flushed, put in place under the final name, and the directory is flushed after
 * that. Failures are reported as a std::error_code, either in an argument or in the object's
 * error_. The DOS name functions work on text alone.
 */
#include "platform/system/FileServices.h"

#include <fcntl.h>
#include <unistd.h>  // fsync: a replaced file must be on the disk before the rename

#include <cerrno>
#include <random>

#include "platform/system/PlainFile.h"

namespace rookline::platform {
namespace fs = std::filesystem;

namespace {

// EIO stands in when errno is 0, so a failed call never yields an error code that reads as
// success. It must run before another call can change errno.
std::error_code LastError() {
  return std::error_code(errno ? errno : EIO, std::generic_category());
}

// Lower case passes here; space, control characters, DEL and bytes from 0x80 up do not.
bool IsDosNameChar(unsigned char c) {
  if (c < 0x21 || c >= 0x7F) return false;
  static constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
  return kForbidden.find(char(c)) == std::string_view::npos;
}

// Characters that end a name in its 8+3 form (ParseFileName).
bool IsFcbTerminator(unsigned char c) {
  // Blanks and control characters end the name too, so "MY GAME" parses as "MY".
  if (c <= 0x20) return true;
  static constexpr std::string_view kTerminators = "\"/\\[]:|<>+=;,";
  return kTerminators.find(char(c)) != std::string_view::npos;
}

std::FILE* OpenFile(const fs::path& path, const char* mode, std::error_code& error) {
  if (path.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  // fopen need not set errno on each failure; zeroing it keeps an older error from being reported
  // as this one.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) error = LastError();
  return file;
}

}  // namespace

// Both kinds of slash are refused, so the name cannot step into another directory. Names such as
// ".x" or "a..b" still pass.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The empty path is the sign of a refused name; PutFile and RemoveFile turn it into
// invalid_argument.
fs::path PathInDirectory(const fs::path& directory, std::string_view name) {
  if (!IsPlainFileName(name)) return {};
  return directory / fs::path(std::string(name));
}

bool TextReader::open(const fs::path& directory, std::string_view name) {
  error_.clear();
  file_.reset(platform::OpenPlainFileStream(PathInDirectory(directory, name),
                                            platform::FileAccess::Read, error_));
  return file_ != nullptr;
}

// EOF means the end, a read error or no open file; error_ tells a read error apart, and the first
// error recorded is kept.
int TextReader::next() {
  if (!file_) return EOF;
  errno = 0;
  const int c = std::getc(file_.get());
  if (c == EOF && std::ferror(file_.get()) && !error_) error_ = LastError();
  return c;
}

// Accepts LF, CR and CR LF as line ends. Characters beyond `most` are read and dropped, so the
// next call starts on the next line: with most = 2, "abcd\r\nef" gives "ab", then "ef". An empty
// line and the end of the file both give an empty string; atEndOfFile() tells them apart.
std::string TextReader::readTextLine(std::size_t most) {
  std::string line;
  for (;;) {
    const int c = next();
    if (c == EOF || c == '\n') break;
    if (c == '\r') {
      const int after = next();
      // After a lone CR this character already belongs to the next line, so it goes back to the
      // stream.
      if (after != '\n' && after != EOF) std::ungetc(after, file_.get());
      break;
    }
    if (line.size() < most) line.push_back(char(c));
  }
  return line;
}

// Looks one character ahead and puts it back. True as well after a read error or with no file
// open, so a loop on it ends.
bool TextReader::atEndOfFile() {
  const int c = next();
  if (c == EOF) return true;
  std::ungetc(c, file_.get());
  return false;
}

std::string TextWithLineEnds(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

namespace {

// Flushes the directory's own entries, so a name just put in place (or
// taken away) outlasts a power cut: without it the new file's data is on
// the disk but the directory may still name the old one, or none.
bool SyncDirectory(const fs::path& directory, std::error_code& error) {
  errno = 0;
  // An empty directory means the current one, matching the relative path PathInDirectory builds
  // from it.
  const int fd = ::open(directory.empty() ? "." : directory.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = LastError();
    return false;
  }
  // A file system that cannot flush a directory (EINVAL) has nothing more
  // to offer; the name is in place as far as it can be.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  if (!synced) error = LastError();
  ::close(fd);
  return synced;
}

// Writes the content to a hidden file beside `name` and puts it in place:
// renamed over an old file, or, when `replace` is false, linked under the
// name only if no file has it (on a file system without links, renamed
// when the name is still free).
bool PutFile(const fs::path& directory, std::string_view name, std::string_view content,
             bool replace, std::error_code& error) {
  error.clear();
  const fs::path target = PathInDirectory(directory, name);
  if (target.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // A hidden name in the same directory, so the rename stays on one file
  // system and listings never show a half-written file.
  std::random_device random;
  fs::path temporary;
  detail::FileHandle file;
  // Mode "x" makes the open fail if the name exists, so another writer's temporary file is not
  // overwritten. Only that clash is worth a new random suffix; another error ends the attempt at
  // once.
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    char suffix[16];
    // For GAME.DAT and the number 0x1a2b the hidden name is ".GAME.DAT.00001a2b".
    std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
    temporary = directory / fs::path("." + std::string(name) + suffix);
    error.clear();
    file.reset(OpenFile(temporary, "wbx", error));
    if (!file && error != std::errc::file_exists) return false;
  }
  if (!file) return false;

  // The order matters: fflush moves the stream's buffer to the kernel, and only then can fsync put
  // it on the disk. Both come before the rename, so the final name does not point at data still in
  // memory.
  bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size() &&
                 std::fflush(file.get()) == 0 && ::fsync(fileno(file.get())) == 0;
  if (!written) error = LastError();
  errno = 0;
  // Closes the stream even after a failed write, but keeps the earlier error, which is the cause.
  if (std::fclose(file.release()) != 0 && written) {
    written = false;
    error = LastError();
  }
  std::error_code ignored;
  if (written && replace) {
    // The new file takes over the old one's permissions, since a rename would otherwise leave it
    // with those of a freshly created file. Failing to copy them does not stop the replacement.
    const fs::file_status old = fs::status(target, ignored);
    if (fs::is_regular_file(old)) fs::permissions(temporary, old.permissions(), ignored);
    fs::rename(temporary, target, error);
    written = !error;
  } else if (written) {
    // Unlike a rename, making a link fails when the target exists, so the check and the creation
    // are one step.
    fs::create_hard_link(temporary, target, error);
    // symlink_status does not follow links, so even a dangling link counts as a name taken and
    // rules out the rename.
    if (error && error != std::errc::file_exists &&
        !fs::exists(fs::symlink_status(target, ignored))) {
      error.clear();
      fs::rename(temporary, target, error);
    }
    written = !error;
  }
  // Gone already when it was renamed; the name's other link when linked.
  fs::remove(temporary, ignored);
  // The directory is flushed only once the name is in place; false from this flush therefore comes
  // with the new content already visible under the name.
  return written && SyncDirectory(directory, error);
}

}  // namespace

bool RemoveFile(const fs::path& directory, std::string_view name, std::error_code& error) {
  error.clear();
  const fs::path target = PathInDirectory(directory, name);
  if (target.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // remove() returns false without an error when there was nothing to remove, so the caller sees
  // false with `error` clear for a missing file.
  if (!fs::remove(target, error)) return false;
  return SyncDirectory(directory, error);
}

bool ReplaceFile(const fs::path& directory, std::string_view name, std::string_view content,
                 std::error_code& error) {
  return PutFile(directory, name, content, true, error);
}

// If the name is taken, the existing file stays as it is and `error` is file_exists.
bool WriteNewFile(const fs::path& directory, std::string_view name, std::string_view content,
                  std::error_code& error) {
  return PutFile(directory, name, content, false, error);
}

bool WriteTextFile(const fs::path& directory, std::string_view name,
                   const std::vector<std::string>& lines, std::error_code& error) {
  return ReplaceFile(directory, name, TextWithLineEnds(lines), error);
}

// The record size is only remembered here, not checked against the file's length; readRecord and
// writeRecord hold each buffer to it.
bool RecordFile::openWith(const fs::path& directory, std::string_view name, std::size_t recordSize,
                          platform::FileAccess access) {
  error_.clear();
  recordSize_ = recordSize;
  file_.reset(platform::OpenPlainFileStream(PathInDirectory(directory, name), access, error_));
  return file_ != nullptr;
}

bool RecordFile::open(const fs::path& directory, std::string_view name, std::size_t recordSize) {
  return openWith(directory, name, recordSize, platform::FileAccess::ReadWrite);
}

bool RecordFile::openForReading(const fs::path& directory, std::string_view name,
                                std::size_t recordSize) {
  return openWith(directory, name, recordSize, platform::FileAccess::Read);
}

bool RecordFile::create(const fs::path& directory, std::string_view name, std::size_t recordSize) {
  return openWith(directory, name, recordSize, platform::FileAccess::CreateReadWrite);
}

// Reads at the stream's current position. False with error_ unset means the end, also when only
// part of a record was left: 100 bytes remaining of a 128-byte record count as no record, though
// the buffer has been partly overwritten.
bool RecordFile::readRecord(std::span<std::uint8_t> record) {
  if (!file_ || record.size() != recordSize_) return false;
  errno = 0;
  const std::size_t got = std::fread(record.data(), 1, record.size(), file_.get());
  if (got == record.size()) return true;
  if (std::ferror(file_.get())) error_ = LastError();
  return false;
}

bool RecordFile::writeRecord(std::span<const std::uint8_t> record) {
  if (!file_ || record.size() != recordSize_) return false;
  errno = 0;
  // Switching from reading to writing needs a positioning call in between.
  std::fseek(file_.get(), 0, SEEK_CUR);
  // Success means the stream took the bytes; they may still sit in its buffer, and a failure to
  // store them can first show in close().
  if (std::fwrite(record.data(), 1, record.size(), file_.get()) == record.size()) return true;
  error_ = LastError();
  return false;
}

// Reports the failure of writes still buffered, so its result matters after writeRecord. With no
// file open it returns true, which makes a second call harmless.
bool RecordFile::close() {
  if (!file_) return true;
  errno = 0;
  const bool closed = std::fclose(file_.release()) == 0;
  if (!closed) error_ = LastError();
  return closed;
}

// Removes "." and ".." by text alone, without resolving links: "/a/b/../c" becomes "/a/c". If no
// absolute path can be made, the directory is used as given.
std::string CurrentDirectory(const fs::path& directory) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(directory, ignored);
  if (absolute.empty()) absolute = directory;
  return absolute.lexically_normal().string();
}

// Linux keeps a link to the running executable here; an empty path means it could not be read.
fs::path RunningProgramPath() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program;
}

fs::path RunningProgramFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program.parent_path();
}

// Splits at the first point, and a second one fails the character check: "GAME.DAT" passes, while
// "A.B.C", "A." and ".TXT" do not.
bool IsDosName(std::string_view name) {
  const std::size_t point = name.find('.');
  const std::string_view base = name.substr(0, point);
  const std::string_view extension =
      point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (point != std::string_view::npos && extension.empty()) return false;
  for (const std::string_view part : {base, extension})
    for (const char c : part)
      if (!IsDosNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Entries come in the order the file system gives them, unsorted. When reading breaks off midway
// the result is false, but those found so far stay in `entries`.
bool ListDirectory(const fs::path& directory, std::vector<DirectoryEntry>& entries,
                   std::error_code& error) {
  entries.clear();
  error.clear();
  fs::directory_iterator it(directory, error);
  while (!error && it != fs::directory_iterator()) {
    const std::string name = it->path().filename().string();
    std::error_code entryError;
    const fs::file_status status = it->status(entryError);  // follows links
    // An entry whose status cannot be read is passed over and does not fail the listing.
    const bool listed = !name.empty() && name.front() != '.' && IsDosName(name) && !entryError;
    if (listed && fs::is_regular_file(status)) entries.push_back({name, false});
    if (listed && fs::is_directory(status)) entries.push_back({name, true});
    it.increment(error);
  }
  return !error;
}

std::string ParseFileName(std::string_view text) {
  std::string out(11, ' ');
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i + 1 < text.size() && text[i + 1] == ':' &&
      ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z')))
    i += 2;
  // Fills out[first, first+length) from the text up to a point or terminator.
  const auto part = [&](std::size_t first, std::size_t length) {
    std::size_t filled = 0;
    while (i < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '.' || IsFcbTerminator(c)) break;
      // A star fills the rest of the field with '?'. What follows it, like characters beyond the
      // field's length, is consumed but not stored, so "abcdefghij.txt" gives "ABCDEFGHTXT".
      if (c == '*') {
        while (filled < length) out[first + filled++] = '?';
      } else if (filled < length) {
        out[first + filled++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
      }
      ++i;
    }
  };
  part(0, 8);
  // The extension is read only if the name stopped at a point; after another terminator it stays
  // blank.
  if (i < text.size() && text[i] == '.') {
    ++i;
    part(8, 3);
  }
  return out;
}

}  // namespace rookline::platform
