#pragma once
// Helpers for the chess rules tests: positions from FEN, moves from their
// squares, and the positions along random legal games.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "game/ChessPosition.h"

namespace rookline::game {

inline ChessPosition Fen(std::string_view fen) {
  const std::optional<ChessPosition> position = ChessPosition::fromFen(fen);
  EXPECT_TRUE(position.has_value()) << fen;
  return position.value_or(ChessPosition::start());
}

// "e2e4" as a move's squares.
inline Move Squares(std::string_view text) {
  return Move{std::int16_t(text[0] - 'a' + 1), std::int16_t(text[1] - '0'),
              std::int16_t(text[2] - 'a' + 1), std::int16_t(text[3] - '0')};
}

// Calls `look` on every position of `games` random games of at most
// `plies` half-moves each, with its legal moves; returns how many.
inline int ForEachRandomPosition(
    unsigned seed, int games, int plies,
    const std::function<void(const ChessPosition&, const std::vector<ChessMove>&)>& look) {
  std::mt19937 random(seed);
  int positions = 0;
  for (int game = 0; game < games; ++game) {
    ChessPosition position = ChessPosition::start();
    for (int ply = 0; ply < plies; ++ply) {
      const std::vector<ChessMove> legal = position.legalMoves();
      if (legal.empty()) break;
      look(position, legal);
      ++positions;
      position.play(legal[random() % legal.size()]);
    }
  }
  return positions;
}

}  // namespace rookline::game
