// The call at its edges, with real stations and built-in modems on
// 127.0.0.1: dials that fail and the one after them, a plain TCP server
// called and a plain TCP client calling in, addresses typed in the dial
// window, a call resumed after a drop, a port that does not open, and the
// diagnostic log that tells what happened.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"
#include "node/Startup.h"

namespace rookline::e2e {
namespace {

using TheCall = TwoStations;

// What the status panel in a Board Window says after "Online : ".
std::string PanelOnline(const Screen& screen) {
  const std::string board = Printable(screen.boardWindow());
  const auto at = board.find("Online : ");
  if (at == std::string::npos) return "?";
  return board.substr(at + 9, board.find_first_of(" \n", at + 9) - (at + 9));
}

bool PanelSays(RunningStation& station, std::string_view online) {
  Screen last;
  if (station.waitFor([&](const Screen& s) { return PanelOnline(s) == online; },
                      RunningStation::kPatience, &last))
    return true;
  ADD_FAILURE() << station.name() << "'s panel never said Online : " << online << ":\n"
                << last.text();
  return false;
}

// Rows of a station's Message Window, trailing blanks dropped.
std::vector<std::string> MessageRows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 2; row <= 8; ++row) rows.push_back(Printable(screen.area(row, row, 2, 78)));
  for (auto& row : rows)
    while (!row.empty() && (row.back() == '\n' || row.back() == ' ')) row.pop_back();
  return rows;
}

// Types a line at the station and waits for a sentinel line typed after
// it, so that anything the typing would bring back has come by then.
std::vector<std::string> TypeAndSettle(RunningStation& station, const std::string& text) {
  station.type(text + "\r");
  station.type("sentinel\r");
  Screen last;
  EXPECT_TRUE(
      station.waitFor([](const Screen& s) { return Contains(s.messageWindow(), "sentinel"); },
                      RunningStation::kPatience, &last))
      << last.text();
  return MessageRows(last);
}

// A failed dial (a number the phone book lacks), a busy one (nothing
// listens at the address), then the right one: the station stays offline
// after each failure and its typing shows once, and the good call
// connects, the board going to the Remote at once. The diagnostic logs
// tell the story without the chat.
TEST_F(TheCall, FailedDialsThenAGoodOneConnectsWithoutEcho) {
  local_->addToPhoneBook({"5550000", FreeLoopbackPort()});  // nobody listens there
  local_->setEnvironment("ROOKLINE_LOG", (base_ / "local.log").string());
  remote_->setEnvironment("ROOKLINE_LOG", (base_ / "remote.log").string());
  remote_->start();
  local_->start();
  remote_->choose(Role::Remote);
  local_->choose(Role::Local);

  Screen last;
  ASSERT_NO_FATAL_FAILURE(dial("5559999"));
  ASSERT_TRUE(local_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  auto rows = TypeAndSettle(*local_, "hi");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "hi"), 1) << local_->screen().text();
  EXPECT_TRUE(PanelSays(*local_, "No"));

  ASSERT_NO_FATAL_FAILURE(dial("5550000"));  // typed over the offered 555-9999
  ASSERT_TRUE(local_->waitForText("BUSY", RunningStation::kPatience, &last)) << last.text();
  rows = TypeAndSettle(*local_, "yo");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "yo"), 1) << local_->screen().text();
  EXPECT_FALSE(local_->screen().contains("ERROR"));

  ASSERT_NO_FATAL_FAILURE(dial(kRemoteNumber));
  ASSERT_TRUE(remote_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(PanelSays(*local_, "Yes"));
  ASSERT_TRUE(remoteBoardMatchesLocal());  // sent when the call came up
  EXPECT_TRUE(chat(*local_, *remote_, "secret words from the Local"));
  EXPECT_TRUE(chat(*remote_, *local_, "and back from the Remote"));
  rows = MessageRows(local_->screen());
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "secret words from the Local"), 1);

  EXPECT_EQ(quit(*local_, false), 0);
  ASSERT_TRUE(remote_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_EQ(quit(*remote_, true), 0);

  const std::string localLog = ReadFile(base_ / "local.log");
  const std::string remoteLog = ReadFile(base_ / "remote.log");
  const std::string remoteAddress = "127.0.0.1:" + std::to_string(remote_->listenPort());
  for (const std::string& line : {
           "rookline " + std::string(node::kVersion) + " started",
           std::string("terminal \""),
           std::string("modem: dial \"555-9999\": not in the phone book (2 entries)"),
           std::string("modem: NO CARRIER: the number leads nowhere"),
           std::string("modem: dial \"555-0000\": phone book entry 5550000 -> 127.0.0.1:"),
           std::string("refused the connection"),
           "modem: dial \"555-1234\": phone book entry 5551234 -> " + remoteAddress,
           "modem: connected to " + remoteAddress,
           std::string("ended with exit status 0: the player ended it"),
       })
    EXPECT_NE(localLog.find(line), std::string::npos) << line << "\nnot in:\n" << localLog;
  for (const std::string& line : {
           "modem: taking calls on " + remoteAddress,
           std::string("modem: incoming call from 127.0.0.1:"),
           std::string("modem: answered after 1 ring(s)"),
           std::string("modem: call ended (closed by the other side): "),
           std::string("ended with exit status 0"),
       })
    EXPECT_NE(remoteLog.find(line), std::string::npos) << line << "\nnot in:\n" << remoteLog;
  for (const std::string* log : {&localLog, &remoteLog})
    EXPECT_EQ(log->find("secret words"), std::string::npos);
}

// Rookline calls a plain TCP server that never talks first: CONNECT as
// soon as the connection is made, and the server receives exactly what the
// station sends: the board, then what its player types.
TEST_F(TheCall, CallsAPlainTcpServer) {
  Listener server;
  local_->addToPhoneBook({"5557777", server.port()});
  local_->start();
  local_->choose(Role::Local);
  auto accepted = std::async(std::launch::async, [&server] {
    Socket call = server.accept(seconds(30));
    return std::pair{std::move(call), Clock::now()};
  });
  Command(*local_, "dial");
  Screen last;
  ASSERT_TRUE(local_->waitForText("Number : ", RunningStation::kPatience, &last)) << last.text();
  local_->type("5557777");
  local_->press({"Enter"});
  auto [call, connectedAt] = accepted.get();
  ASSERT_TRUE(call.isOpen());
  ASSERT_TRUE(local_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  const auto shownAfter = Clock::now() - connectedAt;
  std::printf(
      "[figures] a plain TCP server called: CONNECT on the screen %.0f ms after the "
      "connection was made\n",
      std::chrono::duration<double, std::milli>(shownAfter).count());
  EXPECT_LT(shownAfter, seconds(2));
  EXPECT_TRUE(PanelSays(*local_, "Yes"));

  // The board frame first, with nothing before it: no modem commands and
  // no byte of the modems' own.
  std::string frame;
  const auto deadline = Clock::now() + RunningStation::kPatience;
  while (std::count(frame.begin(), frame.end(), '\x18') < 2 && Clock::now() < deadline)
    frame += call.receive(1, milliseconds(100));
  ASSERT_GE(frame.size(), 2u);
  EXPECT_EQ(frame.front(), '\x18');
  EXPECT_EQ(frame.substr(frame.size() - 2), "\x9D\x18");
  EXPECT_EQ(std::count(frame.begin(), frame.end(), '\r'), 13);
  EXPECT_NE(frame.find("Online : \x9EYes"), std::string::npos);
  // Then exactly what is typed.
  local_->type("hello\r");
  EXPECT_EQ(call.receive(6, RunningStation::kPatience), "hello\r");
  EXPECT_EQ(call.receive(1, milliseconds(300)), "");

  ASSERT_TRUE(call.sendAll(std::string_view("from the server\r"), seconds(5)));
  ASSERT_TRUE(local_->waitFor(
      [](const Screen& s) { return Contains(s.messageWindow(), "from the server"); },
      RunningStation::kPatience, &last))
      << last.text();
  call.close();
  ASSERT_TRUE(local_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(PanelSays(*local_, "No"));
  EXPECT_EQ(quit(*local_, false), 0);
}

// A plain TCP client calls a Remote: the Remote answers and puts nothing
// on the line until its player types, then exactly what was typed.
TEST_F(TheCall, APlainTcpClientCallsTheRemote) {
  remote_->start();
  remote_->choose(Role::Remote);
  Socket client = ConnectLoopback(remote_->listenPort(), RunningStation::kPatience);
  ASSERT_TRUE(client.isOpen());
  Screen last;
  ASSERT_TRUE(remote_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  EXPECT_EQ(client.receive(1, milliseconds(500)), "");
  remote_->type("typed here\r");
  EXPECT_EQ(client.receive(11, RunningStation::kPatience), "typed here\r");
  EXPECT_EQ(client.receive(1, milliseconds(300)), "");
  client.close();
  ASSERT_TRUE(remote_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_EQ(quit(*remote_, true), 0);
}

// Addresses typed in the dial window: one that leads nowhere shows the
// modem's echo, '[' and all, without opening a command; one of the full 14
// characters connects.
TEST_F(TheCall, AnAddressTypedInTheDialWindowConnects) {
  const std::uint16_t port = FreeFourDigitLoopbackPort();
  remote_.emplace(*tmux_, base_ / "remote", "remote", port);
  remote_->start();
  local_->start();
  remote_->choose(Role::Remote);
  local_->choose(Role::Local);

  Screen last;
  ASSERT_NO_FATAL_FAILURE(dial("[::1]:1"));  // nothing there: BUSY, or NO CARRIER without IPv6
  ASSERT_TRUE(local_->waitFor(
      [](const Screen& s) { return s.contains("BUSY") || s.contains("NO CARRIER"); },
      RunningStation::kPatience, &last))
      << last.text();
  EXPECT_TRUE(Contains(last.messageWindow(), "ATDT [::1]:1")) << last.text();
  const auto rows = TypeAndSettle(*local_, "still mine");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "still mine"), 1) << local_->screen().text();
  EXPECT_FALSE(local_->screen().contains("not valid")) << local_->screen().text();

  const std::string address = "127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(address.size(), 14u);
  ASSERT_NO_FATAL_FAILURE(dial(address));
  ASSERT_TRUE(remote_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(local_->waitFor(
      [&](const Screen& s) {
        return Contains(s.messageWindow(), "ATDT " + address) && PanelOnline(s) == "Yes";
      },
      RunningStation::kPatience, &last))
      << last.text();
  ASSERT_TRUE(remoteBoardMatchesLocal());
  EXPECT_TRUE(chat(*remote_, *local_, "reached by address"));
  EXPECT_EQ(quit(*local_, false), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

// After a drop the Remote starts again; one Enter in the dial window (the
// number offered) calls it, and its Board Window shows the game at once.
TEST_F(TheCall, ResumesAfterADrop) {
  ASSERT_NO_FATAL_FAILURE(connect());
  Command(*local_, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));

  ASSERT_NO_FATAL_FAILURE(killOutright(*remote_));
  Screen last;
  ASSERT_TRUE(local_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(PanelSays(*local_, "No"));

  const std::uint16_t port = remote_->listenPort();
  remote_.emplace(*tmux_, base_ / "remote-again", "remote-again", port);
  remote_->start();
  remote_->choose(Role::Remote);
  Command(*local_, "dial");
  ASSERT_TRUE(local_->waitForText("Number : 555-1234", RunningStation::kPatience, &last))
      << last.text();
  local_->press({"Enter"});
  ASSERT_TRUE(remote_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  // The Local's board from before the call said Online : No; the one it
  // drew as the call came up is the one the Remote gets.
  ASSERT_TRUE(PanelSays(*local_, "Yes"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));
  EXPECT_TRUE(PanelSays(*remote_, "Yes"));
  Command(*remote_, "e7e5");
  ASSERT_TRUE(boardsAgree(2, "E7E5"));
  EXPECT_EQ(quit(*local_, true), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

// A station wired to a serial port that does not exist says so where the
// player sees it, and [dial] says why it cannot dial. A log that cannot be
// written stops nothing and is reported when the program ends.
TEST_F(TheCall, APortThatDoesNotOpenIsShownWithItsReason) {
  local_->setEnvironment("ROOKLINE_COM1", "/nonexistent/ttyUSB9");
  local_->setEnvironment("ROOKLINE_LOG", (base_ / "no-such-folder" / "rookline.log").string());
  local_->start();
  local_->press({"Down", "Enter"});
  Screen last;
  ASSERT_TRUE(local_->waitFor(
      [](const Screen& s) {
        return BoardShows(s, 1, "") &&
               Contains(s.messageWindow(),
                        "Unable to open comm port #1: /nonexistent/ttyUSB9: No such file or "
                        "directory");
      },
      RunningStation::kPatience, &last))
      << last.text();
  EXPECT_TRUE(PanelSays(*local_, "No"));
  Command(*local_, "dial");
  ASSERT_TRUE(local_->waitFor(
      [](const Screen& s) {
        return Contains(s.messageWindow(),
                        "Cannot dial. Unable to open comm port #1: /nonexistent/ttyUSB9");
      },
      RunningStation::kPatience, &last))
      << last.text();
  EXPECT_FALSE(last.contains("Dial Remote System"));
  EXPECT_EQ(quit(*local_, false), 0);
  EXPECT_TRUE(local_->waitForText("the log (ROOKLINE_LOG) was not written",
                                  RunningStation::kPatience, &last))
      << last.text();
}

}  // namespace
}  // namespace rookline::e2e
