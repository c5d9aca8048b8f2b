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

/// The addresses of a thread's stack, from its lowest usable byte to its
/// end; both 0 when the system does not tell.
struct ThreadStack {
  uintptr_t low = 0;
  uintptr_t high = 0;
  /// The size of the unmapped area below `low` that a thread's stack has.
  uintptr_t guard = 0;
};

/// The calling thread's stack. It may allocate, so a signal handler asks
/// for it only where nothing else can be done.
ThreadStack getThreadStack();

/// Whether a memory fault at `address` is a stack running out of room: the
/// address lies in the guard area just below the stack of `bounds`, or so
/// near the stack pointer of the faulting code that it can only be the
/// stack's (that covers stacks a thread switched to). `context` is the
/// signal handler's third argument, or null.
bool isStackOverflowFault(const void *address, const void *context,
                          const ThreadStack &bounds);

/// The address of the instruction a signal interrupted, read from the
/// handler's third argument `context`; 0 where the host does not tell.
uintptr_t getInterruptedProgramCounter(const void *context);

} // namespace Q

#endif // SUPPORT_THREADING_SIGNALSTACK_H
