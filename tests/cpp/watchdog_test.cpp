#include <gtest/gtest.h>

#include "host.hpp"

using namespace std::chrono_literals;
using velune::Clock;

TEST(Watchdog, StopsOnlyPastTheStrictLimitsAndNeverWhileAStreamIsOpen) {
  const Clock::time_point launch{};
  struct Case {
    bool everBeat;
    Clock::duration lastBeat, now;  // both measured from launch
    bool stop;
    std::size_t streams = 0;
  };
  const Case cases[] = {
      {false, 0s, 119s, false},
      {false, 0s, 120s, false},  // exactly 120 s is not "more than"
      {false, 0s, 120s + 1ms, true},
      {false, 0s, 123s, true},
      {true, 100s, 120s, false},  // exactly 20 s of silence keeps it alive
      {true, 100s, 120s + 1ms, true},
      {true, 200s, 215s, false},  // a late first beat counts, even long after launch
      {true, 5s, 26s, true},
      {true, 500s, 500s, false},
      // A frozen window beats no more but keeps its stream open, for hours if need be.
      {true, 5s, 3600s, false, 1},
      {true, 5s, 3600s, false, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velune::watchdogShouldStop(c.everBeat, launch + c.lastBeat, c.streams, launch, launch + c.now), c.stop)
        << "streams=" << c.streams << " everBeat=" << c.everBeat << " lastBeat=" << c.lastBeat.count()
        << " now=" << c.now.count();
}
