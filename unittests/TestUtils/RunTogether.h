//===- RunTogether.h - Start stress-test threads at once --------*- C++ -*-===//

#ifndef UNITTESTS_TESTUTILS_RUNTOGETHER_H
#define UNITTESTS_TESTUTILS_RUNTOGETHER_H

#include <barrier>
#include <thread>
#include <vector>

namespace Q::Testing {

/// Runs `body(index)` on `numThreads` new threads and `alongside()` on the
/// calling thread, and returns once all of them have finished. Nothing starts
/// before every thread is up: threads that begin as they are created would
/// mostly run one after another and never meet the race under test.
template <typename Body, typename Alongside>
void runTogether(unsigned numThreads, const Body &body, Alongside alongside) {
  std::barrier start(numThreads + 1);
  std::vector<std::thread> threads;
  threads.reserve(numThreads);
  for (unsigned i = 0; i < numThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      body(i);
    });
  start.arrive_and_wait();
  alongside();
  for (std::thread &thread : threads)
    thread.join();
}

template <typename Body>
void runTogether(unsigned numThreads, const Body &body) {
  runTogether(numThreads, body, [] {});
}

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_RUNTOGETHER_H
