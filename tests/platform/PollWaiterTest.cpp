// The real waiter on a fake clock: a busy loop's glance services the sources
// at most once a millisecond and shows the screen about once a frame; a wait
// always services them, and shows the screen at once when it would block,
// about once a frame while input keeps coming.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/event/Clock.h"
#include "platform/event/PollWaiter.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

using namespace std::chrono_literals;

// A source that counts its services; with a pipe, it is ready while the pipe
// holds a byte.
struct CountingSource final : EventSource {
  CountingSource() {
    if (::pipe(fds) != 0) fds[0] = fds[1] = -1;
  }
  ~CountingSource() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void service() override { ++services; }
  void pollFds(std::vector<pollfd>& out) const override { out.push_back({fds[0], POLLIN, 0}); }
  void makeReady() { ASSERT_EQ(::write(fds[1], "k", 1), 1); }

  int fds[2];
  int services = 0;
};

struct PollWaiterTest : ::testing::Test {
  PollWaiterTest() {
    waiter.add(source);
    waiter.addBeforeBlock([this] { ++hooks; });
  }
  FakeClock clock;
  PollWaiter waiter{clock};
  CountingSource source;
  int hooks = 0;
};

TEST_F(PollWaiterTest, GlancesWhileBusyServiceTheSourcesAtMostOnceAMillisecond) {
  waiter.glance();
  waiter.glance();
  EXPECT_EQ(source.services, 1);
  clock.advance(999us);
  waiter.glance();
  EXPECT_EQ(source.services, 1);
  clock.advance(1us);
  waiter.glance();
  EXPECT_EQ(source.services, 2);
  // pump() is not a glance: it always services.
  waiter.pump();
  waiter.pump();
  EXPECT_EQ(source.services, 4);
}

TEST_F(PollWaiterTest, GlancesWhileBusyRunTheBeforeBlockHooksAboutOnceAFrame) {
  for (int ms = 0; ms < 16; ++ms) {
    waiter.glance();
    clock.advance(1ms);
  }
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(source.services, 16);
  waiter.glance();
  EXPECT_EQ(hooks, 2);
}

TEST_F(PollWaiterTest, AWaitThatWouldBlockShowsTheScreenAtOnce) {
  waiter.glance();
  ASSERT_EQ(source.services, 1);
  ASSERT_EQ(hooks, 1);
  // Nothing is ready: within the frame the glance began, the wait still
  // shows the screen before it blocks (until its deadline), then services.
  waiter.waitUntil(clock.now() + 1ms);
  EXPECT_EQ(hooks, 2);
  EXPECT_EQ(source.services, 2);
  // A wait whose deadline has passed does not block, so it shows nothing,
  // but it services.
  waiter.waitUntil(clock.now());
  EXPECT_EQ(hooks, 2);
  EXPECT_EQ(source.services, 3);
  // What the wait just looked at needs no glance now.
  waiter.glance();
  EXPECT_EQ(source.services, 3);
}

TEST_F(PollWaiterTest, WhileInputKeepsComingAWaitShowsTheScreenAboutOnceAFrame) {
  waiter.glance();
  ASSERT_EQ(hooks, 1);
  // The source stays ready (its byte is never read): every wait services
  // it at once, and the screen is shown once a frame, not once a wait.
  source.makeReady();
  for (int ms = 0; ms < 16; ++ms) {
    waiter.waitUntil(kForever);
    clock.advance(1ms);
  }
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(source.services, 17);
  waiter.waitUntil(kForever);
  EXPECT_EQ(hooks, 2);
}

}  // namespace
}  // namespace rookline::platform
