//===- TimerHeap.h - Deadlines that complete chains -------------*- C++ -*-===//
//
// The clock behind waits with a time-out: a min-heap of deadlines served by
// one thread of its own, which completes each entry's chain when its time
// is up. One per process, made by the first wait with a time-out.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILERRT_TIMERHEAP_H
#define BROX_COMPILERRT_TIMERHEAP_H

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/Chain.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Q::Korvo {

class TimerHeap {
public:
  using deadline = std::chrono::steady_clock::time_point;

  struct Entry {
    deadline expiration;
    AsyncValueRef<Chain> expired;
  };

  /// Starts the timer thread.
  TimerHeap();
  /// Stops the thread; pending deadlines are dropped without completing
  /// their chains.
  ~TimerHeap();
  TimerHeap(const TimerHeap &) = delete;
  TimerHeap &operator=(const TimerHeap &) = delete;

  /// The process's heap, made on first use and stopped at exit.
  static TimerHeap &get();

  /// Completes `chain` at `expiration`; holds its own reference until then.
  void push(deadline expiration, const AsyncValueRef<Chain> &chain);
  /// Completes `chain` now and forgets every entry that holds it.
  void cancel(const AsyncValueRef<Chain> &chain);
  void stop();

private:
  void run();

  std::vector<Entry> entries;
  bool running = true;
  std::mutex mu;
  std::condition_variable cv;
  std::thread thread;
};

} // namespace Q::Korvo

#endif // BROX_COMPILERRT_TIMERHEAP_H
