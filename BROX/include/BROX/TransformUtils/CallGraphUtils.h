//===- CallGraphUtils.h - Call graphs of a module's functions ---*- C++ -*-===//
//
// The module passes that reason over calls between functions each keep a
// call graph of their own: a node class with the pass's per-function state
// and a graph class with the pass's hooks, both deriving from these
// templates (the derived class is a template argument of its base). The
// templates fix the shape: one node per node op of the module body, in body
// order, and one edge per call site, found by walking the bodies in
// parallel.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_CALLGRAPHUTILS_H
#define BROX_TRANSFORMUTILS_CALLGRAPHUTILS_H

#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/Threading.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/GraphTraits.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/RWMutex.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Q::BROX {

/// One call site: `call` is null in the edges of a root node.
template <typename NodeT, typename NodeOpT, typename CallOpT>
struct CallGraphEdgeBase {
  CallOpT call;
  NodeT *callee;
};

/// The first part of every node. Nodes never move once made: they refer to
/// each other by address.
template <typename NodeT, typename NodeOpT, typename CallOpT>
class CallGraphNodeBase {
public:
  using Edge = CallGraphEdgeBase<NodeT, NodeOpT, CallOpT>;

  explicit CallGraphNodeBase(NodeOpT op) : op(op) {}
  CallGraphNodeBase(const CallGraphNodeBase &) = delete;
  CallGraphNodeBase &operator=(const CallGraphNodeBase &) = delete;

  /// Null only in a root node.
  NodeOpT op;
  /// One entry per call site that calls this node.
  llvm::SmallVector<NodeT *, 4> callers;
  /// One entry per call site of this node's body, in post-order.
  llvm::SmallVector<Edge, 4> callees;
  /// Guards both lists while the graph is built.
  llvm::sys::RWMutex lock;
};

/// The view of a graph that LLVM's graph algorithms take: walking from
/// `root` along the callees of each node.
template <typename NodeT> struct CallGraphRoot {
  NodeT *root;
};

template <typename DerivedT, typename NodeT> class CallGraphBase {
public:
  CallGraphBase() = default;
  CallGraphBase(const CallGraphBase &) = delete;
  CallGraphBase &operator=(const CallGraphBase &) = delete;

  /// Makes the nodes and edges of `module`; `args` go to every node's
  /// constructor after the node op.
  template <typename... Args>
  void build(mlir::ModuleOp module, const mlir::SymbolTable &symbols,
             Args &&...args) {
    using NodeOpT = decltype(std::declval<NodeT &>().op);
    for (mlir::Operation &op : module.getBody()->getOperations()) {
      auto nodeOp = llvm::dyn_cast<NodeOpT>(&op);
      if (!nodeOp || !nodeIndex.try_emplace(&op, nodes.size()).second)
        continue;
      nodes.emplace_back(nodeOp, args...);
    }
    llvm::SmallVector<NodeT *> pointers;
    pointers.reserve(nodes.size());
    for (NodeT &node : nodes)
      pointers.push_back(&node);
    (void)mlir::failableParallelForEach(module.getContext(), pointers,
                                        [&](NodeT *node) {
                                          addEdges(*node, symbols);
                                          return mlir::success();
                                        });
  }

  /// The node of `op`, null when `op` is not a node of this graph.
  NodeT *lookupNode(mlir::Operation *op) {
    auto found = nodeIndex.find(op);
    return found == nodeIndex.end() ? nullptr : &nodes[found->second];
  }

  /// The nodes in the order their ops stand in the module body.
  std::deque<NodeT> &getNodes() { return nodes; }
  const std::deque<NodeT> &getNodes() const { return nodes; }

  /// Default hooks, hidden by a derived graph that has its own.
  void checkNonCallOp(mlir::Operation *) {}
  template <typename CallOpT> bool shouldAddEdge(CallOpT, NodeT *) {
    return true;
  }

private:
  DerivedT &derived() { return static_cast<DerivedT &>(*this); }

  void addEdges(NodeT &node, const mlir::SymbolTable &symbols) {
    using CallOpT = decltype(std::declval<NodeT &>().callees[0].call);
    mlir::Operation *nodeOp = node.op.getOperation();
    if (nodeOp->getNumRegions() == 0)
      return;
    // Only this task adds to the node's callees; each run of calls of one
    // callee joins that callee's callers under one lock, in walk order.
    llvm::SmallVector<typename NodeT::Edge> found;
    nodeOp->getRegion(0).walk([&](mlir::Operation *op) {
      CallOpT call = nullptr;
      if constexpr (std::is_same_v<CallOpT, BROXCallOpInterface>)
        call = dynCastCall(op);
      else
        call = llvm::dyn_cast<CallOpT>(op);
      if (!call) {
        derived().checkNonCallOp(op);
        return;
      }
      mlir::SymbolRefAttr symbol = call.getCalleeSymbol();
      // A callee that is no symbol constant is an indirect call.
      if (!symbol)
        return;
      auto flat = llvm::dyn_cast<mlir::FlatSymbolRefAttr>(symbol);
      if (!flat)
        llvm::report_fatal_error("call op not using flat symbol references");
      mlir::Operation *callee = symbols.lookup(flat.getAttr());
      if (!callee)
        llvm::report_fatal_error("invalid IR?");
      NodeT *calleeNode = lookupNode(callee);
      if (!calleeNode || !derived().shouldAddEdge(call, calleeNode))
        return;
      found.push_back({call, calleeNode});
    });
    if (found.empty())
      return;
    {
      std::lock_guard<llvm::sys::RWMutex> guard(node.lock);
      node.callees.append(found.begin(), found.end());
    }
    for (size_t begin = 0, end; begin != found.size(); begin = end) {
      NodeT *calleeNode = found[begin].callee;
      for (end = begin + 1;
           end != found.size() && found[end].callee == calleeNode; ++end)
        ;
      std::lock_guard<llvm::sys::RWMutex> guard(calleeNode->lock);
      calleeNode->callers.append(end - begin, &node);
    }
  }

  llvm::DenseMap<mlir::Operation *, uint32_t> nodeIndex;
  // A deque: nodes are never moved once made.
  std::deque<NodeT> nodes;
};

} // namespace Q::BROX

namespace llvm {

template <typename NodeT> struct GraphTraits<Q::BROX::CallGraphRoot<NodeT>> {
  using NodeRef = NodeT *;
  using EdgeT =
      std::remove_reference_t<decltype(std::declval<NodeT &>().callees[0])>;
  static NodeT *getCallee(const EdgeT &edge) { return edge.callee; }
  using ChildIteratorType =
      llvm::mapped_iterator<const EdgeT *, NodeT *(*)(const EdgeT &)>;

  static NodeRef getEntryNode(const Q::BROX::CallGraphRoot<NodeT> &graph) {
    return graph.root;
  }
  static ChildIteratorType child_begin(NodeRef node) {
    return {node->callees.begin(), &getCallee};
  }
  static ChildIteratorType child_end(NodeRef node) {
    return {node->callees.end(), &getCallee};
  }
};

} // namespace llvm

#endif // BROX_TRANSFORMUTILS_CALLGRAPHUTILS_H
