//===- FixedStack.h - Work on a stack of a known size -----------*- C++ -*-===//

#ifndef SUPPORT_THREADING_FIXEDSTACK_H
#define SUPPORT_THREADING_FIXEDSTACK_H

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstddef>

namespace Q {

/// The stack the compiler's own work runs on. Its recursion follows the
/// nesting of what it compiles, bounded by limits that fit this stack.
inline constexpr size_t kCompilerStackBytes = size_t(256) << 20;

/// Runs `work` on a thread of its own whose stack holds `bytes`, waiting for
/// it, so that how deep the work may recurse does not depend on the calling
/// thread's stack (the main thread's is what `ulimit -s` made it). Runs it
/// on the calling thread when no thread can be made.
void runOnStackOf(size_t bytes, llvm::function_ref<void()> work);

/// As `runOnStackOf`, but answers false without running `work` when no
/// thread can be made.
bool tryRunOnStackOf(size_t bytes, llvm::function_ref<void()> work);

/// The bytes between the stack pointer and the end of the calling thread's
/// stack; SIZE_MAX when the system does not tell.
size_t getRemainingStack();

} // namespace Q

#endif // SUPPORT_THREADING_FIXEDSTACK_H
