#pragma once
// Frames as a Local Node sends them, recorded from a headless station's own
// board drawing, and read back as the robot reads them.
#include <string>
#include <string_view>
#include <vector>

#include "game/BoardDisplay.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "robot/BoardFrame.h"
#include "robot/CallReader.h"
#include "support/HeadlessStation.h"

namespace rookline::testing {

// A headless Local Node with a call up: what it draws goes to its line.
struct RecordingLocal {
  RecordingLocal() {
    local.goOnline();
    game::StartGame(local.game(), "12/17/26");
  }

  // Plays "e2e4" and the like on the Local's record, as [e2e4] would.
  void play(std::string_view move) {
    const game::Move squares{std::int16_t(move[0] - 'a' + 1), std::int16_t(move[1] - '0'),
                             std::int16_t(move[2] - 'a' + 1), std::int16_t(move[3] - '0')};
    game::PlayMove(local.game(), squares, "12/17/26");
  }
  // The bytes of one board redraw, frame codes included.
  std::string board() {
    local.sent();
    game::DrawBoard(local.context());
    return local.sent();
  }

  HeadlessStation local;
};

// The frames and lines the robot reads in `bytes`.
inline std::vector<robot::CallEvent> ReadCall(std::string_view bytes) {
  robot::CallReader reader;
  std::vector<robot::CallEvent> events;
  for (const char c : bytes)
    if (auto event = reader.feed(std::uint8_t(c))) events.push_back(std::move(*event));
  return events;
}

// The board in the one frame of `bytes`, as the robot reads it.
inline std::optional<robot::FramedPosition> ReadOneBoard(std::string_view bytes) {
  const auto events = ReadCall(bytes);
  for (const auto& event : events)
    if (event.kind == robot::CallEvent::Kind::Frame) return robot::ReadBoardFrame(event.frame);
  return std::nullopt;
}

}  // namespace rookline::testing
