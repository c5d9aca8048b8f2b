//===- RunningTaskChecks.cpp - What a running task borrows ----------------===//
//
// A task started by the standard library's `spawn` runs on another thread
// from its start until it is awaited or dropped, reading and writing what
// its coroutine borrows. The task's type carries those origins, which keeps
// them alive as long as the task; this step of the scan refuses a change of
// them while the task is held, since the task may read them at that moment.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/InitScan.h"

using namespace Q::BROX::LIT;

bool Q::BROX::LIT::isRunningTaskType(mlir::Type type) {
  auto structType =
      llvm::dyn_cast_if_present<StructType>(Q::BROX::SugarAttr::strip(type));
  if (!structType)
    return false;
  mlir::SymbolRefAttr symbol = structType.getSymbol();
  llvm::ArrayRef<mlir::FlatSymbolRefAttr> path = symbol.getNestedReferences();
  if (symbol.getRootReference() != "std" || path.size() != 3 ||
      path[0].getValue() != "task" || path[1].getValue() != "__init__")
    return false;
  llvm::StringRef name = path[2].getValue();
  return name == "Task" || name == "RaisingTask";
}

/// Where the task held in `value` was made: the call that built it into
/// `value`, else the value's own definition.
static mlir::Location getStartLocation(mlir::Value value) {
  for (mlir::OpOperand &use : value.getUses()) {
    auto call = llvm::dyn_cast<CallOp>(use.getOwner());
    if (!call)
      continue;
    auto callee = llvm::dyn_cast<Q::BROX::FuncTypeGeneratorType>(
        call.getCallee().getType());
    if (!callee)
      continue;
    llvm::ArrayRef<Q::BROX::ArgConvention> conventions =
        callee.getBody().getArgConventions();
    unsigned index = use.getOperandNumber();
    if (index < conventions.size() &&
        conventions[index] == Q::BROX::ArgConvention::byref_result)
      return call.getLoc();
  }
  return value.getLoc();
}

/// Whether the two ranges name memory in common.
static bool overlaps(const ValueRef &a, const ValueRef &b) {
  if (a.entry != b.entry)
    return false;
  // A value without bits of its own is named whole.
  if (a.startBit >= a.endBit || b.startBit >= b.endBit)
    return true;
  return a.startBit < b.endBit && b.startBit < a.endBit;
}

void UninitializedValueScan::checkChangeWhileTaskRuns(mlir::Value value,
                                                      bool isDeref,
                                                      mlir::Operation &op) {
  if (!live.isReachable())
    return;
  RunningTasks &running = *runningTasks;
  if (!running.collected) {
    running.collected = true;
    CachedOriginFinder &finder = valueSet->getCache().originFinder;
    for (auto [index, entry] : llvm::enumerate(valueSet->getEntries())) {
      if (index == 0 || !entry.value)
        continue;
      mlir::Type type =
          ValueRef::getDereferencedType(entry.value.getType(), entry.isIndirect);
      if (!isRunningTaskType(type))
        continue;
      RunningTasks::Task task{uint32_t(index), {}};
      llvm::SmallVector<InteriorOriginAttr> interior;
      for (mlir::TypedAttr origin : finder.findOriginsIn({type}, {}))
        for (const ValueRef &ref :
             valueSet->getValueRefsForOrigin(origin, interior))
          if (ref.entry != 0 && ref.entry != index)
            task.borrowed.push_back(ref);
      if (!task.borrowed.empty())
        running.tasks.push_back(std::move(task));
    }
  }
  if (running.tasks.empty())
    return;

  llvm::SmallVector<ValueRef, 2> changed;
  ValueRef direct = valueSet->getDirectValueRef(value, isDeref);
  if (direct.isValid()) {
    changed.push_back(direct);
  } else {
    llvm::SmallVector<InteriorOriginAttr, 6> interior;
    changed = valueSet->getValueRefsForAccess(value, isDeref, interior);
  }

  for (const RunningTasks::Task &task : running.tasks) {
    const ValueInfo &held = valueSet->getEntry(task.entry);
    // A task is running from its start until it is awaited, moved on or
    // dropped: as long as its value is held here.
    if (held.startBit >= held.endBit ||
        live.tracked.find_first_in(held.startBit, held.endBit) == -1)
      continue;
    for (const ValueRef &ref : changed) {
      if (ref.entry == task.entry ||
          llvm::none_of(task.borrowed, [&](const ValueRef &borrowed) {
            return overlaps(ref, borrowed);
          }))
        continue;
      // One message per value, as for its other faults; it fails the check.
      ValueInfo &target = valueSet->getEntry(ref.entry);
      if (target.hadErrorDiag)
        return;
      target.hadErrorDiag = true;
      llvm::StringRef name = target.getName().getValue();
      mlir::InFlightDiagnostic diag = mlir::emitError(op.getLoc());
      diag << "cannot change '" << name
           << "' while a task that borrows it is running; await the task "
              "first, or give the task a copy";
      diag.attachNote(getStartLocation(held.value))
          << "the task borrowing '" << name << "' was started here";
      return;
    }
  }
}
