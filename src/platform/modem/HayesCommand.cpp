/*
 * Turns the text after "AT" into commands in one pass from left to right. ParseHayesCommands draws
 * letters, numbers and marks from a Reader, whose position is all the state there is, and checks
 * basic and '&' commands against tables of the highest number each takes. The list is handed over
 * only at the end, so a late fault drops what was read before it: "E1Q7" gives nullopt although E1
 * is good. An empty line gives an empty list, which is not a fault.
 */
#include "platform/modem/HayesCommand.h"

#include <array>

namespace rookline::platform {
namespace {

struct LetterRange {
  char letter;
  int highest;
};

// Each letter takes 0 up to its number here, inclusive. A, D and S are missing because the parser
// handles them before it looks here.
constexpr std::array<LetterRange, 10> kBasic = {{{'E', 1},
                                                 {'H', 1},
                                                 {'I', 2},
                                                 {'L', 3},
                                                 {'M', 3},
                                                 {'O', 1},
                                                 {'Q', 1},
                                                 {'V', 1},
                                                 {'X', 4},
                                                 {'Z', 1}}};
constexpr std::array<LetterRange, 2> kAmpersand = {{{'F', 0}, {'D', 3}}};

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

template <std::size_t N>
const LetterRange* findLetter(const std::array<LetterRange, N>& table, char letter) {
  for (const auto& row : table)
    if (row.letter == letter) return &row;
  return nullptr;
}

// Keeps pos_ within the text, and skips spaces before each look at it except in rest(), whose
// caller trims instead.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() {
    skipSpaces();
    return pos_ >= text_.size();
  }
  char next() {
    skipSpaces();
    // The '\0' at the end matches no table row, so a line ending in a bare '&' is refused like an
    // unknown letter.
    return pos_ < text_.size() ? text_[pos_++] : '\0';
  }
  bool accept(char c) {
    skipSpaces();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // An optional number of at most three digits; nullopt on more digits.
  std::optional<int> number() {
    skipSpaces();
    int value = 0;
    int digits = 0;
    // Spaces between digits are passed over, so "1 2" reads as 12. No digits at all gives 0, which
    // is how "M" becomes M0.
    while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == ' ')) {
      if (text_[pos_] != ' ') {
        // Leading zeros count as digits, so "0001" is refused; three digits keep the value at 999
        // or less.
        if (++digits > 3) return std::nullopt;
        value = value * 10 + (text_[pos_] - '0');
      }
      ++pos_;
    }
    return value;
  }
  bool nextIsDigit() {
    skipSpaces();
    return pos_ < text_.size() && isDigit(text_[pos_]);
  }
  std::string_view rest() {
    const auto out = text_.substr(pos_);
    pos_ = text_.size();
    return out;
  }

 private:
  void skipSpaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::vector<HayesCommand>> ParseHayesCommands(std::string_view afterAt) {
  std::vector<HayesCommand> out;
  Reader in(afterAt);
  while (!in.atEnd()) {
    const char letter = upper(in.next());
    HayesCommand command;
    command.letter = letter;
    if (letter == 'A') {
      out.push_back(command);
      // The rest is not even checked: "AQ9" is accepted as a plain A.
      break;
    }
    if (letter == 'D') {
      command.kind = HayesCommand::Kind::Dial;
      std::string_view dial = trimSpaces(in.rest());
      // One T or P is always taken as the method, so a number that begins with either letter needs
      // a method before it: "DTtower" dials "tower", but "Dtower" dials "ower".
      if (!dial.empty() && (upper(dial.front()) == 'T' || upper(dial.front()) == 'P')) {
        command.dialMethod = upper(dial.front());
        dial = trimSpaces(dial.substr(1));
      }
      command.dial = std::string(dial);
      out.push_back(command);
      break;
    }
    if (letter == 'S') {
      // Without this test "S?" would pass as S0, since number() gives 0 when there are no digits.
      if (!in.nextIsDigit()) return std::nullopt;
      const auto reg = in.number();
      if (!reg || *reg >= kHayesRegisterCount) return std::nullopt;
      command.registerNumber = *reg;
      if (in.accept('?')) {
        command.kind = HayesCommand::Kind::QueryRegister;
      } else if (in.accept('=')) {
        const auto value = in.number();
        // A register is kept in one byte, so 255 is the most it holds.
        if (!value || *value > 255) return std::nullopt;
        command.kind = HayesCommand::Kind::SetRegister;
        command.value = *value;
      } else {
        return std::nullopt;
      }
      out.push_back(command);
      continue;
    }
    const LetterRange* range = nullptr;
    if (letter == '&') {
      command.kind = HayesCommand::Kind::Ampersand;
      command.letter = upper(in.next());
      range = findLetter(kAmpersand, command.letter);
    } else {
      range = findLetter(kBasic, letter);
    }
    if (range == nullptr) return std::nullopt;
    const auto value = in.number();
    if (!value || *value > range->highest) return std::nullopt;
    command.value = *value;
    out.push_back(command);
    // O ends the line only after its number was checked, so "O5" is still a fault.
    if (command.kind == HayesCommand::Kind::Basic && command.letter == 'O') break;
  }
  return out;
}

}  // namespace rookline::platform
