#include "game/MoveEntry.h"

namespace rookline::game {
namespace {

std::uint8_t characterAt(std::string_view text, std::size_t index) {
  return index < text.size() ? std::uint8_t(text[index]) : 0;
}

// A rank is one digit; anything else is rank 0, which no square has.
std::int16_t rankOf(std::uint8_t ch) {
  return ch >= '0' && ch <= '9' ? std::int16_t(ch - '0') : std::int16_t(0);
}

}  // namespace

std::int16_t LetterToFile(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = std::uint8_t(ch - 'a' + 'A');
  return std::int16_t(int(ch) - 64);
}

Move ParseMove(std::string_view text) {
  return Move{LetterToFile(characterAt(text, 0)), rankOf(characterAt(text, 1)),
              LetterToFile(characterAt(text, 2)), rankOf(characterAt(text, 3))};
}

bool RecordFull(const GameState& game) {
  return game.moveNumber < 1 || game.moveNumber > kLastMoveNumber;
}

std::string ValidateMove(const GameState& game, const Move& move, std::uint8_t side) {
  if (!OnBoard(move.fromFile, move.fromRank) || !OnBoard(move.toFile, move.toRank))
    return std::string(kNotOnBoard);
  const Square& from = game.at(move.fromFile, move.fromRank);
  const Square& to = game.at(move.toFile, move.toRank);
  if (!IsPieceGlyph(from.glyph)) return std::string(kNoPiece);
  if (to.side == side && to.glyph != EmptyGlyph) return std::string(kOwnPiece);
  if (from.side != side) return std::string(kNotYourTurn);
  // A move that passes every check still needs a history entry to go into.
  if (RecordFull(game)) return std::string(kRecordFull);
  return {};
}

}  // namespace rookline::game
