#include "files/PgnReader.h"

#include <algorithm>
#include <cstdio>

#include "platform/system/Utf8Decoder.h"

namespace rookline::files {
namespace {

constexpr std::size_t kLongestSymbol = 255;
constexpr std::size_t kMostTags = 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c);
}
// Symbol characters of the format, and '/' for "1/2-1/2".
bool ContinuesSymbol(char c) {
  return IsLetterOrDigit(c) || std::string_view("_+#=:-/").find(c) != std::string_view::npos;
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

  while (at < line.size() && !done()) {
    if (inComment_) {
      const std::size_t close = line.find('}', at);
      if (close == std::string_view::npos) return;
      inComment_ = false;
      at = close + 1;
      continue;
    }
    const char c = line[at];
    if (IsSpace(c)) {
      ++at;
    } else if (c == ';') {
      return;  // a comment to the end of the line
    } else if (c == '{') {
      inComment_ = true;
      commentPlace_ = here(at);
      ++at;
    } else if (c == '[') {
      if (inMoveText_) {
        // The next game's tags: the first game ended without a result.
        if (!variations_.empty())
          fail("a variation opened here is never closed", variations_.back());
        else
          endGame({});
        return;
      }
      at = readTag(at);
    } else {
      at = readMoveTextToken(at);
    }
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
    case '(':
      if (variations_.size() == kDeepestVariation) {
        fail("variations nested more than " + std::to_string(kDeepestVariation) + " deep", here(at));
        return line.size();
      }
      variations_.push_back(here(at));
      return at + 1;
    case ')':
      if (mainLine) {
        fail("')' closes no variation", here(at));
        return line.size();
      }
      variations_.pop_back();
      return at + 1;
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
  if (game_.moves.size() < kMostMoves) game_.moves.push_back({std::string(symbol), here(at)});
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

}  // namespace rookline::files
