// Two stations in one process, each on its own thread with its own clock,
// waiter, video memory, keyboard and built-in modem, joined over 127.0.0.1
// as two machines would be. Keys go in through each station's keyboard
// pipe; what a station shows is read from the copy of its video memory it
// keeps whenever its display presents to its (headless) terminal.
//
// Figures:
// - move latency: from the last key of a move typed at the Remote Node to
//   the new board presented complete on the Remote's terminal, median and
//   99th percentile, against the time the same bytes take on a 2400 bit/s
//   line (10 bits a byte);
// - move latency with the referee on at the Local, and the referee's own
//   work for a move (checking it, and looking for check, mate, stalemate and
//   draws after it), timed alone, against the 0.1 ms it may add;
// - chat throughput: a burst typed at one station until its last byte is
//   shown at the other, both ways, against the loopback's own rate, with
//   the longest time the receiving screen went without a present meanwhile
//   (while bytes keep coming, a station presents about once a 16 ms frame).
// - the private line: the same bursts between two stations whose modems
//   share a line key, against the clear line's rate; and what the key
//   exchange adds to a call over 127.0.0.1 (from the connection made to both
//   ends through the handshake, against the connect itself), median and
//   99th percentile of many.
//
// --quick runs a few moves and a small burst, so CI keeps this working.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "game/Referee.h"
#include "platform/modem/PrivateLine.h"

#include "support/Figures.h"
#include "support/Loopback.h"
#include "support/StationThread.h"

namespace {

using namespace rookline;
using namespace rookline::bench;
using namespace std::chrono_literals;

constexpr std::uint8_t kDown = 0x50;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_two_stations: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void Expect(bool met, const std::string& what) {
  if (!met) Fail("timed out waiting for " + what);
}

// The text of the row the cursor stands on, up to the cursor.
std::string BeforeCursor(const Snapshot& s) {
  if (s.cursorColumn <= 1) return {};
  return s.text(s.cursorRow, 1, s.cursorColumn - 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Both stations from the title screen to a call that is up: the Remote
// answers, the Local dials the number its phone book has for the Remote.
void Connect(StationThread& local, StationThread& remote) {
  const auto menu = [](const Snapshot& s) { return s.shows("Local Player (place call)"); };
  Expect(remote.waitFor(menu, 20s), "the Remote's main menu");
  Expect(local.waitFor(menu, 20s), "the Local's main menu");
  remote.keyboard().typeExtended(kDown);
  remote.keyboard().typeExtended(kDown);
  remote.keyboard().type("\r");
  local.keyboard().typeExtended(kDown);
  local.keyboard().type("\r");
  Expect(remote.waitFor([](const Snapshot& s) { return s.shows("ATS0=1", 2, 8); }, 20s),
         "the Remote to set its modem to answer");
  Expect(local.waitFor([](const Snapshot& s) { return s.shows("White Player", 11, 24); }, 20s),
         "the Local's board");
  local.keyboard().type("[dial");
  Expect(local.waitFor([](const Snapshot& s) { return s.shows("Number :"); }, 10s),
         "the dial window");
  local.keyboard().type("5551234\r");
  const auto connected = [](const Snapshot& s) { return s.shows("CONNECT", 2, 8); };
  Expect(local.waitFor(connected, 20s), "the Local's CONNECT");
  Expect(remote.waitFor(connected, 20s), "the Remote's CONNECT");

  // The game's first move asks the Local for the players' names.
  remote.keyboard().type("[g1f3");
  Expect(
      local.waitFor([](const Snapshot& s) { return s.shows("Enter name of white player"); }, 10s),
      "the players' names");
  local.keyboard().type("Ann\rBob\r");
  Expect(
      remote.waitFor([](const Snapshot& s) { return s.shows("Black Player : Bob", 11, 24); }, 10s),
      "the first board at the Remote");
}

struct MoveSample {
  double latencyMs;
  std::uint64_t lineBytes;
};

// One move typed at the Remote: all but its last key first, then the last
// key, timed until the Remote's Board Window stands as the Local drew it.
MoveSample TypeMove(StationThread& local, StationThread& remote, const std::string& move) {
  const std::uint64_t before = kBoardWindow.hash(remote.latest().bytes);
  std::string head = "[";
  head.append(move, 0, 3);
  remote.keyboard().type(head);
  Expect(local.waitFor([&](const Snapshot& s) { return EndsWith(BeforeCursor(s), head); }, 10s),
         "the Local to show " + head);
  remote.takeBoardChanges();
  const std::uint64_t sentBefore = local.lineBytesSent() + remote.lineBytesSent();
  const auto typed = platform::SteadyClock::now();
  remote.keyboard().type(move.substr(3));

  // Done when the Remote's board is new and equal to the Local's.
  const auto deadline = typed + 10s;
  std::uint64_t final = 0;
  for (;;) {
    const Snapshot r = remote.latest();
    const std::uint64_t remoteBoard = kBoardWindow.hash(r.bytes);
    if (remoteBoard != before && remoteBoard == kBoardWindow.hash(local.latest().bytes)) {
      final = remoteBoard;
      break;
    }
    if (platform::SteadyClock::now() > deadline) {
      const Snapshot l = local.latest();
      for (int row = 1; row <= 25; ++row)
        std::fprintf(stderr, "%-80s|%s\n", l.text(row).c_str(), r.text(row).c_str());
      Fail("the Remote's board after " + move);
    }
    remote.waitFor([&](const Snapshot& s) { return s.serial != r.serial; }, 5ms);
  }
  for (const RegionChange& change : remote.takeBoardChanges())
    if (change.hash == final)
      return {Milliseconds(change.at - typed),
              local.lineBytesSent() + remote.lineBytesSent() - sentBefore};
  Fail("no record of the Remote's board after " + move);
}

// `setting` names how the Local runs ("" as by default).
void MoveLatency(StationThread& local, StationThread& remote, int moves,
                 const std::string& setting) {
  // Knights out and back: the program checks only whose piece moves.
  const char* cycle[] = {"g8f6", "f3g1", "f6g8", "g1f3"};
  std::vector<double> latencies;
  double bytes = 0;
  for (int i = 0; i < moves; ++i) {
    const MoveSample sample = TypeMove(local, remote, cycle[i % 4]);
    latencies.push_back(sample.latencyMs);
    bytes += double(sample.lineBytes);
  }
  const double bytesPerMove = bytes / moves;
  const double lineMs = bytesPerMove * 10 / 2400 * 1000;
  const std::string reference =
      "the move's " + std::to_string(int(bytesPerMove + 0.5)) + " line bytes at 2400 bit/s";
  const double median = Percentile(latencies, 50);
  const std::string of = " of " + std::to_string(moves) + ", to the Remote's terminal";
  Print({"move latency" + setting + ", median" + of, median, lineMs, "ms", reference, "< 2 ms", median < 2});
  Print({"move latency" + setting + ", 99th percentile" + of, Percentile(latencies, 99), lineMs, "ms", reference,
         "", true});
}

// What the referee adds to a move at the Local: the refusal check before it,
// carrying it out, and looking for check, mate, stalemate and draws after
// it, timed alone over the moves of random legal games.
void RefereeWork(int moves) {
  std::mt19937 random(24);
  std::vector<double> perMove;
  game::GameState record;
  game::Referee referee;
  game::StartGame(record, "12/17/26");
  for (int played = 0; played < moves;) {
    referee.follow(record);
    const std::vector<game::ChessMove> legal = referee.position().legalMoves();
    if (legal.empty() || referee.ending() != game::GameEnd::None || game::RecordFull(record)) {
      game::StartGame(record, "12/17/26");
      referee.restart();
      continue;
    }
    const game::Move move = legal[random() % legal.size()].squares;
    const auto start = platform::SteadyClock::now();
    referee.follow(record);
    const bool allowed = referee.refusal(move).empty();
    const std::optional<game::ChessMove> ruled =
        allowed ? referee.legalMove(move) : std::optional<game::ChessMove>();
    if (ruled && game::PlayMove(record, *ruled, "12/17/26")) referee.played(record, move);
    perMove.push_back(Milliseconds(platform::SteadyClock::now() - start));
    if (!allowed) Fail("the referee refused a legal move");
    ++played;
  }
  Print({"referee's work for a move at the Local (check it, play it, look for check, mate, "
         "stalemate, draws), median of " + std::to_string(moves),
         Percentile(perMove, 50), 0.1, "ms", "the 0.1 ms it may add", "< 0.1 ms",
         Percentile(perMove, 50) < 0.1});
  Print({"referee's work for a move, 99th percentile", Percentile(perMove, 99), 0.1, "ms",
         "the 0.1 ms it may add", "< 0.1 ms", Percentile(perMove, 99) < 0.1});
}

// A burst typed at `from` until its last line stands in the Message Window
// of `to`. Lines of 63 characters and a line end; nothing in them is a
// command or a code.
double ChatBurst(StationThread& from, StationThread& to, std::size_t bytes,
                 const std::string& name, double loopbackRate) {
  std::string burst;
  burst.reserve(bytes + 64);
  for (int line = 0; burst.size() + 64 < bytes; ++line) {
    char text[80];
    std::snprintf(text, sizeof text,
                  "%06d the quick brown fox jumps over the lazy dog, again %04d\r", line,
                  line % 10000);
    burst += text;
  }
  burst.resize(bytes - 20, '.');
  const std::string marker = "end of the burst " + name;
  burst += "\r" + marker + "\r";
  burst.resize(std::max(burst.size(), bytes), ' ');

  to.watchPresentGaps();
  const std::uint64_t presentsBefore = to.presents();
  const auto start = platform::SteadyClock::now();
  from.keyboard().type(burst);
  Snapshot shown;
  Expect(to.waitFor([&](const Snapshot& s) { return s.shows(marker, 2, 8); }, 600s, &shown),
         "the end of the burst at the other station");
  const double seconds = std::chrono::duration<double>(shown.at - start).count();
  const double rate = double(burst.size()) / seconds / 1e6;
  Print({"chat burst of " + std::to_string(burst.size() / 1024) + " KB, " + name, rate,
         loopbackRate / 1e6, "MB/s", "one TCP connection over 127.0.0.1, 4 KB pieces", "> 1 MB/s",
         rate > 1});
  // How long the receiving screen went without a present while the burst
  // came in, against the display's frame.
  Print({"longest time without a present at the receiver during the burst",
         Milliseconds(to.longestPresentGap()), 16, "ms", "the display's frame interval", "", true});
  // A present is one write to the terminal: a flood must not cost one a byte.
  const double presents = double(shown.presents - presentsBefore);
  Print({"terminal presents at the receiver during the burst", presents, double(burst.size()),
         "presents", "the burst's bytes", "< 0.01x", presents < double(burst.size()) / 100});
  // The sender's own screen has taken it all too before the next figure.
  Expect(from.waitFor([&](const Snapshot& s) { return s.shows(marker, 2, 8); }, 60s),
         "the end of the burst at the sending station");
  return rate;
}

// One side of the private line's handshake over a blocking socket.
bool Handshake(int fd, platform::PrivateHandshake& side) {
  using State = platform::PrivateHandshake::State;
  std::uint8_t buffer[128];
  while (true) {
    const auto out = side.takeOutput();
    if (!out.empty() && ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size()))
      return false;
    if (side.state() != State::Going) return side.state() == State::Done;
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, side.bytesWanted()), 0);
    if (n <= 0) return false;
    side.feed(std::span(buffer, std::size_t(n)));
  }
}

// One private call over 127.0.0.1: how long connect() took, and then how
// long until both ends were through the handshake, in milliseconds.
struct SetUp {
  double connection = 0;
  double afterConnection = 0;
};

SetUp CallSetUp(const platform::LineKey& key) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("no loopback listener");
  const auto start = platform::SteadyClock::now();
  bool answered = false;
  std::thread answerer([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    platform::PrivateHandshake side(platform::PrivateRole::Answerer, key);
    answered = fd >= 0 && Handshake(fd, side);
    ::close(fd);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  bool called = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const auto connected = platform::SteadyClock::now();
  if (called) {
    platform::PrivateHandshake side(platform::PrivateRole::Caller, key);
    called = Handshake(fd, side);
  }
  answerer.join();
  const auto ready = platform::SteadyClock::now();
  ::close(fd);
  ::close(listener);
  if (!called || !answered) Fail("a call set-up over 127.0.0.1 failed");
  return {Milliseconds(connected - start), Milliseconds(ready - connected)};
}

void HandshakeCost(int calls) {
  const platform::LineKey key = platform::LineKey::generate();
  std::vector<double> connections, handshakes;
  for (int i = 0; i < calls; ++i) {
    const SetUp call = CallSetUp(key);
    connections.push_back(call.connection);
    handshakes.push_back(call.afterConnection);
  }
  Print({"private line: what the handshake adds to a call over 127.0.0.1, median of " +
             std::to_string(calls),
         Percentile(handshakes, 50), Percentile(connections, 50), "ms", "the TCP connect",
         "< 10 ms", Percentile(handshakes, 50) < 10});
  Print({"private line: what the handshake adds, 99th percentile", Percentile(handshakes, 99),
         Percentile(connections, 99), "ms", "the TCP connect", "< 10 ms",
         Percentile(handshakes, 99) < 10});
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = QuickRun(argc, argv);
  const int moves = quick ? 8 : 200;
  const std::size_t burst = quick ? 64 * 1024 : 1024 * 1024;

  const std::uint16_t port = FreeLoopbackPort();
  StationThread remote("remote", "127.0.0.1:" + std::to_string(port), "");
  StationThread local("local", "127.0.0.1:0", "555-1234 127.0.0.1:" + std::to_string(port) + "\n");
  remote.start();
  local.start();
  std::printf("two stations on threads, joined by their built-in modems over 127.0.0.1:%u\n",
              unsigned(port));
  std::fflush(stdout);
  Connect(local, remote);

  MoveLatency(local, remote, moves, "");
  const double loopbackRate = LoopbackBytesPerSecond(burst);
  const double clearOut = ChatBurst(local, remote, burst, "Local to Remote", loopbackRate);
  const double clearBack = ChatBurst(remote, local, burst, "Remote to Local", loopbackRate);
  if (!local.stop(30s) || !remote.stop(30s)) Fail("a station did not stop");

  // The same two stations' bursts on a private line.
  const platform::LineKey key = platform::LineKey::generate();
  const std::uint16_t privatePort = FreeLoopbackPort();
  StationThread privateRemote("private-remote", "127.0.0.1:" + std::to_string(privatePort), "",
                              false, key);
  StationThread privateLocal("private-local", "127.0.0.1:0",
                             "555-1234 127.0.0.1:" + std::to_string(privatePort) + "\n", false, key);
  privateRemote.start();
  privateLocal.start();
  Connect(privateLocal, privateRemote);
  const double privateOut =
      ChatBurst(privateLocal, privateRemote, burst, "Local to Remote, private line", loopbackRate);
  const double privateBack =
      ChatBurst(privateRemote, privateLocal, burst, "Remote to Local, private line", loopbackRate);
  Print({"private line chat throughput, Local to Remote", privateOut, clearOut, "MB/s",
         "the clear line's", "> 0.5x", privateOut > clearOut / 2});
  Print({"private line chat throughput, Remote to Local", privateBack, clearBack, "MB/s",
         "the clear line's", "> 0.5x", privateBack > clearBack / 2});
  if (!privateLocal.stop(30s) || !privateRemote.stop(30s)) Fail("a station did not stop");

  HandshakeCost(quick ? 20 : 500);

  // The same moves with the referee on at the Local, and the referee's own
  // share of them.
  const std::uint16_t refereedPort = FreeLoopbackPort();
  StationThread refereedRemote("remote", "127.0.0.1:" + std::to_string(refereedPort), "");
  StationThread refereedLocal(
      "local", "127.0.0.1:0", "555-1234 127.0.0.1:" + std::to_string(refereedPort) + "\n", true);
  refereedRemote.start();
  refereedLocal.start();
  Connect(refereedLocal, refereedRemote);
  MoveLatency(refereedLocal, refereedRemote, moves, " with the referee on");
  RefereeWork(quick ? 200 : 20000);
  if (!refereedLocal.stop(30s) || !refereedRemote.stop(30s)) Fail("a station did not stop");
  return 0;
}
