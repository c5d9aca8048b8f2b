//===- StackLimitTest.cpp -------------------------------------------------===//

#include "Support/Threading/StackLimit.h"

#include "gtest/gtest.h"

#include <thread>

using namespace Q;

namespace {

// Checks that exchangeThreadStackLimit stores a limit for the calling thread alone and returns the
// one it replaces, which is zero on a new thread. Without kHasThreadStackLimit it returns zero
// whatever was passed before.
TEST(StackLimitTest, EachThreadKeepsItsOwn) {
  if (!kHasThreadStackLimit) {
    EXPECT_EQ(exchangeThreadStackLimit(4096), 0u);
    EXPECT_EQ(exchangeThreadStackLimit(0), 0u);
    return;
  }
  uintptr_t before = exchangeThreadStackLimit(0x123000);
  EXPECT_EQ(exchangeThreadStackLimit(0x456000), 0x123000u);
  uintptr_t seen = 1;
  std::thread other([&] {
    // A new thread starts without a limit and sets its own.
    seen = exchangeThreadStackLimit(0x789000);
    exchangeThreadStackLimit(0);
  });
  other.join();
  EXPECT_EQ(seen, 0u);
  // The other thread's exchanges left this value alone; the call also puts back the limit found at
  // the start.
  EXPECT_EQ(exchangeThreadStackLimit(before), 0x456000u);
}

} // namespace
