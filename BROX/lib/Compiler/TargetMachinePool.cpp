//===- TargetMachinePool.cpp - Target machines made once, used again ------===//

#include "BROX/Compiler/TargetMachinePool.h"

#include "BROX/Compiler/ObjectCompiler.h"

using namespace Q;
using namespace Q::BROX;

// Lends out target machines and takes them back for reuse, with one mutex guarding the idle list
// and the recorded options. The handle from acquire() carries a deleter that returns the machine
// through release(), or deletes it when no pool is set, so the pool must outlive its handles.
void TargetMachineReturn::operator()(llvm::TargetMachine *machine) const {
  if (pool)
    pool->release(machine);
  else
    delete machine;
}

ErrorOr<PooledTargetMachine> TargetMachinePool::acquire() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty()) {
      std::unique_ptr<llvm::TargetMachine> machine = std::move(idle.back());
      idle.pop_back();
      // A borrower may have changed the options, so a reused machine starts again from the
      // recorded ones.
      machine->Options = *initialOptions;
      return PooledTargetMachine(machine.release(), TargetMachineReturn{this});
    }
  }
  // Made outside the lock, so concurrent callers may each build a machine; the first to lock again
  // records the options.
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> made =
      createTargetMachine(options, isJIT);
  if (!made)
    return made.takeError();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialOptions)
      initialOptions = (*made)->Options;
  }
  return PooledTargetMachine(made->release(), TargetMachineReturn{this});
}

void TargetMachinePool::release(llvm::TargetMachine *machine) {
  std::lock_guard<std::mutex> lock(mutex);
  idle.emplace_back(machine);
}
