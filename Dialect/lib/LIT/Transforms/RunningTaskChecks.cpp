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

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/InitScan.h"
#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/MapVector.h"

using namespace Q::BROX::LIT;

/// Whether `type` is the struct `name` of the standard library's module
/// `module` (its path below `std`).
static bool isLibraryStruct(mlir::Type type,
                            llvm::ArrayRef<llvm::StringRef> module,
                            llvm::StringRef name, llvm::StringRef other) {
  auto structType =
      llvm::dyn_cast_if_present<StructType>(Q::BROX::SugarAttr::strip(type));
  if (!structType)
    return false;
  mlir::SymbolRefAttr symbol = structType.getSymbol();
  llvm::ArrayRef<mlir::FlatSymbolRefAttr> path = symbol.getNestedReferences();
  if (symbol.getRootReference() != "std" || path.size() != module.size() + 1)
    return false;
  for (auto [part, expected] : llvm::zip(path, module))
    if (part.getValue() != expected)
      return false;
  return path.back().getValue() == name || path.back().getValue() == other;
}

/// Whether `type` is a task of the standard library, which runs while it is
/// held.
static bool isRunningTaskType(mlir::Type type) {
  return isLibraryStruct(type, {"task", "__init__"}, "Task", "RaisingTask");
}

/// Whether `type` is a coroutine not started yet, which a task may be made
/// of.
static bool isCoroutineType(mlir::Type type) {
  return isLibraryStruct(type, {"builtin", "_coroutine"}, "Coroutine",
                         "RaisingCoroutine");
}

namespace {
/// Finds the tasks a value holds: itself, in a field, or in a field of a
/// field, with the bits of the parts that hold them. Made with another
/// kind, it finds the coroutines a value holds the same way.
class TaskHolders {
public:
  TaskHolders(const TypeDeclInfo &info, HeldTypeMemo &memo,
              bool (*isHeld)(mlir::Type) = isRunningTaskType)
      : info(info), memo(memo), isHeld(isHeld) {}

  /// Whether a value of `type` may hold a running task. A struct's fields
  /// are asked through an explicit stack, so a deep nest of structs costs
  /// no native stack.
  bool holds(mlir::Type type) {
    Answer answer = ask(type);
    if (answer.known)
      return answer.holds;
    while (true) {
      Frame &frame = frames.back();
      Answer field{true, false, false};
      // A field whose answer is found at once decides or moves on; one
      // that needs its own fields asked waits on the stack above.
      while (frame.next < frame.fields.size()) {
        StructFieldOp decl = frame.fields[frame.next++];
        field = ask(frame.bind ? info.getBoundFieldType(frame.type, decl)
                               : decl.getType());
        if (!field.known || field.holds)
          break;
        frame.uncertain |= field.uncertain;
      }
      if (!field.known)
        continue;
      // The frame is done: its last field held a task, or none did.
      while (true) {
        Frame &done = frames.back();
        bool doneHolds = field.holds;
        bool uncertain = done.uncertain || field.uncertain;
        settle(done.type, doneHolds, uncertain);
        frames.pop_back();
        if (frames.empty())
          return doneHolds;
        Frame &parent = frames.back();
        parent.uncertain |= uncertain;
        if (!doneHolds)
          break;
        field = {true, true, uncertain};
      }
    }
  }

  /// Appends the bits, from `offset` and `width` wide, of the parts of a
  /// value of `type` that hold tasks, and the types of those tasks.
  void collect(mlir::Type type, uint32_t offset, uint32_t width,
               llvm::SmallVectorImpl<std::pair<uint32_t, uint32_t>> &bits,
               llvm::SmallVectorImpl<mlir::Type> &tasks) {
    type = Q::BROX::SugarAttr::strip(type);
    auto structType = llvm::dyn_cast<StructType>(type);
    StructDeclOp decl = findDecl(structType);
    if (decl && !isHeld(type) && info.getNumFieldsInType(type) == width) {
      uint32_t fieldOffset = 0;
      for (StructFieldOp field : decl.getFieldDecls()) {
        mlir::Type fieldType = info.getBoundFieldType(structType, field);
        uint32_t fieldWidth = info.getNumFieldsInType(fieldType);
        if (holds(fieldType))
          collect(fieldType, offset + fieldOffset, fieldWidth, bits, tasks);
        fieldOffset += fieldWidth;
      }
      return;
    }
    // A task, or a part the numbering does not split: held whole.
    bits.emplace_back(offset, offset + width);
    type.walk([&](mlir::Type inner) {
      if (isHeld(inner))
        tasks.push_back(inner);
    });
  }

private:
  /// What is known of a type at once; when not known, its struct's frame
  /// was pushed. An answer is uncertain when it came from meeting a struct
  /// still in progress, directly or through a field.
  struct Answer {
    bool known;
    bool holds;
    bool uncertain;
  };

  /// A struct whose fields are being asked.
  struct Frame {
    StructType type;
    bool bind;
    llvm::SmallVector<StructFieldOp, 2> fields;
    size_t next = 0;
    bool uncertain = false;
  };

  Answer ask(mlir::Type type) {
    type = Q::BROX::SugarAttr::strip(type);
    // A reference to a task, held alone or captured by a closure, does not
    // keep it running: the task's owner does, until it awaits it.
    if (llvm::isa<RefType>(type))
      return {true, false, false};
    if (auto it = memo.holding.find(type); it != memo.holding.end())
      return {true, it->second, false};
    // A struct holding itself through a pointer is met again while in
    // progress: it holds no task that way.
    if (auto it = local.find(type); it != local.end())
      return {true, it->second, true};
    if (isHeld(type)) {
      memo.holding[type] = true;
      return {true, true, false};
    }
    auto structType = llvm::dyn_cast<StructType>(type);
    StructDeclOp decl = findDecl(structType);
    if (!decl) {
      bool answer = mentionsTask(type);
      memo.holding[type] = answer;
      return {true, answer, false};
    }
    local[type] = false;
    ++memo.structsOpened;
    // The declared fields tell unless a parameter binds a task into one:
    // only then are they bound, which costs more.
    Frame &frame = frames.emplace_back();
    frame.type = structType;
    frame.bind = mentionsTask(type);
    llvm::append_range(frame.fields, decl.getFieldDecls());
    return {false, false, false};
  }

  /// Records the answer for the struct `type` whose frame is done. An
  /// uncertain one is kept for this scan only, as its questions came.
  void settle(mlir::Type type, bool holds, bool uncertain) {
    if (uncertain) {
      local[type] = holds;
      return;
    }
    local.erase(type);
    memo.holding[type] = holds;
  }

  /// The declaration of the struct `type`, or null for any other type.
  StructDeclOp findDecl(StructType type) const {
    if (!type)
      return {};
    auto it = info.getState().structMap.find(type.getSymbol());
    return it == info.getState().structMap.end() ? StructDeclOp()
                                                 : it->second.decl;
  }

  bool mentionsTask(mlir::Type type) {
    auto [it, isNew] = memo.mentioning.try_emplace(type, false);
    if (isNew)
      it->second = type.walk([&](mlir::Type inner) {
                         return isHeld(inner) ? mlir::WalkResult::interrupt()
                                              : mlir::WalkResult::advance();
                       })
                       .wasInterrupted();
    return it->second;
  }

  const TypeDeclInfo &info;
  HeldTypeMemo &memo;
  bool (*isHeld)(mlir::Type);
  /// Structs in progress, and the uncertain answers of this scan.
  llvm::DenseMap<mlir::Type, bool> local;
  llvm::SmallVector<Frame, 8> frames;
};
} // namespace

bool Q::BROX::LIT::mayHoldRunningTask(mlir::Type type, const TypeDeclInfo &info,
                                      HeldTypeMemo &memo) {
  return TaskHolders(info, memo).holds(type);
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

/// The element type of the reference `value`, or its type.
static mlir::Type getHeldType(mlir::Value value) {
  if (auto ref = llvm::dyn_cast<RefType>(value.getType()))
    return ref.getElementType();
  return value.getType();
}

namespace {
/// Where the tasks a value holds come from: the asynchronous calls that
/// made their coroutines and the spawn that started one.
struct TaskSources {
  llvm::SmallVector<AsyncCallOp, 1> calls;
  mlir::Operation *start = nullptr;
};
} // namespace

namespace {
/// What may hold a task's coroutine on its way to the task: the coroutine,
/// a value holding it (a struct it was given to), or the task.
struct Carriers {
  explicit Carriers(ValueSet &set)
      : tasks(set.getTypeInfo(), set.getCache().taskHolders),
        coroutines(set.getTypeInfo(), set.getCache().coroutineHolders,
                   isCoroutineType) {}
  TaskHolders tasks;
  TaskHolders coroutines;
};
} // namespace

/// Whether `value` may carry a task's coroutine.
static bool carriesTask(mlir::Value value, Carriers &carriers) {
  if (value.getDefiningOp<AsyncCallOp>())
    return true;
  mlir::Type held = getHeldType(value);
  return carriers.coroutines.holds(held) || carriers.tasks.holds(held);
}

/// Follows `value` back to the asynchronous calls its coroutines came from:
/// through what it is made of (a pack of arguments, a view, a call's
/// result) and through what builds, stores into or changes it or a
/// reference into it (a spawn, a move, a helper given the coroutine, a
/// struct's initialiser).
static void findTaskSources(mlir::Value value, Carriers &carriers,
                            TaskSources &sources,
                            llvm::DenseSet<mlir::Value> &seen) {
  if (!seen.insert(value).second)
    return;
  if (auto async = value.getDefiningOp<AsyncCallOp>()) {
    sources.calls.push_back(async);
    return;
  }
  if (mlir::Operation *def = value.getDefiningOp())
    for (mlir::Value operand : def->getOperands())
      if (carriesTask(operand, carriers))
        findTaskSources(operand, carriers, sources, seen);
  llvm::SmallVector<mlir::Value, 2> targets{value};
  for (size_t i = 0; i < targets.size(); ++i) {
    for (mlir::OpOperand &use : targets[i].getUses()) {
      mlir::Operation *user = use.getOwner();
      if (auto call = llvm::dyn_cast<CallOp>(user)) {
        llvm::ArrayRef<Q::BROX::ArgConvention> conventions =
            getConventions(call);
        unsigned index = use.getOperandNumber();
        if (index >= conventions.size() ||
            (conventions[index] != Q::BROX::ArgConvention::byref_result &&
             conventions[index] != Q::BROX::ArgConvention::mut &&
             conventions[index] != Q::BROX::ArgConvention::mutref))
          continue;
      } else {
        // A reference into the value, or a view of it.
        for (mlir::Value result : user->getResults())
          if (llvm::isa<RefType>(result.getType()) &&
              seen.insert(result).second)
            targets.push_back(result);
      }
      bool makesTask = isRunningTaskType(getHeldType(targets[i]));
      for (mlir::Value operand : user->getOperands()) {
        if (operand == targets[i] || !carriesTask(operand, carriers))
          continue;
        if (makesTask && !sources.start && llvm::isa<CallOp>(user) &&
            isCoroutineType(getHeldType(operand)))
          sources.start = user;
        findTaskSources(operand, carriers, sources, seen);
      }
    }
  }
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

/// Appends what the coroutines of `sources` may change: the `mut`
/// arguments of the calls that made them, what those arguments hold mutable
/// references to, and what a closure they were given captured mutably;
/// leaving out the entry `self` of the value holding them.
static void addChanged(ValueSet &set, const TaskSources &sources, uint32_t self,
                       llvm::SmallVectorImpl<ValueRef> &changed) {
  CachedOriginFinder &finder = set.getCache().originFinder;
  llvm::SmallVector<InteriorOriginAttr> interior;
  auto addOrigin = [&](mlir::TypedAttr origin) {
    for (const ValueRef &ref : set.getValueRefsForOrigin(origin, interior))
      if (ref.entry != 0 && ref.entry != self)
        changed.push_back(ref);
  };
  for (AsyncCallOp call : sources.calls) {
    llvm::ArrayRef<Q::BROX::ArgConvention> conventions = getConventions(call);
    // A closure passed as a parameter may change what it captured
    // whenever the coroutine calls it, unless it only reads it.
    if (!call->hasAttr(kParameterCapturesReadOnlyAttrName))
      for (mlir::TypedAttr origin :
           finder.findClosureParameterCaptures(call.getCallee()))
        if (!OriginType::isMutableKnown(origin, false))
          addOrigin(origin);
    for (auto [argument, convention] :
         llvm::zip(call->getOperands(), conventions)) {
      if (convention == Q::BROX::ArgConvention::mut ||
          convention == Q::BROX::ArgConvention::mutref)
        for (const ValueRef &ref : getAccessed(set, argument, /*isDeref=*/true))
          if (ref.entry != 0 && ref.entry != self)
            changed.push_back(ref);
      // What the argument holds a mutable reference to, the coroutine
      // may change through it: a closure's `mut` capture, say.
      for (mlir::TypedAttr origin :
           finder.findOriginsIn({getHeldType(argument)}, {}))
        if (OriginType::isMutableKnown(origin, true))
          addOrigin(origin);
    }
  }
}

/// The loops that run the variable `var` empty, each opening a range where
/// it holds nothing in its `else` clause and one after it, still open at
/// their end (see `RunningTasks::Task`).
static void findEmptyingLoops(mlir::Value var, EmptiedRanges &ranges) {
  if (!var.getDefiningOp<VarDeclOp>() || !llvm::isa<RefType>(var.getType()))
    return;
  llvm::SmallPtrSet<mlir::Operation *, 4> loops;
  for (mlir::Operation *user : var.getUsers())
    for (auto loop = user->getParentOfType<Q::HLCF::LoopOp>(); loop;
         loop = loop->getParentOfType<Q::HLCF::LoopOp>())
      if (loops.insert(loop).second && getListEmptiedBy(loop) == var) {
        ranges.push_back({getEmptiedListClause(loop), nullptr});
        ranges.push_back(
            {loop->getBlock(), loop, nullptr, int(ranges.size()) - 1});
      }
}

/// Ends each range that a loop of `tasks` opened at the first operation
/// after its start, in its block, that reaches the variable again: uses it,
/// or a value whose type names its origin (a reference into it, a closure
/// that captured it), and so may give it tasks again. One walk over each
/// block that holds such a range, whatever the number of lists.
namespace {
struct OpenRange {
  EmptiedRange *range;
  mlir::Value var;
};
} // namespace

/// Where the range `range` starts, after its opening operation.
static mlir::Operation *getFirstInRange(const EmptiedRange &range) {
  if (range.after)
    return range.after->getNextNode();
  return range.block->empty() ? nullptr : &range.block->front();
}

/// Whether `op`, of the range's block, lies after its start.
static bool startsBefore(const EmptiedRange &range, mlir::Operation *op) {
  return !range.after || range.after->isBeforeInBlock(op);
}

static void closeEmptiedRanges(llvm::ArrayRef<OpenRange> ranges) {
  using Open = OpenRange;
  llvm::MapVector<mlir::Block *, llvm::SmallVector<Open, 2>> byBlock;
  for (const Open &range : ranges)
    byBlock[range.range->block].push_back(range);
  for (auto &[block, open] : byBlock) {
    // The ranges by the origin of the variable each runs empty.
    llvm::DenseMap<mlir::Attribute, llvm::SmallVector<Open *, 1>> byOrigin;
    mlir::Operation *first = nullptr;
    for (Open &range : open) {
      byOrigin[OriginMutCastAttr::strip(
                   llvm::cast<RefType>(range.var.getType()).getOrigin())]
          .push_back(&range);
      mlir::Operation *start = getFirstInRange(*range.range);
      if (start && (!first || start->isBeforeInBlock(first)))
        first = start;
    }
    size_t left = open.size();
    llvm::DenseSet<mlir::Type> seenTypes;
    llvm::SmallPtrSet<mlir::Attribute, 2> reached;
    for (mlir::Operation *next = first; next && left;
         next = next->getNextNode()) {
      reached.clear();
      seenTypes.clear();
      next->walk([&](mlir::Operation *inner) {
        // An immutable view of the list, and what only reads through one
        // (`len(tasks)`), gives it no task.
        if (llvm::isa<RefImmutOp>(inner))
          return;
        for (mlir::Value operand : inner->getOperands()) {
          if (!seenTypes.insert(operand.getType()).second)
            continue;
          mlir::AttrTypeWalker walker;
          walker.addWalk([&](mlir::Attribute attr) {
            if (llvm::isa<OriginMutCastAttr>(attr) &&
                OriginType::isMutableKnown(llvm::cast<mlir::TypedAttr>(attr),
                                           false))
              return mlir::WalkResult::skip();
            if (byOrigin.contains(attr))
              reached.insert(attr);
            return mlir::WalkResult::advance();
          });
          (void)walker.walk<mlir::WalkOrder::PreOrder>(operand.getType());
        }
      });
      for (mlir::Attribute origin : reached)
        for (Open *range : byOrigin[origin])
          if (!range->range->end && startsBefore(*range->range, next)) {
            range->range->end = next;
            --left;
          }
    }
  }
}

/// Closes the ranges after loops whose `else` clause reached the variable.
static void settleClauses(EmptiedRanges &ranges) {
  for (EmptiedRange &range : ranges)
    if (range.clause >= 0 && ranges[range.clause].end)
      range.closed = true;
}

/// Carries each range from `from` on that reaches the end of a `try` body on
/// into the try's else part, which runs next, and one that reaches the end
/// of that part on after the try, unless its handler goes on there too: a
/// raise before the list was run empty leaves tasks in it.
static void extendThroughTries(EmptiedRanges &ranges, size_t from) {
  for (size_t i = from, e = ranges.size(); i != e; ++i) {
    EmptiedRange &range = ranges[i];
    auto attempt = llvm::dyn_cast_if_present<TryOp>(range.block->getParentOp());
    if (range.closed || range.end || !attempt)
      continue;
    mlir::Region *region = range.block->getParent();
    if (region == &attempt.getTryRegion()) {
      ranges.push_back({&attempt.getElseRegion().front(), nullptr});
      continue;
    }
    mlir::Block &handler = attempt.getExceptRegion().front();
    if (region == &attempt.getElseRegion() &&
        (handler.empty() || !llvm::isa<TryYieldOp>(handler.back())))
      ranges.push_back({attempt->getBlock(), attempt});
  }
}

/// Closes the ranges of each list, in turn with those they carry on to.
static void
settleRanges(llvm::ArrayRef<std::pair<EmptiedRanges *, mlir::Value>> lists) {
  llvm::SmallVector<size_t, 2> first(lists.size(), 0);
  while (true) {
    llvm::SmallVector<OpenRange, 2> open;
    for (auto [index, list] : llvm::enumerate(lists))
      for (EmptiedRange &range : llvm::drop_begin(*list.first, first[index]))
        open.push_back({&range, list.second});
    if (open.empty())
      return;
    closeEmptiedRanges(open);
    for (auto [index, list] : llvm::enumerate(lists)) {
      settleClauses(*list.first);
      size_t size = list.first->size();
      extendThroughTries(*list.first, first[index]);
      first[index] = size;
    }
  }
}

void Q::BROX::LIT::findEmptiedRanges(mlir::Value var, EmptiedRanges &ranges) {
  EmptiedRanges found;
  findEmptyingLoops(var, found);
  settleRanges({{&found, var}});
  ranges.append(found.begin(), found.end());
}

bool Q::BROX::LIT::isInEmptiedRange(const EmptiedRanges &ranges,
                                    mlir::Operation &op) {
  return llvm::any_of(ranges, [&](const EmptiedRange &range) {
    mlir::Operation *at = range.block->findAncestorOpInBlock(op);
    return at && !range.closed && startsBefore(range, at) &&
           (!range.end || at->isBeforeInBlock(range.end));
  });
}

bool UninitializedValueScan::collectRunningTasks() {
  RunningTasks &running = *runningTasks;
  if (!running.collected) {
    running.collected = true;
    CachedOriginFinder &finder = valueSet->getCache().originFinder;
    Carriers carriers(*valueSet);
    TaskHolders &holders = carriers.tasks;
    for (auto [index, entry] : llvm::enumerate(valueSet->getEntries())) {
      if (index == 0 || !entry.value)
        continue;
      mlir::Type type = ValueRef::getDereferencedType(entry.value.getType(),
                                                      entry.isIndirect);
      if (!holders.holds(type) || entry.startBit >= entry.endBit)
        continue;
      RunningTasks::Task task{uint32_t(index), {}, {}, {}, nullptr, {}, {}};
      llvm::SmallVector<mlir::Type, 1> taskTypes;
      holders.collect(type, entry.startBit, entry.endBit - entry.startBit,
                      task.held, taskTypes);
      llvm::SmallVector<InteriorOriginAttr> interior;
      for (mlir::TypedAttr origin : finder.findOriginsIn(taskTypes, {}))
        for (const ValueRef &ref :
             valueSet->getValueRefsForOrigin(origin, interior))
          if (ref.entry != 0 && ref.entry != index)
            task.borrowed.push_back(ref);
      if (task.borrowed.empty())
        continue;
      TaskSources sources;
      llvm::DenseSet<mlir::Value> seen;
      findTaskSources(entry.value, carriers, sources, seen);
      task.start = sources.start;
      task.fills.emplace(
          entry.value, [](mlir::Operation *) { return false; },
          [&](mlir::Type type) {
            return !finder.findOriginsIn(type, {}).empty();
          });
      findEmptyingLoops(entry.value, task.emptied);
      addChanged(*valueSet, sources, index, task.changed);
      running.tasks.push_back(std::move(task));
    }
    llvm::SmallVector<std::pair<EmptiedRanges *, mlir::Value>, 2> lists;
    for (RunningTasks::Task &task : running.tasks)
      lists.push_back({&task.emptied, valueSet->getEntry(task.entry).value});
    settleRanges(lists);
  }
  return !running.tasks.empty();
}

void UninitializedValueScan::checkCoroutineRun(mlir::Operation &op) {
  // A coroutine discarded unstarted only has its frame freed.
  if (!live.isReachable() || llvm::isa<OwnershipDiscardOp>(op))
    return;
  mlir::Value coroutine;
  for (auto [value, effect] : effects.operands)
    if ((effect == OperandEffect::consumeValue ||
         effect == OperandEffect::consumeMemory) &&
        isCoroutineType(getHeldType(value))) {
      coroutine = value;
      break;
    }
  if (!coroutine)
    return;
  // A move, or a struct given the coroutine, carries it on unstarted; what
  // takes it and gives none back starts it (a spawn, or a helper returning
  // its task) or runs it to its end (an await).
  Carriers carriers(*valueSet);
  for (mlir::Value result : op.getResults())
    if (carriers.coroutines.holds(getHeldType(result)))
      return;
  for (auto [value, effect] : effects.operands)
    if (effect == OperandEffect::initMemory &&
        carriers.coroutines.holds(getHeldType(value)))
      return;
  if (!collectRunningTasks())
    return;
  // What it borrows and changes, found as for a task it became.
  ValueRef own = valueSet->getDirectValueRef(coroutine, /*isDeref=*/true);
  uint32_t self = own.isValid() ? own.entry : 0;
  mlir::Value holder =
      own.isValid() ? valueSet->getEntry(self).value : coroutine;
  llvm::SmallVector<ValueRef, 2> borrowed;
  llvm::SmallVector<InteriorOriginAttr> interior;
  CachedOriginFinder &finder = valueSet->getCache().originFinder;
  for (mlir::TypedAttr origin :
       finder.findOriginsIn({getHeldType(coroutine)}, {}))
    for (const ValueRef &ref :
         valueSet->getValueRefsForOrigin(origin, interior))
      if (ref.entry != 0 && ref.entry != self)
        borrowed.push_back(ref);
  if (borrowed.empty())
    return;
  TaskSources sources;
  llvm::DenseSet<mlir::Value> seen;
  findTaskSources(holder, carriers, sources, seen);
  llvm::SmallVector<ValueRef, 1> changed;
  addChanged(*valueSet, sources, self, changed);
  checkAccessWhileTaskRuns(changed, op, TaskAccess::change);
  checkAccessWhileTaskRuns(borrowed, op, TaskAccess::read);
}

void UninitializedValueScan::checkCapturedRead(mlir::TypedAttr origin,
                                               mlir::Operation &op) {
  if (!live.isReachable() || !collectRunningTasks())
    return;
  llvm::SmallVector<InteriorOriginAttr> interior;
  checkAccessWhileTaskRuns(valueSet->getValueRefsForOrigin(origin, interior),
                           op, TaskAccess::read);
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
    // dropped: as long as the part of the value holding it is held here.
    if (llvm::none_of(task.held, [&](std::pair<uint32_t, uint32_t> bits) {
          return live.tracked.find_first_in(bits.first, bits.second) != -1;
        }))
      continue;
    // Made empty and not filled on the way here (a list of tasks before
    // its loop): it holds no task.
    if (task.fills && task.fills->holdsNothingAt(op.getBlock(), &op))
      continue;
    // Run until it was empty, and not reached since.
    if (isInEmptiedRange(task.emptied, op))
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
             << "' while a task that changes it is running; ";
      else
        diag << "cannot " << (access == TaskAccess::move ? "move" : "change")
             << " '" << name << "' while a task that borrows it is running; ";
      // A list holds its tasks' borrows until a loop runs it empty: an
      // await by other means leaves them, so the two loops that do are
      // what to write.
      if (isLibraryStruct(ValueRef::getDereferencedType(held.value.getType(),
                                                        held.isIndirect),
                          {"collections", "list"}, "List", "List") &&
          held.value.getDefiningOp<VarDeclOp>()) {
        llvm::StringRef list = held.getName().getValue();
        diag << "await the tasks of '" << list
             << "' first, in a loop 'while len(" << list
             << ") > 0:' or 'for _ in range(len(" << list
             << ")):' that pops one in each round";
      } else {
        diag << "await the task first";
      }
      if (!isRead)
        diag << ", or give the task a copy";
      mlir::Operation *start = task.start;
      if (!start)
        start = findInitializer(held.value);
      diag.attachNote(start ? start->getLoc() : held.value.getLoc())
          << "the task " << (isRead ? "changing" : "borrowing") << " '" << name
          << "' was started here";
      return;
    }
  }
}
