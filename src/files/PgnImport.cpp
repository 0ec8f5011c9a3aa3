/*
 * Turns a parsed PGN game into a game record by replaying its moves from the opening position.
 * ImportPgn keeps two boards in step: a ChessPosition, against which the written moves are read,
 * and the GameState, which checks and records them. The first move or tag that cannot be kept ends
 * the import with a problem and its place. Clocks are read last and separately, so trouble there
 * leaves the game itself imported.
 */
#include "files/PgnImport.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "comm/LineCodes.h"
#include "files/PgnClock.h"
#include "files/PgnExport.h"
#include "game/ChessPosition.h"
#include "game/MoveEntry.h"
#include "game/PlayMove.h"
#include "game/NewGame.h"
#include "game/San.h"
#include "platform/system/Utf8Decoder.h"
#include "platform/pc/Cp437.h"

namespace rookline::files {
namespace {

using game::ChessMove;
using game::ChessPosition;
using game::Piece;

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') + 1 - first));
}

// A tag's value as a message shows it: printable, not too long.
std::string ShownValue(std::string_view value) {
  constexpr std::size_t kLongest = 40;
  std::string shown;
  for (char c : value.substr(0, kLongest)) shown += c >= ' ' && c <= '~' ? c : '?';
  return "\"" + shown + (value.size() > kLongest ? "...\"" : "\"");
}

// The clocks of an imported game, from its tags and its moves' comments.
void ReadClocks(const PgnGame& pgn, PgnImport& out) {
  const std::string* named = pgn.tag("TimeControl");
  if (named == nullptr) return;
  const std::string* delay = pgn.tag(kTimeDelayTag);
  const std::optional<game::TimeControl> control = TimeControlFromPgn(*named, delay ? *delay : "");
  if (!control) {
    out.clockProblem = "the time control " + ShownValue(*named) +
                       (delay ? " with a delay of " + ShownValue(*delay) : std::string()) +
                       " is not one Rookline's clock keeps";
    return;
  }
  // Filled locally and handed to out only after the last move, so a missing clock halfway leaves
  // no partial clocks behind.
  game::ClockState clocks;
  clocks.control = *control;
  clocks.white = clocks.black = control->base;
  for (std::size_t i = 0; i < pgn.moves.size(); ++i) {
    const bool white = i % 2 == 0;
    const std::string whose = std::string(game::SideName(white)) + "'s move " + std::to_string(i / 2 + 1);
    const std::optional<game::ClockMs> left = ClockFromPgnComment(pgn.moves[i].comment);
    if (!left || *left > game::kMostClockTime) {
      out.clockProblem = whose + (left ? " gives its clock more time than a clock holds" : " carries no clock");
      return;
    }
    // References into clocks: the updates below carry over to this side's next turn, and after the
    // loop they hold its final time and move count.
    game::ClockMs& time = white ? clocks.white : clocks.black;
    int& made = white ? clocks.whiteMoves : clocks.blackMoves;
    game::ClockMs added = control->increment;
    ++made;
    // With 40 moves to a period, a repeating control adds time after moves 40, 80 and so on;
    // otherwise it is added once, after move 40.
    if (control->periodMoves > 0 &&
        (control->periodsRepeat ? made % control->periodMoves == 0 : made == control->periodMoves))
      added += control->nextPeriod;
    const game::ClockMs quota = white ? clocks.whiteQuota : clocks.blackQuota;
    // The comment gives the time after the increment, so that is added back: from 300 s with 3 s
    // added, a clock showing 297 s means 6 s used. A clock showing 310 s would give -7 s, which is
    // held at zero.
    const game::ClockMs used = std::max(time + added - *left, game::ClockMs{0});
    clocks.entries.push_back(
        {white ? game::ClockSide::White : game::ClockSide::Black, true, time, *left, quota, used, {}});
    (white ? clocks.whiteQuota : clocks.blackQuota) = std::min(quota + game::kLagQuotaGain, game::kLagQuotaMost);
    time = *left;
  }
  out.clocks = std::move(clocks);
}

}  // namespace

// "2024.03.09" becomes "03/09/24". The year must lie in the hundred years from kFirstRecordYear,
// so that PgnDate can turn its two digits back into the same year.
std::string RecordDate(std::string_view pgnDate) {
  const auto digits = [&](std::size_t at, std::size_t count, int lowest, int highest) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (i >= pgnDate.size() || pgnDate[i] < '0' || pgnDate[i] > '9') return -1;
      value = value * 10 + (pgnDate[i] - '0');
    }
    return value >= lowest && value <= highest ? value : -1;
  };
  if (pgnDate.size() != 10 || pgnDate[4] != '.' || pgnDate[7] != '.') return {};
  const int year = digits(0, 4, kFirstRecordYear, kFirstRecordYear + 99),
            month = digits(5, 2, 1, 12), day = digits(8, 2, 1, 31);
  if (year < 0 || month < 0 || day < 0) return {};
  const auto two = [](int value) {
    return std::string{char('0' + value / 10), char('0' + value % 10)};
  };
  return two(month) + "/" + two(day) + "/" + two(year % 100);
}

std::string RecordPlayerName(std::string_view pgnName) {
  std::u32string points;
  if (auto decoded = platform::DecodeUtf8(pgnName)) {
    points = std::move(*decoded);
  } else {
    // Without the unsigned cast, a byte such as 0xE9 could be sign-extended to a wrong code point
    // where char is signed.
    for (const char c : pgnName) points.push_back(static_cast<unsigned char>(c));  // Latin-1
  }
  std::string name;
  for (const char32_t point : points) {
    const std::optional<std::uint8_t> byte = platform::Cp437FromUnicode(point);
    const bool colourCode = byte == comm::WhiteColourCode || byte == comm::BlackColourCode;
    // A no-break space is a space here; 0xFF, which the PC shows blank, is not.
    name += !byte || colourCode ? '?' : *byte == 0xFF ? ' ' : char(*byte);
  }
  // Trimmed before the cut so leading blanks do not use up the length, and again after it because
  // the cut can fall just behind a space.
  name = Trimmed(name);
  if (name.size() > game::kMaxNameLength) name = Trimmed(name.substr(0, game::kMaxNameLength));
  return name == "?" ? std::string() : name;  // PGN's unknown name
}

PgnImport ImportPgn(const PgnGame& pgn) {
  PgnImport out;
  // Returns a copy of out as it stands, with the moves played so far still in its game, so callers
  // must look at problem before using the game.
  const auto refuse = [&](std::string problem, PgnPlace place) {
    out.problem = std::move(problem);
    out.place = place;
    return out;
  };
  for (const PgnTag& tag : pgn.tags) {
    // A FEN that gives the opening position itself sets nothing up.
    const bool setUp =
        (tag.name == "FEN" && ChessPosition::fromFen(tag.value) != ChessPosition::start()) ||
        (tag.name == "SetUp" && tag.value == "1" && pgn.tag("FEN") == nullptr);
    if (setUp)
      return refuse("the game starts from a position set up with the " + tag.name +
                        " tag; a Rookline game starts from the opening position",
                    tag.place);
  }

  const std::string* date = pgn.tag("Date");
  const std::string recordDate = date ? RecordDate(*date) : std::string();
  game::GameState& game = out.game;
  game::StartGame(game, recordDate);
  if (const std::string* white = pgn.tag("White")) game.whiteName = RecordPlayerName(*white);
  if (const std::string* black = pgn.tag("Black")) game.blackName = RecordPlayerName(*black);

  ChessPosition position = ChessPosition::start();
  for (std::size_t i = 0; i < pgn.moves.size(); ++i) {
    const PgnMoveText& text = pgn.moves[i];
    // The side comes from the position and the number from the index: i = 4 is White's move 3.
    const bool white = position.whiteToMove();
    const std::string whose = std::string(game::SideName(white)) + "'s move " +
                              std::to_string(i / 2 + 1) + ", " + text.san + ": ";
    // Tested before the move is read or played, so the record is never asked to take a move beyond
    // its end.
    if (game::RecordFull(game))
      return refuse(whose + "the game is longer than the " + std::to_string(game::kLastMoveNumber) +
                        " moves a Rookline game holds",
                    text.place);
    if (text.san == "--")
      return refuse(whose + "a null move passes the turn, and chess has no such move", text.place);
    // Needs the position before this move, since text such as "Nf3" does not name the square the
    // piece leaves.
    const game::SanReading reading = game::ReadSan(position, text.san);
    if (!reading.move) return refuse(whose + reading.problem, text.place);
    const ChessMove& move = *reading.move;
    if (!game::RecordCanPlay(move))
      return refuse(whose + "the pawn becomes a " + std::string(game::PieceName(move.promotion)) +
                        ", and in a Rookline game a pawn always becomes a " +
                        std::string(game::PieceName(game::kPromotionPiece)),
                    text.place);
    // The move as the game itself checks and carries it out.
    const std::string refused = game::ValidateMove(game, move.squares, game.whiteToMove);
    // PlayMove changes the game and runs only when ValidateMove had no objection.
    if (!refused.empty() || !game::PlayMove(game, move, recordDate))
      return refuse(whose + "the game refuses it: " + refused, text.place);
    // Advanced only once the game has taken the move; if the two boards fell out of step, later
    // moves would be read against the wrong position.
    position.play(move);
  }
  // Comes after all moves were accepted, so each clock entry belongs to a move the game holds.
  ReadClocks(pgn, out);
  return out;
}

}  // namespace rookline::files
