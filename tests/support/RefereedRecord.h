#pragma once
// A game record played as the Local plays it with the referee on: each
// typed move ("E2E4") allowed by the referee, played as the rules make it
// (an en passant capture takes its pawn), then followed by the referee.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "game/MoveEntry.h"
#include "game/NewGame.h"
#include "game/PlayMove.h"
#include "game/Referee.h"

namespace rookline::testing {

inline game::GameState RefereedRecord(std::initializer_list<const char*> moves) {
  game::GameState record;
  game::StartGame(record, "12/17/26");
  game::Referee referee;
  for (const char* text : moves) {
    const game::Move move = game::ParseMove(text);
    referee.follow(record);
    EXPECT_EQ(referee.refusal(move), "") << text;
    const std::optional<game::ChessMove> ruled = referee.legalMove(move);
    EXPECT_TRUE(ruled) << text;
    if (!ruled || !game::PlayMove(record, *ruled, "12/17/26")) {
      ADD_FAILURE() << text << " was not played";
      break;
    }
    referee.played(record, move);
  }
  return record;
}

}  // namespace rookline::testing
