/*
 * Turns a game's clocks into lines of text and back, and writes or reads that text beside the
 * saved game. The first six lines have fixed places and the turns follow in order, so
 * EncodeClockFile and DecodeClockFile must change together. Both compute the record's checksum,
 * and decoding compares it before it looks at any clock value. Reading ends either with complete
 * clocks or with a one-line problem, never with part of the clocks.
 */
#include "files/ClockFile.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/system/FileServices.h"

namespace rookline::files {

namespace {

// Compared as a whole line, so a file with another number at the end is refused.
constexpr std::string_view kHeading = "ROOKLINE CLOCK 1";
// More turns than any game the record holds (151 moves, passes between).
constexpr std::size_t kMostTurns = 1000;
constexpr std::size_t kLongestLine = 200;
constexpr long long kMostClockMs = game::kMostClockTime.count();
constexpr int kMostMoves = 10000;

std::string SideText(game::ClockSide side) { return side == game::ClockSide::White ? "white" : "black"; }

// The reverse of SideText. Only these exact lower-case words are known; others give nullopt, which
// the decoder turns into a problem.
std::optional<game::ClockSide> SideOf(std::string_view word) {
  if (word == "white") return game::ClockSide::White;
  if (word == "black") return game::ClockSide::Black;
  return std::nullopt;
}

// Several blanks in a row separate words just as one does, and blanks at either end add no empty
// word. The words are views into the line, so the text behind it must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The whole word must be a number from 0 to most, both included. "12x" fails because parsing stops
// before the x, "-1" is parsed but out of range, and a value too big for long long comes back as
// an error.
std::optional<long long> Number(std::string_view word, long long most) {
  long long value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size() || value < 0 || value > most)
    return std::nullopt;
  return value;
}

std::optional<game::ClockMs> Time(std::string_view word, long long most = kMostClockMs) {
  auto value = Number(word, most);
  if (!value) return std::nullopt;
  return game::ClockMs{*value};
}

// A line end closes a line and does not open another: "a\nb\n" gives two lines, while "a\n\n"
// gives "a" and an empty one. A carriage return before the line end is dropped, so both kinds of
// line end read alike. The views point into the text passed in.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Says that a companion exists but cannot be used; found stays true to tell this apart from having
// none.
ClockFileRead Bad(std::string problem) { return {std::nullopt, std::move(problem), true}; }

}  // namespace

std::string ClockFileName(std::string_view savedGameFileName) {
  // Without a point rfind gives npos and substr keeps the whole name, so "OPERA" becomes
  // "OPERA.CLK". With several points only the last part is replaced.
  const std::size_t point = savedGameFileName.rfind('.');
  return std::string(savedGameFileName.substr(0, point)) + std::string(kClockFileExtension);
}

std::uint64_t RecordChecksum(std::span<const std::uint8_t, kSavedGameSize> record) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t byte : record) {
    // The exclusive-or comes before the multiplication, as FNV-1a requires, and the unsigned
    // product wraps at 64 bits. A change to either step would make existing companions fail to
    // match their records.
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string EncodeClockFile(const game::ClockState& clocks, const SavedGameRecord& record) {
  std::vector<std::string> lines;
  char checksum[32];
  // Sixteen digits with leading zeros, and the closing null fits in the buffer too.
  // DecodeClockFile formats its own checksum in the same way and compares texts, so width and
  // letter case matter.
  std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(RecordChecksum(record)));
  lines.emplace_back(kHeading);
  lines.push_back(std::string("record ") + checksum);
  lines.push_back("control " + game::TimeControlText(clocks.control));
  lines.push_back("white " + std::to_string(clocks.white.count()) + " quota " +
                  std::to_string(clocks.whiteQuota.count()) + " moves " + std::to_string(clocks.whiteMoves));
  lines.push_back("black " + std::to_string(clocks.black.count()) + " quota " +
                  std::to_string(clocks.blackQuota.count()) + " moves " + std::to_string(clocks.blackMoves));
  lines.push_back("flagged " + (clocks.flagged ? SideText(*clocks.flagged) : std::string("none")));
  // Each turn becomes eight words, in the order the decoder picks them up by index.
  for (const game::ClockEntry& entry : clocks.entries)
    lines.push_back("turn " + SideText(entry.side) + (entry.moved ? " moved " : " passed ") +
                    std::to_string(entry.before.count()) + " " + std::to_string(entry.after.count()) + " " +
                    std::to_string(entry.quotaBefore.count()) + " " + std::to_string(entry.used.count()) + " " +
                    std::to_string(entry.forgiven.count()));
  return platform::TextWithLineEnds(lines);
}

ClockFileRead DecodeClockFile(std::string_view text, const SavedGameRecord& record) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines[0] != kHeading) return Bad("it is not a clock file of this program");
  // The fixed lines are read by index below, up to lines[5], so there must be at least six.
  if (lines.size() < 6) return Bad("it ends too soon");
  if (lines.size() > 6 + kMostTurns) return Bad("it holds more turns than a game has");
  char checksum[32];
  std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(RecordChecksum(record)));
  // Checked before the clocks are parsed, so a companion of another save is reported as such even
  // if its later lines are damaged too.
  if (lines[1] != std::string("record ") + checksum) return Bad("it belongs to another save of the game");

  game::ClockState clocks;
  // "control " is eight characters long, so once it matches, the rest can be cut off at 8:
  // "control 5+3" leaves "5+3". A shorter line simply fails the comparison.
  if (lines[2].substr(0, 8) != "control ") return Bad("line 3 gives no time control");
  const game::TimeControlParse control = game::ParseTimeControl(lines[2].substr(8));
  if (!control.control) return Bad("line 3: " + control.problem);
  clocks.control = *control.control;

  // Index 3 is White's line and index 4 Black's, and the order is fixed. Messages add 1 because
  // people count lines from 1.
  for (int line = 3; line <= 4; ++line) {
    const auto words = Words(lines[std::size_t(line)]);
    const game::ClockSide side = line == 3 ? game::ClockSide::White : game::ClockSide::Black;
    if (words.size() != 6 || SideOf(words[0]) != side || words[2] != "quota" || words[4] != "moves")
      return Bad("line " + std::to_string(line + 1) + " does not give " + SideText(side) + "'s clock");
    auto time = Time(words[1]);
    // The quota has its own upper limit, lower down in the call than the default that Time uses
    // for clock times.
    auto quota = Time(words[3], game::kLagQuotaMost.count());
    auto moves = Number(words[5], kMostMoves);
    if (!time || !quota || !moves)
      return Bad("line " + std::to_string(line + 1) + ": " + SideText(side) + "'s clock is out of range");
    (line == 3 ? clocks.white : clocks.black) = *time;
    (line == 3 ? clocks.whiteQuota : clocks.blackQuota) = *quota;
    (line == 3 ? clocks.whiteMoves : clocks.blackMoves) = int(*moves);
  }

  const auto flagged = Words(lines[5]);
  if (flagged.size() != 2 || flagged[0] != "flagged") return Bad("line 6 does not say whose flag fell");
  // "none" is accepted without setting a side; another word must name one.
  if (flagged[1] != "none") {
    clocks.flagged = SideOf(flagged[1]);
    if (!clocks.flagged) return Bad("line 6 does not say whose flag fell");
  }

  for (std::size_t at = 6; at < lines.size(); ++at) {
    // One empty line at the very end is let through. An empty line between turns has no words and
    // is refused below.
    if (lines[at].empty() && at + 1 == lines.size()) break;
    const auto words = Words(lines[at]);
    const std::string where = "line " + std::to_string(at + 1);
    if (words.size() != 8 || words[0] != "turn" || (words[2] != "moved" && words[2] != "passed"))
      return Bad(where + " is not a turn");
    game::ClockEntry entry;
    auto side = SideOf(words[1]);
    auto before = Time(words[3]);
    auto after = Time(words[4]);
    auto quota = Time(words[5], game::kLagQuotaMost.count());
    auto used = Time(words[6]);
    auto forgiven = Time(words[7], game::kMostLagPerMove.count());
    if (!side || !before || !after || !quota || !used || !forgiven) return Bad(where + ": a turn out of range");
    entry.side = *side;
    entry.moved = words[2] == "moved";
    entry.before = *before;
    entry.after = *after;
    entry.quotaBefore = *quota;
    entry.used = *used;
    entry.forgiven = *forgiven;
    clocks.entries.push_back(entry);
  }
  return {std::move(clocks), {}, true};
}

bool WriteClockFile(const std::filesystem::path& directory, std::string_view saveFileName,
                    const game::ClockState& clocks, const SavedGameRecord& record, std::error_code& error) {
  return platform::ReplaceFile(directory, ClockFileName(saveFileName), EncodeClockFile(clocks, record), error);
}

ClockFileRead ReadClockFile(const std::filesystem::path& directory, std::string_view saveFileName,
                            const SavedGameRecord& record) {
  const std::string name = ClockFileName(saveFileName);
  platform::TextReader reader;
  if (!reader.open(directory, name)) {
    // A missing companion is an ordinary case and the only one with found false. Other failures to
    // open the file go through Bad.
    if (reader.error() == std::errc::no_such_file_or_directory) return {std::nullopt, "there is none", false};
    return Bad(name + " cannot be read: " + reader.error().message());
  }
  std::string text;
  std::size_t lines = 0;
  while (!reader.atEndOfFile()) {
    if (++lines > 6 + kMostTurns) return Bad(name + " holds more turns than a game has");
    text += reader.readTextLine(kLongestLine);
    text += '\n';
  }
  // Asked before decoding, so that text cut short by a read error is not taken for a complete
  // companion.
  if (reader.failed()) return Bad(name + " cannot be read: " + reader.error().message());
  ClockFileRead read = DecodeClockFile(text, record);
  if (!read.clocks) read.problem = name + ": " + read.problem;
  return read;
}

}  // namespace rookline::files
