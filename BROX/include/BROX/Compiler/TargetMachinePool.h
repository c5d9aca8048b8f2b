//===- TargetMachinePool.h - Target machines made once, used again -*- C++
//-*-===//
//
// Making a target machine, with the subtargets its first functions ask for,
// costs more than the code generation of a small module. An object compiler
// makes its machines from one set of options, so a machine that a piece is
// done with serves the next piece as a new one would: its options are put
// back to those it was made with before it is handed out again.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_TARGETMACHINEPOOL_H
#define BROX_COMPILER_TARGETMACHINEPOOL_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/ErrorOr.h"

#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Q::BROX {

class TargetMachinePool;

/// Gives a machine back to its pool, or deletes one that has none.
struct TargetMachineReturn {
  TargetMachinePool *pool = nullptr;
  void operator()(llvm::TargetMachine *machine) const;
};

/// A target machine used by one piece at a time.
using PooledTargetMachine =
    std::unique_ptr<llvm::TargetMachine, TargetMachineReturn>;

/// The idle machines of one set of options, JIT or not. Must outlive every
/// machine it hands out.
class TargetMachinePool {
public:
  TargetMachinePool(CompilationOptions options, bool isJIT)
      : options(std::move(options)), isJIT(isJIT) {}

  /// An idle machine, else a new one.
  ErrorOr<PooledTargetMachine> acquire();

private:
  friend struct TargetMachineReturn;
  void release(llvm::TargetMachine *machine);

  const CompilationOptions options;
  const bool isJIT;
  std::mutex mutex;
  std::vector<std::unique_ptr<llvm::TargetMachine>> idle;
  /// The options of a new machine, which code generation changes.
  std::optional<llvm::TargetOptions> initialOptions;
};

} // namespace Q::BROX

#endif // BROX_COMPILER_TARGETMACHINEPOOL_H
