#include "platform/terminal/BellLimit.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

using std::chrono::milliseconds;

int RingsOf(BellLimit& limit, FakeClock& clock, int bells, milliseconds apart) {
  int rings = 0;
  for (int i = 0; i < bells; ++i) {
    if (limit.allow(clock.now())) ++rings;
    clock.advance(apart);
  }
  return rings;
}

TEST(BellLimit, AFloodOfBellsRingsAFewTimesNotOnceABell) {
  FakeClock clock;
  BellLimit limit;
  // 200,000 BEL bytes as fast as a line brings them (a microsecond apart).
  int rings = 0;
  for (int i = 0; i < 200'000; ++i) {
    if (limit.allow(clock.now())) ++rings;
    clock.advance(std::chrono::microseconds(1));
  }
  EXPECT_EQ(rings, int(BellLimit::kBurst));  // 0.2 s: not yet a refill
  // A steady trickle rings twice a second at most.
  EXPECT_EQ(RingsOf(limit, clock, 100, milliseconds(100)), 20);
}

TEST(BellLimit, ThePromptsOwnBellsAllRing) {
  FakeClock clock;
  BellLimit limit;
  // An announcement's bell and a prompt's double beep, 140 ms apart.
  EXPECT_EQ(RingsOf(limit, clock, 3, milliseconds(140)), 3);
  // After a quiet second and a half the whole allowance is back.
  clock.advance(milliseconds(1500));
  EXPECT_EQ(RingsOf(limit, clock, 3, milliseconds(0)), 3);
  EXPECT_FALSE(limit.allow(clock.now()));
  clock.advance(BellLimit::kRefill);
  EXPECT_TRUE(limit.allow(clock.now()));
  EXPECT_FALSE(limit.allow(clock.now()));
}

}  // namespace
}  // namespace rookline::platform
