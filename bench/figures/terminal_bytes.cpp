// Bytes a station writes to its terminal for what its players do most: a
// typed character echoed in the Message Window, a board redrawn after a
// move, a full-screen pop-up opening and closing; each against a repaint of
// all 2000 cells of the same screen. The station is the Local Node's screen
// after start-up, driven headless by script; its display draws through the
// real curses writer into a file, for each terminal type given (default
// xterm-256color and linux).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "comm/LineOutput.h"
#include "comm/ModemControl.h"
#include "game/BoardDisplay.h"
#include "node/CommandInterpreter.h"
#include "node/Startup.h"
#include "node/Station.h"
#include "platform/event/Clock.h"
#include "platform/pc/KeyBuffer.h"
#include "platform/pc/Speaker.h"
#include "platform/pc/VideoMemory.h"
#include "platform/terminal/TerminalDisplay.h"
#include "platform/terminal/TerminalScreen.h"
#include "support/Figures.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedWaiter.h"
#include "tui/Windows.h"

namespace {

using namespace rookline;
using namespace rookline::bench;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_terminal_bytes: %s\n", what.c_str());
  std::_Exit(1);
}

// A Local Node's station on a fake clock, its screen drawn by curses into a
// file.
struct Rig {
  explicit Rig(const std::string& terminalType) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rookline-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a directory");
    directory = pattern;
    std::ofstream(directory / "rookline.cfg", std::ios::binary)
        << "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";
    station = std::make_unique<node::Station>(
        node::Machine{video, keys, script, clock, speaker, wiring, directory});

    std::string error;
    screen = platform::TerminalScreen::open(out, in, terminalType, {25, 80}, error);
    if (!screen) Fail(error);
    display = std::make_unique<platform::TerminalDisplay>(video, *screen);
  }
  ~Rig() {
    display.reset();
    screen.reset();
    std::fclose(out);
    std::fclose(in);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  long written() const { return long(lseek(fileno(out), 0, SEEK_CUR)); }
  // Presents what changed; the bytes sent.
  long present() {
    const long before = written();
    display->present();
    return written() - before;
  }
  // The whole screen drawn again, as after a resize.
  long repaint() {
    const long before = written();
    display->resized();
    display->present();
    return written() - before;
  }

  // The Local Node's screen as its loop begins: the two framed windows, the
  // ordinary text colour, the board; its port open, as the modem's start
  // leaves it.
  void startLocalNode() {
    auto& console = station->console;
    auto& toolkit = station->toolkit;
    node::SetUpProgram(*station);
    if (!station->port.openPort(1, 2400, 'N', 8, 1)) Fail("the port did not open");
    tui::FullScreenWindow(console);
    tui::RestoreScreen(console, station->blankScreen);
    console.setTextColour(3);
    tui::SelectWindow(console, toolkit.boardWindow);
    tui::SelectWindow(console, toolkit.messageWindow);
    console.clearWindow();
    station->line.echoChar(comm::BlackColourCode, comm::EchoTo::Screen);
    game::DrawBoard(station->gameContext);
  }

  std::FILE* out = std::tmpfile();
  std::FILE* in = std::fopen("/dev/null", "r");
  std::filesystem::path directory;
  testing::FakeClock clock;
  platform::VideoMemory video;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter script{clock, keys};
  platform::BellSpeaker speaker{nullptr};
  testing::MemoryDevice device;
  testing::FixedWiring wiring{&device, nullptr};
  std::unique_ptr<node::Station> station;
  std::unique_ptr<platform::TerminalScreen> screen;
  std::unique_ptr<platform::TerminalDisplay> display;
};

void Measure(const std::string& type) {
  Rig rig(type);
  auto& station = *rig.station;
  rig.startLocalNode();
  rig.present();
  const long repaint = rig.repaint();
  const std::string reference = "all 2000 cells of the screen, " + type;
  const std::string on = " (" + type + ")";

  // The game's first move, with the players' names asked.
  rig.script.keys("Ann\rBob\r");
  node::InterpretCommand(station, "G1F3");
  rig.present();

  // A word typed in the Message Window, each character presented alone.
  std::vector<double> typed;
  for (const char c : std::string("hello")) {
    station.line.echoChar(std::uint8_t(c), comm::EchoTo::Screen);
    typed.push_back(double(rig.present()));
  }
  const double character = Percentile(typed, 50);
  Print({"terminal bytes, one typed character" + on, character, double(repaint), "bytes", reference,
         "< 16 bytes", character < 16});

  // The board after the next move: DrawBoard clears the Board Window and
  // writes it again, presented once the station waits.
  node::InterpretCommand(station, "G8F6");
  const long board = rig.present();
  Print({"terminal bytes, board redraw after a move" + on, double(board), double(repaint), "bytes",
         reference, "< 3 KB", board < 3072});
  // The same when the screen was presented between the clear and the
  // drawing, as a Remote Node does when a frame arrives in pieces.
  tui::SelectWindow(station.console, station.toolkit.boardWindow);
  station.console.clearWindow();
  tui::SelectWindow(station.console, station.toolkit.messageWindow);
  rig.present();
  node::InterpretCommand(station, "F3G1");
  const long emptyBoard = rig.present();
  Print({"terminal bytes, board drawn in an empty Board Window" + on, double(emptyBoard),
         double(repaint), "bytes", reference, "< 3 KB", emptyBoard < 3072});

  // The dial window over the whole screen, and the screen back after Esc.
  long opened = 0;
  rig.script.call([&] { opened = rig.present(); });
  rig.script.key(27);
  comm::ModemControl(station.toolkit, station.line, station.config)
      .dialCommand(station.line.call.dialNumber);
  const long closed = rig.present();
  // The same screen drawn whole, as a resize would: what closing the
  // pop-up must not cost more than.
  const long sameScreen = rig.repaint();
  if (opened == 0 || closed == 0) Fail("the dial window did not show");
  Print({"terminal bytes, full-screen pop-up opens (dial window)" + on, double(opened),
         double(repaint), "bytes", reference, "", true});
  Print({"terminal bytes, full-screen pop-up closes" + on, double(closed), double(sameScreen),
         "bytes", "the screen it uncovers drawn whole, " + type, "<= 1x", closed <= sameScreen});
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> types;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') types.push_back(argv[i]);
  if (types.empty()) types = {"xterm-256color", "linux"};
  for (const auto& type : types) Measure(type);
  return 0;
}
