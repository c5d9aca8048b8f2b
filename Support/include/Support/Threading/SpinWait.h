//===- SpinWait.h - Backing off while a thread spins ------------*- C++ -*-===//
//
// A spinning thread calls `wait()` each time it finds its condition unmet.
// Early steps return at once, then pause the processor, and a yielding waiter
// finally gives the processor up and sleeps a little longer at every step.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_THREADING_SPINWAIT_H
#define SUPPORT_THREADING_SPINWAIT_H

#include <chrono>
#include <cstdint>
#include <optional>

namespace Q {
namespace Detail {

/// Tells a hyper-threaded core that this thread spins, freeing its resources
/// for the sibling thread.
inline void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

struct SpinWaiterBase {
  /// Steps below this return at once: the condition often holds by then.
  static constexpr uint64_t kSpinsWithoutPause = 3;
  /// Steps below this pause the processor rather than give it up.
  static constexpr uint64_t kSpinsBeforeYield = 64;

  /// Wait steps so far; only grows.
  uint64_t iterations = 0;

  /// Gives up the processor; once the wait has lasted, sleeps for a time that
  /// grows with every step. Returns true.
  bool yieldToOS();
};

} // namespace Detail

/// A spin waiter for one wait of one thread. `Yield` decides what happens
/// after the spins: a yielding waiter goes on with growing sleeps, a
/// non-yielding one reports that its spins are used up.
template <bool Yield> struct SpinWaiter : Detail::SpinWaiterBase {
  /// One wait step; false once a non-yielding waiter's spins are used up (a
  /// yielding waiter always answers true).
  bool wait() {
    if constexpr (Yield) {
      ++iterations;
      if (iterations <= kSpinsWithoutPause)
        return true;
      if (iterations < kSpinsBeforeYield) {
        Detail::cpuPause();
        return true;
      }
      return yieldToOS();
    } else {
      if (iterations >= kSpinsBeforeYield)
        return false;
      if (iterations >= kSpinsWithoutPause)
        Detail::cpuPause();
      ++iterations;
      return true;
    }
  }
};

/// Spins, then busy-waits for a fixed time, then tells the caller to block.
class BusyWaitSpinWaiter {
public:
  explicit BusyWaitSpinWaiter(std::chrono::microseconds busyWaitTime)
      : busyWaitTime(busyWaitTime) {}

  /// One wait step; false when the caller should stop spinning and block.
  bool wait() {
    if (waiter.wait())
      return true;
    if (busyWaitTime.count() == 0)
      return false;
    Clock::time_point now = Clock::now();
    if (!busyWaitEndTime) {
      busyWaitEndTime = deadlineAfter(now, busyWaitTime);
      return true;
    }
    return now < *busyWaitEndTime;
  }

private:
  /// Monotonic, so that setting the system time neither ends nor stretches a
  /// busy wait.
  using Clock = std::chrono::steady_clock;

  /// `now + wait`, saturated at the clock's last time point: a huge busy-wait
  /// time means "never block", not an overflow.
  static Clock::time_point deadlineAfter(Clock::time_point now,
                                         std::chrono::microseconds wait) {
    auto headroom = std::chrono::floor<std::chrono::microseconds>(
        Clock::time_point::max() - now);
    if (wait >= headroom)
      return Clock::time_point::max();
    return now + std::chrono::duration_cast<Clock::duration>(wait);
  }

  SpinWaiter<false> waiter;
  const std::chrono::microseconds busyWaitTime;
  /// Set when the spins are first used up.
  std::optional<Clock::time_point> busyWaitEndTime;
};

} // namespace Q

#endif // SUPPORT_THREADING_SPINWAIT_H
