//===- SCCUtils.h - Bottom-up work over call-graph components ---*- C++ -*-===//
//
// A pass whose per-function summary depends on the summaries of the callees
// condenses its call graph into strongly connected components and analyses
// them callees first, as tasks of one fork-join: a component starts once
// every component it calls into has finished, iterates its members to a
// fixed point, then rewrites each member in a task of its own while the
// analyses of its callers go on. A rewrite reads only final summaries.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_SCCUTILS_H
#define BROX_TRANSFORMUTILS_SCCUTILS_H

#include "BROX/TransformUtils/CallGraphUtils.h"

#include "Korvo/Runtime/ForkJoin.h"

#include "llvm/ADT/SCCIterator.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <deque>
#include <optional>

namespace Q::BROX {

template <typename NodeT, typename NodeOpT, typename CallOpT>
class SCCNode : public CallGraphNodeBase<NodeT, NodeOpT, CallOpT> {
public:
  using CallGraphNodeBase<NodeT, NodeOpT, CallOpT>::CallGraphNodeBase;

  /// One strongly connected component; never moves once made.
  struct SCC {
    llvm::SmallVector<NodeT *, 1> nodes;
    /// The other components that hold a caller of a member, once each.
    llvm::SmallVector<SCC *, 2> dependents;
    bool hasCycle = false;
    /// How many components list this one among their dependents.
    std::atomic<uint32_t> numDependencies{0};
    std::atomic<uint32_t> numFinished{0};
  };

  std::atomic<SCC *> scc{nullptr};
};

/// `NodeT` must be constructible from a null node op alone: the entry node
/// that roots the component walk is one.
template <typename DerivedT, typename NodeT, bool BottomUpRewrite>
class SCCGraph : public CallGraphBase<DerivedT, NodeT> {
  static_assert(!BottomUpRewrite,
                "rewriting callers only after their callees is not supported");

public:
  using NodeOpT = decltype(std::declval<NodeT &>().op);
  using SCC = typename NodeT::SCC;

  /// Condenses the built graph; SCCs come callees first.
  void formSCCs() {
    entry.emplace(NodeOpT());
    for (NodeT &node : this->getNodes())
      entry->callees.push_back({{}, &node});
    for (auto it = llvm::scc_begin(CallGraphRoot<NodeT>{&*entry});
         !it.isAtEnd(); ++it) {
      SCC &scc = sccs.emplace_back();
      for (NodeT *node : *it) {
        if (node->scc.load(std::memory_order_relaxed))
          continue;
        scc.nodes.push_back(node);
        node->scc.store(&scc, std::memory_order_relaxed);
      }
      scc.hasCycle = it.hasCycle();
    }
    for (SCC &scc : sccs) {
      llvm::SmallPtrSet<SCC *, 4> recorded;
      for (NodeT *node : scc.nodes)
        for (NodeT *caller : node->callers) {
          SCC *callerSCC = caller->scc.load(std::memory_order_relaxed);
          if (callerSCC == &scc || !recorded.insert(callerSCC).second)
            continue;
          scc.dependents.push_back(callerSCC);
          callerSCC->numDependencies.fetch_add(1, std::memory_order_relaxed);
        }
    }
  }

  /// Analyses and rewrites every component; returns when all of that has
  /// finished. Without a device everything runs on the calling thread.
  void run(Korvo::CPUDevice *device) {
    Korvo::ForkJoin forkJoin(device);
    for (SCC &scc : sccs)
      if (scc.numDependencies.load(std::memory_order_relaxed) == 0)
        forkJoin.fork([this, &scc, &forkJoin] { doWork(scc, forkJoin); });
    forkJoin.join();
  }

  /// The components, callees first; the entry node's comes last.
  const std::deque<SCC> &getSCCs() const { return sccs; }

  /// Runs the analyses of `scc`'s members until none changes.
  void doAnalysis(SCC &scc) {
    if (scc.nodes.size() == 1) {
      NodeT *node = scc.nodes.front();
      // A member that calls itself reads its own summary: it runs again
      // until that summary settles.
      bool changed = derived().doAnalysis(*node);
      while (scc.hasCycle && changed)
        changed = derived().doAnalysis(*node);
      return;
    }
    llvm::SmallVector<NodeT *> worklist(scc.nodes.begin(), scc.nodes.end());
    while (!worklist.empty()) {
      NodeT *node = worklist.pop_back_val();
      if (!derived().doAnalysis(*node))
        continue;
      for (NodeT *caller : node->callers)
        if (caller->scc.load(std::memory_order_relaxed) == &scc)
          worklist.push_back(caller);
    }
  }

  void doWork(SCC &scc, Korvo::ForkJoin &forkJoin) {
    assert(!scc.nodes.empty() && "an empty component");
    if (!scc.nodes.front()->op)
      return;
    doAnalysis(scc);
    for (NodeT *node : scc.nodes)
      forkJoin.fork(
          [this, node] { derived().doRewrite(std::as_const(*node)); });
    for (SCC *dependent : scc.dependents)
      if (dependent->numFinished.fetch_add(1, std::memory_order_acq_rel) + 1 ==
          dependent->numDependencies.load(std::memory_order_relaxed))
        forkJoin.fork(
            [this, dependent, &forkJoin] { doWork(*dependent, forkJoin); });
  }

private:
  DerivedT &derived() { return static_cast<DerivedT &>(*this); }

  std::optional<NodeT> entry;
  // A deque: nodes and other components hold the addresses of components.
  std::deque<SCC> sccs;
};

} // namespace Q::BROX

#endif // BROX_TRANSFORMUTILS_SCCUTILS_H
