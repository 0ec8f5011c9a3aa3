/*
 * Loads, edits and saves the station's settings, and decides what a file failure does.
 * TakeConfigFile parses the file for both readers; when it finds nothing usable,
 * ReadConfigOrStartValues just resets the six settings, while ReadConfig also shows the notice and
 * runs EditCommConfig, which ends by writing the file. A ConfigFailure passed down these calls
 * picks between throwing EndProgram and a message box. The caller's CommConfig is changed in place
 * throughout, so an edit stays in force even when saving it failed.
 */
#include "comm/Configuration.h"

#include <array>
#include <string_view>
#include <system_error>

#include "platform/system/FileServices.h"
#include "platform/system/EndProgram.h"
#include "tui/PopUp.h"
#include "tui/ColourPicker.h"
#include "tui/Keyboard.h"
#include "tui/Prompts.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::comm {
namespace {

constexpr std::size_t kNumberLineLength = 10;
// Applied on reading, editing and writing alike, so a prefix too long in memory is cut and never
// makes the file's fourth line longer than this.
constexpr std::size_t kPrefixLength = 25;

// The player is told, in a box that fits the screen, and the station runs on.
void TellIoError(tui::Toolkit& toolkit, const char* what, const std::string& fileName,
                 const std::error_code& error) {
  // `what` has to complete the sentence: "read from" gives "Settings not read from rookline.cfg :
  // " and then the system's error text. EndWithIoError takes a bare verb instead.
  std::string message = std::string("Settings not ") + what + " " + fileName + " : " + error.message();
  tui::StrikeAnyKey(toolkit, tui::Cut(message, 69));
}

[[noreturn]] void EndWithIoError(const char* what, const std::filesystem::path& directory,
                                 const std::string& fileName, const std::error_code& error) {
  const std::string path = platform::PathInDirectory(directory, fileName).string();
  throw EndProgram{kConfigIoErrorExit, std::string("cannot ") + what + " the configuration file " +
                                           (path.empty() ? fileName : path) + ": " +
                                           error.message()};
}

// Changes ASCII letters only and ignores the locale; any other character passes through as it is.
char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

}  // namespace

// The order here must match the indexes TakeConfigFile reads, since the lines carry no labels. The
// start values begin "1", "2400", "T" and an empty prefix line, which still has to be there to
// keep the colours in fifth and sixth place.
std::vector<std::string> ConfigLines(const CommConfig& config) {
  return {std::to_string(config.port),        std::to_string(config.baud),
          std::string(1, config.dialMethod),  tui::Cut(config.dialPrefix, kPrefixLength),
          std::to_string(config.blackColour), std::to_string(config.whiteColour)};
}

void ShowFirstRunNotice(tui::Toolkit& toolkit) {
  tui::Console& console = toolkit.console;
  struct NoticeLine {
    int row;
    std::string_view text;
  };
  static constexpr std::array<NoticeLine, 7> kNotice = {{
      {2, "ATTENTION :"},
      {4, "I see no configuration file here.  I would like you to tell"},
      {5, "me what COMM PORT, BAUD RATE, DIALING METHOD (Pulse or tone),"},
      {6, "DIALING PREFIX (what to dial before the number, if anything),"},
      {7, "and colors that you wish me to use."},
      {9, "If you do not know what to enter for these things, just hit <ENTER>"},
      {10, "when you are asked and I will use the default values for them."},
  }};
  console.clearWindow();
  tui::AttentionBeep(console);
  for (const NoticeLine& line : kNotice) tui::CentreLine(console, line.row, line.text);
  tui::WaitKeyPrompt(toolkit);
}

namespace {

// Reads the file into the config; false when there is none to take (no
// file, or one without a dialling method). A read failure is handled as
// `onFailure` says, and counts as read.
bool TakeConfigFile(tui::Toolkit& toolkit, CommConfig& config,
                    const std::filesystem::path& directory, ConfigFailure onFailure) {
  platform::TextReader reader;
  bool usable = reader.open(directory, config.fileName);
  if (usable) {
    // How much of each line counts: numbers 10 characters, the method its
    // first, the prefix 25; the rest of a line is skipped.
    static constexpr std::array<std::size_t, 6> kLengths = {
        kNumberLineLength, kNumberLineLength, 1,
        kPrefixLength,     kNumberLineLength, kNumberLineLength};
    std::array<std::string, 6> lines;
    std::size_t present = 0;
    while (present < lines.size() && !reader.atEndOfFile()) {
      lines[present] = reader.readTextLine(kLengths[present]);
      ++present;
    }
    // Checked before anything is copied into the config, so a failure halfway leaves the old
    // settings whole. Returning true then keeps ReadConfig from running the dialog, which would
    // write over the file.
    if (reader.failed()) {
      if (onFailure == ConfigFailure::EndRun)
        EndWithIoError("read", directory, config.fileName, reader.error());
      TellIoError(toolkit, "read from", config.fileName, reader.error());
      return true;
    }
    reader.close();
    // Without a third line there is no dialling method to take; such a file
    // is treated like a missing one rather than sending a line end to the
    // modem as the method.
    usable = present >= 3 && !lines[2].empty();
    // Three lines are enough: with a file of only "1", "2400" and "T", present is 3 and the last
    // three entries stay empty, so the prefix becomes empty and both colours are converted from
    // empty text.
    if (usable) {
      config.port = tui::NumberValue16(lines[0]);
      config.baud = tui::NumberValue16(lines[1]);
      config.dialMethod = lines[2][0];
      config.dialPrefix = lines[3];
      config.blackColour = tui::NumberValue16(lines[4]);
      config.whiteColour = tui::NumberValue16(lines[5]);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadConfigOrStartValues(tui::Toolkit& toolkit, CommConfig& config,
                             const std::filesystem::path& directory) {
  if (TakeConfigFile(toolkit, config, directory, ConfigFailure::EndRun)) return true;
  SetFileSettingsToStart(config);
  return false;
}

void ReadConfig(tui::Toolkit& toolkit, CommConfig& config, const std::filesystem::path& directory,
                ConfigFailure onFailure) {
  if (TakeConfigFile(toolkit, config, directory, onFailure)) return;
  ShowFirstRunNotice(toolkit);
  // Must come before the dialog, which offers whatever the config holds: the notice has just
  // promised default values to a player who only presses <ENTER>. The file name is not reset, so
  // the dialog writes the file that was looked for.
  SetFileSettingsToStart(config);
  EditCommConfig(toolkit, config, directory, onFailure);  // which writes the file
}

void WriteConfig(CommConfig& config, const std::filesystem::path& directory) {
  config.dialMethod = UpperLetter(config.dialMethod);
  std::error_code error;
  if (!platform::WriteTextFile(directory, config.fileName, ConfigLines(config), error))
    EndWithIoError("write", directory, config.fileName, error);
}

bool WriteConfig(tui::Toolkit& toolkit, CommConfig& config, const std::filesystem::path& directory,
                 ConfigFailure onFailure) {
  // The other overload throws on failure, so false is returned only with TellAndRunOn.
  if (onFailure == ConfigFailure::EndRun) {
    WriteConfig(config, directory);
    return true;
  }
  config.dialMethod = UpperLetter(config.dialMethod);
  std::error_code error;
  if (platform::WriteTextFile(directory, config.fileName, ConfigLines(config), error)) return true;
  TellIoError(toolkit, "saved to", config.fileName, error);
  return false;
}

bool EditCommConfig(tui::Toolkit& toolkit, CommConfig& config,
                    const std::filesystem::path& directory, ConfigFailure onFailure) {
  tui::Console& console = toolkit.console;
  tui::PopUp popUp(console);
  tui::ScreenHeading(toolkit, "Entering Communications Parameters");

  // Writes the label in the black-piece colour and leaves the white-piece colour set for the field
  // after it. The number and prefix fields take their place from the cursor, so each must be
  // edited straight after its prompt.
  const auto prompt = [&](int row, std::string_view text) {
    console.setTextColour(config.blackColour);
    tui::WriteAt(console, row, 1, text);
    console.setTextColour(config.whiteColour);
  };
  prompt(7, "Enter communications port : ");
  tui::EditNumber(toolkit, config.port, 1, console.cursorColumn(), console.cursorRow());
  prompt(8, "Enter baud rate           : ");
  tui::EditNumber(toolkit, config.baud, 5, console.cursorColumn(), console.cursorRow());
  prompt(9, "<P>ulse or <T>one dial    : ");
  for (;;) {
    // The label is 28 characters from column 1, so the field starts at column 29 of row 9. The
    // position is fixed because the hint on row 19 is written between two rounds of the loop;
    // changing the label's length means changing the 29.
    tui::EditChar(toolkit, config.dialMethod, 29, 9);
    if (config.dialMethod == 'P' || config.dialMethod == 'T') break;
    tui::CentreLine(console, 19, "Strike either P or T, please");
  }
  prompt(10, "Enter dialing prefix      : ");
  config.dialPrefix = tui::Cut(config.dialPrefix, kPrefixLength);
  tui::EditLine(toolkit, config.dialPrefix, int(kPrefixLength), console.cursorColumn(),
                console.cursorRow());

  // White goes first here, though CommConfig declares black first; both are 16-bit integers, so a
  // swap would compile unnoticed.
  tui::ChoosePieceColours(toolkit, config.whiteColour, config.blackColour);
  return WriteConfig(toolkit, config, directory, onFailure);
}

}  // namespace rookline::comm
