#include "files/ClockFile.h"

namespace rookline::files {

std::string ClockFileName(std::string_view) { return {}; }
std::uint64_t RecordChecksum(std::span<const std::uint8_t, kSavedGameSize>) { return 0; }
std::string EncodeClockFile(const game::ClockState&, const SavedGameRecord&) { return {}; }
ClockFileRead DecodeClockFile(std::string_view, const SavedGameRecord&) { return {std::nullopt, "not yet"}; }

}  // namespace rookline::files
