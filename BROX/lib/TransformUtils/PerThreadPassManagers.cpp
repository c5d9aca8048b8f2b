//===- PerThreadPassManagers.cpp - One pass manager per thread ------------===//

#include "BROX/TransformUtils/PerThreadPassManagers.h"

#include "BROX/ToolCommon/PassManagerConfig.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ThreadPool.h"
#include "llvm/Support/Threading.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>
#include <shared_mutex>

using namespace Q;
using namespace Q::BROX;

PerThreadPassManagers::PerThreadPassManagers(
    mlir::MLIRContext *context,
    llvm::function_ref<void(mlir::OpPassManager &)> pipelineBuilder)
    : context(context), pipelineBuilder(pipelineBuilder) {
  // Sized for every worker up front, so the map does not grow while they
  // start.
  unsigned expected = 1;
  if (context->isMultithreadingEnabled())
    expected = context->getThreadPool().getMaxConcurrency();
  if (expected)
    managers.reserve(expected);
}

mlir::PassManager &PerThreadPassManagers::getPassManager() {
  uint64_t thread = llvm::get_threadid();
  {
    std::shared_lock<llvm::sys::SmartRWMutex<true>> reader(lock);
    auto found = managers.find(thread);
    if (found != managers.end())
      return *found->second;
  }
  mlir::PassManager *manager;
  {
    std::unique_lock<llvm::sys::SmartRWMutex<true>> writer(lock);
    auto [entry, inserted] = managers.try_emplace(thread);
    if (!inserted)
      return *entry->second;
    entry->second = std::make_unique<mlir::PassManager>(
        context, "brox.func", mlir::OpPassManager::Nesting::Explicit);
    manager = entry->second.get();
  }
  // Only this thread ever sees its manager, so it is built without the lock.
  pipelineBuilder(*manager);
  ErrorOrSuccess configured =
      PassManagerConfigOptions().configurePassManager(*manager);
  // The manager works without the command-line options; say once why they
  // were not applied.
  if (!configured)
    std::call_once(configurationReported, [&] {
      llvm::errs() << "warning: configuring a per-thread pass manager: "
                   << configured.getError() << "\n";
    });
  return *manager;
}
