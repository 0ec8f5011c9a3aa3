#pragma once
// The immutable attribute of a file or directory: it stops writing even for
// root, which file permissions do not (tests run as root in CI).
#include <filesystem>

namespace rookline::testing {

// Sets or clears it; false where the file system has no such attribute.
bool SetImmutable(const std::filesystem::path& path, bool on);

}  // namespace rookline::testing
