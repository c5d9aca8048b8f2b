//===- LowerAsyncFunctionsFrame.cpp - States and slots of a coroutine -----===//
//
// The code of an asynchronous function is divided into states: state 0 runs
// before the first suspension, and the code after a `co.suspend` runs one
// state higher. States are found by walking the control flow from the
// function's entry; a loop whose body suspends gets a head state of its own
// so that a resume can continue at it. A value that one state defines and
// another uses gets one frame slot, as does a stack allocation that lives
// across a suspension.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/CoroutineFrame.h"

#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Works out, for one coroutine, which state its operations run in and which values need frame
// slots, then builds the struct types of its header and frame. The FrameData constructor goes in a
// fixed order: predecessor map, walk from the entry, settling of joins and loop heads, the
// caller's callback, slots, and last the entries of state 0. Later stages read what earlier ones
// left in opToState, opToFrameSlot and valueToFrameSlot, so they cannot be reordered. COTypes
// takes the finished FrameData and places its slot types after the header and the results.
PointerType Q::BROX::getPlainPointer(Type pointee) {
  return PointerType::get(pointee, /*addressSpace=*/0u, /*isNonNull=*/false);
}

// The slot holds the allocated storage itself, not the pointer to it. A constant count of 1 gives
// the bare element and a constant 4 an array of four; a count that is not an integer attribute is
// carried into the array type unchanged.
Type Q::BROX::getAllocationSlotType(POP::StackAllocationOp allocation) {
  Type element = cast<PointerType>(allocation.getType()).getElementType();
  TypedAttr count = allocation.getCount();
  if (auto integer = dyn_cast<IntegerAttr>(count)) {
    if (integer.getInt() == 1)
      return element;
    return POP::ArrayType::get(integer.getInt(), element);
  }
  return POP::ArrayType::get(count, element);
}

// Either half of the pair may be null. Both are when the function has no body, or neither throws
// nor returns its result through memory; one is when no argument has the matching convention.
std::pair<Value, Value> Q::BROX::getErrorAndMemoryValues(FuncOp function) {
  FuncType type = function.getFuncTypeGenerator().getBody();
  if (function.getBodyRegion().empty())
    return {};
  if (!bitEnumContainsAll(type.getFnEffects(), FnEffects::throws) &&
      !type.hasMemoryOnlyResult())
    return {};
  Value errorArg, resultArg;
  Block &entry = function.getBodyRegion().front();
  ArrayRef<ArgConvention> conventions = type.getArgConventions();
  for (auto [index, convention] : llvm::enumerate(conventions)) {
    // Conventions and arguments are paired by position, so the search ends at the first convention
    // without an argument.
    if (index >= entry.getNumArguments())
      break;
    if (convention == ArgConvention::byref_error)
      errorArg = entry.getArgument(index);
    else if (convention == ArgConvention::byref_result)
      resultArg = entry.getArgument(index);
  }
  return {errorArg, resultArg};
}

namespace {

/// The work item of the state walk.
struct PathInfo {
  Operation *op;
  // Starts of the stretches walked to reach `op`. Finding `op` itself in here means the walk has
  // come round a loop.
  SmallVector<Operation *, 6> path;
  int32_t state;
  // Set once the path has entered a suspend's body and kept set after it.
  bool insideSuspend;
};

constexpr unsigned kMaxWalkItems = 20001;

using PredecessorMap =
    llvm::MapVector<Operation *, SmallVector<Operation *, 6>>;

/// The operation at which control arrives along `target` of `node`: the
/// first operation of a region, or the operation after the node.
Operation *getTargetOp(Operation *node, const HLCF::ControlFlowTarget &target) {
  // Null when the node is the last operation of its block, so callers must test the result.
  if (target.isExit())
    return node->getNextNode();
  Region &region = node->getRegion(*target.target);
  if (region.empty() || region.front().empty())
    return nullptr;
  return &region.front().front();
}

/// The targets of a node or terminator, with no operand known.
SmallVector<HLCF::ControlFlowTarget, 4> getTargets(Operation *op,
                                                   Operation *&parent) {
  SmallVector<Attribute> unknown(op->getNumOperands());
  SmallVector<HLCF::ControlFlowTarget, 4> targets;
  if (auto node = dyn_cast<HLCF::ControlFlowNode>(op)) {
    parent = op;
    node.getEntryTargets(unknown, targets);
  } else {
    auto terminator = cast<HLCF::ControlFlowTerminator>(op);
    // A terminator's targets name regions of the node it leaves, or the exit of that node, so the
    // caller needs `parent` to resolve them.
    parent = HLCF::getParentNode(terminator);
    terminator.getBranchTargets(unknown, targets);
  }
  return targets;
}

bool isNodeOrTerminator(Operation *op) {
  return isa<HLCF::ControlFlowNode, HLCF::ControlFlowTerminator>(op);
}

Operation *firstOpOf(Region &region) {
  if (region.empty() || region.front().empty())
    return nullptr;
  return &region.front().front();
}

// Maps an operation where control arrives to the nodes, terminators and suspends that send it
// there; plain fallthrough makes no entry. Regions are found through branches, starting from the
// function's body, so one that no scanned branch targets adds nothing. The map keeps insertion
// order, which makes later loops over it deterministic.
PredecessorMap buildPredecessors(FuncOp function) {
  PredecessorMap predecessors;
  SmallVector<Region *> regions{&function.getBodyRegion()};
  llvm::SmallPtrSet<Region *, 8> visited;
  while (!regions.empty()) {
    Region *region = regions.pop_back_val();
    // A terminator that goes back to the start of a loop pushes the region it sits in; without
    // this set the scan would not end.
    if (!visited.insert(region).second || region->empty())
      continue;
    for (Operation &op : region->front()) {
      if (isa<ReturnOp, UnreachableOp>(op))
        continue;
      if (isNodeOrTerminator(&op)) {
        Operation *parent = nullptr;
        for (const HLCF::ControlFlowTarget &target : getTargets(&op, parent)) {
          if (!parent)
            break;
          if (!target.isExit())
            regions.push_back(&parent->getRegion(*target.target));
          if (Operation *to = getTargetOp(parent, target))
            predecessors[to].push_back(&op);
        }
        continue;
      }
      auto suspend = dyn_cast<CO::SuspendOp>(op);
      if (!suspend || !op.getNextNode() || suspend.getBody().empty())
        continue;
      Block &body = suspend.getBody().front();
      // Control reaches the operation after a suspend from the end of the body, not from the
      // suspend, so two edges are recorded and the successor takes its state from the body's last
      // operation.
      if (!body.empty()) {
        predecessors[&body.front()].push_back(&op);
        predecessors[op.getNextNode()].push_back(&body.back());
      }
      regions.push_back(&suspend.getBody());
    }
  }
  return predecessors;
}

} // namespace

FrameData::FrameData(FuncOp function, DominanceInfo &dominance, Value errorArg,
                     Value resultArg, AfterStatesFn afterStates,
                     bool argsDefinedInFirstState) {
  Operation *first = firstOpOf(function.getBodyRegion());
  if (!first)
    return;
  PredecessorMap predecessors = buildPredecessors(function);

  // The state walk, depth first.
  SmallVector<PathInfo, 6> worklist;
  worklist.push_back({first, {}, 0, false});
  unsigned items = 0;
  while (!worklist.empty()) {
    if (++items > kMaxWalkItems)
      llvm::report_fatal_error("infinite loop");
    PathInfo item = worklist.pop_back_val();
    Operation *start = item.op;
    int32_t state = item.state;
    bool inPath = llvm::is_contained(item.path, start);
    // A start is walked again only for a higher state than it has. If two branches arrive with 0
    // and 1, the code after them is walked at 1 whichever comes first.
    auto known = opToState.find(start);
    if (known != opToState.end() && known->second >= state)
      continue;
    // Every walk start is an entry of the map, with or without
    // predecessors.
    for (Operation *pred : predecessors[start]) {
      // Back edges are skipped so that a loop head does not take the state of its own body.
      // Forward predecessors that already have a state can raise this one.
      if (pred == start || dominance.properlyDominates(start, pred))
        continue;
      auto it = opToState.find(pred);
      if (it != opToState.end())
        state = std::max(state, it->second);
    }
    // Walking a loop again from its own body would raise the state once per round without end. The
    // settling below handles the head instead.
    if (inPath)
      continue;
    item.path.push_back(start);
    auto push = [&](Operation *op, int32_t s, bool inside) {
      if (op)
        worklist.push_back({op, item.path, s, inside});
    };
    for (Operation *op = start; op;) {
      Operation *next = op->getNextNode();
      // The end marker and the operation after the suspend get the same number: for a suspend in
      // state 0 the body runs in 0, the marker and the successor in 1.
      if (isa<CO::SuspendEndOp>(op)) {
        Operation *suspend = op->getParentOp();
        push(suspend->getNextNode(), state + 1, true);
        opToState[op] = ++state;
        break;
      }
      opToState[op] = state;
      if (auto suspend = dyn_cast<CO::SuspendOp>(op)) {
        if (!item.insideSuspend)
          firstStateSuspends.insert(op);
        // An empty body has no end marker to raise the state, so the successor is pushed one state
        // higher directly.
        if (Operation *body = firstOpOf(suspend.getBody()))
          push(body, state, true);
        else
          push(next, state + 1, true);
        break;
      }
      if (isa<ReturnOp, UnreachableOp>(op))
        break;
      if (isNodeOrTerminator(op)) {
        Operation *parent = nullptr;
        for (const HLCF::ControlFlowTarget &target : getTargets(op, parent))
          if (parent)
            push(getTargetOp(parent, target), state, item.insideSuspend);
        break;
      }
      op = next;
    }
  }

  // Settle the states at control-flow targets, loop heads last to rise.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto &[target, preds] : predecessors) {
      auto known = opToState.find(target);
      // A target the walk did not reach is entered as -1, below the states of walked code; a later
      // round may still raise it from its predecessors.
      if (known == opToState.end()) {
        opToState[target] = -1;
        continue;
      }
      if (preds.empty())
        continue;
      int32_t initial = known->second;
      int32_t maxForward = initial, minForward = initial, maxBack = 0;
      for (Operation *pred : preds) {
        int32_t p = opToState.insert({pred, 0}).first->second;
        // A back edge counts only if its state is above the head's: a loop that does not suspend
        // comes back in the head's own state and needs no split.
        if (pred == target || dominance.properlyDominates(target, pred)) {
          if (p > maxForward && p > maxBack)
            maxBack = p;
        } else {
          maxForward = std::max(maxForward, p);
          minForward = std::min(minForward, p);
        }
      }
      if (maxForward != initial) {
        updateVirtualBlock(target, maxForward);
        changed = true;
      }
      // The loop suspends and its head still shares the state of the code before it. With loop and
      // head in 0 and the back edge in 1, states above 0 move up by one, so the back edge is now
      // in 2, and the head takes the freed 1. In the next round the lowest forward state, 0,
      // differs from the head's 1, so the head is not split twice.
      if (maxBack > 0 && minForward == initial) {
        for (auto &entry : opToState)
          if (entry.second > initial)
            ++entry.second;
        updateVirtualBlock(target, initial + 1);
        changed = true;
      }
    }
  }

  // States are settled and no slot is chosen yet, so slot assignment sees the function as this
  // call leaves it.
  afterStates(function, opToState);

  // Frame slots.
  auto newSlot = [&](Type type) {
    frameSlotTypes.push_back(type);
    return static_cast<uint32_t>(frameSlotTypes.size() - 1);
  };
  llvm::MapVector<Value, unsigned> frameArgs;
  Block &entry = function.getBodyRegion().front();
  function.walk<WalkOrder::PostOrder>([&](Operation *op) {
    int32_t state = getState(op, 0);
    if (auto allocation = dyn_cast<POP::StackAllocationOp>(op);
        allocation && !allocation.getMarkedLifetimes()) {
      // Without lifetime markers an allocation is taken to live to the end of its region. A
      // suspend's end marker is numbered one above the body it closes, so that one is taken off
      // again before comparing.
      Operation *end = &op->getParentRegion()->front().back();
      int32_t endState = getState(end, 0);
      if (isa<CO::SuspendEndOp>(end))
        --endState;
      if (endState > state)
        opToFrameSlot[op] = newSlot(getAllocationSlotType(allocation));
    }
    for (Value operand : op->getOperands()) {
      // The error and result arguments get no slot, and a value used only in its defining state
      // needs none. The two lookups keep a value with many uses to one slot.
      if (operand == errorArg || operand == resultArg ||
          valueToFrameSlot.contains(operand) || frameArgs.contains(operand) ||
          getDefinitionStateForValue(operand, argsDefinedInFirstState) == state)
        continue;
      if (Operation *definition = operand.getDefiningOp()) {
        if (auto allocation = dyn_cast<POP::StackAllocationOp>(definition)) {
          if (!allocation.getMarkedLifetimes()) {
            auto slot = opToFrameSlot.find(definition);
            if (slot == opToFrameSlot.end())
              llvm::report_fatal_error("a stack allocation used in another "
                                       "state must live in the frame");
            valueToFrameSlot[operand] = slot->second;
            continue;
          }
          // An allocation with lifetime markers gets its slot here, at the first use in another
          // state, and not from the end of its region.
          uint32_t slot = newSlot(getAllocationSlotType(allocation));
          opToFrameSlot[definition] = slot;
          valueToFrameSlot[operand] = slot;
          continue;
        }
        // One slot per value: every result that crosses a state boundary
        // has its own; the operation records its first.
        uint32_t slot = newSlot(operand.getType());
        opToFrameSlot.insert({definition, slot});
        valueToFrameSlot[operand] = slot;
        continue;
      }
      auto argument = cast<BlockArgument>(operand);
      // Entry arguments are only collected here; their slots are handed out after the walk.
      if (argument.getOwner() == &entry) {
        frameArgs.insert({operand, frameArgs.size()});
        continue;
      }
      valueToFrameSlot[operand] = newSlot(operand.getType());
    }
  });

  // Arguments come after every other slot.
  for (auto &entryArg : frameArgs)
    valueToFrameSlot[entryArg.first] = newSlot(entryArg.first.getType());
  for (BlockArgument argument : entry.getArguments()) {
    auto slot = valueToFrameSlot.find(argument);
    if (slot != valueToFrameSlot.end())
      argsInFrame.push_back({argument.getArgNumber(), slot->second});
  }

  // The control-flow targets of state 0, in dominance order.
  SmallVector<Operation *, 6> entries;
  for (auto &entryOp : predecessors) {
    Operation *op = entryOp.first;
    if (getState(op, -2) != 0)
      continue;
    // The rewrite onto the frame erases an allocation whose storage moves
    // into the frame and the lifetime markers that name only such
    // allocations; the state starts at what follows them.
    while (op && isErasedWithFrameStorage(op))
      op = op->getNextNode();
    if (op && !llvm::is_contained(entries, op))
      entries.push_back(op);
  }
  while (!entries.empty()) {
    // Picks an entry that no remaining one properly dominates. Proper dominance has no cycles, so
    // there is one in any non-empty list, and a dominating entry is placed before those it
    // dominates.
    auto *chosen = llvm::find_if(entries, [&](Operation *candidate) {
      return llvm::none_of(entries, [&](Operation *other) {
        return other != candidate &&
               dominance.properlyDominates(other, candidate);
      });
    });
    firstStateEntries.push_back(*chosen);
    entries.erase(chosen);
  }
}

// Valid only after slots are assigned, since it looks in opToFrameSlot. A marker that also names a
// value without a slot, or a block argument, is kept.
bool FrameData::isErasedWithFrameStorage(Operation *op) const {
  if (isa<POP::StackAllocationOp>(op))
    return opToFrameSlot.contains(op);
  if (!isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(op))
    return false;
  return llvm::all_of(op->getOperands(), [&](Value operand) {
    Operation *definition = operand.getDefiningOp();
    return definition && opToFrameSlot.contains(definition);
  });
}

int32_t
FrameData::getDefinitionStateForValue(Value value,
                                      bool argsDefinedInFirstState) const {
  auto stateOf = [&](Operation *op) {
    auto it = opToState.find(op);
    if (it == opToState.end())
      llvm::report_fatal_error("a value of a coroutine is defined by an "
                               "operation that control never reaches");
    return it->second;
  };
  if (Operation *definition = value.getDefiningOp())
    return stateOf(definition);
  auto argument = cast<BlockArgument>(value);
  Block *block = argument.getOwner();
  // With -1 even a use in state 0 counts as crossing a state, so the argument gets a slot; with 0
  // it gets one only for later states.
  if (block->isEntryBlock() && isa<FuncOp>(block->getParentOp()))
    return argsDefinedInFirstState ? 0 : -1;
  if (block->empty())
    llvm::report_fatal_error("a block with arguments has no operations");
  int32_t firstState = stateOf(&block->front());
  // Loop arguments belong to the state of the loop operation. If the head was split off into 1
  // while the loop is in 0, a use in the head then crosses a state and the argument is kept in the
  // frame for a resume there.
  if (isa<HLCF::LoopOp>(block->getParentOp()))
    return stateOf(block->getParentOp());
  return firstState;
}

// Raises the states from `op` to the next control-flow node or the end of the block, without
// lowering any. What follows the node has its own entry among the targets and is settled from
// there.
void FrameData::updateVirtualBlock(Operation *op, int32_t state) {
  for (; op; op = op->getNextNode()) {
    if (isa<CO::SuspendEndOp>(op))
      ++state;
    int32_t &slot = opToState.insert({op, 0}).first->second;
    slot = std::max(slot, state);
    if (isa<HLCF::ControlFlowNode>(op))
      break;
  }
}

COTypes::COTypes(MLIRContext *context, FrameData data, StructType resultsType)
    : context(context), frameData(std::move(data)), resultsType(resultsType) {
  opaquePtrType = getPlainPointer(BROX::NoneType::get(context));
  auto fnType = FuncType::get(context, TypeRange{opaquePtrType}, TypeRange());
  resumeFnType = FuncTypeGeneratorType::get({}, fnType, {});
  callbackFnType = FuncTypeGeneratorType::get({}, fnType, {});
  // These seven elements open the frame as well, in the same order. The results follow as element
  // 7, so frame slot k is element 8 + k; inserting an element here shifts both.
  SmallVector<Type> elements{IntegerType::get(context, 32),
                             opaquePtrType,
                             callbackFnType,
                             opaquePtrType,
                             opaquePtrType,
                             opaquePtrType,
                             IndexType::get(context)};
  headerType =
      StructType::get(context, elements, /*isMemoryOnly=*/false, TypedAttr());
  // Without a results type only the header and the function types are built, and frameType stays
  // unset.
  if (!resultsType)
    return;
  elements.push_back(resultsType);
  llvm::append_range(elements, frameData.frameSlotTypes);
  frameType =
      StructType::get(context, elements, /*isMemoryOnly=*/false, TypedAttr());
}
