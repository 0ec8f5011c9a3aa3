#include "node/Refereeing.h"

#include "comm/LineOutput.h"
#include "game/BoardDisplay.h"
#include "game/Referee.h"
#include "node/Station.h"
#include "platform/system/QuotedValue.h"
#include "platform/system/TextWrap.h"

namespace rookline::node {
namespace {

// What an announcement's line holds: the Message Window's width less the
// two columns it is indented by and the column whose writing would wrap.
constexpr std::size_t kAnnouncementWidth = 74;

// A notice in the Message Window of both stations, without a bell: a blank
// line, then the text.
void Say(Station& station, std::string_view text) {
  station.line.echoLine(" ", comm::EchoTo::ScreenAndCall);
  for (const std::string& line : platform::WrappedLines(text, kAnnouncementWidth + 2))
    station.line.echoLine(line, comm::EchoTo::ScreenAndCall);
}

// The referee looks at the record as it now stands, saying once when it
// cannot judge it.
void Follow(Station& station) {
  const std::string notice = station.referee.follow(station.game);
  if (!notice.empty()) Say(station, notice);
}

}  // namespace

std::optional<bool> ReadRefereeChoice(const std::function<const char*(const char*)>& lookup,
                                      std::string& problem) {
  const char* value = lookup("ROOKLINE_REFEREE");
  const std::string_view choice = value == nullptr ? "" : value;
  if (choice.empty() || choice == "off") return false;
  if (choice == "on") return true;
  problem = "ROOKLINE_REFEREE=" + platform::QuotedValue(choice) + ": expected on or off";
  return std::nullopt;
}

void RefereeNewGame(Station& station) {
  if (!station.refereeOn) return;
  station.referee.restart();
  Say(station, game::kRefereeIsOn);
  Follow(station);
}

void RefereeFollowsAfresh(Station& station) {
  if (!station.refereeOn) return;
  station.referee.restart();
  Follow(station);
}

void RefereeGreetsCall(Station& station) {
  if (station.refereeOn) Say(station, game::kRefereeIsOn);
}

std::string RefereeRefusal(Station& station, const game::Move& move) {
  if (!station.refereeOn) return {};
  Follow(station);
  return platform::WrapText(station.referee.refusal(move), kAnnouncementWidth);
}

std::optional<game::ChessMove> RefereeRuledMove(Station& station, const game::Move& move) {
  if (!station.refereeOn) return std::nullopt;
  return station.referee.legalMove(move);
}

std::vector<std::string> RefereeAfterMove(Station& station, const game::Move& move) {
  if (!station.refereeOn) return {};
  std::vector<std::string> said = station.referee.played(station.game, move);
  for (std::string& text : said) text = platform::WrapText(text, kAnnouncementWidth);
  return said;
}

bool RefereeRefusesPass(Station& station) {
  if (!station.refereeOn) return false;
  Follow(station);
  if (!station.referee.judging()) return false;
  game::Announce(station.gameContext, platform::WrapText(game::kNoPassingTurn, kAnnouncementWidth));
  return true;
}

std::optional<game::Board> RefereeBoardBeforeLastHalfMove(Station& station) {
  if (!station.refereeOn) return std::nullopt;
  Follow(station);
  return station.referee.boardBeforeLastHalfMove();
}

}  // namespace rookline::node
