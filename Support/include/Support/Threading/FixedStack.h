//===- FixedStack.h - Work on a stack of a known size -----------*- C++ -*-===//

#ifndef SUPPORT_THREADING_FIXEDSTACK_H
#define SUPPORT_THREADING_FIXEDSTACK_H

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstddef>
#include <memory>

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

/// A thread whose stack holds a given number of bytes, kept for all the
/// work handed to it. Each new thread that uniques a name in an MLIR
/// context leaves about 4 KiB behind in it for good, so work that comes
/// again and again in one context, as a session's cells do, goes to one
/// thread rather than to a new one each time. Work is handed over by one
/// caller at a time.
class FixedStackThread {
public:
  explicit FixedStackThread(size_t bytes);
  /// Waits for the thread to end.
  ~FixedStackThread();
  FixedStackThread(const FixedStackThread &) = delete;
  FixedStackThread &operator=(const FixedStackThread &) = delete;

  /// Runs `work` on the thread, started on first use, waiting for it; on
  /// the calling thread when no thread can be made.
  void run(llvm::function_ref<void()> work);

private:
  struct State;
  size_t bytes;
  std::unique_ptr<State> state;
};

/// The bytes between the stack pointer and the end of the calling thread's
/// stack; SIZE_MAX when the system does not tell.
size_t getRemainingStack();

} // namespace Q

#endif // SUPPORT_THREADING_FIXEDSTACK_H
