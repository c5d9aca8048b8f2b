//===- StackLimit.cpp - A per-thread limit for checked stacks -------------===//

#include "Support/Threading/StackLimit.h"

using namespace Q;

// Reads the thread's slot at a fixed offset from fs before overwriting it, so the caller can put
// the old limit back later. Elsewhere nothing is stored and the result is 0.
uintptr_t Q::exchangeThreadStackLimit(uintptr_t limit) {
#if defined(__x86_64__) && defined(__GLIBC__)
  uintptr_t previous;
  asm volatile("movq %%fs:%c1, %0"
               : "=r"(previous)
               : "i"(kThreadStackLimitOffset));
  asm volatile("movq %0, %%fs:%c1"
               :
               : "r"(limit), "i"(kThreadStackLimitOffset)
               : "memory");
  return previous;
#else
  (void)limit;
  return 0;
#endif
}
