#pragma once
// The real terminal for one station: its keyboard as an event source that
// fills the key buffer, video memory drawn on it before every wait, its bell
// for the speaker, and its signals. While a session lives the terminal is
// the program's (alternate screen, keys unechoed, flow control off); when it
// ends, however the program ends, the terminal is as it was.
//
// Ctrl-C, SIGTERM, SIGHUP, every other signal whose default is to end
// the process, and a SIGQUIT, SIGABRT or the like that was sent end the run
// in order: service() throws EndProgram{128 + signal} saying which, so the
// station unwinds, hangs up and closes its files. Ctrl-Z hands the terminal back and stops; on return the screen is
// drawn whole. A terminal smaller than 80x25 shows a notice and the program
// waits, its state untouched, until the terminal is made larger.
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/BellLimit.h"
#include "platform/terminal/DisplayChoices.h"
#include "platform/terminal/ShownScreen.h"
#include "platform/event/Time.h"
#include "platform/pc/KeyBuffer.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/TerminalSignals.h"
#include "platform/event/EventSource.h"
#include "platform/pc/VideoMemory.h"

namespace rookline::platform {

class Clock;
class PollWaiter;
class TerminalDisplay;
class TerminalModes;
class TerminalScreen;

struct TerminalOptions {
  int inputFd = 0;
  int outputFd = 1;
  std::string terminalType;  // empty: $TERM
  DisplayChoices display;
  // With no LC_ALL, LC_CTYPE or LANG set, take the terminal to be UTF-8
  // rather than ASCII (a guest's station: ssh passes no locale).
  bool utf8WhenLocaleUnset = false;
};

class TerminalSession final : public EventSource {
 public:
  // Takes over the terminal. Null, with the reason in error, when it cannot:
  // input or output is not a terminal, unknown TERM. Characters follow the
  // locale's character set (LC_ALL, LC_CTYPE, LANG).
  // video, keys and clock outlive the session.
  // Whether standard input and output are both terminals.
  static bool standardStreamsAreTerminals();
  static std::unique_ptr<TerminalSession> open(const VideoMemory& video, KeyBuffer& keys,
                                               const Clock& clock, std::string& error,
                                               const TerminalOptions& options = {});
  ~TerminalSession() override;

  // Becomes one of the waiter's sources and presents the screen before the
  // waiter blocks. The session outlives the waiter.
  void attach(PollWaiter& waiter);

  // Shows what changed; on a terminal too small,
  // shows the notice and waits until it is made larger.
  void present();
  // What finds the chess pieces on the screen, so they are drawn in the
  // player's piece style; null for none. It must outlive its use.
  void findPiecesWith(PieceFinder finder);
  // The file the program writes if it fails (a crash, an abort in it),
  // with the notes for standard error; false when it cannot be armed.
  bool keepOnFailure(const FileToKeep& file);
  void keepNothingOnFailure();
  // Rings the terminal's bell, unless it has rung too often (BellLimit).
  void ring();
  // The terminal type and what was chosen for it, for the diagnostic log.
  std::string description() const;

  // Reads the keys typed and the signals that came; may throw EndProgram.
  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;
  TimePoint nextDeadline() const override;

 private:
  TerminalSession(const VideoMemory& video, KeyBuffer& keys, const Clock& clock,
                  const TerminalOptions& options);
  void handleSignals();
  // Reads what is waiting on the input, if anything; false at its end.
  bool readInput(bool keep);
  void suspend();
  void resume();
  void waitUntilLargeEnough();

  const Clock& clock_;
  TerminalOptions options_;
  std::unique_ptr<TerminalSignals> signals_;
  std::unique_ptr<TerminalModes> modes_;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  std::unique_ptr<TerminalScreen> screen_;
  std::unique_ptr<TerminalDisplay> display_;
  KeyDecoder decoder_;
  PieceStyle pieceStyle_ = PieceStyle::Pc;
  BellLimit bellLimit_;
};

}  // namespace rookline::platform
