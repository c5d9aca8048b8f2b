//===- SessionOutOfMemory.h - Out of memory in a session --------*- C++ -*-===//
//
// A session whose compiler or JIT runs out of memory ends as one whose
// program exhausts the heap does: what it printed stays, one line says so,
// its folder goes and the status is 1. Without this a failed `new` ended it
// through `std::terminate`, and a JIT that could not map its memory left the
// session with LLVM's report of the failed materialization.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERACTIVE_SESSIONOUTOFMEMORY_H
#define BROX_INTERACTIVE_SESSIONOUTOFMEMORY_H

#include "llvm/Support/Error.h"

namespace kelvo {

/// Installs, once for the process, the handlers of a failed `new` and of
/// LLVM's failed allocations, which end it as an exhausted heap does.
void installSessionOutOfMemoryHandlers();

/// The JIT's report of an error it has no caller to give to: one that says
/// memory could not be had ends the process; others are printed as LLVM
/// prints them.
void reportJITError(llvm::Error error);

/// While one lives, the process that runs out of memory says it did so while
/// compiling.
class CompilingScope {
public:
  CompilingScope();
  ~CompilingScope();
  CompilingScope(const CompilingScope &) = delete;
  CompilingScope &operator=(const CompilingScope &) = delete;
};

} // namespace kelvo

#endif // BROX_INTERACTIVE_SESSIONOUTOFMEMORY_H
