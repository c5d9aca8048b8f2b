//===- SCCP.cpp - Constant propagation over structured control flow -------===//
//
// Sparse conditional constant propagation over `hlcf` control flow, without
// a fixed-point solver: the walk follows the IR in order and enters only the
// branches the known operands allow. A loop is evaluated iteration by
// iteration, each in a copy of the state, for a few iterations; when the
// iterations it needs run out, its results become unknown. Each iteration of
// a loop evaluates the loops inside it anew, so a nest of loops would cost
// the product of their iterations, doubling with each level: one outermost
// loop and everything inside it share a budget of iterations instead, and a
// loop that finds it spent gives up as one whose own iterations ran out.
// The values found constant are then materialised, and the operations left
// dead erased.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"

#include "mlir/Analysis/DataFlow/ConstantPropagationAnalysis.h"
#include "mlir/Analysis/DataFlow/SparseAnalysis.h"
#include "mlir/IR/RegionKindInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Transforms/FoldUtils.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <deque>

namespace Q::BROX {
#define GEN_PASS_DEF_SCCP
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

constexpr const char *kDebugType = "brox-sccp";

/// An op's attributes as they are, to be put back after a fold in place.
/// Properties are copied as they are stored: turning them into a dictionary
/// would cost more than the fold of most ops, which never needs them back.
class AttributeSnapshot {
public:
  explicit AttributeSnapshot(Operation *op)
      : op(op), attrs(op->getRawDictionaryAttrs()) {
    if (int size = op->getPropertiesStorageSize()) {
      storage.resize(llvm::divideCeil(size, sizeof(uint64_t)));
      op->getName().initOpProperties(getProperties(),
                                     op->getPropertiesStorage());
    }
  }
  AttributeSnapshot(const AttributeSnapshot &) = delete;
  AttributeSnapshot &operator=(const AttributeSnapshot &) = delete;
  ~AttributeSnapshot() {
    if (!storage.empty())
      op->getName().destroyOpProperties(getProperties());
  }

  void restore() {
    // Without properties the dictionary holds the inherent attributes too.
    if (storage.empty()) {
      op->setAttrs(attrs);
      return;
    }
    op->setDiscardableAttrs(attrs);
    op->copyProperties(getProperties());
  }

private:
  OpaqueProperties getProperties() { return OpaqueProperties(storage.data()); }

  Operation *op;
  DictionaryAttr attrs;
  SmallVector<uint64_t, 8> storage;
};

using dataflow::ConstantValue;
using ConstantLattice = dataflow::Lattice<ConstantValue>;

/// The `hlcf.loop`s around a point of a walk, which answer the loop an exit
/// with a label means at once: a walk up from the exit would pass every
/// conditional and loop in between, the depth of a nest for each exit.
class OpenLoops {
public:
  void push(HLCF::LoopOp loop) {
    loops.push_back(loop);
    if (StringAttr label = loop.getLabelAttr())
      labelled[label].push_back(loop);
  }
  void pop() {
    if (StringAttr label = loops.back().getLabelAttr()) {
      SmallVector<HLCF::LoopOp, 1> &named = labelled[label];
      named.pop_back();
      if (named.empty())
        labelled.erase(label);
    }
    loops.pop_back();
  }
  /// The innermost open loop an exit with `label` serves, as
  /// `HLCF::isMatchingLoop` decides, or null.
  HLCF::LoopOp lookup(StringAttr label) const {
    if (!label)
      return loops.empty() ? HLCF::LoopOp() : loops.back();
    auto it = labelled.find(label);
    return it == labelled.end() ? HLCF::LoopOp() : it->second.back();
  }

private:
  SmallVector<HLCF::LoopOp> loops;
  llvm::DenseMap<StringAttr, SmallVector<HLCF::LoopOp, 1>> labelled;
};

StringAttr getExitLabel(Operation *exit) {
  if (auto breakOp = llvm::dyn_cast<HLCF::BreakOp>(exit))
    return breakOp.getLabelAttr();
  return llvm::cast<HLCF::ContinueOp>(exit).getLabelAttr();
}

class SCCPAnalysis {
public:
  /// The lattices of the values seen on one path through the IR. A copy
  /// shares the lattices of the values already known; lattices it creates
  /// itself die with it. It finds the shared ones through the state it was
  /// copied from rather than holding them, so that entering a region costs
  /// nothing, not the number of values known before it: at each loop of a
  /// long body that number would add up to the square of the body. A copy
  /// lives no longer than the state it was copied from.
  struct AnalysisStateType {
    AnalysisStateType() = default;
    AnalysisStateType(const AnalysisStateType &other) : parent(&other) {}
    AnalysisStateType &operator=(const AnalysisStateType &) = delete;

    /// The lattice of `value` here or in a state this one was copied from,
    /// or null.
    ConstantLattice *lookup(Value value) const {
      for (const AnalysisStateType *state = this; state;
           state = state->parent) {
        auto it = state->lattices.find(value);
        if (it != state->lattices.end())
          return it->second;
      }
      return nullptr;
    }

    /// The lattices this state created or was given, in the order it met
    /// their values, without those it shares.
    llvm::MapVector<Value, ConstantLattice *> lattices;
    llvm::SpecificBumpPtrAllocator<ConstantLattice> allocator;
    const AnalysisStateType *parent = nullptr;
  };

  /// What the walk knows of a control-flow operation while it is inside.
  struct ControlFlowOperationState {
    /// The entry values of the loop iterations still to analyse, null for
    /// unknown.
    std::deque<SmallVector<Attribute>> pendingIterations;
    /// The lattices of the results, joined over every exit reached.
    AnalysisStateType exitState;
  };

  LogicalResult run(Operation *root);
  void rewrite(Operation *root);
  /// The lattices each state held when the walk left it, summed: what
  /// entering and leaving regions cost.
  uint64_t latticesHeld() const {
    return heldLattices + rootState.lattices.size();
  }
  /// The operations the walk visited, with the loops and ancestors that
  /// finding the loops of exits looked at: what following the control flow
  /// cost.
  uint64_t operationsLookedAt() const { return lookedAt; }
  /// Writes what the analysis learnt of each value, in the order it met them.
  void dump(llvm::raw_ostream &os) const;

private:
  LogicalResult processRegion(Region &region, AnalysisStateType &state,
                              bool &terminated,
                              SmallVectorImpl<bool> &liveFlags, unsigned depth,
                              bool initializeArguments);
  LogicalResult processBranch(Operation *op, AnalysisStateType &state,
                              SmallVectorImpl<bool> &liveFlags, unsigned depth);
  LogicalResult processLoop(Operation *op, AnalysisStateType &state,
                            SmallVectorImpl<bool> &liveFlags, unsigned depth);
  LogicalResult processRegionsInCopy(Operation *op, AnalysisStateType &state,
                                     SmallVectorImpl<bool> &liveFlags,
                                     unsigned depth);
  void processTerminator(HLCF::ControlFlowTerminator terminator,
                         AnalysisStateType &state);
  void visitOperation(Operation *op, AnalysisStateType &state);

  ConstantLattice *getLatticeElement(Value value, AnalysisStateType &state);
  void getValuesLattice(SmallVectorImpl<Attribute> &list, ValueRange values,
                        AnalysisStateType &state);
  void mergeStates(AnalysisStateType &into, AnalysisStateType &from);
  ControlFlowOperationState &getOrCreateCFState(Operation *op);
  void updateParentOpOutputState(ValueRange values, Operation *parent,
                                 AnalysisStateType &state,
                                 AnalysisStateType &exitState);
  void joinUnknown(ValueRange values, AnalysisStateType &state);

  /// The loop `exit`, an `hlcf.break` or `hlcf.continue`, leaves or
  /// restarts: among the loops the walk is inside, else, for a loop around
  /// the analysed operation, found by walking up.
  Operation *getExitTarget(Operation *exit);
  /// The loop `exit` means when none of those inside the root is.
  Operation *getLoopAroundRoot(Operation *exit);
  /// The loops around `loop` that exits inside it leave or restart, found
  /// for every loop of the root in one walk on first request.
  ArrayRef<Operation *> getEscapedLoops(Operation *loop);

  Operation *root = nullptr;
  AnalysisStateType rootState;
  llvm::DenseMap<Operation *, std::unique_ptr<ControlFlowOperationState>>
      cfStates;
  /// The `hlcf.loop`s the walk is inside, the innermost last.
  OpenLoops openLoops;
  std::optional<llvm::DenseMap<Operation *, SmallVector<Operation *, 1>>>
      escapedLoops;
  uint64_t lookedAt = 0;
  /// Loops an exit from a loop left unfinished may have reached: their
  /// iterations were analysed without that exit, so they cannot converge.
  llvm::SmallPtrSet<Operation *, 4> unfinishedLoops;
  /// The loop iterations the current outermost loop may still analyse,
  /// counting those of the loops inside it.
  int64_t nestBudget = 0;
  uint64_t heldLattices = 0;
};

/// The iterations one outermost loop and the loops nested in it may analyse
/// together: enough for every loop of a nest five deep to take its full
/// count (905 iterations), few enough that a deeper nest costs no more.
constexpr int64_t kLoopNestBudget = 1024;

ConstantLattice *SCCPAnalysis::getLatticeElement(Value value,
                                                 AnalysisStateType &state) {
  if (ConstantLattice *known = state.lookup(value))
    return known;
  ConstantLattice *created =
      new (state.allocator.Allocate()) ConstantLattice(value);
  state.lattices.insert({value, created});
  return created;
}

void SCCPAnalysis::getValuesLattice(SmallVectorImpl<Attribute> &list,
                                    ValueRange values,
                                    AnalysisStateType &state) {
  for (Value value : values) {
    ConstantLattice *known = state.lookup(value);
    if (!known || known->getValue().isUninitialized())
      llvm::report_fatal_error(
          "All operands should have initialized lattice value.");
    list.push_back(known->getValue().getConstantValue());
  }
}

void SCCPAnalysis::mergeStates(AnalysisStateType &into,
                               AnalysisStateType &from) {
  for (auto &[value, lattice] : from.lattices)
    (void)getLatticeElement(value, into)->join(*lattice);
}

SCCPAnalysis::ControlFlowOperationState &
SCCPAnalysis::getOrCreateCFState(Operation *op) {
  std::unique_ptr<ControlFlowOperationState> &slot = cfStates[op];
  if (!slot)
    slot = std::make_unique<ControlFlowOperationState>();
  return *slot;
}

void SCCPAnalysis::updateParentOpOutputState(ValueRange values,
                                             Operation *parent,
                                             AnalysisStateType &state,
                                             AnalysisStateType &exitState) {
  unsigned count = std::min<unsigned>(values.size(), parent->getNumResults());
  for (unsigned index = 0; index < count; ++index)
    (void)getLatticeElement(parent->getResult(index), exitState)
        ->join(*getLatticeElement(values[index], state));
}

void SCCPAnalysis::joinUnknown(ValueRange values, AnalysisStateType &state) {
  for (Value value : values)
    (void)getLatticeElement(value, state)
        ->join(ConstantValue::getUnknownConstant());
}

LogicalResult SCCPAnalysis::run(Operation *analysed) {
  root = analysed;
  for (Region &region : root->getRegions()) {
    SmallVector<bool> liveFlags{true};
    bool terminated = false;
    if (failed(processRegion(region, rootState, terminated, liveFlags,
                             /*depth=*/0, /*initializeArguments=*/true)))
      return failure();
  }
  return success();
}

LogicalResult
SCCPAnalysis::processRegion(Region &region, AnalysisStateType &state,
                            bool &terminated, SmallVectorImpl<bool> &liveFlags,
                            unsigned depth, bool initializeArguments) {
  terminated = false;
  // A declaration's empty body has nothing to propagate.
  if (region.empty())
    return success();
  if (!region.hasOneBlock())
    return region.getParentOp()->emitError(
        "'sccp' can only be run on operations with all single block regions");
  Block &block = region.front();
  if (initializeArguments)
    joinUnknown(block.getArguments(), state);
  // In a graph region a use may come before its definition, which an
  // in-order walk cannot follow: what the block defines is not known.
  if (!mayHaveSSADominance(region))
    for (Operation &op : block)
      joinUnknown(op.getResults(), state);

  for (Operation &op : block) {
    // A branch before this operation never falls through: the rest of the
    // block is dead, and so is the region's end. The flag belongs to this
    // block only; the caller's block goes on.
    if (!liveFlags[depth]) {
      liveFlags[depth] = true;
      terminated = true;
      return success();
    }
    ++lookedAt;
    if (llvm::isa<HLCF::IfOp, HLCF::SwitchOp>(op)) {
      if (failed(processBranch(&op, state, liveFlags, depth)))
        return failure();
      continue;
    }
    if (llvm::isa<HLCF::LoopOp, HLCF::ForOp>(op)) {
      if (failed(processLoop(&op, state, liveFlags, depth)))
        return failure();
      continue;
    }
    if (llvm::isa<HLCF::ControlFlowNode>(op)) {
      if (failed(processRegionsInCopy(&op, state, liveFlags, depth)))
        return failure();
      continue;
    }
    if (auto terminator = llvm::dyn_cast<HLCF::ControlFlowTerminator>(op)) {
      processTerminator(terminator, state);
      // Control does not reach the end of a branch that restarts or leaves
      // a loop, returns, raises or stops.
      terminated =
          llvm::isa<HLCF::ContinueOp, HLCF::BreakOp, UnreachableOp>(op) ||
          !terminator.isParentNode(region.getParentOp());
      return success();
    }
    if (llvm::isa<StageClosureOp, CO::ExecuteOp>(op)) {
      joinUnknown(op.getResults(), state);
      continue;
    }
    if (op.getNumRegions() != 0) {
      if (failed(processRegionsInCopy(&op, state, liveFlags, depth)))
        return failure();
      continue;
    }
    visitOperation(&op, state);
  }
  if (!liveFlags[depth]) {
    liveFlags[depth] = true;
    terminated = true;
  }
  return success();
}

LogicalResult SCCPAnalysis::processBranch(Operation *op,
                                          AnalysisStateType &state,
                                          SmallVectorImpl<bool> &liveFlags,
                                          unsigned depth) {
  SmallVector<Attribute> operands;
  getValuesLattice(operands, op->getOperands(), state);
  SmallVector<HLCF::ControlFlowTarget> targets;
  llvm::cast<HLCF::ControlFlowNode>(op).getEntryTargets(operands, targets);
  unsigned terminatedCount = 0;
  for (const HLCF::ControlFlowTarget &target : targets) {
    if (target.isExit())
      continue;
    bool regionTerminated = false;
    if (failed(processRegion(op->getRegion(*target.target), state,
                             regionTerminated, liveFlags, depth,
                             /*initializeArguments=*/true)))
      return failure();
    if (regionTerminated)
      ++terminatedCount;
  }
  if (terminatedCount == targets.size())
    liveFlags[depth] = false;
  mergeStates(state, getOrCreateCFState(op).exitState);
  cfStates.erase(op);
  return success();
}

LogicalResult SCCPAnalysis::processLoop(Operation *op, AnalysisStateType &state,
                                        SmallVectorImpl<bool> &liveFlags,
                                        unsigned depth) {
  Region &bodyRegion = op->getRegion(0);
  if (!bodyRegion.hasOneBlock())
    return op->emitError(
        "'sccp' can only be run on operations with all single block regions");
  Block &body = bodyRegion.front();
  auto forOp = llvm::dyn_cast<HLCF::ForOp>(op);

  ControlFlowOperationState &cfState = getOrCreateCFState(op);
  SmallVector<Attribute> &entry = cfState.pendingIterations.emplace_back();
  getValuesLattice(entry, forOp ? forOp.getInitValues() : op->getOperands(),
                   state);

  int64_t bound = depth < 3 ? 5 : 2;
  if (forOp)
    if (std::optional<int64_t> tripCount = forOp.getTripCount())
      bound = std::min(bound, *tripCount);

  if (depth == 0)
    nestBudget = kLoopNestBudget;
  int64_t iterations = 0;
  bool gaveUp = false;
  while (!cfState.pendingIterations.empty() && iterations < bound &&
         nestBudget > 0) {
    --nestBudget;
    SmallVector<Attribute> values =
        std::move(cfState.pendingIterations.front());
    cfState.pendingIterations.pop_front();
    AnalysisStateType copy(state);
    unsigned count = std::min<unsigned>(values.size(), body.getNumArguments());
    for (unsigned index = 0; index < count && !gaveUp; ++index) {
      // An iteration entered with an unknown value says nothing the first
      // one did not.
      if (iterations != 0 && !values[index]) {
        gaveUp = true;
        break;
      }
      (void)getLatticeElement(body.getArgument(index), copy)
          ->join(values[index] ? ConstantValue(values[index], op->getDialect())
                               : ConstantValue::getUnknownConstant());
    }
    if (gaveUp)
      break;
    liveFlags.push_back(true);
    auto loop = llvm::dyn_cast<HLCF::LoopOp>(op);
    if (loop)
      openLoops.push(loop);
    bool terminated = false;
    LogicalResult result =
        processRegion(bodyRegion, copy, terminated, liveFlags, depth + 1,
                      /*initializeArguments=*/false);
    if (loop)
      openLoops.pop();
    heldLattices += copy.lattices.size();
    liveFlags.pop_back();
    ++iterations;
    if (failed(result))
      return failure();
  }

  bool converged = !cfState.exitState.lattices.empty() &&
                   cfState.pendingIterations.empty() && !gaveUp &&
                   !unfinishedLoops.contains(op);
  if (converged) {
    mergeStates(state, cfState.exitState);
  } else {
    joinUnknown(op->getResults(), state);
    // The iterations left out may leave or restart enclosing loops with
    // values no analysed iteration saw.
    for (Operation *target : getEscapedLoops(op)) {
      unfinishedLoops.insert(target);
      joinUnknown(target->getResults(), getOrCreateCFState(target).exitState);
    }
  }
  unfinishedLoops.erase(op);
  cfStates.erase(op);
  return success();
}

LogicalResult
SCCPAnalysis::processRegionsInCopy(Operation *op, AnalysisStateType &state,
                                   SmallVectorImpl<bool> &liveFlags,
                                   unsigned depth) {
  for (Region &region : op->getRegions()) {
    AnalysisStateType copy(state);
    bool terminated = false;
    if (failed(processRegion(region, copy, terminated, liveFlags, depth,
                             /*initializeArguments=*/true)))
      return failure();
    heldLattices += copy.lattices.size();
    mergeStates(state, copy);
  }
  // Nothing here follows where such an operation's regions hand their
  // values, so its results may hold anything.
  joinUnknown(op->getResults(), state);
  return success();
}

Operation *SCCPAnalysis::getExitTarget(Operation *exit) {
  ++lookedAt;
  if (HLCF::LoopOp loop = openLoops.lookup(getExitLabel(exit)))
    return loop;
  return getLoopAroundRoot(exit);
}

Operation *SCCPAnalysis::getLoopAroundRoot(Operation *exit) {
  // Every loop of the root around the exit is open: the loop it means lies
  // around the root, if anywhere.
  for (Operation *ancestor = root; ancestor;
       ancestor = ancestor->getParentOp()) {
    ++lookedAt;
    if (HLCF::isMatchingLoop(ancestor, getExitLabel(exit)))
      return ancestor;
  }
  return nullptr;
}

ArrayRef<Operation *> SCCPAnalysis::getEscapedLoops(Operation *loop) {
  if (!escapedLoops) {
    // One walk: each loop hands on the loops its exits and those of the
    // loops inside it leave, but for itself, to the loop around it.
    escapedLoops.emplace();
    OpenLoops open;
    SmallVector<std::pair<Operation *, llvm::SmallSetVector<Operation *, 2>>>
        walked;
    root->walk([&](Operation *op, const WalkStage &stage) {
      bool isLoop = llvm::isa<HLCF::LoopOp, HLCF::ForOp>(op);
      if (stage.isBeforeAllRegions()) {
        ++lookedAt;
        if (llvm::isa<HLCF::BreakOp, HLCF::ContinueOp>(op)) {
          Operation *target = open.lookup(getExitLabel(op));
          if (!target)
            target = getLoopAroundRoot(op);
          if (target && !walked.empty() && walked.back().first != target)
            walked.back().second.insert(target);
        }
        if (isLoop && op != root) {
          walked.emplace_back(op, llvm::SmallSetVector<Operation *, 2>());
          if (auto openLoop = llvm::dyn_cast<HLCF::LoopOp>(op))
            open.push(openLoop);
        }
      }
      if (!stage.isAfterAllRegions() || !isLoop || op == root)
        return;
      if (llvm::isa<HLCF::LoopOp>(op))
        open.pop();
      auto [left, targets] = walked.pop_back_val();
      if (targets.empty())
        return;
      if (!walked.empty())
        for (Operation *target : targets)
          if (target != walked.back().first)
            walked.back().second.insert(target);
      (*escapedLoops)[left].assign(targets.begin(), targets.end());
    });
  }
  auto it = escapedLoops->find(loop);
  if (it == escapedLoops->end())
    return {};
  return it->second;
}

void SCCPAnalysis::processTerminator(HLCF::ControlFlowTerminator terminator,
                                     AnalysisStateType &state) {
  Operation *op = terminator.getOperation();
  if (llvm::isa<HLCF::BreakOp, HLCF::YieldOp>(op)) {
    Operation *parent = llvm::isa<HLCF::BreakOp>(op)
                            ? getExitTarget(op)
                            : HLCF::getParentNode(terminator);
    if (parent)
      updateParentOpOutputState(op->getOperands(), parent, state,
                                getOrCreateCFState(parent).exitState);
    return;
  }
  if (llvm::isa<HLCF::ContinueOp>(op)) {
    if (Operation *parent = getExitTarget(op))
      getValuesLattice(
          getOrCreateCFState(parent).pendingIterations.emplace_back(),
          op->getOperands(), state);
    return;
  }
  if (auto yield = llvm::dyn_cast<HLCF::ForYieldOp>(op)) {
    Operation *loop = op->getParentOp();
    SmallVector<Attribute> operands;
    getValuesLattice(operands, op->getOperands(), state);
    SmallVector<HLCF::ControlFlowTarget> targets;
    yield.getBranchTargets(operands, targets);
    ControlFlowOperationState &cfState = getOrCreateCFState(loop);
    for (const HLCF::ControlFlowTarget &target : targets) {
      if (target.isExit())
        updateParentOpOutputState(yield.getReturnValues(), loop, state,
                                  cfState.exitState);
      else
        cfState.pendingIterations.push_back(operands);
    }
    return;
  }
  joinUnknown(op->getResults(), state);
}

void SCCPAnalysis::visitOperation(Operation *op, AnalysisStateType &state) {
  SmallVector<Attribute> operands;
  getValuesLattice(operands, op->getOperands(), state);
  // Without results a fold can only change the op in place, which is undone
  // below: such an op (a store, say) teaches nothing.
  if (op->getNumResults() == 0)
    return;

  // The operands stand for what the analysis knows, not for the real
  // values: a fold in place is undone.
  SmallVector<Value> originalOperands(op->getOperands());
  AttributeSnapshot originalAttrs(op);
  SmallVector<OpFoldResult> results;
  if (failed(op->fold(operands, results))) {
    joinUnknown(op->getResults(), state);
    return;
  }
  if (results.empty()) {
    op->setOperands(originalOperands);
    originalAttrs.restore();
    joinUnknown(op->getResults(), state);
    return;
  }
  if (results.size() != op->getNumResults())
    llvm::report_fatal_error("invalid result size");

  for (auto [result, folded] : llvm::zip_equal(op->getResults(), results)) {
    ConstantLattice *lattice = getLatticeElement(result, state);
    if (auto value = llvm::dyn_cast<Value>(folded)) {
      if (isDebugOutputEnabled(kDebugType))
        llvm::dbgs() << kDebugType << ": Folded to value: " << value << "\n";
      (void)lattice->join(*getLatticeElement(value, state));
      continue;
    }
    auto attr = llvm::cast<Attribute>(folded);
    if (isDebugOutputEnabled(kDebugType))
      llvm::dbgs() << kDebugType << ": Folded to constant: " << attr << "\n";
    (void)lattice->join(ConstantValue(attr, op->getDialect()));
  }
}

void SCCPAnalysis::dump(llvm::raw_ostream &os) const {
  for (auto &[value, lattice] : rootState.lattices) {
    os << kDebugType << ": " << std::string(28, '=') << "\n";
    os << kDebugType << ": value: " << value << "\n";
    os << kDebugType << ": ";
    lattice->print(os);
    os << "\n";
  }
}

void SCCPAnalysis::rewrite(Operation *root) {
  OperationFolder folder(root->getContext());
  SmallVector<Block *> worklist;
  auto pushBlocks = [&](Operation *op) {
    for (Region &region : op->getRegions())
      for (Block &block : llvm::reverse(region))
        worklist.push_back(&block);
  };
  // Replaces `value` by a materialised constant when it is known to hold one.
  auto replaceWithConstant = [&](Block *block, Value value) {
    auto it = rootState.lattices.find(value);
    if (it == rootState.lattices.end())
      return false;
    const ConstantValue &known = it->second->getValue();
    if (known.isUninitialized() || !known.getConstantValue())
      return false;
    Value constant =
        folder.getOrCreateConstant(block, known.getConstantDialect(),
                                   known.getConstantValue(), value.getType());
    if (!constant)
      return false;
    value.replaceAllUsesWith(constant);
    return true;
  };

  pushBlocks(root);
  while (!worklist.empty()) {
    Block *block = worklist.pop_back_val();
    for (Operation &op : llvm::make_early_inc_range(*block)) {
      bool replacedAll = op.getNumResults() != 0;
      for (Value result : op.getResults())
        replacedAll &= replaceWithConstant(block, result);
      if (replacedAll && wouldOpBeTriviallyDead(&op)) {
        if (!op.use_empty())
          llvm::report_fatal_error("expected all uses to be replaced");
        op.erase();
        continue;
      }
      pushBlocks(&op);
    }
    for (BlockArgument argument : block->getArguments())
      replaceWithConstant(block, argument);
  }
}

struct SCCP : Q::BROX::impl::SCCPBase<SCCP> {
  void runOnOperation() override {
    SCCPAnalysis analysis;
    if (failed(analysis.run(getOperation())))
      return signalPassFailure();
    if (isDebugOutputEnabled(kDebugType)) {
      analysis.dump(llvm::dbgs());
      llvm::dbgs() << kDebugType
                   << ": lattices held: " << analysis.latticesHeld() << "\n";
      llvm::dbgs() << kDebugType << ": operations looked at: "
                   << analysis.operationsLookedAt() << "\n";
    }
    analysis.rewrite(getOperation());
  }
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createSCCP() { return std::make_unique<SCCP>(); }
