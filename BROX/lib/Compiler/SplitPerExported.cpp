//===- SplitPerExported.cpp - One split per group of exported symbols -----===//
//
// Exported symbols stay together when one reaches the other or when both
// reach the same mutable global; everything else they need is copied into
// each split that needs it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/ModuleSplitting.h"

#include "BROX/Compiler/TargetBackend.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instruction.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <cassert>

using namespace Q;
using namespace Q::BROX;

namespace {

// Cuts a module into sets of globals and functions and hands each set to a callback as a factory
// that can build that split. It first records which values refer to which, then walks from each
// exported symbol (an anchor) to gather its closure, noting the values that tie anchors together.
// Tied anchors are merged into groups, and the sets are emitted from one serialised copy of the
// module. Whenever fewer than two anchors or sets result, the module is passed on whole instead.
// An instance is good for one run, which gives the module away.
class LLVMModuleSplitterImpl {
public:
  struct ValueInfo {
    // May hold duplicates, one for each use; the closure's insertion drops them.
    llvm::SmallVector<llvm::GlobalValue *, 6> dependencies;
    unsigned idx = 0;
  };
  struct TransitiveDeps {
    LLVMSplitSet closure;
    // Index of the group this anchor is in; unset while it shares nothing with another anchor and
    // reaches no mutable global.
    std::optional<unsigned> mutIdx;
  };

  LLVMModuleSplitterImpl(LLVMModuleAndContext module)
      : module(std::move(module)), table(RCRef<StringConstantTable>::create()) {
  }

  void split(LLVMSplitProcessFn processFn);

private:
  void collectImmediateDependencies(const llvm::Value *value,
                                    llvm::GlobalValue *origin);
  // Without a known backend no global counts as shared memory, so such globals are treated like
  // ordinary ones.
  bool isSharedMemory(const llvm::GlobalVariable &global) const {
    return backend && backend->isSharedMemoryGlobal(global);
  }
  void forward(LLVMSplitProcessFn processFn) {
    processFn(forwardModule(std::move(module)), std::nullopt, 0);
  }

  LLVMModuleAndContext module;
  const TargetBackend *backend = nullptr;
  llvm::DenseMap<const llvm::GlobalValue *, ValueInfo> valueInfos;
  // Insertion order keeps the output independent of pointer values. `sharedValues` points at the
  // entries stored here, so no anchor may be added once the closures are being collected.
  llvm::MapVector<llvm::GlobalValue *, TransitiveDeps> transitiveDeps;
  llvm::MapVector<llvm::GlobalValue *, llvm::SetVector<TransitiveDeps *>>
      sharedValues;
  RCRef<StringConstantTable> table;
};

} // namespace

void LLVMModuleSplitterImpl::collectImmediateDependencies(
    const llvm::Value *value, llvm::GlobalValue *origin) {
  for (const llvm::User *user : value->materialized_users()) {
    const llvm::GlobalValue *dependent = nullptr;
    if (auto *constant = llvm::dyn_cast<llvm::Constant>(user);
        constant && !llvm::isa<llvm::GlobalValue>(constant)) {
      // A constant expression belongs to no function, so its own users are followed until an
      // instruction or a global is found.
      collectImmediateDependencies(constant, origin);
      continue;
    }
    if (auto *instruction = llvm::dyn_cast<llvm::Instruction>(user))
      dependent = instruction->getFunction();
    else if (auto *global = llvm::dyn_cast<llvm::GlobalValue>(user))
      dependent = global;
    else
      llvm::report_fatal_error("unexpected user of global value");
    // The edge runs from the user to the value used. The user may not have been numbered yet; its
    // entry is created here and gets its `idx` later.
    valueInfos[dependent].dependencies.push_back(origin);
  }
}

void LLVMModuleSplitterImpl::split(LLVMSplitProcessFn processFn) {
  llvm::Module &m = *module;
  if (mustForwardWhole(m))
    return forward(processFn);
  if (ErrorOr<const TargetBackend *> found =
          TargetBackendRegistry::get().lookup(m.getTargetTriple()))
    backend = *found;

  // 1. Number the values and find what each refers to.
  llvm::SmallVector<llvm::GlobalValue *> values;
  values.reserve(m.global_size() + m.size());
  for (llvm::GlobalVariable &global : m.globals())
    values.push_back(&global);
  for (llvm::Function &function : m)
    values.push_back(&function);
  // Variables come first: with two variables and three functions, the functions get 2 to 4.
  for (auto [i, value] : llvm::enumerate(values)) {
    table->recordIfStringConstant(i, *value);
    valueInfos[value].idx = i;
    collectImmediateDependencies(value, value);
  }

  // 2. Anchors: the exported symbols.
  for (llvm::GlobalValue *value : values) {
    // A function must be defined here and have external or weak linkage. Others, such as linkonce
    // ones, are copied along with whatever needs them.
    bool anchor = false;
    if (auto *global = llvm::dyn_cast<llvm::GlobalVariable>(value))
      anchor = !global->hasLocalLinkage() && !isSharedMemory(*global);
    else if (!value->isDeclaration())
      anchor = value->hasExternalLinkage() || value->hasWeakLinkage();
    if (anchor)
      transitiveDeps[value];
  }
  if (transitiveDeps.size() < 2)
    return forward(processFn);

  // 4. What each anchor needs, stopping at other anchors.
  for (auto &[anchor, deps] : transitiveDeps) {
    llvm::SmallVector<llvm::GlobalValue *> worklist{anchor};
    while (!worklist.empty()) {
      llvm::GlobalValue *w = worklist.pop_back_val();
      ValueInfo &info = valueInfos[w];
      // A value already in the closure is not expanded again, which also ends the walk on
      // recursive functions.
      if (!deps.closure.insert({w, info.idx}).second)
        continue;
      if (w != anchor) {
        // `find` rather than `[]`, which would turn every value reached into an anchor. The other
        // anchor's closure covers what lies beyond it, and sharing `w` puts both in one group.
        auto other = transitiveDeps.find(w);
        if (other != transitiveDeps.end()) {
          auto &shared = sharedValues[w];
          shared.insert(&deps);
          shared.insert(&other->second);
          continue;
        }
      }
      // Copying a mutable global would give each split its own state, so everyone reaching it is
      // recorded. Constants may be duplicated freely.
      if (auto *global = llvm::dyn_cast<llvm::GlobalVariable>(w);
          global && !global->isConstant() && !isSharedMemory(*global))
        sharedValues[w].insert(&deps);
      worklist.append(info.dependencies.begin(), info.dependencies.end());
    }
  }

  // 5. Join the anchors that share a value into groups.
  std::vector<std::vector<TransitiveDeps *>> groups(sharedValues.size());
  // For example, with g0 shared by A and B, and g1 by B and C: round 0 makes group 0 {A, B}; in
  // round 1, B brings both over to group 1, C joins them, and group 0 stays empty.
  for (auto [curMutIdx, entry] : llvm::enumerate(sharedValues)) {
    unsigned h = curMutIdx;
    for (TransitiveDeps *deps : entry.second) {
      // An anchor moved here along with an earlier one is listed a second time; the union below
      // absorbs that.
      if (!deps->mutIdx || *deps->mutIdx == h) {
        groups[h].push_back(deps);
        deps->mutIdx = h;
        continue;
      }
      std::vector<TransitiveDeps *> moved = std::move(groups[*deps->mutIdx]);
      // Must come before the loop, which rewrites `deps->mutIdx`, as `deps` is itself one of the
      // moved members.
      groups[*deps->mutIdx].clear();
      for (TransitiveDeps *member : moved) {
        member->mutIdx = h;
        groups[h].push_back(member);
      }
      if (*deps->mutIdx != h)
        llvm::report_fatal_error("*deps->mutIdx == curMutIdx");
    }
  }

  // 6, 7. The sets: each group's union, then each anchor on its own.
  std::vector<LLVMSplitSet> sets;
  for (const std::vector<TransitiveDeps *> &group : groups) {
    LLVMSplitSet set;
    for (TransitiveDeps *member : group)
      for (const auto &entry : member->closure)
        set.insert(entry);
    if (!set.empty())
      sets.push_back(std::move(set));
  }
  for (auto &[anchor, deps] : transitiveDeps)
    if (!deps.mutIdx)
      sets.push_back(std::move(deps.closure));
  if (sets.size() < 2)
    return forward(processFn);

  // 8-10. Largest first, all from one serialisation.
  std::vector<size_t> order(sets.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Ties fall back to the index, so the order is fixed although `std::sort` is not stable: sizes
  // 3, 5, 5 give 1, 2, 0.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return sets[a].size() != sets[b].size() ? sets[a].size() > sets[b].size()
                                            : a < b;
  });
  // These maps are keyed by pointers into the module, which the next step gives away; `m` must not
  // be used after it either.
  valueInfos.clear();
  transitiveDeps.clear();
  sharedValues.clear();
  RCRef<Buffer> bitcode = serializeForSplits(std::move(module), *table);
  unsigned base = 0;
  for (auto [j, position] : llvm::enumerate(order)) {
    LLVMSplitSet &set = sets[position];
    // Read before the set is moved into the factory. Each base is the sum of the earlier sizes: 5,
    // 5, 3 give 0, 5, 10.
    unsigned size = set.size();
    processFn(makeSplitFactory(std::move(set), bitcode.copy(), table.copy()),
              static_cast<int64_t>(j), base);
    base += size;
  }
}

void Q::BROX::splitPerExported(LLVMModuleAndContext module,
                               LLVMSplitProcessFn processFn) {
  // The splitter is gone when this returns, so each factory is given its own handles on the
  // bitcode and the string table.
  LLVMModuleSplitterImpl(std::move(module)).split(processFn);
}
