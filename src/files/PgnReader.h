#pragma once
// Reading the first game of a PGN file (Portable Game Notation, the chess
// world's text format for games), as readers of its import format do: the
// tag pairs, then the moves of the main line, each with the brace comments
// that follow it. Move numbers, other comments (before the first move, in
// variations, ; to the end of the line), variations (nested), NAGs ($1), the
// suffix annotations (!, ?, !?, ...) and lines starting with % are read and
// skipped. The file is fed line by line and reading stops at the first
// game's result, so a large database costs no more than its first game.
//
// What the moves mean is not looked at here (see PgnImport): a move is a
// symbol token, kept with its place for the messages.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace rookline::files {

// A place in the file: line and column, both from 1; the column counts
// characters (UTF-8 sequences), not bytes.
struct PgnPlace {
  int line = 0;
  int column = 0;
  friend bool operator==(const PgnPlace&, const PgnPlace&) = default;
};

struct PgnTag {
  std::string name;
  std::string value;  // escapes resolved; bytes as the file holds them
  PgnPlace place;
};

struct PgnMoveText {
  std::string san;
  PgnPlace place;
  // The comments that follow the move in the main line, joined by spaces
  // and cut to kLongestMoveComment bytes: where a move's clock ("[%clk
  // 0:04:57]") is found.
  std::string comment;
};

inline constexpr std::size_t kLongestMoveComment = 256;

struct PgnGame {
  std::vector<PgnTag> tags;  // in file order, the first of each name only
  std::vector<PgnMoveText> moves;
  std::string result;  // "1-0", "0-1", "1/2-1/2", "*", or empty when none ended the game
  // The value of a tag, or null when the game has none of that name.
  const std::string* tag(std::string_view name) const;
};

class PgnReader {
 public:
  // The longest line read, and the most moves kept (a longer game is
  // still read to its end; moves past this are counted, not kept).
  static constexpr std::size_t kLongestLine = 1 << 20;
  static constexpr std::size_t kMostMoves = 4096;
  // The deepest nesting of variations (each open one keeps its place for
  // the message that it is never closed).
  static constexpr std::size_t kDeepestVariation = 1000;

  // The next line of the file, without its line end. Nothing happens once
  // done() is true.
  void readLine(std::string_view line);
  // After the last line: a comment or variation still open is an error; a
  // game without a result ends here.
  void finish();

  // True once the first game is read whole, or an error was found.
  bool done() const { return complete_ || failed(); }
  bool failed() const { return !error_.empty(); }
  // What is wrong and where, when failed().
  const std::string& error() const { return error_; }
  const PgnPlace& errorPlace() const { return errorPlace_; }
  // True when the file holds no game at all (only blank lines, comments).
  bool empty() const { return !started_; }
  // The game read so far, and whole once done() and not failed().
  const PgnGame& game() const { return game_; }
  // Moves read, kept or not.
  std::size_t moveCount() const { return moveCount_; }

 private:
  void fail(std::string message, PgnPlace place);
  // The place of a byte of the line being read. Asked in the order of the
  // line, each call costs only the bytes since the one before.
  PgnPlace here(std::size_t byte);
  // Reads a tag pair starting at `at` ('['); returns the byte after it.
  std::size_t readTag(std::size_t at);
  // Reads one movetext token starting at `at`; returns the byte after it.
  std::size_t readMoveTextToken(std::size_t at);
  // The line's tokens from `at` on.
  void readTokens(std::size_t at);
  // Places are worked out only when they may be needed: that of an open
  // comment or variation only once its line ends with it still open (or an
  // error names it). Until then it holds the byte in `column`.
  void placeOpenedOnThisLine();
  void endGame(std::string result);
  // Keeps a piece of a comment for the last move read, when it is in the
  // main line and was kept.
  void keepComment(std::string_view piece);

  PgnGame game_;
  std::string error_;
  PgnPlace errorPlace_;
  bool started_ = false;  // a tag or movetext has been seen
  bool inMoveText_ = false;
  bool complete_ = false;
  bool inComment_ = false;  // inside a {...} comment that spans lines
  PgnPlace commentPlace_;
  bool commentPlaced_ = true;         // commentPlace_ is a place, not a byte of this line
  std::vector<PgnPlace> variations_;  // where each open '(' stands
  std::size_t variationsPlaced_ = 0;  // those before it are places; the rest bytes of this line
  std::size_t moveCount_ = 0;
  // The line being read and its number.
  std::string_view line_;
  int lineNumber_ = 0;
  // The column counted so far on the line: that of the byte columnByte_.
  std::size_t columnByte_ = 0;
  int column_ = 1;
};

// Reads the first game of a whole text (for tests and the fuzz target).
PgnReader ReadPgnText(std::string_view text);

// Reads the first game of the file `name` in the folder, in large blocks
// (platform::LineReader), stopping at its end. `error` is set when the file
// cannot be opened or read; the reader then holds what was read before.
PgnReader ReadPgnFile(const std::filesystem::path& folder, std::string_view name,
                      std::error_code& error);

}  // namespace rookline::files
