//===- PerThreadPassManagers.h - One pass manager per thread ----*- C++ -*-===//
//
// Work that runs one pipeline on many functions in parallel keeps one pass
// manager per worker thread: the pipeline is built once per thread and the
// manager reused for every function that thread processes.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_PERTHREADPASSMANAGERS_H
#define BROX_TRANSFORMUTILS_PERTHREADPASSMANAGERS_H

#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/RWMutex.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Q::BROX {

class PerThreadPassManagers {
public:
  /// `pipelineBuilder` adds the passes to a new manager; it must outlive
  /// this object.
  PerThreadPassManagers(
      mlir::MLIRContext *context,
      llvm::function_ref<void(mlir::OpPassManager &)> pipelineBuilder);

  /// The calling thread's pass manager, anchored on "brox.func" with
  /// explicit nesting; created, with its pipeline, on first use.
  mlir::PassManager &getPassManager();

private:
  mlir::MLIRContext *context;
  llvm::function_ref<void(mlir::OpPassManager &)> pipelineBuilder;
  llvm::DenseMap<uint64_t, std::unique_ptr<mlir::PassManager>> managers;
  llvm::sys::SmartRWMutex<true> lock;
  std::once_flag configurationReported;
};

} // namespace Q::BROX

#endif // BROX_TRANSFORMUTILS_PERTHREADPASSMANAGERS_H
