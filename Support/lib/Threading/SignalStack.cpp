//===- SignalStack.cpp - A thread's own stack for signal handlers ---------===//

#include "Support/Threading/SignalStack.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

using namespace Q;

/// Room for a handler that symbolizes a crash, beyond the system's minimum.
static constexpr uint64_t kExtraStackBytes = 65536;

/// How far below a stack a fault still counts as its overflow: the kernel
/// keeps 1 MiB unmapped below a growing stack, and one frame that is larger
/// than the guard still lands within this.
static constexpr uintptr_t kOverflowReach = uintptr_t(2) << 20;

/// How far from the stack pointer an unmapped address is still the stack's:
/// a frame being set up writes this near it.
static constexpr uintptr_t kStackPointerReach = 65536;

/// The stack pointer of the code a signal interrupted; 0 where unknown.
static uintptr_t interruptedStackPointer(const void *context) {
  if (!context)
    return 0;
  const auto *machine = &static_cast<const ucontext_t *>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(machine->gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(machine->sp);
#else
  (void)machine;
  return 0;
#endif
}

uintptr_t Q::getInterruptedProgramCounter(const void *context) {
  if (!context)
    return 0;
  const auto *machine = &static_cast<const ucontext_t *>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(machine->pc);
#else
  (void)machine;
  return 0;
#endif
}

ScopedSignalAltStack::ScopedSignalAltStack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
    return;

  long minimum = sysconf(_SC_SIGSTKSZ);
  uint64_t bytes = (minimum > 0 ? minimum : 0) + kExtraStackBytes;
  void *memory = std::malloc(bytes);
  if (!memory)
    return;
  stack_t altStack = {};
  altStack.ss_sp = memory;
  altStack.ss_size = bytes;
  if (sigaltstack(&altStack, nullptr) != 0) {
    std::free(memory);
    return;
  }
  stack = memory;
  size = bytes;
}

ScopedSignalAltStack::~ScopedSignalAltStack() {
  if (!stack)
    return;
  stack_t altStack = {};
  altStack.ss_sp = stack;
  altStack.ss_size = size;
  altStack.ss_flags = SS_DISABLE;
  sigaltstack(&altStack, nullptr);
  std::free(stack);
}

ThreadStack Q::getThreadStack() {
  ThreadStack bounds;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0)
    return bounds;
  void *address = nullptr;
  size_t size = 0, guard = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0 && address) {
    bounds.low = reinterpret_cast<uintptr_t>(address);
    bounds.high = bounds.low + size;
    if (pthread_attr_getguardsize(&attributes, &guard) == 0)
      bounds.guard = guard;
  }
  pthread_attr_destroy(&attributes);
  return bounds;
}

bool Q::isStackOverflowFault(const void *address, const void *context,
                             const ThreadStack &bounds) {
  auto fault = reinterpret_cast<uintptr_t>(address);
  if (uintptr_t sp = interruptedStackPointer(context);
      sp && fault + kStackPointerReach >= sp &&
      fault <= sp + kStackPointerReach)
    return true;
  if (bounds.high == 0)
    return false;
  uintptr_t reach = std::max<uintptr_t>(bounds.guard, kOverflowReach);
  // The main thread's bounds come from its size limit, rounded to pages:
  // a fault a page above them is still its overflow.
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t bottom = bounds.low > reach ? bounds.low - reach : 0;
  return fault >= bottom && fault < bounds.low + page;
}
