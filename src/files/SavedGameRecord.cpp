#include "files/SavedGameRecord.h"

#include <algorithm>
#include <string>

#include "comm/LineCodes.h"

namespace rookline::files {
namespace {

namespace off = record_offset;
using game::GameState;
using game::HalfMove;
using game::Square;

void putText(SavedGameRecord& record, std::size_t at, const std::string& text, std::size_t most) {
  const std::size_t length = std::min(text.size(), most);
  record[at] = std::uint8_t(length);
  std::copy_n(text.begin(), length, record.begin() + std::ptrdiff_t(at + 1));
}

void putWord(SavedGameRecord& record, std::size_t at, std::int16_t value) {
  const auto bits = std::uint16_t(value);
  record[at] = std::uint8_t(bits & 0xFF);
  record[at + 1] = std::uint8_t(bits >> 8);
}

void putSquare(SavedGameRecord& record, std::size_t at, const Square& square) {
  record[at] = square.glyph;
  record[at + 1] = square.side;
}

using RecordView = std::span<const std::uint8_t, kSavedGameSize>;

std::int16_t getWord(RecordView record, std::size_t at) {
  return std::int16_t(std::uint16_t(record[at] | (record[at + 1] << 8)));
}

Square getSquare(RecordView record, std::size_t at) {
  return {record[at], record[at + 1]};
}

// A text field is readable when its length byte stays within the field
// and it holds characters only. The names and dates travel to the other
// station in the status panel and the move list: a frame or colour code
// there would break the frame or change its colours, a control code move
// its cursor or ring its bell.
bool getText(RecordView record, std::size_t at, std::size_t most, std::string& text) {
  const std::size_t length = record[at];
  if (length > most) return false;
  const auto first = record.begin() + std::ptrdiff_t(at + 1);
  const auto last = first + std::ptrdiff_t(length);
  const auto character = [](std::uint8_t c) { return c >= 0x20 && !comm::IsInBandCode(c); };
  if (!std::all_of(first, last, character)) return false;
  text.assign(first, last);
  return true;
}

std::size_t squareOffset(int file, int rank) {
  return off::kBoard + std::size_t(file - 1) * 16 + std::size_t(rank - 1) * 2;
}

std::size_t halfMoveOffset(int entry, bool black) {
  return off::kHistory + std::size_t(entry) * off::kMoveRecordSize +
         (black ? off::kHalfMoveSize : 0);
}

// What may stand on a square: a piece of either side, or nothing (side 0).
// The move code knows pieces by these glyphs alone, and the glyphs travel to
// the other station inside a board frame, where a stray frame or colour
// code would break the frame apart.
bool validSquare(const Square& square) {
  if (square.glyph == game::EmptyGlyph) return square.side == game::BlackSide;
  return game::IsPieceGlyph(square.glyph) &&
         (square.side == game::WhiteSide || square.side == game::BlackSide);
}

bool onBoard(std::int16_t coordinate) {
  return coordinate >= 1 && coordinate <= 8;
}

// A half-move is either not played (a from file of 0, every coordinate 0-8)
// or played with all four coordinates on the board and a square that a
// take-back can put back. Anything else would send a take-back or the move
// list off the board.
bool validHalfMove(const HalfMove& half) {
  if (half.fromFile == 0) {
    const auto within = [](std::int16_t c) { return c >= 0 && c <= 8; };
    return within(half.fromRank) && within(half.toFile) && within(half.toRank);
  }
  return onBoard(half.fromFile) && onBoard(half.fromRank) && onBoard(half.toFile) &&
         onBoard(half.toRank) && validSquare(half.captured);
}

HalfMove getHalfMove(RecordView record, std::size_t at) {
  HalfMove half;
  half.fromFile = getWord(record, at);
  half.fromRank = getWord(record, at + 2);
  half.toFile = getWord(record, at + 4);
  half.toRank = getWord(record, at + 6);
  half.captured = getSquare(record, at + 8);
  return half;
}

void putHalfMove(SavedGameRecord& record, std::size_t at, const HalfMove& half) {
  putWord(record, at, half.fromFile);
  putWord(record, at + 2, half.fromRank);
  putWord(record, at + 4, half.toFile);
  putWord(record, at + 6, half.toRank);
  putSquare(record, at + 8, half.captured);
}

}  // namespace

SavedGameRecord EncodeSavedGame(const GameState& game) {
  SavedGameRecord record{};  // every byte not written below stays zero
  putText(record, off::kStartDate, game.startDate, game::kMaxDateLength);
  putText(record, off::kLastMoveDate, game.lastMoveDate, game::kMaxDateLength);
  for (int file = 1; file <= 8; ++file) {
    for (int rank = 1; rank <= 8; ++rank)
      putSquare(record, squareOffset(file, rank), game.at(file, rank));
  }
  record[off::kWhiteToMove] = game.whiteToMove;
  putWord(record, off::kMoveNumber, game.moveNumber);
  for (int entry = 0; entry < game::kHistoryEntries; ++entry) {
    const auto& move = game.history[std::size_t(entry)];
    putHalfMove(record, halfMoveOffset(entry, false), move.white);
    putHalfMove(record, halfMoveOffset(entry, true), move.black);
  }
  putText(record, off::kWhiteName, game.whiteName, game::kMaxNameLength);
  putText(record, off::kBlackName, game.blackName, game::kMaxNameLength);
  return record;
}

bool DecodeSavedGame(RecordView record, GameState& game) {
  // Everything is read into a copy first, so a refused record changes nothing.
  GameState loaded = game;
  if (!getText(record, off::kStartDate, game::kMaxDateLength, loaded.startDate) ||
      !getText(record, off::kLastMoveDate, game::kMaxDateLength, loaded.lastMoveDate) ||
      !getText(record, off::kWhiteName, game::kMaxNameLength, loaded.whiteName) ||
      !getText(record, off::kBlackName, game::kMaxNameLength, loaded.blackName)) {
    return false;
  }
  loaded.whiteToMove = record[off::kWhiteToMove];
  if (loaded.whiteToMove != 0 && loaded.whiteToMove != 1) return false;
  // The half-move about to be played is history entry moveNumber, 1-150;
  // 151 is where a game stands once Black's 150th move has filled the
  // history (no further move is accepted), so the program saves it too.
  loaded.moveNumber = getWord(record, off::kMoveNumber);
  if (loaded.moveNumber < 1 || loaded.moveNumber > game::kLastMoveNumber + 1) return false;
  for (int file = 1; file <= 8; ++file) {
    for (int rank = 1; rank <= 8; ++rank) {
      loaded.at(file, rank) = getSquare(record, squareOffset(file, rank));
      if (!validSquare(loaded.at(file, rank))) return false;
    }
  }
  // Entry 0 is never played and stays zero: the history counts from move 1.
  const auto entry0 = record.begin() + std::ptrdiff_t(off::kHistory);
  if (std::any_of(entry0, entry0 + std::ptrdiff_t(off::kMoveRecordSize),
                  [](std::uint8_t b) { return b != 0; }))
    return false;
  loaded.history[0] = game::MoveRecord{};
  for (int entry = 1; entry < game::kHistoryEntries; ++entry) {
    auto& move = loaded.history[std::size_t(entry)];
    move.white = getHalfMove(record, halfMoveOffset(entry, false));
    move.black = getHalfMove(record, halfMoveOffset(entry, true));
    if (!validHalfMove(move.white) || !validHalfMove(move.black)) return false;
  }
  game = std::move(loaded);
  return true;
}

}  // namespace rookline::files
