/*
 * Lists the names that match a mask and lets the player choose one with a bar. PickFile reads the
 * directory and passes its names to PickFromNames, which expands the mask, filters and sorts with
 * MatchingNames, and runs a Picker when something is left. The answer comes back in spec, the same
 * string that brought the mask, and is empty when nothing was chosen. Masks and names are compared
 * only in their expanded form, but the original name is shown and returned.
 */
#include "files/FilePicker.h"

#include <algorithm>

#include "files/FilesContext.h"
#include "tui/PopUp.h"
#include "platform/pc/Colours.h"
#include "platform/pc/Keys.h"
#include "platform/system/FileServices.h"
#include "tui/Prompts.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::files {
namespace {

namespace colour = platform::colour;

// A page is four columns of 15 rows. A bar of 14 in a column step of 15 leaves one cell free
// between neighbours.
constexpr int kPageSize = 60;
constexpr int kColumns = 4;
constexpr int kColumnStep = 15;
constexpr int kBarWidth = 14;

// Scan codes of the keys the picker answers.
constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kPageUp = 73, kPageDown = 81;

// The box's frame, in screen coordinates, and its interior as the output
// window: black on light grey inside a white-on-red single-line frame.
constexpr int kBoxLeft = 8, kBoxTop = 5, kBoxRight = 71;

// Holds a reference to the entries and a view of the title, so both must outlive it. The list must
// not be empty: the first page draws its bar on entry 1 at once, and columnOf and yOf divide by
// rows_, which would be 0.
class Picker {
 public:
  Picker(tui::Toolkit& toolkit, const std::vector<std::string>& entries, std::string_view title)
      : console_(toolkit.console),
        entries_(entries),
        title_(title),
        count_(int(entries.size())),
        rows_(PickerRows(count_)) {}

  // The chosen name, or an empty text after Escape.
  std::string run() {
    // The box comes first because it sets the output window that drawPage clears and writes in.
    drawBox();
    drawPage();
    for (;;) {
      const std::uint8_t key = console_.getKey();
      if (key == platform::keys::kEnter) return entries_[std::size_t(selected_ - 1)];
      if (key == platform::keys::kEsc) return {};
      // A zero announces an extended key, and the next getKey delivers its scan code. Both must be
      // read, or the scan code would be taken for an ordinary key.
      if (key == 0) onExtendedKey(console_.getKey());
    }
  }

 private:
  int pageEnd() const { return std::min(first_ + kPageSize, count_); }
  // Entries run down each column before the next begins. On the second page, with first_ 60 and 15
  // rows, entry 78 has offset 17: column 1, so x is 17, and row 2 within it, so y is 5.
  int columnOf(int index) const { return (index - first_ - 1) / rows_; }
  int xOf(int index) const { return 2 + kColumnStep * columnOf(index); }
  int yOf(int index) const { return 3 + (index - first_ - 1) % rows_; }

  void plain() {
    console_.setTextColour(colour::kBlack);
    console_.setBackground(colour::kLightGrey);
  }

  void drawBox() {
    tui::FullScreenWindow(console_);
    console_.setTextColour(colour::kWhite);
    console_.setBackground(colour::kRed);
    const int bottom = rows_ + 9;
    const auto horizontal = [&](int row, std::uint8_t left, std::uint8_t right) {
      console_.moveCursor(kBoxLeft, row);
      console_.writeChar(left);
      for (int x = kBoxLeft + 1; x < kBoxRight; ++x) console_.writeChar(tui::BoxChars[1]);
      console_.writeChar(right);
    };
    horizontal(kBoxTop, tui::BoxChars[5], tui::BoxChars[6]);
    for (int row = kBoxTop + 1; row < bottom; ++row) {
      console_.moveCursor(kBoxLeft, row);
      console_.writeChar(tui::BoxChars[3]);
      console_.moveCursor(kBoxRight, row);
      console_.writeChar(tui::BoxChars[3]);
    }
    // The bottom right corner is the screen's last cell only for a box that
    // reaches row 25, which no page does (at most row 24).
    horizontal(bottom, tui::BoxChars[7], tui::BoxChars[8]);
    // From here on, cursor positions count from the window's corner, which is what xOf and yOf
    // assume. The frame had to be drawn before this, in screen coordinates.
    console_.setOutputWindow(kBoxLeft + 1, kBoxTop + 1, kBoxRight - 1, rows_ + 8);
    plain();
  }

  void drawPage() {
    plain();
    console_.clearWindow();
    tui::CentreLine(console_, 1, title_);
    // Shown only while another page follows; exactly 60 entries give no hint.
    if (first_ + kPageSize < count_) console_.writeText("    PgDn for More");
    for (int index = first_ + 1; index <= pageEnd(); ++index) {
      console_.moveCursor(xOf(index), yOf(index));
      // The blank keeps the name in the same place as in the bar, which also starts with one.
      console_.writeChar(' ');
      console_.writeText(entries_[std::size_t(index - 1)]);
    }
    // A new page starts with the bar on its first entry. The old page has been cleared, so there
    // is no old bar to take away.
    selected_ = first_ + 1;
    drawBar(true);
  }

  void drawBar(bool on) {
    if (on) {
      console_.setTextColour(colour::kWhite);
      console_.setBackground(colour::kRed);
    } else {
      plain();
    }
    console_.moveCursor(xOf(selected_), yOf(selected_));
    // Padding to the full width colours the whole bar when it is on and wipes all of it when it is
    // off.
    console_.writeText(tui::PadText(" " + entries_[std::size_t(selected_ - 1)], kBarWidth));
    plain();
  }

  void moveTo(int index) {
    // The old bar must go while selected_ still names its entry, since drawBar finds its place
    // from selected_.
    drawBar(false);
    selected_ = index;
    drawBar(true);
  }

  // A key that cannot act is ignored without a sound.
  void onExtendedKey(std::uint8_t scanCode) {
    switch (scanCode) {
      case kUp:
        // Up and Down follow the list order, so they cross from one column into the next, but they
        // stop at the ends of the page.
        if (selected_ > first_ + 1) moveTo(selected_ - 1);
        break;
      case kDown:
        if (selected_ < pageEnd()) moveTo(selected_ + 1);
        break;
      case kLeft:
        if (columnOf(selected_) > 0) moveTo(selected_ - rows_);
        break;
      case kRight:
        // The last column may be short, so the target must exist. Ten entries make 3 rows: from 7
        // the bar goes to 10, but from 8 it would reach 11, and the key is ignored.
        if (selected_ + rows_ <= pageEnd()) moveTo(selected_ + rows_);
        break;
      case kPageUp:
        if (first_ > 0) {
          first_ -= kPageSize;
          drawPage();
        }
        break;
      case kPageDown:
        if (first_ + kPageSize < count_) {
          first_ += kPageSize;
          drawPage();
        }
        break;
      default:
        break;
    }
  }

  tui::Console& console_;
  const std::vector<std::string>& entries_;
  std::string_view title_;
  int count_;
  int rows_;
  int first_ = 0;     // index before the page's first entry: 0, 60, 120, ...
  int selected_ = 1;  // 1-based over the whole list
};

}  // namespace

std::string ExpandName(std::string_view name) {
  const std::string parsed = platform::ParseFileName(name.substr(0, 13));
  return parsed.substr(0, 8) + "." + parsed.substr(8, 3);
}

bool MatchName(std::string_view expandedName, std::string_view expandedMask) {
  if (expandedName.size() != expandedMask.size()) return false;
  for (std::size_t i = 0; i < expandedMask.size(); ++i) {
    const char m = expandedMask[i];
    if (m == '?') continue;
    // Folds only a to z, so other bytes must match exactly.
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    if (upper(m) != upper(expandedName[i])) return false;
  }
  return true;
}

std::vector<std::string> MatchingNames(const std::vector<std::string>& names,
                                       std::string_view expandedMask) {
  std::vector<std::string> matching;
  for (const auto& name : names) {
    // The test for an empty name guards front(). The cast is needed because char may be signed,
    // and then 0xE5 would never compare equal.
    if (name.empty() || name.front() == '.' || std::uint8_t(name.front()) == 0xE5) continue;
    if (MatchName(ExpandName(name), expandedMask)) matching.push_back(name);
  }
  // Byte order; std::string compares its chars as unsigned, and a name that
  // is a prefix of another comes first.
  std::sort(matching.begin(), matching.end());
  return matching;
}

int PickerRows(int count) {
  // 10 entries give 13 / 4 = 3 rows and 60 give 63 / 4 = 15. Beyond one page the value stays 15,
  // so the box keeps its size on a short last page.
  return count > kPageSize ? 15 : (count + kColumns - 1) / kColumns;
}

void PickFromNames(tui::Toolkit& toolkit, const std::vector<std::string>& names, std::string& spec,
                   std::string_view title) {
  auto& console = toolkit.console;
  tui::PopUp popUp(console);
  // MatchName needs both sides in the 12-character form, so the mask is expanded before the names
  // are filtered.
  spec = ExpandName(spec);
  const std::vector<std::string> entries = MatchingNames(names, spec);
  if (entries.empty()) {
    console.brightOn();
    tui::CentreLine(console, 8, "No such files were found...");
    tui::AttentionBeep(console);
    tui::WaitKeyPrompt(toolkit);
    popUp.close();
    // The mask must not stay in spec, where the caller would take it for a chosen name.
    spec.clear();
    return;
  }
  spec = Picker(toolkit, entries, title).run();
}

void PickFile(FilesContext& context, std::string& spec, std::string_view title) {
  std::vector<platform::DirectoryEntry> entries;
  std::error_code error;
  // A directory that cannot be read lists nothing, which the picker reports.
  platform::ListDirectory(context.directory, entries, error);
  std::vector<std::string> names;
  names.reserve(entries.size());
  // Only the name is carried over, so subdirectories appear in the list just like files.
  for (const auto& entry : entries) names.push_back(entry.name);
  PickFromNames(context.game.toolkit, names, spec, title);
}

}  // namespace rookline::files
