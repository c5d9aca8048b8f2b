//===- ResolveCompilerPromises.cpp - Compiler globals as arguments --------===//
//
// Outlined closures read their captured values from compiler globals that
// the code around them stored. At run time nothing holds those globals, so
// every read becomes a value: the nearest store of the same function that
// dominates it, or, in a `capturing` function, a new argument that each
// call passes. A caller reads what it passes from the same global, which it
// resolves in turn, so functions are settled callees first. Only functions
// change, in place; none is made.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "PassDevice.h"
#include "StackSlots.h"

#include "BROX/TransformUtils/SCCUtils.h"
#include "BROX/TransformUtils/Walkers.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Korvo/Runtime/CPUDevice.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <mutex>

namespace Q::BROX {
#define GEN_PASS_DEF_RESOLVECOMPILERPROMISES
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

using POP::CompilerGlobalLoadOp;
using POP::CompilerGlobalStoreOp;

bool isCapturing(FuncType type) {
  return bitEnumContainsAll(type.getFnEffects(), FnEffects::capturing);
}

/// The result and error slots sit last; capture arguments go before them.
unsigned getNumTrailingSlots(FuncType type) {
  unsigned count = 0;
  for (ArgConvention convention : llvm::reverse(type.getArgConventions())) {
    if (convention != ArgConvention::byref_result &&
        convention != ArgConvention::byref_error)
      break;
    ++count;
  }
  return count;
}

struct CallGraphNode : SCCNode<CallGraphNode, FuncOp, BROXCallOpInterface> {
  using SCCNode::SCCNode;

  /// The globals this function receives as capture arguments; an entry's
  /// index is its argument's place among them. Only ever grows.
  llvm::MapVector<StringAttr, Type> promises;
  unsigned numAnalyses = 0;
  /// The stack slots of globals stored more than once on the way to a
  /// load, with the stores already copied into them.
  llvm::MapVector<StringAttr, Value> slots;
  llvm::SmallPtrSet<Operation *, 4> copiedStores;
  /// Closures that cannot bind the capture arguments of their callee.
  llvm::SetVector<Operation *> valueUses;
};

class CallGraph : public SCCGraph<CallGraph, CallGraphNode, false> {
public:
  explicit CallGraph(const SymbolTable &symbols) : symbols(symbols) {}

  bool shouldAddEdge(BROXCallOpInterface call, CallGraphNode *callee) {
    return isCapturing(callee->op.getFuncTypeGenerator().getBody());
  }

  /// After a parallel build the callers stand in any order; within a
  /// cycle that order decides the order of the capture arguments, so it is
  /// made that of the callers' nodes and, within one, of their calls.
  void sortCallers() {
    for (CallGraphNode &node : getNodes())
      node.callers.clear();
    for (CallGraphNode &node : getNodes())
      for (CallGraphNode::Edge &edge : node.callees)
        edge.callee->callers.push_back(&node);
  }

  bool doAnalysis(CallGraphNode &node);
  void doRewrite(const CallGraphNode &node);
  /// Reports the ops of `node`'s function that name a function with capture
  /// arguments other than as a call that can pass them; run once every
  /// promise list is final.
  bool reportValueUses(CallGraphNode &node);

  CallGraphNode &getCalleeNode(SymbolConstantAttr callee) {
    auto func = dyn_cast_if_present<FuncOp>(
        symbols.lookup(callee.getSymbol().getRootReference()));
    CallGraphNode *node = func ? lookupNode(func) : nullptr;
    if (!node)
      llvm::report_fatal_error("callee");
    return *node;
  }

private:
  using PendingLoads =
      llvm::MapVector<StringAttr, SmallVector<CompilerGlobalLoadOp, 2>>;

  void resolveAtStore(CallGraphNode &node, CompilerGlobalStoreOp store,
                      PendingLoads &pending,
                      ArrayRef<CompilerGlobalStoreOp> stores);
  void passPromises(CallGraphNode &node, Operation *call,
                    SymbolConstantAttr callee, PendingLoads &pending);
  bool namesCapturingCallee(Operation *op);
  Value getSlot(CallGraphNode &node, StringAttr name, Type type);

  const SymbolTable &symbols;
};

/// Whether a store of `stores` other than `store` may run after `store`
/// and before `load`: inside the op of `store`'s block that holds the load
/// (a loop body runs again), or between the two.
bool isStoreBetween(CompilerGlobalStoreOp store, Operation *load,
                    ArrayRef<CompilerGlobalStoreOp> stores) {
  Block *block = store->getBlock();
  Operation *holder = block->findAncestorOpInBlock(*load);
  for (CompilerGlobalStoreOp other : stores) {
    if (other == store || other.getName() != store.getName())
      continue;
    Operation *ancestor = block->findAncestorOpInBlock(*other);
    if (ancestor && store->isBeforeInBlock(ancestor) &&
        (ancestor == holder || ancestor->isBeforeInBlock(holder)))
      return true;
  }
  return false;
}

Value CallGraph::getSlot(CallGraphNode &node, StringAttr name, Type type) {
  Value &slot = node.slots[name];
  if (!slot) {
    Block &entry = node.op.getBodyRegion().front();
    OpBuilder builder = OpBuilder::atBlockBegin(&entry);
    slot = POP::StackAllocationOp::create(
        builder, node.op.getLoc(), PointerType::get(type, 0), 1, TypedAttr(),
        /*markedLifetimes=*/false);
  }
  return slot;
}

void CallGraph::resolveAtStore(CallGraphNode &node, CompilerGlobalStoreOp store,
                               PendingLoads &pending,
                               ArrayRef<CompilerGlobalStoreOp> stores) {
  StringAttr name = store.getNameAttr();
  auto found = pending.find(name);
  if (found == pending.end())
    return;
  Region *region = store->getParentRegion();
  SmallVector<CompilerGlobalLoadOp, 2> kept;
  for (CompilerGlobalLoadOp load : found->second) {
    Region *loadRegion = load->getParentRegion();
    if (loadRegion != region && !region->isProperAncestor(loadRegion)) {
      kept.push_back(load);
      continue;
    }
    if (!isStoreBetween(store, load, stores)) {
      load.getResult().replaceAllUsesWith(store.getValue());
      load->erase();
      continue;
    }
    // Which store reaches the load is known only when it runs: the value
    // goes through memory that every store of the name writes.
    Value slot = getSlot(node, name, load.getType());
    OpBuilder builder(load);
    Value value = createPlainLoad(builder, load.getLoc(), slot);
    load.getResult().replaceAllUsesWith(value);
    load->erase();
  }
  if (kept.empty())
    pending.erase(found);
  else
    found->second = std::move(kept);
}

void CallGraph::passPromises(CallGraphNode &node, Operation *call,
                             SymbolConstantAttr callee, PendingLoads &pending) {
  CallGraphNode &calleeNode = getCalleeNode(callee);
  unsigned numPromises = calleeNode.promises.size();
  if (numPromises == 0)
    return;
  FuncTypeGeneratorType current = calleeNode.op.getFuncTypeGenerator();
  FuncType carried = cast<FuncTypeGeneratorType>(callee.getType()).getBody();
  unsigned numNew =
      current.getBody().getArguments().size() - carried.getArguments().size();
  unsigned numPassed = numPromises - numNew;

  // Each call kind lays its operands out its own way: a closure binds its
  // captures first, a call passes the arguments up to the slots.
  unsigned position;
  if (auto closure = dyn_cast<CreateClosureOp>(call)) {
    position = closure.getCaptures().size();
    if (numNew != 0 && position != carried.getArguments().size() -
                                       getNumTrailingSlots(carried)) {
      node.valueUses.insert(call);
      return;
    }
  } else {
    position = std::min<unsigned>(carried.getArguments().size() -
                                      getNumTrailingSlots(carried),
                                  call->getNumOperands());
  }

  OpBuilder builder(call);
  SmallVector<Value> operands(call->getOperands());
  SmallVector<Value> added;
  for (unsigned i = numPassed; i < numPromises; ++i) {
    auto [name, type] = calleeNode.promises.begin()[i];
    auto load =
        CompilerGlobalLoadOp::create(builder, call->getLoc(), type, name);
    pending[name].push_back(load);
    added.push_back(load);
  }
  operands.insert(operands.begin() + position, added.begin(), added.end());
  call->setOperands(operands);
  cast<BROXCallOpInterface>(call).setCalleeAttr(
      SymbolConstantAttr::get(callee.getSymbol(), current, {}));
  if (auto closure = dyn_cast<CreateClosureOp>(call)) {
    FuncTypeGeneratorType type = CreateClosureOp::inferClosureType(
        closure.getCallee(), closure.getCaptures().size(), std::nullopt);
    if (type)
      closure.getResult().setType(type);
  }
}

bool CallGraph::reportValueUses(CallGraphNode &node) {
  if (node.op.getBodyRegion().empty())
    return false;
  bool found = false;
  node.op.getBodyRegion().walk([&](Operation *op) {
    bool isCall =
        isa<CallOp, CO::InvokeOp, CO::HotInvokeOp, CreateClosureOp>(op);
    if (isCall ? node.valueUses.contains(op) : namesCapturingCallee(op)) {
      op->emitError("capturing function used as a value");
      found = true;
    }
  });
  return found;
}

bool CallGraph::namesCapturingCallee(Operation *op) {
  auto namesCapturing = [&](Attribute attr) {
    bool found = false;
    attr.walk([&](SymbolConstantAttr constant) {
      auto func = dyn_cast_if_present<FuncOp>(
          symbols.lookup(constant.getSymbol().getRootReference()));
      CallGraphNode *callee = func ? lookupNode(func) : nullptr;
      found |= callee && !callee->promises.empty();
    });
    return found;
  };
  Attribute properties =
      op->getPropertiesStorageSize() ? op->getPropertiesAsAttribute() : nullptr;
  return namesCapturing(op->getAttrDictionary()) ||
         (properties && namesCapturing(properties));
}

bool CallGraph::doAnalysis(CallGraphNode &node) {
  FuncOp func = node.op;
  if (func.getBodyRegion().empty())
    return false;
  ++node.numAnalyses;
  SmallVector<CompilerGlobalStoreOp> stores;
  func.getBodyRegion().walk(
      [&](CompilerGlobalStoreOp store) { stores.push_back(store); });

  PendingLoads pending;
  reversePostOrderWalk(func, [&](Operation *op) {
    if (op == func)
      return;
    if (auto load = dyn_cast<CompilerGlobalLoadOp>(op)) {
      pending[load.getNameAttr()].push_back(load);
      return;
    }
    if (auto store = dyn_cast<CompilerGlobalStoreOp>(op))
      return resolveAtStore(node, store, pending, stores);
    if (isa<CallOp, CO::InvokeOp, CO::HotInvokeOp, CreateClosureOp>(op)) {
      auto callee = dyn_cast<SymbolConstantAttr>(
          cast<BROXCallOpInterface>(op).getCallee());
      if (!callee)
        llvm::report_fatal_error("a call whose callee is no symbol constant");
      if (!isa<FlatSymbolRefAttr>(callee.getSymbol()))
        llvm::report_fatal_error("call op not using flat symbol references");
      if (!symbols.lookup(callee.getSymbol().getRootReference()))
        llvm::report_fatal_error("invalid IR?");
      auto type = dyn_cast<FuncTypeGeneratorType>(callee.getType());
      if (type && isCapturing(type.getBody()))
        passPromises(node, op, callee, pending);
      return;
    }
  });

  // Every store of a name that goes through memory writes its slot too.
  for (auto &[name, slot] : node.slots)
    for (CompilerGlobalStoreOp store : stores)
      if (store.getNameAttr() == name &&
          node.copiedStores.insert(store).second) {
        OpBuilder builder(store);
        createPlainStore(builder, store.getLoc(), store.getValue(), slot);
      }

  FuncType type = func.getFuncTypeGenerator().getBody();
  if (!isCapturing(type))
    return false;

  Block &entry = func.getBodyRegion().front();
  unsigned numSlots = getNumTrailingSlots(type);
  unsigned firstCapture =
      entry.getNumArguments() - numSlots - node.promises.size();
  SmallVector<std::pair<Type, SmallVector<CompilerGlobalLoadOp, 2>>> fresh;
  for (auto &[name, loads] : pending) {
    auto known = node.promises.find(name);
    if (known != node.promises.end()) {
      Value argument =
          entry.getArgument(firstCapture + (known - node.promises.begin()));
      for (CompilerGlobalLoadOp load : loads) {
        load.getResult().replaceAllUsesWith(argument);
        load->erase();
      }
      continue;
    }
    node.promises.insert({name, loads.front().getType()});
    fresh.push_back({loads.front().getType(), std::move(loads)});
  }
  if (fresh.empty())
    return false;
  if (node.numAnalyses > 1 &&
      node.scc.load(std::memory_order_relaxed)->nodes.size() == 1)
    llvm::report_fatal_error("self recursion didn't converge in 2 iterations");

  unsigned insertAt = entry.getNumArguments() - numSlots;
  for (auto [i, promise] : llvm::enumerate(fresh)) {
    BlockArgument argument =
        entry.insertArgument(insertAt + i, promise.first, func.getLoc());
    for (CompilerGlobalLoadOp load : promise.second) {
      load.getResult().replaceAllUsesWith(argument);
      load->erase();
    }
  }
  SmallVector<ArgConvention> conventions(type.getArgConventions());
  conventions.insert(conventions.end() - numSlots, fresh.size(),
                     ArgConvention::read);
  if (conventions.size() != entry.getNumArguments())
    llvm::report_fatal_error(
        "the body's arguments differ from the argument conventions");
  FuncType newType = FuncType::get(
      FunctionType::get(func.getContext(), entry.getArgumentTypes(),
                        type.getResults()),
      conventions, type.getFnEffects(), Attribute(), Attribute());
  func.setFuncTypeGenerator(FuncTypeGeneratorType(
      GeneratorType::get(func.getContext(), {}, newType, Attribute())));

  ArrayAttr metadata = func.getLLVMArgMetadata();
  if (!metadata.empty()) {
    SmallVector<Attribute> entries(metadata.begin(), metadata.end());
    entries.insert(entries.begin() + std::min<size_t>(insertAt, entries.size()),
                   fresh.size(), DictionaryAttr::get(func.getContext()));
    func.setLLVMArgMetadataAttr(ArrayAttr::get(func.getContext(), entries));
  }
  if (func.getExportKind() == ExportKind::exported) {
    SmallVector<StringAttr> captures;
    for (auto &[name, promiseType] : node.promises)
      captures.push_back(StringAttr::get(name.getValue(), promiseType));
    func.setCrossDeviceCapturesAttr(
        StringArrayAttr::get(func.getContext(), captures));
  }
  return true;
}

void CallGraph::doRewrite(const CallGraphNode &node) {
  SmallVector<CompilerGlobalStoreOp> stores;
  FuncOp(node.op).getBodyRegion().walk(
      [&](CompilerGlobalStoreOp store) { stores.push_back(store); });
  for (CompilerGlobalStoreOp store : stores)
    store->erase();
}

struct ResolveCompilerPromisesPass
    : BROX::impl::ResolveCompilerPromisesBase<ResolveCompilerPromisesPass> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    const SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    Korvo::CPUDevice *device = getPassDevice(getContext()).device;

    CallGraph graph(symbols);
    graph.build(module, symbols);
    graph.sortCallers();
    graph.formSCCs();
    graph.run(device);

    // Reported after the schedule, in module order, whichever worker met
    // them.
    bool failed = false;
    bool anyPromises = llvm::any_of(
        graph.getNodes(), [](auto &node) { return !node.promises.empty(); });
    for (CallGraphNode &node : graph.getNodes())
      failed |= anyPromises && graph.reportValueUses(node);
    if (failed)
      signalPassFailure();
  }
};

} // namespace
