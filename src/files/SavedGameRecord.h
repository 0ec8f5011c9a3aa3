#pragma once
// The saved-game file: one fixed 3211-byte record, no header, no padding,
// integers little-endian, each text a length byte followed by its field,
// zero-filled past its length. Encoding and decoding are pure, so the
// layout can be checked byte for byte without a file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/GameState.h"

namespace rookline::files {

inline constexpr std::size_t kSavedGameSize = 3211;
using SavedGameRecord = std::array<std::uint8_t, kSavedGameSize>;

// Where each field starts in the record.
namespace record_offset {
inline constexpr std::size_t kStartDate = 0;      // 1 + 8 bytes
inline constexpr std::size_t kLastMoveDate = 9;   // 1 + 8 bytes
inline constexpr std::size_t kBoard = 18;         // 64 squares of 2 bytes, file-major
inline constexpr std::size_t kWhiteToMove = 146;  // 1 byte
inline constexpr std::size_t kMoveNumber = 147;   // 16-bit signed
inline constexpr std::size_t kHistory = 149;      // 151 entries of 20 bytes
inline constexpr std::size_t kWhiteName = 3169;   // 1 + 20 bytes
inline constexpr std::size_t kBlackName = 3190;   // 1 + 20 bytes
inline constexpr std::size_t kMoveRecordSize = 20;
inline constexpr std::size_t kHalfMoveSize = 10;
}  // namespace record_offset

// The record for a game. Texts longer than their field are cut.
SavedGameRecord EncodeSavedGame(const game::GameState& game);

// Copies a record's board, side to move, move number, history, dates and
// names into the game, leaving the save-file name alone. A record whose
// values would take the game outside what it can hold or play (see
// SavedGameRecord.cpp) is refused: the game is left as it was and the
// result is false. Every record EncodeSavedGame makes of a game the
// program played is accepted.
bool DecodeSavedGame(std::span<const std::uint8_t, kSavedGameSize> record, game::GameState& game);

}  // namespace rookline::files
