#pragma once
// The one way Rookline opens a file it reads (its settings, the phone book,
// the help file, saved games): only a plain (regular) file is opened, and
// a symbolic link to one is followed, so a player may link rookline.hlp to
// the installed copy.
//
// A FIFO, a device or a socket planted under the file's name is refused
// without waiting: the name is looked at first (a device is never opened,
// since opening some has effects of its own), the open does not block
// (O_NONBLOCK, so a FIFO swapped in meanwhile cannot hold the station),
// and what was opened is looked at again before it is used.
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace rookline::platform {

enum class FileAccess {
  Read,             // an existing file, read only
  ReadWrite,        // an existing file, read and written
  CreateReadWrite,  // created when missing, emptied when there
};

// A descriptor (blocking, close-on-exec) or -1 with the reason in error:
// is_a_directory for a directory, not_supported for anything else that is
// not a plain file, or the system's reason.
int OpenPlainFile(const std::filesystem::path& path, FileAccess access, std::error_code& error);

// The same as a stdio stream in binary mode; null with the reason.
std::FILE* OpenPlainFileStream(const std::filesystem::path& path, FileAccess access,
                               std::error_code& error);

}  // namespace rookline::platform
