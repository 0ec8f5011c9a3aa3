// Bytes written to the terminal per present, for the changes a station
// makes: the whole screen changing, one cell changing, one typed character
// echoed in the Message Window, and the Message Window scrolling. The
// terminal writer writes into a file; the figure is the growth of that file
// per present.
// Run with a terminal type as argument 0 (xterm-256color) or 1 (linux).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/event/Clock.h"
#include "platform/pc/KeyBuffer.h"
#include "support/ScriptedWaiter.h"
#include "platform/pc/Speaker.h"
#include "platform/terminal/TerminalDisplay.h"
#include "platform/terminal/TerminalScreen.h"
#include "platform/pc/VideoMemory.h"
#include "tui/Console.h"

namespace {

using namespace rookline;

constexpr const char* kTerminalTypes[] = {"xterm-256color", "linux"};

// A station's screen presented through the terminal writer into a file.
struct Rig {
  explicit Rig(const char* terminalType) {
    std::string error;
    screen = platform::TerminalScreen::open(out, in, terminalType, {25, 80}, error);
    if (!screen) throw std::runtime_error(error);
    display = std::make_unique<platform::TerminalDisplay>(video, *screen);
    display->present();
  }
  ~Rig() {
    display.reset();
    screen.reset();
    std::fclose(out);
    std::fclose(in);
  }
  long written() const { return long(lseek(fileno(out), 0, SEEK_CUR)); }
  // Presents what changed; the bytes it took.
  long present() {
    const long before = written();
    display->present();
    return written() - before;
  }
  // Keeps the file small over long runs; the writer keeps writing at the start.
  void rewind() {
    if (written() < (1L << 24)) return;
    [[maybe_unused]] const int truncated = ftruncate(fileno(out), 0);
    lseek(fileno(out), 0, SEEK_SET);
  }

  std::FILE* out = std::tmpfile();
  std::FILE* in = std::fopen("/dev/null", "r");
  testing::FakeClock clock;
  platform::VideoMemory video;
  std::unique_ptr<platform::TerminalScreen> screen;
  std::unique_ptr<platform::TerminalDisplay> display;
};

// Pseudo-random bytes, the same on every run. Random content keeps a writer
// from finding rows it could scroll into place instead of drawing them.
struct Noise {
  std::uint32_t seed = 12345;
  std::uint8_t next() {
    seed = seed * 1103515245u + 12345u;
    return std::uint8_t(seed >> 16);
  }
};

void Report(benchmark::State& state, long bytes, long presents) {
  state.counters["bytes_per_present"] = double(bytes) / double(presents ? presents : 1);
  state.SetLabel(kTerminalTypes[state.range(0)]);
}

// Every cell gets a new character; the colour stays (a page of green text,
// the ordinary text colour).
void FullScreenText(benchmark::State& state) {
  Rig rig(kTerminalTypes[state.range(0)]);
  long bytes = 0, presents = 0;
  Noise noise;
  for (auto _ : state) {
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        rig.video.put(column, row, std::uint8_t('A' + noise.next() % 26), 0x02);
    bytes += rig.present();
    ++presents;
    rig.rewind();
  }
  Report(state, bytes, presents);
}

// Every cell gets a new character and a new colour (the worst case).
void FullScreenColours(benchmark::State& state) {
  Rig rig(kTerminalTypes[state.range(0)]);
  long bytes = 0, presents = 0;
  Noise noise;
  for (auto _ : state) {
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        rig.video.put(column, row, noise.next(), noise.next());
    bytes += rig.present();
    ++presents;
    rig.rewind();
  }
  Report(state, bytes, presents);
}

// One cell away from the cursor changes.
void OneChangedCell(benchmark::State& state) {
  Rig rig(kTerminalTypes[state.range(0)]);
  rig.video.setCursor(5, 5);
  rig.present();
  long bytes = 0, presents = 0;
  int flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    rig.video.put(40, 17, flip ? 'x' : 'o', 0x1E);
    bytes += rig.present();
    ++presents;
    rig.rewind();
  }
  Report(state, bytes, presents);
}

// A console writing into the Message Window of the rig's screen.
struct MessageWindowConsole {
  explicit MessageWindowConsole(Rig& rig)
      : waiter(rig.clock, keys), console(rig.video, keys, waiter, rig.clock, speaker) {
    console.setOutputWindow(2, 2, 78, 8);
  }
  platform::KeyBuffer keys;
  testing::ScriptedWaiter waiter;
  platform::BellSpeaker speaker{nullptr};
  tui::Console console;
};

// A character typed into the Message Window: the console writes it at the
// cursor and moves the cursor on.
void TypedCharacterEchoed(benchmark::State& state) {
  Rig rig(kTerminalTypes[state.range(0)]);
  MessageWindowConsole chat(rig);
  tui::Console& console = chat.console;
  console.setTextColour(2);  // green, the ordinary text colour
  rig.present();
  long bytes = 0, presents = 0;
  int typed = 0;
  for (auto _ : state) {
    console.writeChar(std::uint8_t('a' + typed % 26));
    bytes += rig.present();
    ++presents;
    if (++typed % 70 == 0) {
      // Back to the start of the line, outside the measurement, so no
      // figure includes a wrap.
      state.PauseTiming();
      console.moveCursor(1, 1);
      rig.present();
      rig.rewind();
      state.ResumeTiming();
    }
  }
  Report(state, bytes, presents);
}

// A line end at the bottom of a full Message Window scrolls its seven rows.
void MessageWindowScrolls(benchmark::State& state) {
  Rig rig(kTerminalTypes[state.range(0)]);
  MessageWindowConsole chat(rig);
  tui::Console& console = chat.console;
  for (int line = 0; line < 7; ++line)
    console.writeText("A line of chat typed by the other player.\r\n");
  rig.present();
  long bytes = 0, presents = 0;
  long line = 0;
  for (auto _ : state) {
    console.writeText("Line " + std::to_string(++line) +
                      " of chat, and it scrolls the window.\r\n");
    bytes += rig.present();
    ++presents;
    rig.rewind();
  }
  Report(state, bytes, presents);
}

BENCHMARK(FullScreenText)->Arg(0)->Arg(1);
BENCHMARK(FullScreenColours)->Arg(0)->Arg(1);
BENCHMARK(OneChangedCell)->Arg(0)->Arg(1);
BENCHMARK(TypedCharacterEchoed)->Arg(0)->Arg(1);
BENCHMARK(MessageWindowScrolls)->Arg(0)->Arg(1);

}  // namespace
