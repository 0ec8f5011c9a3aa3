/*
 * Opens a path with a check on both sides of the open: stat() by name, then fstat() on the
 * descriptor, because the name may stand for something else by then. A failure after the open
 * closes the descriptor, with the error taken first, since close() may change errno. On success
 * the caller owns the descriptor or stream and must close it.
 */
#include "platform/system/PlainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rookline::platform {
namespace {

std::error_code NotPlain(mode_t mode) {
  return S_ISDIR(mode) ? std::make_error_code(std::errc::is_a_directory)
                       : std::make_error_code(std::errc::not_supported);
}

std::error_code LastError() {
  // A zero errno becomes EIO, so a failure never yields an error_code that tests as success.
  return {errno ? errno : EIO, std::generic_category()};
}

}  // namespace

int OpenPlainFile(const std::filesystem::path& path, FileAccess access, std::error_code& error) {
  error.clear();
  if (path.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return -1;
  }
  // A name that stands for something else is refused before it is opened.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0) {
    if (!S_ISREG(named.st_mode)) {
      error = NotPlain(named.st_mode);
      return -1;
    }
  } else if (errno != ENOENT || access != FileAccess::CreateReadWrite) {
    // A missing name gets past this only with CreateReadWrite, whose open makes the file.
    error = LastError();
    return -1;
  }

  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
    case FileAccess::CreateReadWrite:
      flags |= O_RDWR | O_CREAT;  // emptied below, once known to be a plain file
      break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error = LastError();
    return -1;
  }
  struct stat opened {};
  const bool looked = ::fstat(fd, &opened) == 0;
  if (!looked || !S_ISREG(opened.st_mode)) {
    error = looked ? NotPlain(opened.st_mode) : LastError();
    ::close(fd);
    return -1;
  }
  const bool emptied = access != FileAccess::CreateReadWrite || ::ftruncate(fd, 0) == 0;
  // F_SETFL sets the status flags as a whole, so the current ones are read first and only
  // O_NONBLOCK is taken out.
  const int status = ::fcntl(fd, F_GETFL);
  if (!emptied || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = LastError();
    ::close(fd);
    return -1;
  }
  return fd;
}

std::FILE* OpenPlainFileStream(const std::filesystem::path& path, FileAccess access,
                               std::error_code& error) {
  const int fd = OpenPlainFile(path, access, error);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, access == FileAccess::Read ? "rb" : "r+b");
  // fdopen() takes over fd only when it succeeds.
  if (file == nullptr) {
    error = LastError();
    ::close(fd);
  }
  return file;
}

}  // namespace rookline::platform
