//===- TargetMachinePool.h - Target machines lent to one job at a time ----===//
//
// Building a target machine, its subtarget above all, costs more than the
// code generation of a small piece. The pieces of one split therefore
// borrow their machine from the split's pool and give it back once their
// code is generated; the machine functions they made keep pointing at its
// subtargets, so the pool lives as long as the last piece's record.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_TARGETMACHINEPOOL_H
#define BROX_COMPILER_TARGETMACHINEPOOL_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/SmallVector.h"

#include <memory>
#include <mutex>
#include <vector>

namespace llvm {
class TargetMachine;
} // namespace llvm

namespace Q::BROX {

class TargetMachinePool {
public:
  TargetMachinePool(CompilationOptions options, bool isJIT);
  ~TargetMachinePool();

  /// A machine that no other borrower holds: a returned one, else a new
  /// one.
  ErrorOr<llvm::TargetMachine *> acquire();
  /// Takes `machine` back for the next borrower; the caller no longer uses
  /// it, though what it generated with it may stay.
  void release(llvm::TargetMachine *machine);

  /// Every machine made so far, in the order made.
  llvm::SmallVector<llvm::TargetMachine *, 4> getMachines();

private:
  CompilationOptions options;
  bool isJIT;
  std::mutex mutex;
  std::vector<std::unique_ptr<llvm::TargetMachine>> machines;
  llvm::SmallVector<llvm::TargetMachine *, 4> idle;
};

} // namespace Q::BROX

#endif // BROX_COMPILER_TARGETMACHINEPOOL_H
