//===- SpinWait.cpp - Backing off while a thread spins --------------------===//

#include "Support/Threading/SpinWait.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

using namespace Q;

/// Yielding alone stops helping once the wait has lasted this many steps;
/// from here on every step sleeps one microsecond longer than the last.
static constexpr uint64_t kYieldsBeforeSleep = 128;

bool Detail::SpinWaiterBase::yieldToOS() {
  if (iterations < kYieldsBeforeSleep) {
    sched_yield();
    return true;
  }
  uint64_t micros = iterations / kYieldsBeforeSleep;
  timespec remaining;
  remaining.tv_sec = static_cast<time_t>(micros / 1000000);
  remaining.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
  iterations += kYieldsBeforeSleep;
  return true;
}
