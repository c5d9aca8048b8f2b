//===- AlwaysInlineRecursion.cpp - Cycles of always-inline calls ----------===//
//
// Calls of always-inline functions are inlined without a size or recursion
// test, so a cycle of them could never be inlined away. The check sees only
// the calls of always-inline functions and reports the first cycle it
// meets, with the calls that lead round it; a cycle that passes through
// functions the compiler made instead makes those ordinary functions.
//
//===----------------------------------------------------------------------===//

#include "BottomUpInlining.h"

#include "BROX/TransformUtils/CallGraphUtils.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/SCCIterator.h"
#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

struct AlwaysInlineGraphNode
    : CallGraphNodeBase<AlwaysInlineGraphNode, FuncOp, BROXCallOpInterface> {
  using CallGraphNodeBase::CallGraphNodeBase;
};

class AlwaysInlineGraph
    : public CallGraphBase<AlwaysInlineGraph, AlwaysInlineGraphNode> {
public:
  bool shouldAddEdge(BROXCallOpInterface, AlwaysInlineGraphNode *callee) {
    return isAlwaysInline(callee->op.getInlineLevel());
  }

  /// Only always-inline functions have callers here, so every function is
  /// a root and the walk covers the whole graph.
  void connectRoots() {
    for (AlwaysInlineGraphNode &node : getNodes())
      if (node.callers.empty() ||
          node.op.getExportKind() != ExportKind::not_exported ||
          isAlwaysInline(node.op.getInlineLevel()))
        root.callees.push_back({{}, &node});
  }

  /// Fails at the first cycle that holds only functions written to be
  /// inlined. A cycle through functions the compiler made (the copy of a
  /// type that holds itself in a collection: its copy calls the
  /// collection's, which copies the elements) is a recursion of data, not
  /// of code written to be inlined away: those members become ordinary
  /// functions, and `demoted` says that the graph must be built again.
  LogicalResult check(bool &demoted) {
    demoted = false;
    for (auto it = llvm::scc_begin(CallGraphRoot<AlwaysInlineGraphNode>{&root});
         !it.isAtEnd(); ++it) {
      if (!it.hasCycle())
        continue;
      bool made = false;
      for (AlwaysInlineGraphNode *node : *it)
        if (node->op.getInlineLevel() == InlineLevel::AlwaysInlineNoDebug) {
          node->op.setInlineLevel(InlineLevel::Default);
          made = true;
        }
      if (!made) {
        report(*it);
        return failure();
      }
      demoted = true;
    }
    return success();
  }

private:
  /// Follows the first call into the component from its last member until a
  /// function comes round again.
  static void report(llvm::ArrayRef<AlwaysInlineGraphNode *> component) {
    llvm::SmallPtrSet<AlwaysInlineGraphNode *, 8> members(component.begin(),
                                                          component.end());
    llvm::SmallPtrSet<AlwaysInlineGraphNode *, 8> visited;
    llvm::SmallVector<const AlwaysInlineGraphNode::Edge *> path;
    AlwaysInlineGraphNode *current = component.back();
    visited.insert(current);
    while (true) {
      const AlwaysInlineGraphNode::Edge *next = nullptr;
      for (const AlwaysInlineGraphNode::Edge &edge : current->callees)
        if (members.contains(edge.callee)) {
          next = &edge;
          break;
        }
      assert(next && "a member of a cycle calls into it");
      path.push_back(next);
      current = next->callee;
      if (!visited.insert(current).second)
        break;
    }

    InFlightDiagnostic diag = current->op.emitError(
        "function has recursive call to 'always_inline' function");
    for (const AlwaysInlineGraphNode::Edge *edge : path) {
      bool last = edge == path.back();
      diag.attachNote(edge->call->getLoc())
          << (last ? "call here recurses" : "through call here");
      diag.attachNote(edge->callee->op.getLoc())
          << (last ? "back to function here"
                   : "to function marked 'always_inline' here");
    }
  }

  AlwaysInlineGraphNode root{FuncOp()};
};

} // namespace

bool BROX::isAlwaysInline(InlineLevel level) {
  switch (level) {
  case InlineLevel::AlwaysInline:
  case InlineLevel::AlwaysInlineNoDebug:
  case InlineLevel::AlwaysInlineBuiltin:
    return true;
  case InlineLevel::Default:
  case InlineLevel::NoInline:
    return false;
  }
  llvm_unreachable("an inline level");
}

LogicalResult BROX::checkAlwaysInlineRecursion(ModuleOp module,
                                               const SymbolTable &symbols) {
  // Each round that demotes takes functions out of the graph, so the
  // rounds end.
  while (true) {
    AlwaysInlineGraph graph;
    graph.build(module, symbols);
    graph.connectRoots();
    bool demoted = false;
    if (failed(graph.check(demoted)))
      return failure();
    if (!demoted)
      return success();
  }
}
