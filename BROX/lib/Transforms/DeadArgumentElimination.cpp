//===- DeadArgumentElimination.cpp - Arguments nothing observes -----------===//
//
// An argument is dead when its value, followed forward through
// side-effect-free operations, reaches nothing but parameters that are dead
// themselves. Liveness starts at what is observable (effects, terminators,
// returned values, functions that outside code may call) and flows
// backwards through calls: an argument that only feeds a parameter waits in
// a dependency map until that parameter becomes live. Dead arguments leave
// their functions and the operands of every call of them; results stay.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/Transforms/Passes.h"

#include "BROX/TransformUtils/CallGraphUtils.h"
#include "BROX/TransformUtils/Walkers.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Threading.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallSet.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"

#include <map>
#include <tuple>

#define DEBUG_TYPE "brox-dead-argument-elimination"
/// Writes the pass's debug lines when the compiler's debug switch and its
/// debug-type filter ask for them.
#define DAE_DEBUG(...)                                                         \
  do {                                                                         \
    if (::Q::BROX::isDebugOutputEnabled(DEBUG_TYPE)) {                         \
      __VA_ARGS__;                                                             \
    }                                                                          \
  } while (false)

namespace Q::BROX {
#define GEN_PASS_DEF_DEADARGUMENTELIMINATION
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

struct CallGraphNode
    : CallGraphNodeBase<CallGraphNode, FuncOp, BROXCallOpInterface> {
  using CallGraphNodeBase::CallGraphNodeBase;

  /// Written only by the rewrite of this node's own function.
  bool changed = false;
  llvm::SmallVector<uint32_t, 12> keptArgIndices;
};

bool isDeclaration(FuncOp func) {
  return func.getExternal() || func.getBodyRegion().empty();
}

class CallGraph : public CallGraphBase<CallGraph, CallGraphNode> {
public:
  template <typename CallOpT>
  bool shouldAddEdge(CallOpT, CallGraphNode *callee) {
    return !isDeclaration(callee->op);
  }
};

/// One value slot of a function: an argument or a result.
struct RetOrArg {
  FuncOp func;
  uint32_t index;
  bool isArg;

  bool operator<(const RetOrArg &other) const {
    return std::make_tuple(getOp(), index, isArg) <
           std::make_tuple(other.getOp(), other.index, other.isArg);
  }
  bool operator==(const RetOrArg &other) const {
    return func == other.func && index == other.index && isArg == other.isArg;
  }

  Operation *getOp() const { return FuncOp(func).getOperation(); }

  std::string getDescription() const {
    return (llvm::Twine(isArg ? "Argument #" : "Return value #") +
            llvm::Twine(index) + " of function " + FuncOp(func).getSymName())
        .str();
  }
};

enum class Liveness { Live, MaybeLive };

using UseVector = llvm::SmallVector<RetOrArg, 5>;

/// The function-like operation whose body `op` belongs to directly.
Operation *getEnclosingFunction(Operation *op) {
  for (Operation *parent = op->getParentOp(); parent;
       parent = parent->getParentOp())
    if (isa<FunctionLike>(parent))
      return parent;
  return nullptr;
}

class DeadArgumentElimination {
public:
  DeadArgumentElimination(ModuleOp module, const SymbolTable &symbols)
      : module(module), symbols(symbols) {}

  void markLiveMaybeIndirectCalled() {
    module->walk([&](Operation *op) {
      // Calls outside function bodies are no edges of the graph: their
      // operands would not be rewritten.
      if (isa<CallOp>(op) && op->getParentOfType<FuncOp>())
        return;
      AttrTypeWalker walker;
      walker.addWalk([&](SymbolConstantAttr constant) {
        auto func = dyn_cast_or_null<FuncOp>(
            symbols.lookup(constant.getSymbol().getRootReference()));
        if (!func)
          return;
        DAE_DEBUG(llvm::dbgs()
                  << "Function " << func.getSymName()
                  << " maybe live due references other than a CallOp. Mark "
                     "live.\n");
        markLive(func);
      });
      forEachOwnAttrAndType(
          op, [&](Attribute attr) { walker.walk(attr); },
          [&](Type type) { walker.walk(type); });
    });
  }

  /// Notes the callee of every call site once. A caller lists itself once
  /// per call and its edges hold every call it makes, so looking a call's
  /// callee up among them, or a callee's other calls through its callers,
  /// would cost the square of the calls one function makes to another.
  void indexCalls(CallGraph &graph) {
    for (CallGraphNode &node : graph.getNodes())
      for (const CallGraphNode::Edge &edge : node.callees) {
        // Cast from a copy: cast from the const interface in the edge, the
        // cast reads a temporary past its end.
        BROXCallOpInterface call = edge.call;
        Operation *site = call.getOperation();
        if (isa<CallOp>(site))
          calleeOfCall.try_emplace(site, edge.callee);
        else
          calledOtherwise.insert(edge.callee);
      }
  }

  void survey(CallGraphNode &node) {
    FuncOp func = node.op;
    if (func.getExportKind() == ExportKind::exported || isDeclaration(func))
      return markLive(func);
    DAE_DEBUG(llvm::dbgs()
              << "DeadArgumentEliminationPass - Inspecting callers for fn: "
              << func.getSymName() << "\n");
    if (calledOtherwise.contains(&node))
      return markLive(func);

    for (unsigned j = 0, e = func.getResultTypes().size(); j < e; ++j)
      markLive(RetOrArg{func, j, false});
    DAE_DEBUG(
        llvm::dbgs() << "DeadArgumentEliminationPass - Inspecting args for fn: "
                     << func.getSymName() << "\n");
    for (BlockArgument arg : func.getBodyRegion().front().getArguments()) {
      RetOrArg slot{func, arg.getArgNumber(), true};
      UseVector recorded;
      bool live = false;
      for (OpOperand &use : arg.getUses())
        if (surveyUse(node, use, recorded) == Liveness::Live) {
          live = true;
          break;
        }
      if (live)
        markLive(slot);
      else
        markValue(slot, Liveness::MaybeLive, recorded);
    }
  }

  bool isLive(const RetOrArg &slot) const {
    return liveFunctions.contains(slot.getOp()) || liveSlots.count(slot);
  }

  void dump() const {
    DAE_DEBUG({
      llvm::dbgs() << "Live functions: \n";
      for (Operation *func : liveFunctions)
        llvm::dbgs() << "  " << cast<FuncOp>(func).getSymName() << "\n";
      llvm::dbgs() << "Live values: \n";
      for (const RetOrArg &slot : liveSlots)
        llvm::dbgs() << "  " << slot.getDescription() << "\n";
    });
  }

  bool isLiveFunction(FuncOp func) const {
    return liveFunctions.contains(func.getOperation());
  }
  bool isLiveSlot(const RetOrArg &slot) const { return liveSlots.count(slot); }

private:
  /// Follows one use forward through side-effect-free operations.
  Liveness surveyUse(CallGraphNode &node, OpOperand &first,
                     UseVector &recorded) {
    FuncOp func = node.op;
    llvm::SmallVector<OpOperand *> pending{&first};
    llvm::SmallPtrSet<Operation *, 8> handled;
    auto follow = [&](Operation *op) {
      for (Value result : op->getResults())
        for (OpOperand &use : result.getUses())
          pending.push_back(&use);
    };
    while (!pending.empty()) {
      OpOperand *use = pending.pop_back_val();
      Operation *user = use->getOwner();
      // A nested function-like body is code of its own, run when and as
      // often as it likes.
      if (getEnclosingFunction(user) != func.getOperation())
        return Liveness::Live;
      if (auto call = dyn_cast<CallOp>(user)) {
        // Every position a reached value is passed at counts, also when
        // the call was reached before through another value.
        CallGraphNode *callee = findCallee(call);
        if (!callee)
          return Liveness::Live;
        RetOrArg slot{callee->op, use->getOperandNumber(), true};
        if (isLive(slot))
          return Liveness::Live;
        recorded.push_back(slot);
        if (!handled.insert(user).second)
          continue;
        follow(user);
        continue;
      }
      if (!handled.insert(user).second)
        continue;
      if (auto ret = dyn_cast<ReturnOp>(user)) {
        bool live = false;
        for (unsigned j = 0, e = ret->getNumOperands(); j < e; ++j) {
          RetOrArg slot{func, j, false};
          if (isLive(slot))
            live = true;
          else
            recorded.push_back(slot);
        }
        return live ? Liveness::Live : Liveness::MaybeLive;
      }
      if (isa<BROXCallOpInterface>(user))
        return Liveness::Live;
      if (!isPure(user))
        return Liveness::Live;
      if (user->hasTrait<OpTrait::IsTerminator>() || !user->isRegistered())
        return Liveness::Live;
      follow(user);
    }
    return Liveness::MaybeLive;
  }

  /// The node `call` calls; null for a callee the graph leaves out, such
  /// as a declaration.
  CallGraphNode *findCallee(CallOp call) const {
    return calleeOfCall.lookup(call.getOperation());
  }

  void markValue(const RetOrArg &slot, Liveness liveness,
                 const UseVector &uses) {
    if (isLive(slot))
      llvm::report_fatal_error("Use is already live!");
    if (liveness == Liveness::Live)
      return markLive(slot);
    for (const RetOrArg &use : uses) {
      if (isLive(use)) {
        markLive(slot);
        return;
      }
      dependencies.emplace(use, slot);
    }
  }

  void markLive(FuncOp func) {
    DAE_DEBUG(
        llvm::dbgs() << "DeadArgumentEliminationPass - Intrinsically live fn: "
                     << func.getSymName() << "\n");
    if (!liveFunctions.insert(func.getOperation()).second)
      return;
    if (!func.getBodyRegion().empty())
      for (unsigned i = 0, e = func.getBodyRegion().getNumArguments(); i < e;
           ++i)
        propagateLiveness(RetOrArg{func, i, true});
    for (unsigned j = 0, e = func.getResultTypes().size(); j < e; ++j)
      propagateLiveness(RetOrArg{func, j, false});
  }

  void markLive(const RetOrArg &slot) {
    if (isLive(slot))
      return;
    liveSlots.insert(slot);
    DAE_DEBUG(llvm::dbgs() << "DeadArgumentEliminationPass - Marking "
                           << slot.getDescription() << " live\n");
    propagateLiveness(slot);
  }

  void propagateLiveness(const RetOrArg &slot) {
    auto [begin, end] = dependencies.equal_range(slot);
    llvm::SmallVector<RetOrArg> dependents;
    for (auto it = begin; it != end; ++it)
      dependents.push_back(it->second);
    dependencies.erase(begin, end);
    for (const RetOrArg &dependent : dependents)
      markLive(dependent);
  }

  ModuleOp module;
  const SymbolTable &symbols;
  std::set<RetOrArg> liveSlots;
  llvm::SmallPtrSet<Operation *, 4> liveFunctions;
  llvm::DenseMap<Operation *, CallGraphNode *> calleeOfCall;
  /// The nodes some call site other than a `CallOp` calls.
  llvm::SmallPtrSet<CallGraphNode *, 4> calledOtherwise;
  std::multimap<RetOrArg, RetOrArg> dependencies;
};

/// What dies with a dead argument: the side-effect-free operations its
/// value flows into. Calls stay; their operands are dropped separately.
void getOpsToErase(BlockArgument arg, llvm::SmallSet<Operation *, 4> &erase) {
  llvm::SmallVector<Operation *> worklist;
  for (Operation *user : arg.getUsers())
    worklist.push_back(user);
  while (!worklist.empty()) {
    Operation *op = worklist.pop_back_val();
    bool pure = isPure(op);
    if (!pure && !isa<BROXCallOpInterface>(op))
      llvm::report_fatal_error(
          "Only operations have no side effect can be erased.");
    if (!pure || !erase.insert(op).second)
      continue;
    for (Operation *user : op->getUsers())
      worklist.push_back(user);
  }
}

/// Keeps the entries of `list` at `kept`, when it named one per argument.
Attribute filterArgList(PogListAttr list, size_t numArgs,
                        ArrayRef<uint32_t> kept) {
  if (!list || list.getPogs().empty())
    return list;
  if (list.getPogs().size() != numArgs)
    return Attribute();
  SmallVector<PogMetadataAttr> pogs;
  for (uint32_t index : kept)
    pogs.push_back(list.getPogs()[index]);
  return PogListAttr::get(list.getContext(), pogs, list.getBodyConstraints(),
                          list.getOrigVariadicConvention());
}

void rewriteFunction(CallGraphNode &node,
                     const DeadArgumentElimination &analysis) {
  FuncOp func = node.op;
  if (analysis.isLiveFunction(func) || func.getBodyRegion().empty())
    return;
  Block &entry = func.getBodyRegion().front();
  FuncType type = func.getFuncTypeGenerator().getBody();
  unsigned numOld = entry.getNumArguments();
  llvm::SmallVector<uint32_t, 12> kept;
  llvm::SmallSet<Operation *, 4> erase;
  for (BlockArgument arg : entry.getArguments()) {
    if (analysis.isLiveSlot(RetOrArg{func, arg.getArgNumber(), true}))
      kept.push_back(arg.getArgNumber());
    else
      getOpsToErase(arg, erase);
  }
  if (kept.size() == type.getArguments().size())
    return;

  llvm::SmallVector<Type> types;
  llvm::SmallVector<ArgConvention, 12> conventions;
  ArrayAttr oldMetadata = func.getLLVMArgMetadata();
  llvm::SmallVector<Attribute, 6> metadata;
  for (uint32_t index : kept) {
    types.push_back(entry.getArgument(index).getType());
    conventions.push_back(type.getArgConvention(index));
    if (index < oldMetadata.size())
      metadata.push_back(oldMetadata[index]);
  }
  FuncType newType = FuncType::get(
      FunctionType::get(func.getContext(), types, type.getResults()),
      conventions, type.getFnEffects(), type.getMetadata(),
      filterArgList(type.getArgListAttrs(), numOld, kept));

  for (uint32_t index : kept) {
    BlockArgument old = entry.getArgument(index);
    node.keptArgIndices.push_back(index);
    BlockArgument replacement = entry.addArgument(old.getType(), old.getLoc());
    old.replaceAllUsesWith(replacement);
  }
  // An operation nested in another one of the set goes with its ancestor.
  llvm::SmallVector<Operation *> roots;
  for (Operation *op : erase) {
    bool nested = false;
    for (Operation *parent = op->getParentOp(); parent && !nested;
         parent = parent->getParentOp())
      nested = erase.contains(parent);
    if (!nested)
      roots.push_back(op);
  }
  for (Operation *op : roots) {
    for (Value result : op->getResults())
      result.dropAllUses();
    op->dropAllReferences();
  }
  for (Operation *op : roots)
    op->erase();
  for (unsigned i = 0; i < numOld; ++i)
    entry.getArgument(i).dropAllUses();
  entry.eraseArguments(0, numOld);

  func.setFuncTypeGenerator(FuncTypeGeneratorType(
      GeneratorType::get(func.getContext(), {}, newType, Attribute())));
  if (!oldMetadata.empty())
    func.setLLVMArgMetadataAttr(ArrayAttr::get(func.getContext(), metadata));
  node.changed = true;
}

void rewriteCallSites(CallGraphNode &node) {
  for (const CallGraphNode::Edge &edge : node.callees) {
    CallGraphNode &callee = *edge.callee;
    if (!callee.changed)
      continue;
    auto call = dyn_cast<CallOp>(edge.call);
    if (!call)
      llvm::report_fatal_error(
          "DeadArgumentElimination for ops other than BROX::CallOp support "
          "TBD.");
    llvm::SmallVector<Value> operands;
    for (uint32_t index : callee.keptArgIndices)
      operands.push_back(call.getArguments()[index]);
    OpBuilder builder(call);
    FuncOp target = callee.op;
    auto calleeAttr = SymbolConstantAttr::get(
        FlatSymbolRefAttr::get(target.getSymNameAttr()),
        target.getFuncTypeGenerator(), /*paramValues=*/{});
    auto newCall = CallOp::create(builder, call.getLoc(), calleeAttr, operands);
    call->replaceAllUsesWith(newCall->getResults());
    call->dropAllReferences();
    call->erase();
  }
}

struct DeadArgumentEliminationPass
    : BROX::impl::DeadArgumentEliminationBase<DeadArgumentEliminationPass> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    const SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    CallGraph graph;
    graph.build(module, symbols);

    DeadArgumentElimination analysis(module, symbols);
    analysis.indexCalls(graph);
    analysis.markLiveMaybeIndirectCalled();
    llvm::SmallVector<CallGraphNode *> nodes;
    for (CallGraphNode &node : graph.getNodes()) {
      if (!analysis.isLiveFunction(node.op))
        analysis.survey(node);
      nodes.push_back(&node);
    }
    analysis.dump();

    MLIRContext *context = &getContext();
    parallelForEach(context, nodes, [&](CallGraphNode *node) {
      rewriteFunction(*node, analysis);
    });
    parallelForEach(context, nodes,
                    [&](CallGraphNode *node) { rewriteCallSites(*node); });
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createDeadArgumentElimination() {
  return std::make_unique<DeadArgumentEliminationPass>();
}
