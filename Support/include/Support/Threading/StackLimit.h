//===- StackLimit.h - A per-thread limit for checked stacks -----*- C++ -*-===//
//
// Code compiled with stack checks compares the stack pointer at the entry of
// each function with a limit its thread keeps, and stops once it is below.
// The limit lives in the slot of the thread control block that x86-64 glibc
// reserves for split stacks, the one GCC's -fsplit-stack reads: one load off
// the thread register, with no lookup. A thread that never sets it holds 0,
// which no stack pointer is below, so checked code runs unchecked there.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_THREADING_STACKLIMIT_H
#define SUPPORT_THREADING_STACKLIMIT_H

#include <cstdint>

namespace Q {

/// Whether this host keeps a stack limit per thread. Where it does not,
/// nothing may be compiled with stack checks.
#if defined(__x86_64__) && defined(__GLIBC__)
inline constexpr bool kHasThreadStackLimit = true;
#else
inline constexpr bool kHasThreadStackLimit = false;
#endif

/// The limit's offset from the thread pointer, the base of the %fs segment.
inline constexpr uint64_t kThreadStackLimitOffset = 0x70;

/// Makes `limit` the calling thread's stack limit and returns the one it
/// replaces; 0 is none. Returns 0 and does nothing where the host keeps no
/// limit.
uintptr_t exchangeThreadStackLimit(uintptr_t limit);

} // namespace Q

#endif // SUPPORT_THREADING_STACKLIMIT_H
