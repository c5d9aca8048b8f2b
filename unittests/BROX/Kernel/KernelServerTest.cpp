//===- KernelServerTest.cpp - The dates of the kernel's messages ----------===//

#include "BROX/Kernel/KernelServer.h"

#include "gtest/gtest.h"

using namespace kelvo::kernel;

namespace {

TEST(KernelServerTest, MessageDatesAreUTCWithMicroseconds) {
  using namespace std::chrono;
  struct Case {
    sys_days day;
    microseconds within;
    const char *date;
  } cases[] = {
      {sys_days{year{1970} / 1 / 1}, microseconds(0),
       "1970-01-01T00:00:00.000000Z"},
      {sys_days{year{2026} / 12 / 30},
       hours(1) + minutes(2) + seconds(3) + microseconds(4),
       "2026-12-30T01:02:03.000004Z"},
      {sys_days{year{2024} / 2 / 29},
       hours(23) + minutes(59) + seconds(59) + microseconds(999999),
       "2024-02-29T23:59:59.999999Z"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(messageDate(system_clock::time_point(c.day + c.within)), c.date);
  // What lies below a microsecond is cut, never rounded into the next one.
  EXPECT_EQ(messageDate(system_clock::time_point(sys_days{year{2000} / 1 / 1} +
                                                 nanoseconds(999999999))),
            "2000-01-01T00:00:00.999999Z");
}

} // namespace
