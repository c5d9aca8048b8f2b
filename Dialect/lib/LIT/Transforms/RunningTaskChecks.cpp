//===- RunningTaskChecks.cpp - What a running task borrows ----------------===//
//
// A task started by the standard library's `spawn` runs on another thread
// from its start until it is awaited or dropped, reading and writing what
// its coroutine borrows. The task's type carries those origins, which keeps
// them alive as long as the task; this step of the scan refuses a change or
// a move of them while the task is held, since the task may read them at
// that moment, and a read of what the task was seen to change.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/InitScan.h"

using namespace Q::BROX::LIT;

/// Whether `type` is a task of the standard library, which runs while it is
/// held.
static bool isRunningTaskType(mlir::Type type) {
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

bool Q::BROX::LIT::isPassedByParametricRef(mlir::Operation &op,
                                           mlir::Value value) {
  auto call = llvm::dyn_cast<CallOp>(op);
  if (!call)
    return false;
  auto callee = llvm::dyn_cast<Q::BROX::FuncTypeGeneratorType>(
      call.getCallee().getType());
  if (!callee)
    return false;
  llvm::ArrayRef<Q::BROX::ArgConvention> conventions =
      callee.getBody().getArgConventions();
  for (mlir::OpOperand &operand : op.getOpOperands())
    if (operand.get() == value &&
        (operand.getOperandNumber() >= conventions.size() ||
         conventions[operand.getOperandNumber()] !=
             Q::BROX::ArgConvention::ref))
      return false;
  return true;
}

/// The conventions of the callee of `op`, when it is a call.
static llvm::ArrayRef<Q::BROX::ArgConvention>
getConventions(mlir::Operation *op) {
  mlir::TypedAttr callee;
  if (auto call = llvm::dyn_cast<CallOp>(op))
    callee = call.getCallee();
  else if (auto async = llvm::dyn_cast<AsyncCallOp>(op))
    callee = async.getCallee();
  auto type =
      callee ? llvm::dyn_cast<Q::BROX::FuncTypeGeneratorType>(callee.getType())
             : Q::BROX::FuncTypeGeneratorType();
  if (!type)
    return {};
  return type.getBody().getArgConventions();
}

/// The call that builds its result into `value`, or null.
static CallOp findInitializer(mlir::Value value) {
  for (mlir::OpOperand &use : value.getUses()) {
    auto call = llvm::dyn_cast<CallOp>(use.getOwner());
    if (!call)
      continue;
    llvm::ArrayRef<Q::BROX::ArgConvention> conventions = getConventions(call);
    unsigned index = use.getOperandNumber();
    if (index < conventions.size() &&
        conventions[index] == Q::BROX::ArgConvention::byref_result)
      return call;
  }
  return {};
}

/// The asynchronous call whose coroutine the task in `task` was started
/// from, when the task was spawned from one directly, or null.
static AsyncCallOp findSpawnedCall(mlir::Value task) {
  CallOp spawn = findInitializer(task);
  if (!spawn || spawn->getNumOperands() != 2)
    return {};
  CallOp wrap = findInitializer(spawn->getOperand(0));
  if (!wrap || wrap->getNumOperands() != 2)
    return {};
  return wrap->getOperand(0).getDefiningOp<AsyncCallOp>();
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

/// What an access of `value` names.
static llvm::SmallVector<ValueRef, 2>
getAccessed(ValueSet &set, mlir::Value value, bool isDeref) {
  ValueRef direct = set.getDirectValueRef(value, isDeref);
  if (direct.isValid())
    return {direct};
  llvm::SmallVector<InteriorOriginAttr, 6> interior;
  return set.getValueRefsForAccess(value, isDeref, interior);
}

bool UninitializedValueScan::collectRunningTasks() {
  RunningTasks &running = *runningTasks;
  if (!running.collected) {
    running.collected = true;
    CachedOriginFinder &finder = valueSet->getCache().originFinder;
    for (auto [index, entry] : llvm::enumerate(valueSet->getEntries())) {
      if (index == 0 || !entry.value)
        continue;
      mlir::Type type = ValueRef::getDereferencedType(entry.value.getType(),
                                                      entry.isIndirect);
      if (!isRunningTaskType(type))
        continue;
      RunningTasks::Task task{uint32_t(index), {}};
      llvm::SmallVector<InteriorOriginAttr> interior;
      for (mlir::TypedAttr origin : finder.findOriginsIn({type}, {}))
        for (const ValueRef &ref :
             valueSet->getValueRefsForOrigin(origin, interior))
          if (ref.entry != 0 && ref.entry != index)
            task.borrowed.push_back(ref);
      if (AsyncCallOp call = findSpawnedCall(entry.value)) {
        llvm::ArrayRef<Q::BROX::ArgConvention> conventions =
            getConventions(call);
        for (auto [argument, convention] :
             llvm::zip(call->getOperands(), conventions))
          if (convention == Q::BROX::ArgConvention::mut ||
              convention == Q::BROX::ArgConvention::mutref)
            for (const ValueRef &ref :
                 getAccessed(*valueSet, argument, /*isDeref=*/true))
              if (ref.entry != 0 && ref.entry != index)
                task.changed.push_back(ref);
      }
      if (!task.borrowed.empty())
        running.tasks.push_back(std::move(task));
    }
  }
  return !running.tasks.empty();
}

void UninitializedValueScan::checkAccessWhileTaskRuns(mlir::Value value,
                                                      mlir::Operation &op,
                                                      TaskAccess access) {
  if (!live.isReachable() || !collectRunningTasks())
    return;
  checkAccessWhileTaskRuns(getAccessed(*valueSet, value, /*isDeref=*/true), op,
                           access);
}

void UninitializedValueScan::checkAccessWhileTaskRuns(
    llvm::ArrayRef<ValueRef> accessed, mlir::Operation &op, TaskAccess access) {
  RunningTasks &running = *runningTasks;
  for (const RunningTasks::Task &task : running.tasks) {
    const ValueInfo &held = valueSet->getEntry(task.entry);
    // A task is running from its start until it is awaited, moved on or
    // dropped: as long as its value is held here.
    if (held.startBit >= held.endBit ||
        live.tracked.find_first_in(held.startBit, held.endBit) == -1)
      continue;
    bool isRead = access == TaskAccess::read;
    llvm::ArrayRef<ValueRef> conflicting =
        isRead ? llvm::ArrayRef(task.changed) : llvm::ArrayRef(task.borrowed);
    for (const ValueRef &ref : accessed) {
      if (ref.entry == task.entry ||
          llvm::none_of(conflicting, [&](const ValueRef &borrowed) {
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
      if (isRead)
        diag << "cannot read '" << name
             << "' while a task that changes it is running; await the task "
                "first";
      else
        diag << "cannot " << (access == TaskAccess::move ? "move" : "change")
             << " '" << name
             << "' while a task that borrows it is running; await the task "
                "first, or give the task a copy";
      CallOp start = findInitializer(held.value);
      diag.attachNote(start ? start.getLoc() : held.value.getLoc())
          << "the task " << (isRead ? "changing" : "borrowing") << " '" << name
          << "' was started here";
      return;
    }
  }
}
