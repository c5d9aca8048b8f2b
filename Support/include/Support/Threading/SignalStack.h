//===- SignalStack.h - A thread's own stack for signal handlers -*- C++ -*-===//

#ifndef SUPPORT_THREADING_SIGNALSTACK_H
#define SUPPORT_THREADING_SIGNALSTACK_H

#include <cstdint>

namespace Q {

/// Gives the calling thread an alternate signal stack for the object's
/// lifetime, so that a handler for a stack overflow has room to run. A thread
/// that already has one keeps it; failing to make one is silent.
class ScopedSignalAltStack {
public:
  ScopedSignalAltStack();
  ~ScopedSignalAltStack();

  ScopedSignalAltStack(const ScopedSignalAltStack &) = delete;
  ScopedSignalAltStack &operator=(const ScopedSignalAltStack &) = delete;

private:
  /// The stack this object installed; null when it installed none.
  void *stack = nullptr;
  uint64_t size = 0;
};

} // namespace Q

#endif // SUPPORT_THREADING_SIGNALSTACK_H
