#include "files/PgnReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <optional>

#include "platform/system/LineReader.h"
#include "platform/system/Utf8Decoder.h"

namespace rookline::files {
namespace {

constexpr std::size_t kLongestSymbol = 255;
constexpr std::size_t kMostTags = 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c);
}
// Symbol characters of the format, and '/' for "1/2-1/2", by a table: the
// symbol loop runs for every byte of every move.
constexpr std::array<bool, 256> kContinuesSymbol = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[std::size_t(c)] = IsLetterOrDigit(char(c)) || std::string_view("_+#=:-/").find(char(c)) !=
                                                            std::string_view::npos;
  return table;
}();
bool ContinuesSymbol(char c) {
  return kContinuesSymbol[static_cast<unsigned char>(c)];
}

// A character for a message: printable ASCII as itself, anything else by
// its code, so nothing from the file reaches the terminal as a control.
std::string Shown(std::string_view line, std::size_t at) {
  const auto byte = static_cast<unsigned char>(line[at]);
  char text[16];
  if (byte >= 0x21 && byte < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", char(byte));
  } else if (const auto point = platform::Utf8CharacterAt(line, at); point && byte >= 0x80) {
    std::snprintf(text, sizeof text, "U+%04X", unsigned(*point));
  } else {
    std::snprintf(text, sizeof text, "byte 0x%02X", unsigned(byte));
  }
  return text;
}

}  // namespace

const std::string* PgnGame::tag(std::string_view name) const {
  for (const PgnTag& t : tags)
    if (t.name == name) return &t.value;
  return nullptr;
}

PgnPlace PgnReader::here(std::size_t byte) {
  // Places are asked for in the order the line is read, so the count of
  // characters goes on from the last place: a line is walked once however
  // many places it holds.
  byte = std::min(byte, line_.size());
  if (byte < columnByte_) {
    columnByte_ = 0;
    column_ = 1;
  }
  for (; columnByte_ < byte; ++columnByte_)
    if ((static_cast<unsigned char>(line_[columnByte_]) & 0xC0) != 0x80) ++column_;
  return {lineNumber_, column_};
}

void PgnReader::fail(std::string message, PgnPlace place) {
  if (failed()) return;
  error_ = std::move(message);
  errorPlace_ = place;
}

void PgnReader::endGame(std::string result) {
  game_.result = std::move(result);
  complete_ = true;
}

void PgnReader::readLine(std::string_view line) {
  if (done()) return;
  ++lineNumber_;
  line_ = line;
  columnByte_ = 0;
  column_ = 1;
  if (line.size() > kLongestLine) {
    fail("the line is longer than " + std::to_string(kLongestLine) + " bytes", here(0));
    return;
  }
  std::size_t at = 0;
  if (lineNumber_ == 1 && line.starts_with(kByteOrderMark)) at = kByteOrderMark.size();
  // The escape mechanism: a line starting with '%' is not read.
  if (!inComment_ && at < line.size() && line[at] == '%') return;
  readTokens(at);
  placeOpenedOnThisLine();
}

void PgnReader::keepComment(std::string_view piece) {
  if (!variations_.empty() || game_.moves.empty() || game_.moves.size() != moveCount_) return;
  std::string& comment = game_.moves.back().comment;
  if (comment.size() >= kLongestMoveComment) return;
  if (!comment.empty()) comment += ' ';
  comment += piece.substr(0, kLongestMoveComment - std::min(comment.size(), kLongestMoveComment));
}

void PgnReader::placeOpenedOnThisLine() {
  // In the order of the line, so its columns are counted once: a comment
  // left open comes after every variation still open.
  for (; variationsPlaced_ < variations_.size(); ++variationsPlaced_)
    variations_[variationsPlaced_] = here(std::size_t(variations_[variationsPlaced_].column));
  if (!commentPlaced_ && inComment_) commentPlace_ = here(std::size_t(commentPlace_.column));
  commentPlaced_ = true;
}

// The tokens that make up most of a long movetext (spaces, comments, empty
// variations, move numbers, annotation glyphs, moves inside variations) are
// read here in one loop; the rest, and every error, by readMoveTextToken.
void PgnReader::readTokens(std::size_t at) {
  const char* const text = line_.data();
  const std::size_t size = line_.size();
  const auto moveText = [this] {
    started_ = true;
    inMoveText_ = true;
  };
  // Two bytes at `i` are `pair`: runs of empty comments and variations are
  // passed over four pairs at a time, then a pair at a time.
  const auto pairAt = [&](std::size_t i, const char* pair) {
    return i + 1 < size && std::memcmp(text + i, pair, 2) == 0;
  };
  const auto skipPairs = [&](std::size_t i, const char* fourPairs) {
    while (i + 8 <= size && std::memcmp(text + i, fourPairs, 8) == 0) i += 8;
    while (pairAt(i, fourPairs)) i += 2;
    return i;
  };
  if (inComment_) {
    // A comment from an earlier line; within the line, one that stays open
    // ends the line's reading.
    const void* close = std::memchr(text + at, '}', size - at);
    const std::size_t end = close == nullptr ? size : std::size_t(static_cast<const char*>(close) - text);
    keepComment(line_.substr(at, end - at));
    if (close == nullptr) return;
    inComment_ = false;
    at = end + 1;
  }
  while (at < size) {
    const char c = text[at];
    switch (c) {
      case ' ':
      case '\t':
      case '\v':
      case '\f':
      case '\r':
        ++at;
        continue;
      case ';':
        return;  // a comment to the end of the line
      case '{': {
        if (pairAt(at, "{}")) {  // empty comments
          at = skipPairs(at, "{}{}{}{}");
          continue;
        }
        // The place is worked out only if the line ends with it open.
        const void* close = at + 1 < size ? std::memchr(text + at + 1, '}', size - at - 1) : nullptr;
        if (close == nullptr) {
          keepComment(line_.substr(at + 1));
          inComment_ = true;
          commentPlace_ = {lineNumber_, int(at)};
          commentPlaced_ = false;
          return;
        }
        const std::size_t end = std::size_t(static_cast<const char*>(close) - text);
        keepComment(line_.substr(at + 1, end - at - 1));
        at = end + 1;
        continue;
      }
      case '(':
        moveText();
        if (variations_.size() == kDeepestVariation) {
          fail("variations nested more than " + std::to_string(kDeepestVariation) + " deep",
               here(at));
          return;
        }
        if (pairAt(at, "()")) {  // empty variations
          at = skipPairs(at, "()()()()");
          continue;
        }
        variations_.push_back({lineNumber_, int(at)});
        ++at;
        continue;
      case ')':
        moveText();
        if (variations_.empty()) {
          fail("')' closes no variation", here(at));
          return;
        }
        variations_.pop_back();
        variationsPlaced_ = std::min(variationsPlaced_, variations_.size());
        ++at;
        continue;
      case '.':
      case '!':
      case '?':
        // Runs of points and of suffix glyphs ("!?", "?!"): skipped, the
        // space after them with them.
        moveText();
        while (at < size && (text[at] == '.' || text[at] == '!' || text[at] == '?')) ++at;
        if (at < size && text[at] == ' ') ++at;
        continue;
      case '$':
        // An annotation glyph's number, and the space after it; a '$'
        // without one is readMoveTextToken's to refuse.
        if (at + 1 < size && IsDigit(text[at + 1])) {
          moveText();
          at += 2;
          while (at < size && IsDigit(text[at])) ++at;
          if (at < size && text[at] == ' ') ++at;
          continue;
        }
        at = readMoveTextToken(at);
        break;
      case '[':
        if (inMoveText_) {
          // The next game's tags: the first game ended without a result.
          if (!variations_.empty()) {
            placeOpenedOnThisLine();
            fail("a variation opened here is never closed", variations_.back());
          } else {
            endGame({});
          }
          return;
        }
        at = readTag(at);
        break;
      default: {
        // A move number, or a move inside a variation, that ends plainly:
        // neither followed by "e.p." nor longer than a symbol may be.
        if (!IsLetterOrDigit(c)) {
          at = readMoveTextToken(at);
          break;
        }
        std::size_t end = at + 1;
        while (end < size && ContinuesSymbol(text[end])) ++end;
        // All digits (a move number) is asked only where it matters: on the
        // main line, or before a point.
        const auto allDigits = [&] {
          for (std::size_t k = at; k < end; ++k)
            if (!IsDigit(text[k])) return false;
          return true;
        };
        const bool endsPlainly =
            end == size || (text[end] != '.' && text[end] != ' ') ||
            (text[end] == ' ' && (end + 1 == size || (text[end + 1] != ' ' && text[end + 1] != 'e')));
        // The space after a token, and the points after a move number, go
        // with it: one turn of the loop less for each.
        if (endsPlainly && end - at <= kLongestSymbol && (!variations_.empty() || allDigits())) {
          moveText();
          at = end < size && text[end] == ' ' ? end + 1 : end;
          continue;
        }
        if (end < size && text[end] == '.' && end - at <= kLongestSymbol && allDigits()) {
          moveText();
          while (end < size && text[end] == '.') ++end;
          at = end < size && text[end] == ' ' ? end + 1 : end;
          continue;
        }
        at = readMoveTextToken(at);
        break;
      }
    }
    if (done()) return;
  }
}

std::size_t PgnReader::readTag(std::size_t at) {
  started_ = true;
  const std::string_view line = line_;
  const PgnPlace place = here(at);
  const auto skipSpaces = [&](std::size_t i) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    return i;
  };
  std::size_t i = skipSpaces(at + 1);
  const std::size_t nameStart = i;
  while (i < line.size() && (IsLetterOrDigit(line[i]) || line[i] == '_')) ++i;
  if (i == nameStart) {
    fail("a tag needs a name after '['", here(i));
    return line.size();
  }
  PgnTag tag{std::string(line.substr(nameStart, i - nameStart)), {}, place};
  i = skipSpaces(i);
  if (i >= line.size() || line[i] != '"') {
    fail("the value of the tag " + tag.name + " must be in quotes, on the tag's line", here(i));
    return line.size();
  }
  const PgnPlace quote = here(i);
  for (++i;; ++i) {
    if (i >= line.size()) {
      fail("the value of the tag " + tag.name + " has no closing quote", quote);
      return line.size();
    }
    if (line[i] == '"') break;
    if (line[i] == '\\' && i + 1 < line.size()) ++i;  // \" and \\ stand for " and backslash
    tag.value += line[i];
  }
  i = skipSpaces(i + 1);
  if (i >= line.size() || line[i] != ']') {
    fail("the tag " + tag.name + " must end with ']' on its line", here(i));
    return line.size();
  }
  if (game_.tag(tag.name) == nullptr) {
    if (game_.tags.size() == kMostTags) {
      fail("the game has more than " + std::to_string(kMostTags) + " tags", place);
      return line.size();
    }
    game_.tags.push_back(std::move(tag));
  }
  return i + 1;
}

std::size_t PgnReader::readMoveTextToken(std::size_t at) {
  started_ = true;
  inMoveText_ = true;
  const std::string_view line = line_;
  const char c = line[at];
  const bool mainLine = variations_.empty();
  switch (c) {
    case '!':
    case '?':
    case '.':
      while (at < line.size() && line[at] == c) ++at;
      return at;
    case '$': {
      std::size_t i = at + 1;
      while (i < line.size() && IsDigit(line[i])) ++i;
      if (i == at + 1) {
        fail("'$' must be followed by the number of an annotation glyph", here(at));
        return line.size();
      }
      return i;
    }
    case '*':
      if (mainLine) endGame("*");
      return at + 1;
    default:
      break;
  }
  // A null move, which some programs write as "--".
  const bool nullMove = line.substr(at, 2) == "--";
  if (!IsLetterOrDigit(c) && !nullMove) {
    fail("unexpected " + Shown(line, at), here(at));
    return line.size();
  }
  std::size_t end = at + (nullMove ? 2 : 1);
  while (!nullMove && end < line.size() && ContinuesSymbol(line[end])) ++end;
  std::string_view symbol = line.substr(at, end - at);
  // "e.p." after an en passant capture, joined to it or not.
  std::size_t after = end;
  while (after < line.size() && line[after] == ' ') ++after;
  if (line.substr(after, 4) == "e.p.") {
    end = after + 4;
  } else if (symbol.size() > 1 && symbol.back() == 'e' && line.substr(end, 3) == ".p.") {
    symbol.remove_suffix(1);
    end += 3;
  }
  if (symbol.size() > kLongestSymbol) {
    fail("a symbol longer than " + std::to_string(kLongestSymbol) + " characters", here(at));
    return line.size();
  }
  if (symbol.find_first_not_of("0123456789") == std::string_view::npos)
    return end;  // a move number
  if (!mainLine) return end;
  if (symbol == "1-0" || symbol == "0-1" || symbol == "1/2-1/2") {
    endGame(std::string(symbol));
    return end;
  }
  ++moveCount_;
  if (game_.moves.size() < kMostMoves) game_.moves.push_back({std::string(symbol), here(at), {}});
  return end;
}

void PgnReader::finish() {
  if (done()) return;
  if (inComment_) {
    fail("a comment opened here is never closed", commentPlace_);
  } else if (!variations_.empty()) {
    fail("a variation opened here is never closed", variations_.back());
  } else if (!started_) {
    fail("the file holds no game", {});
  } else {
    endGame({});
  }
}

PgnReader ReadPgnText(std::string_view text) {
  PgnReader reader;
  while (!reader.done()) {
    const std::size_t end = text.find_first_of("\r\n");
    reader.readLine(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text.remove_prefix(next);
    if (text.empty()) break;
  }
  reader.finish();
  return reader;
}

PgnReader ReadPgnFile(const std::filesystem::path& folder, std::string_view name,
                      std::error_code& error) {
  PgnReader reader;
  // A line one byte over the longest is kept so, for the reader to refuse.
  platform::LineReader file(PgnReader::kLongestLine + 1);
  if (!file.open(folder, name)) {
    error = file.error();
    return reader;
  }
  while (!reader.done()) {
    const std::optional<std::string_view> line = file.nextLine();
    if (!line) break;
    reader.readLine(*line);
  }
  if (file.failed()) {
    error = file.error();
    return reader;
  }
  error.clear();
  reader.finish();
  return reader;
}

}  // namespace rookline::files
