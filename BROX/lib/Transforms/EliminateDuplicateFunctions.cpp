//===- EliminateDuplicateFunctions.cpp - Merge equal functions ------------===//
//
// Functions that differ only in their symbol names are one function: every
// call of a member of such a class ends up calling the member with the
// smallest name. Components of the call graph are handled callees first,
// so that callers which differed only in calling different members become
// equal themselves and merge in turn. Members of cycles are left alone.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "PassDevice.h"

#include "BROX/TransformUtils/SCCUtils.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Korvo/Runtime/ForkJoin.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/OperationSupport.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/Hashing.h"

#include <mutex>

namespace Q::BROX {
#define GEN_PASS_DEF_ELIMINATEDUPLICATEFUNCTIONS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// The hash of every attribute of `func` but its symbol name.
llvm::hash_code hashAttributes(FuncOp func) {
  llvm::hash_code hash(0);
  for (NamedAttribute attr : func->getAttrDictionary())
    if (attr.getName() != SymbolTable::getSymbolAttrName())
      hash = llvm::hash_combine(hash, attr);
  return hash;
}

/// Equal functions have the same attributes, their symbol names aside, and
/// as many operations: what differs in either is unequal. Redirecting calls
/// changes neither.
uint64_t getShape(FuncOp func) {
  uint64_t operations = 0;
  func.getBodyRegion().walk([&](Operation *) { ++operations; });
  return static_cast<uint64_t>(static_cast<size_t>(
      llvm::hash_combine(hashAttributes(func), operations)));
}

/// Equal functions hash alike; every attribute but the symbol name takes
/// part, and so do source locations.
struct DuplicateFuncOpEquivalenceInfo {
  static uint32_t getHashValue(FuncOp func) {
    llvm::hash_code hash = hashAttributes(func);
    Region &body = func.getBodyRegion();
    if (!body.empty())
      for (Operation &top : body.front())
        top.walk([&](Operation *op) {
          hash = llvm::hash_combine(
              hash, OperationEquivalence::computeHash(
                        op, OperationEquivalence::ignoreHashValue,
                        OperationEquivalence::ignoreHashValue));
        });
    return static_cast<uint32_t>(static_cast<size_t>(hash));
  }

  static bool isEqual(FuncOp a, FuncOp b) {
    if (a == b)
      return true;
    DictionaryAttr left = a->getAttrDictionary();
    DictionaryAttr right = b->getAttrDictionary();
    if (left.size() != right.size())
      return false;
    for (auto [l, r] : llvm::zip_equal(left, right))
      if (l.getName() != SymbolTable::getSymbolAttrName() && l != r)
        return false;
    return OperationEquivalence::isRegionEquivalentTo(
        &a.getBodyRegion(), &b.getBodyRegion(),
        OperationEquivalence::Flags::None);
  }
};

struct CallGraphNode : SCCNode<CallGraphNode, FuncOp, BROXCallOpInterface> {
  using SCCNode::SCCNode;
  /// The hash of the function once its body is final; taken only when
  /// another function has its shape.
  uint32_t hash = 0;
  /// Whether another function has the same shape, so that it may equal
  /// this one. A function of a shape of its own is neither hashed nor a
  /// representative: no lookup could find an equal function.
  bool mayHaveDuplicate = true;
};

/// The schedule is that of the components' analyses: a function's step
/// runs once every function it calls has finished its own.
class CallGraph : public SCCGraph<CallGraph, CallGraphNode, false> {
public:
  bool shouldAddEdge(BROXCallOpInterface, CallGraphNode *callee) {
    return !callee->op.getExternal();
  }

  /// Marks the functions whose shape no other function has; called before
  /// the analyses run.
  void findUniqueShapes() {
    llvm::SmallVector<uint64_t> shapes;
    llvm::DenseMap<uint64_t, unsigned> counts;
    for (CallGraphNode &node : getNodes()) {
      shapes.push_back(getShape(node.op));
      ++counts[shapes.back()];
    }
    for (auto [node, shape] : llvm::zip_equal(getNodes(), shapes))
      node.mayHaveDuplicate = counts.lookup(shape) > 1;
  }

  bool doAnalysis(CallGraphNode &node) {
    // Members of cycles keep their calls; others may still equal them.
    if (node.scc.load(std::memory_order_relaxed)->hasCycle) {
      if (node.mayHaveDuplicate)
        node.hash = DuplicateFuncOpEquivalenceInfo::getHashValue(node.op);
      return false;
    }
    deduplicate(node);
    return false;
  }

  void doRewrite(const CallGraphNode &) {}

  /// Points every call of a representative at its class's smallest name.
  void replaceCallSitesWithLexMin(Korvo::CPUDevice *device) {
    Korvo::ForkJoin forkJoin(device);
    for (CallGraphNode *node : deduplicated)
      forkJoin.fork([this, node] {
        for (auto &edge : node->callees) {
          SymbolRefAttr symbol = edge.call.getCalleeSymbol();
          if (!symbol)
            continue;
          auto found = smallestNames.find(symbol.getLeafReference());
          if (found != smallestNames.end())
            redirect(edge.call, found->second);
        }
      });
    forkJoin.join();
  }

  uint64_t getRedirectedCalls() const { return redirectedCalls; }

private:
  static void redirect(BROXCallOpInterface call, FuncOp target) {
    auto callee = cast<SymbolConstantAttr>(call.getCallee());
    if (callee.getSymbol().getLeafReference() == target.getSymNameAttr())
      return;
    call.setCalleeAttr(SymbolConstantAttr::get(
        call->getContext(), FlatSymbolRefAttr::get(target.getSymNameAttr()),
        callee.getParamValues(), callee.getType()));
  }

  /// The member of `func`'s class, null when there is none yet. Called
  /// under the lock.
  FuncOp findRepresentative(FuncOp func, uint32_t hash) {
    auto bucket = representatives.find(hash);
    if (bucket == representatives.end())
      return nullptr;
    for (FuncOp member : bucket->second)
      if (DuplicateFuncOpEquivalenceInfo::isEqual(member, func))
        return member;
    return nullptr;
  }

  void deduplicate(CallGraphNode &node) {
    for (auto &edge : node.callees) {
      if (!edge.callee->mayHaveDuplicate)
        continue;
      FuncOp callee = edge.callee->op;
      FuncOp representative;
      {
        std::lock_guard<std::mutex> guard(lock);
        representative = findRepresentative(callee, edge.callee->hash);
        if (!representative || representative == callee)
          continue;
        ++redirectedCalls;
      }
      redirect(edge.call, representative);
    }

    // Its calls still go to the smallest names.
    if (!node.mayHaveDuplicate) {
      std::lock_guard<std::mutex> guard(lock);
      deduplicated.push_back(&node);
      return;
    }
    // The body is final now: its calls are redirected.
    node.hash = DuplicateFuncOpEquivalenceInfo::getHashValue(node.op);
    std::lock_guard<std::mutex> guard(lock);
    deduplicated.push_back(&node);
    FuncOp representative = findRepresentative(node.op, node.hash);
    if (!representative) {
      representatives[node.hash].push_back(node.op);
      smallestNames[node.op.getSymNameAttr()] = node.op;
      return;
    }
    FuncOp &smallest = smallestNames[representative.getSymNameAttr()];
    if (node.op.getSymName() < smallest.getSymName())
      smallest = node.op;
  }

  std::mutex lock;
  /// Guarded by `lock`, then only read.
  llvm::DenseMap<uint32_t, llvm::SmallVector<FuncOp, 1>> representatives;
  llvm::DenseMap<StringAttr, FuncOp> smallestNames;
  llvm::SmallVector<CallGraphNode *> deduplicated;
  uint64_t redirectedCalls = 0;
};

struct EliminateDuplicateFunctionsPass
    : BROX::impl::EliminateDuplicateFunctionsBase<
          EliminateDuplicateFunctionsPass> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    PassDevice device = getPassDevice(getContext());
    const SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    CallGraph graph;
    graph.build(module, symbols);
    graph.formSCCs();
    graph.findUniqueShapes();
    graph.run(device.device);
    graph.replaceCallSitesWithLexMin(device.device);
    numDeduped = graph.getRedirectedCalls();
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createEliminateDuplicateFunctions() {
  return std::make_unique<EliminateDuplicateFunctionsPass>();
}
