/*
 * Both overloads pass the context's game and the toolkit's date text to PlayMove and return its
 * result.
 */
#include "game/MoveExecution.h"

namespace rookline::game {

bool ExecuteMove(GameContext& context, const Move& move) {
  return PlayMove(context.game, move, context.toolkit.dateText);
}

bool ExecuteMove(GameContext& context, const ChessMove& move) {
  return PlayMove(context.game, move, context.toolkit.dateText);
}

}  // namespace rookline::game
