#pragma once
// A whole station on a thread of its own, as a process would run it: the
// system clock, a PollWaiter, the built-in modem on 127.0.0.1, a keyboard
// fed through a pipe and a display that presents changes before every wait
// to a terminal that shows nothing. Its own directory holds a configuration
// file, so the run starts without the first-run dialog.
//
// Whenever the display presents a change to that terminal, the waiter's hook
// keeps a copy of video memory with the time; other threads wait on these
// copies and read them. The copy is what the terminal shows from then on.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "node/GameClock.h"
#include "node/Station.h"
#include "platform/event/Clock.h"
#include "platform/modem/HayesModem.h"
#include "platform/modem/LineKey.h"
#include "platform/pc/KeyBuffer.h"
#include "support/MemoryDevice.h"
#include "platform/event/PollWaiter.h"
#include "platform/pc/Speaker.h"
#include "platform/terminal/TerminalDisplay.h"
#include "platform/pc/VideoMemory.h"
#include "support/CountingDevice.h"
#include "support/HeadlessScreen.h"
#include "support/KeyPipe.h"

namespace rookline::bench {

// What a station's terminal showed after a present.
struct Snapshot {
  platform::VideoMemory::Bytes bytes{};
  int cursorColumn = 1;
  int cursorRow = 1;
  platform::TimePoint at{};
  std::uint64_t serial = 0;    // counts the changes seen
  std::uint64_t presents = 0;  // presents to the terminal so far

  // A screen row's characters between two columns (1-based, inclusive).
  std::string text(int row, int firstColumn = 1, int lastColumn = 80) const;
  // Whether any row of the given range holds the text.
  bool shows(std::string_view what, int firstRow = 1, int lastRow = 25) const;
};

// When a region of the screen (the Board Window, say) took a new content.
struct RegionChange {
  platform::TimePoint at;
  std::uint64_t hash;
};

struct ScreenRegion {
  int firstRow, lastRow, firstColumn, lastColumn;
  std::uint64_t hash(const platform::VideoMemory::Bytes& bytes) const;
};

// The Board Window's inside, where a board frame is drawn.
inline constexpr ScreenRegion kBoardWindow{11, 24, 2, 78};
// The Message Window's inside.
inline constexpr ScreenRegion kMessageWindow{2, 8, 2, 78};

class StationThread {
 public:
  // name: a word for messages; listenAddress: where the modem takes calls;
  // phoneBook: the text of its phone book file; referee: the station runs
  // with the referee on, as with --referee; with a line key, the station's
  // modem keeps its calls private.
  StationThread(std::string name, std::string listenAddress, std::string phoneBook,
                bool referee = false, std::optional<platform::LineKey> lineKey = std::nullopt);
  // Ends the run if it still goes (closing the keyboard), then removes the
  // station's directory.
  ~StationThread();

  // Before start(): the station runs its games on the clock, as with
  // --clock, ROOKLINE_LINE_DELAY and ROOKLINE_LINE_RATE.
  void setClock(const node::ClockOptions& options);
  void start();
  KeyPipe& keyboard() { return keyboard_; }
  const std::string& name() const { return name_; }
  // The station's directory: its saved games.
  const std::filesystem::path& directory() const { return directory_; }

  // The latest copy of the screen.
  Snapshot latest() const;
  // Waits, at most `timeout`, for a copy that satisfies the condition; false
  // when none came in time. The copy found goes to `found`.
  bool waitFor(const std::function<bool(const Snapshot&)>& condition,
               std::chrono::milliseconds timeout, Snapshot* found = nullptr) const;

  // Changes of the Board Window since the last call.
  std::vector<RegionChange> takeBoardChanges();

  // Bytes the station's serial port handed to the modem and took from it.
  std::uint64_t lineBytesSent() const { return line_.sent(); }
  std::uint64_t lineBytesReceived() const { return line_.received(); }
  // Presents that reached the terminal and cells drawn there.
  std::uint64_t presents() const { return screen_.flushes.load(); }
  // The longest time between two presents, counted from the last call of
  // watchPresentGaps() (which counts as a present).
  void watchPresentGaps() { screen_.watchGaps(); }
  std::chrono::nanoseconds longestPresentGap() const {
    return std::chrono::nanoseconds(screen_.longestGap.load());
  }
  std::uint64_t cellsDrawn() const { return screen_.cellsDrawn.load(); }
  // CPU time the station's thread used so far.
  std::chrono::nanoseconds cpuTime() const;

  // Ends the run (closes the keyboard) and waits, at most `timeout`, for it
  // to finish. False when the station did not stop.
  bool stop(std::chrono::milliseconds timeout);
  int exitCode() const { return exitCode_; }

 private:
  void beforeBlock();

  std::string name_;
  std::filesystem::path directory_;
  platform::SystemClock clock_;
  platform::VideoMemory video_;
  platform::KeyBuffer keys_;
  platform::PollWaiter waiter_{clock_};
  platform::BellSpeaker speaker_{nullptr};
  platform::HayesModem modem_;
  CountingDevice line_{modem_};
  testing::FixedWiring wiring_{&line_, nullptr};
  KeyPipe keyboard_{keys_};
  HeadlessScreen screen_;
  platform::TerminalDisplay display_{video_, screen_};
  std::unique_ptr<node::Station> station_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Snapshot latest_;
  std::uint64_t lastBoardHash_ = 0;
  std::vector<RegionChange> boardChanges_;
  bool finished_ = false;
  int exitCode_ = -1;
  std::thread thread_;
};

}  // namespace rookline::bench
