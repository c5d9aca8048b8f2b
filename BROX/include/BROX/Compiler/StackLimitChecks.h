//===- StackLimitChecks.h - Functions that stop at a stack limit -*- C++
//-*-===//
//
// Code the JIT runs for a session's cells must run out of stack in its own
// frames: a fault in a library (inside the heap's allocator, holding its
// lock) cannot be returned from. Each function that calls out compares the
// stack pointer with its thread's limit (Support/Threading/StackLimit.h)
// when it starts and, below it, calls the function the code's host defines
// to end the run. The limit lies far enough above the stack's end that the
// library calls of the last frames still have room.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_STACKLIMITCHECKS_H
#define BROX_COMPILER_STACKLIMITCHECKS_H

#include "llvm/ADT/StringRef.h"

namespace llvm {
class Module;
class Triple;
} // namespace llvm

namespace Q::BROX {

/// What checked code calls below the limit: it takes nothing and does not
/// return. The program that runs the code defines it.
inline constexpr llvm::StringLiteral kStackLimitReachedFunction =
    "BROX_JIT_StackLimitReached";

/// Whether code for `triple` can be checked: it runs on this host, which
/// keeps a limit per thread where the check reads it.
bool canCheckStackLimit(const llvm::Triple &triple);

/// Checks the stack at the entry of every function `module` defines that
/// calls another. A function that calls nothing adds one frame to a caller
/// that was checked, which the room above the stack's end holds.
void insertStackLimitChecks(llvm::Module &module);

} // namespace Q::BROX

#endif // BROX_COMPILER_STACKLIMITCHECKS_H
