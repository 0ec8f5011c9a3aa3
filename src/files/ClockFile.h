#pragma once
// A saved game's clocks, kept beside it: "OPERA.RL" holds the game in its
// fixed record, whose format has no room for them, and "OPERA.CLK" holds
// the clocks as lines of text, every time in milliseconds. The companion
// names the record it belongs to by a checksum of the record's bytes, so a
// companion left behind by an earlier save under the same name, or a
// record changed since, is not taken for the game's clocks: the game then
// loads without them. A game saved without a clock writes no companion.
//
//   ROOKLINE CLOCK 1
//   record 0123456789abcdef        FNV-1a 64 of the record's 3211 bytes
//   control 5+3
//   white 297000 quota 3000 moves 12
//   black 300000 quota 3000 moves 11
//   flagged none                   none, white or black
//   turn white moved 300000 297000 3000 6000 0
//   ...                            side, moved|passed, before, after,
//                                  quota before, used, forgiven
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "files/SavedGameRecord.h"
#include "game/ChessClock.h"

namespace rookline::files {

inline constexpr std::string_view kClockFileExtension = ".CLK";

// The companion's name for a saved game's file name: "OPERA.RL" ->
// "OPERA.CLK" (an 8+3 name like its game's).
std::string ClockFileName(std::string_view savedGameFileName);

// The checksum that ties a companion to its record (FNV-1a, 64 bits).
std::uint64_t RecordChecksum(std::span<const std::uint8_t, kSavedGameSize> record);

// The companion's text for a game's record and its clocks.
std::string EncodeClockFile(const game::ClockState& clocks, const SavedGameRecord& record);

struct ClockFileRead {
  std::optional<game::ClockState> clocks;  // set only when whole and for this record
  std::string problem;                     // else why not, one line
  bool found = true;                       // false: there is no companion at all
};

// Reads a companion back for the record it should belong to.
ClockFileRead DecodeClockFile(std::string_view text, const SavedGameRecord& record);

// The companion of the saved game `saveFileName` in the directory, written
// in one step (replacing an older one) or read back for its record.
bool WriteClockFile(const std::filesystem::path& directory, std::string_view saveFileName,
                    const game::ClockState& clocks, const SavedGameRecord& record,
                    std::error_code& error);
ClockFileRead ReadClockFile(const std::filesystem::path& directory, std::string_view saveFileName,
                            const SavedGameRecord& record);

}  // namespace rookline::files
