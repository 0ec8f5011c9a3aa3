// Guests waiting in the guest room: the numbers that call them, their
// names, the "unix:" addresses their modems listen on, the room's own
// check, and whole calls between a host's modem and guests' modems over
// real Unix-domain sockets: the one named, the one waiting longest, a dead
// station's socket passed over, a guest's modem that places no calls.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <map>
#include <string>

#include "HayesModemRig.h"
#include "platform/modem/GuestRoom.h"
#include "platform/modem/NetAddress.h"
#include "platform/wiring/EnvironmentWiring.h"
#include "support/ScratchDirectory.h"

namespace rookline::platform {
namespace {

using testing::ModemEnd;
using testing::ModemRig;

TEST(GuestRoom, TheNumbersThatCallAGuest) {
  const struct {
    const char* dial;
    std::optional<std::string> guest;
  } cases[] = {
      {"guest", ""},
      {"GUEST", ""},
      {" Guest ", ""},
      {"guest ben", "ben"},
      {"GUEST Ben_2", "Ben_2"},
      {"9 guest ann", "ann"},  // a dialling prefix before it
      {"9 guest", ""},
      {"guests", std::nullopt},
      {"guest ben!", std::nullopt},  // no guest's name
      {"guest averylongname", std::nullopt},
      {"guest ben extra", std::nullopt},
      {"5551234", std::nullopt},
      {"ada-host:6464", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GuestDialled(c.dial), c.guest) << c.dial;
}

TEST(GuestRoom, GuestNames) {
  for (const char* good : {"ben", "B", "ann-1", "x_y", "12345678"})
    EXPECT_TRUE(ValidGuestName(good)) << good;
  for (const char* bad : {"", "123456789", "a b", "../x", "a.1", "é", "ben;ls"})
    EXPECT_FALSE(ValidGuestName(bad)) << bad;
  EXPECT_EQ(GuestSocketPath("/run/rookline-guests", "ben", 42), "/run/rookline-guests/ben.42");
}

TEST(GuestRoom, LocalSocketAddresses) {
  const auto socket = ParseNetAddress("unix:/run/rookline-guests/ben.42", 6464);
  ASSERT_TRUE(socket);
  EXPECT_TRUE(socket->isLocalSocket());
  EXPECT_EQ(socket->socketPath, "/run/rookline-guests/ben.42");
  EXPECT_EQ(FormatNetAddress(*socket), "unix:/run/rookline-guests/ben.42");
  // Only an absolute path of printable characters without blanks that a
  // socket address holds.
  for (const std::string& bad :
       std::vector<std::string>{"unix:/a b", "unix:/" + std::string(107, 'x'), "unix:/\x01"})
    EXPECT_FALSE(ParseNetAddress(bad, 6464)) << bad;
  EXPECT_TRUE(ParseNetAddress("unix:/" + std::string(106, 'x'), 6464));
  // Without the slash it is what it always was: host "unix", a bad port.
  EXPECT_FALSE(ParseNetAddress("unix:relative", 6464));
  EXPECT_EQ(ParseNetAddress("unix:6464", 1), (NetAddress{"unix", 6464}));
}

TEST(GuestRoom, OnlyARoomThatOthersCannotReachIsUsed) {
  rookline::testing::ScratchDirectory scratch;
  const auto room = scratch.path() / "room";
  EXPECT_NE(GuestRoomProblem(room).find("cannot be reached"), std::string::npos);
  std::filesystem::create_directory(room);
  for (const auto mode : {0700, 0770, 02770, 0750}) {
    ::chmod(room.c_str(), mode_t(mode));
    EXPECT_EQ(GuestRoomProblem(room), "") << std::oct << mode;
  }
  for (const auto mode : {0777, 0771, 0774, 01777}) {
    ::chmod(room.c_str(), mode_t(mode));
    EXPECT_NE(GuestRoomProblem(room).find("others than its owner and group"), std::string::npos)
        << std::oct << mode;
  }
  const auto file = scratch.path() / "file";
  std::ofstream(file) << "x";
  EXPECT_NE(GuestRoomProblem(file).find("not a folder"), std::string::npos);
}

TEST(GuestRoom, AGuestStationIsWiredToItsSocketAlone) {
  rookline::testing::ScratchDirectory scratch;
  const auto room = scratch.path() / "room";
  std::filesystem::create_directory(room);
  ::chmod(room.c_str(), 0770);
  std::map<std::string, std::string> environment = {
      {"ROOKLINE_GUEST_DIR", room.string()},
      {"ROOKLINE_LISTEN", ":6464"},  // not for a guest: it never listens on TCP
      {"ROOKLINE_COM2", "/dev/ttyS0"}};
  const EnvironmentLookup lookup = [&](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
  std::string problem;
  const auto wiring = ReadGuestWiring(lookup, "ben", 42, problem);
  ASSERT_TRUE(wiring) << problem;
  EXPECT_EQ(wiring->com1.kind, PortWiring::Kind::BuiltInModem);
  EXPECT_EQ(wiring->com2.kind, PortWiring::Kind::None);
  EXPECT_EQ(wiring->modem.listenAddress, "unix:" + (room / "ben.42").string());
  EXPECT_FALSE(wiring->modem.placesCalls);
  EXPECT_FALSE(wiring->modem.lineKey);

  EXPECT_FALSE(ReadGuestWiring(lookup, "ben ann", 42, problem));
  EXPECT_NE(problem.find("a guest's name"), std::string::npos) << problem;
  ::chmod(room.c_str(), 0777);
  EXPECT_FALSE(ReadGuestWiring(lookup, "ben", 42, problem));
  EXPECT_NE(problem.find("chmod o-rwx"), std::string::npos) << problem;
  environment["ROOKLINE_GUEST_DIR"] = "relative/room";
  EXPECT_FALSE(ReadGuestWiring(lookup, "ben", 42, problem));
  EXPECT_NE(problem.find("ROOKLINE_GUEST_DIR=\"relative/room\""), std::string::npos) << problem;
}

// A host and guests on one rig; the guests' modems answer on their sockets
// in a room of the test's own.
struct GuestRig {
  GuestRig() {
    std::filesystem::create_directory(room);
    ::chmod(room.c_str(), 0770);
    ModemOptions options;
    options.listenAddress = "127.0.0.1:0";
    options.guestRoom = room;
    host = &rig.add(options);
  }
  ModemEnd& guest(const std::string& name, long id) {
    ModemOptions options;
    options.listenAddress = "unix:" + GuestSocketPath(room, name, id).string();
    options.placesCalls = false;
    ModemEnd& end = rig.add(options);
    end.type("ATS0=1\r");
    EXPECT_TRUE(std::filesystem::is_socket(GuestSocketPath(room, name, id))) << end.take();
    end.take();
    return end;
  }
  // Makes a guest's socket look as if it had waited `age` longer.
  void age(const std::string& name, long id, std::chrono::seconds age) {
    const auto path = GuestSocketPath(room, name, id);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - age);
  }
  bool connected(ModemEnd& guest) {
    return rig.pumpUntil([&] { return host->modem.online() && guest.modem.online(); });
  }

  rookline::testing::ScratchDirectory scratch;
  std::filesystem::path room = scratch.path() / "room";
  ModemRig rig;
  ModemEnd* host = nullptr;
};

TEST(GuestRoom, TheHostCallsTheGuestNamedAndTheLineCarriesBytesBothWays) {
  GuestRig g;
  ModemEnd& ben = g.guest("ben", 1);
  ModemEnd& ann = g.guest("ann", 2);
  g.age("ann", 2, std::chrono::seconds(60));  // Ann has waited longer
  g.host->type("ATDT guest BEN\r");
  ASSERT_TRUE(g.connected(ben)) << g.host->heard << " / " << ben.heard;
  EXPECT_FALSE(ann.modem.online());
  EXPECT_NE(g.host->take().find("CONNECT"), std::string::npos);
  EXPECT_NE(ben.take().find("CONNECT"), std::string::npos);
  // Ben's station stopped listening with the call up: Ann waits alone.
  EXPECT_FALSE(std::filesystem::exists(GuestSocketPath(g.room, "ben", 1)));
  EXPECT_TRUE(std::filesystem::is_socket(GuestSocketPath(g.room, "ann", 2)));

  g.host->type("[e2e4");
  ben.type("hello\r");
  ASSERT_TRUE(g.rig.pumpUntil([&] { return ben.heardText("[e2e4") && g.host->heardText("hello\r"); }));

  // Ben's station goes: the host hears the line drop.
  ben.modem.close();
  ASSERT_TRUE(g.rig.pumpUntil([&] { return g.host->heardText("NO CARRIER"); })) << g.host->heard;
  EXPECT_TRUE(g.host->log.has("connected to local user"));
}

TEST(GuestRoom, GuestAloneCallsWhoeverWaitedLongestPassingOverADeadStation) {
  GuestRig g;
  ModemEnd& ben = g.guest("ben", 1);
  ModemEnd& ann = g.guest("ann", 2);
  g.age("ann", 2, std::chrono::seconds(60));
  // A station that died left its socket, older than both: nobody answers.
  const auto dead = GuestSocketPath(g.room, "cy", 3);
  {
    const Endpoint e = LocalSocketEndpoint(dead.string());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&e.address), e.length), 0);
    ::close(fd);
  }
  std::filesystem::last_write_time(dead, std::filesystem::last_write_time(dead) - std::chrono::hours(1));
  g.host->type("ATDT guest\r");
  ASSERT_TRUE(g.connected(ann)) << g.host->heard;
  EXPECT_FALSE(ben.modem.online());
}

TEST(GuestRoom, NobodyWaitingOrARoomOthersMayReachIsNoCarrier) {
  GuestRig g;
  g.host->type("ATDT guest\r");
  ASSERT_TRUE(g.rig.pumpUntil([&] { return g.host->heardText("NO CARRIER"); })) << g.host->heard;
  EXPECT_TRUE(g.host->log.has("no guest is waiting"));
  g.host->take();
  g.guest("ben", 1);
  ::chmod(g.room.c_str(), 0777);
  g.host->type("ATDT guest ben\r");
  ASSERT_TRUE(g.rig.pumpUntil([&] { return g.host->heardText("NO CARRIER"); })) << g.host->heard;
  EXPECT_TRUE(g.host->log.has("chmod o-rwx"));
  // The room's fault is the player's to mend: said on the screen too, as a
  // sentence under the result.
  ASSERT_TRUE(g.rig.pumpUntil([&] { return g.host->heardText("(chmod o-rwx it).\r\n"); }))
      << g.host->heard;
  EXPECT_LT(g.host->heard.find("NO CARRIER"), g.host->heard.find("Others than its owner"))
      << g.host->heard;
}

// A player outside the room's group (one who has not logged in again since
// joining it) is told so, not that nobody waits.
TEST(GuestRoom, ARoomClosedToThisUserSaysSo) {
  rookline::testing::ScratchDirectory scratch;
  const auto room = scratch.path() / "room";
  std::filesystem::create_directory(room);
  if (::geteuid() != 0) {
    ::chmod(room.c_str(), 0070);  // closed to its owner, who is not in its group
    EXPECT_NE(GuestRoomProblem(room).find("is closed to this user"), std::string::npos);
    ::chmod(room.c_str(), 0700);
    return;
  }
  // Root enters any folder: the room is looked at by nobody, in a child.
  ::chmod(room.c_str(), 0770);
  ::chmod(scratch.path().c_str(), 0711);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(GuestRoomProblem(room).find("is closed to this user") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(GuestRoomProblem(room), "");  // its owner's
}

// The guest may type to its modem before the call, as any Remote Player
// may; it reaches nobody with a dial.
TEST(GuestRoom, AGuestsModemPlacesNoCalls) {
  GuestRig g;
  ModemEnd& ben = g.guest("ben", 1);
  ModemEnd& ann = g.guest("ann", 2);
  for (const char* number : {"ATDT guest ann\r", "ATD127.0.0.1:22\r", "ATD5551234\r"}) {
    ben.type(number);
    ASSERT_TRUE(g.rig.pumpUntil([&] { return ben.heardText("NO CARRIER"); })) << number;
    ben.take();
  }
  EXPECT_FALSE(ann.modem.online());
  EXPECT_TRUE(ben.log.has("this modem only answers"));
  // And it still answers afterwards.
  EXPECT_TRUE(std::filesystem::is_socket(GuestSocketPath(g.room, "ben", 1)));
}

}  // namespace
}  // namespace rookline::platform
