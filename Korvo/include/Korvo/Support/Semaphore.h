//===- Semaphore.h - A counting semaphore -----------------------*- C++ -*-===//
//
// Sleeping workers and waiting threads block on a semaphore: a post that
// arrives before the wait is remembered by the count, so a wake-up is never
// lost between deciding to sleep and sleeping.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_SUPPORT_SEMAPHORE_H
#define KORVO_SUPPORT_SEMAPHORE_H

#include <memory>
#include <sys/types.h>

namespace Q::Korvo {

/// A counting semaphore private to the process.
class Semaphore {
public:
  /// `initialValue` must not be negative.
  explicit Semaphore(ssize_t initialValue);
  ~Semaphore();

  Semaphore(const Semaphore &) = delete;
  Semaphore &operator=(const Semaphore &) = delete;

  /// Adds one to the count, waking one waiter.
  void post();

  /// Blocks until the count is positive and takes one. Returns true only
  /// when the wait failed for a reason other than an interrupting signal,
  /// which is retried.
  bool wait();

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace Q::Korvo

#endif // KORVO_SUPPORT_SEMAPHORE_H
