#include "files/PgnWriter.h"

#include <vector>

namespace rookline::files {
namespace {

// Export format: a movetext line has fewer than 80 characters.
constexpr std::size_t kLongestLine = 79;

// Joins words into lines of at most kLongestLine characters, one space
// between words. A word (which may hold a space) is never split.
class LineFiller {
 public:
  void add(std::string_view word) {
    if (!line_.empty() && line_.size() + 1 + word.size() > kLongestLine) endLine();
    if (!line_.empty()) line_ += ' ';
    line_ += word;
  }
  std::string finish() {
    endLine();
    return std::move(text_);
  }

 private:
  void endLine() {
    if (line_.empty()) return;
    text_ += line_;
    text_ += '\n';
    line_.clear();
  }
  std::string text_;
  std::string line_;
};

}  // namespace

std::string EscapePgnTagValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string WritePgn(const PgnGameText& game) {
  std::string text;
  for (const auto& [name, value] : game.tags)
    text += "[" + name + " \"" + EscapePgnTagValue(value) + "\"]\n";
  text += '\n';

  LineFiller movetext;
  // A comment may run over several lines; its words are wrapped as moves
  // are. A '}' inside would end it early. True when it wrote one.
  const auto addComment = [&movetext](const std::string& comment) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : comment + ' ') {
      if (c != ' ') {
        word += c == '}' ? ')' : c;
      } else if (!word.empty()) {
        words.push_back(std::move(word));
        word.clear();
      }
    }
    if (words.empty()) return false;
    words.front().insert(0, "{");
    words.back() += '}';
    for (const std::string& w : words) movetext.add(w);
    return true;
  };
  // A White move stays on the line of its number.
  bool afterComment = false;
  for (std::size_t half = 0; half < game.moves.size(); ++half) {
    if (half % 2 == 0)
      movetext.add(std::to_string(half / 2 + 1) + ". " + game.moves[half]);
    else if (afterComment)
      movetext.add(std::to_string(half / 2 + 1) + "... " + game.moves[half]);
    else
      movetext.add(game.moves[half]);
    afterComment = half < game.moveComments.size() && addComment(game.moveComments[half]);
  }
  addComment(game.comment);
  movetext.add(game.result);
  text += movetext.finish();
  text += '\n';
  return text;
}

}  // namespace rookline::files
