//===- SplitPerFunction.cpp - One split per function ----------------------===//
//
// A function that touches mutable state, directly or through what it calls,
// stays with the topmost functions that use it; everything else gets a
// split of its own, unless a budget makes neighbours share one. Internal
// values become weak so that the copies in several splits are one symbol;
// the machine-code linker restores their linkage from the record.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/ModuleSplitting.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instruction.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

#define DEBUG_TYPE "llvm-module-split"

using namespace Q;
using namespace Q::BROX;

/// Above this many values the dense reach matrix would cost too much: the
/// module is handed on whole.
static constexpr size_t kMaxValuesForPerFunctionSplit = 16384;
/// The most splits one module is cut into, whatever budget the caller
/// gives. Every split reads the whole module's bitcode to materialise its
/// part, so a split per function of a module of many functions costs the
/// square of their number; above this, neighbouring sets share a split,
/// which keeps the reading linear.
static constexpr size_t kMaxSplits = 128;

namespace {

class LLVMModulePerFunctionSplitterImpl {
public:
  struct ValueInfo {
    llvm::GlobalValue *value = nullptr;
    bool canBeSplit = true;
    llvm::SmallSetVector<llvm::GlobalValue *, 4> group;
    llvm::SmallSetVector<llvm::GlobalValue *, 4> users;
    unsigned idx = 0;
    bool hasNoOtherUsers = true;
  };

  LLVMModulePerFunctionSplitterImpl(
      LLVMModuleAndContext module,
      llvm::StringMap<llvm::GlobalValue::LinkageTypes> &linkageRecord)
      : module(std::move(module)), linkageRecord(linkageRecord),
        table(RCRef<StringConstantTable>::create()) {}

  void split(LLVMSplitProcessFn processFn, int64_t splitId, unsigned base,
             std::optional<unsigned> maxSplits);

private:
  ValueInfo &info(llvm::GlobalValue *value) {
    auto [it, inserted] = valueInfos.try_emplace(value);
    if (inserted)
      it->second.value = value;
    return it->second;
  }
  void analyse(llvm::GlobalValue *value, unsigned idx);
  void propagate();
  void relink(int64_t splitId, unsigned base);
  /// Records the linkage of an internal value and makes it weak.
  void makeWeak(llvm::GlobalValue &value) {
    linkageRecord.try_emplace(value.getName(), value.getLinkage());
    value.setLinkage(llvm::GlobalValue::WeakAnyLinkage);
  }
  bool isFunctionRoot(const ValueInfo &info) const {
    return llvm::isa<llvm::Function>(info.value) &&
           !info.value->isDeclaration() &&
           (info.canBeSplit || info.hasNoOtherUsers);
  }

  LLVMModuleAndContext module;
  llvm::StringMap<llvm::GlobalValue::LinkageTypes> &linkageRecord;
  llvm::MapVector<llvm::GlobalValue *, ValueInfo> valueInfos;
  std::vector<llvm::BitVector> reach;
  std::vector<llvm::GlobalValue *> byIdx;
  std::vector<llvm::GlobalValue *> roots;
  RCRef<StringConstantTable> table;
};

} // namespace

void LLVMModulePerFunctionSplitterImpl::analyse(llvm::GlobalValue *value,
                                                unsigned idx) {
  table->recordIfStringConstant(idx, *value);
  info(value).idx = idx;
  llvm::SmallVector<const llvm::User *> worklist(
      value->materialized_users().begin(), value->materialized_users().end());
  llvm::SmallPtrSet<const llvm::Constant *, 8> seen;
  while (!worklist.empty()) {
    const llvm::User *user = worklist.pop_back_val();
    llvm::GlobalValue *dependent = nullptr;
    if (auto *constant = llvm::dyn_cast<llvm::Constant>(user);
        constant && !llvm::isa<llvm::GlobalValue>(constant)) {
      if (seen.insert(constant).second)
        worklist.append(constant->materialized_users().begin(),
                        constant->materialized_users().end());
      continue;
    }
    if (auto *instruction = llvm::dyn_cast<llvm::Instruction>(user))
      dependent = const_cast<llvm::Function *>(instruction->getFunction());
    else if (auto *global = llvm::dyn_cast<llvm::GlobalValue>(user))
      dependent = const_cast<llvm::GlobalValue *>(global);
    else
      llvm::report_fatal_error("unexpected user of global value");
    info(dependent);
    info(value).users.insert(dependent);
  }
  if (auto *global = llvm::dyn_cast<llvm::GlobalVariable>(value)) {
    ValueInfo &own = info(value);
    own.canBeSplit = global->isConstant() && !global->hasPrivateLinkage();
    LLVM_DEBUG(llvm::dbgs()
               << "global " << global->getName()
               << (own.canBeSplit ? " can be split\n" : " cannot be split\n"));
  }
}

void LLVMModulePerFunctionSplitterImpl::propagate() {
  size_t n = valueInfos.size();
  reach.assign(n, llvm::BitVector(n));
  byIdx.assign(n, nullptr);
  llvm::SmallVector<llvm::GlobalValue *> worklist;
  for (auto &[value, vi] : valueInfos) {
    if (llvm::isa<llvm::Function>(value) && value->isDeclaration())
      continue;
    reach[vi.idx].set(vi.idx);
    byIdx[vi.idx] = value;
    vi.group.insert(value);
    worklist.push_back(value);
    if (!vi.canBeSplit)
      vi.group.insert(vi.users.begin(), vi.users.end());
  }
  // A value is queued again only when its vector grew, so the walk ends at
  // the fix-point without revisiting unchanged paths.
  while (!worklist.empty()) {
    llvm::GlobalValue *v = worklist.pop_back_val();
    ValueInfo &vi = valueInfos.find(v)->second;
    if (!vi.canBeSplit) {
      // Bits that the OR adds are visited too: find_next sees them.
      llvm::BitVector &own = reach[vi.idx];
      for (int b = own.find_first(); b != -1; b = own.find_next(b))
        if (static_cast<unsigned>(b) != vi.idx)
          own |= reach[b];
    }
    if (llvm::isa<llvm::Function>(v) && vi.canBeSplit)
      continue;
    for (llvm::GlobalValue *u : vi.users) {
      if (u == v)
        continue;
      ValueInfo &ui = valueInfos.find(u)->second;
      llvm::BitVector &target = reach[ui.idx];
      size_t before = target.count();
      target |= reach[vi.idx];
      bool grew = target.count() != before;
      if (!vi.canBeSplit && ui.canBeSplit) {
        ui.canBeSplit = false;
        for (llvm::GlobalValue *w : ui.users)
          target.set(valueInfos.find(w)->second.idx);
        worklist.push_back(u);
      } else if (grew) {
        worklist.push_back(u);
      }
    }
  }
  for (auto &[value, vi] : valueInfos)
    vi.hasNoOtherUsers =
        vi.users.empty() || (vi.users.size() == 1 && vi.users[0] == value);
  // Another root that a root reaches has a split of its own and never joins
  // this one: left out, a chain of calls does not make groups that together
  // hold the square of its length.
  for (size_t i = 0; i < n; ++i) {
    if (!byIdx[i])
      continue;
    ValueInfo &vi = valueInfos.find(byIdx[i])->second;
    for (int b = reach[i].find_first(); b != -1; b = reach[i].find_next(b))
      if (byIdx[b] && (static_cast<size_t>(b) == i ||
                       !isFunctionRoot(valueInfos.find(byIdx[b])->second)))
        vi.group.insert(byIdx[b]);
  }
}

void LLVMModulePerFunctionSplitterImpl::relink(int64_t splitId, unsigned base) {
  static const llvm::StringRef reservedPrefixes[] = {".memset_pattern"};
  unsigned unnamed = base;
  unsigned printed = 0;
  (void)printed;
  for (llvm::GlobalVariable &global : module->globals()) {
    if (global.hasLocalLinkage()) {
      if (!global.hasName())
        global.setName("__zarn_unnamed" + llvm::Twine(unnamed++));
      for (llvm::StringRef prefix : reservedPrefixes)
        if (global.getName().starts_with(prefix)) {
          global.setName(global.getName() + "_" + llvm::Twine(splitId));
          break;
        }
      makeWeak(global);
    } else if (!global.hasExternalLinkage()) {
      roots.push_back(&global);
      LLVM_DEBUG(llvm::dbgs()
                 << printed++ << ": split global: " << global << "\n");
    }
  }
  for (llvm::Function &function : *module) {
    if (function.isDeclaration())
      continue;
    if (function.hasLocalLinkage())
      makeWeak(function);
    if (isFunctionRoot(valueInfos.find(&function)->second)) {
      roots.push_back(&function);
      LLVM_DEBUG(llvm::dbgs()
                 << printed++ << ": split fn: " << function.getName() << "\n");
    }
  }
}

void LLVMModulePerFunctionSplitterImpl::split(
    LLVMSplitProcessFn processFn, int64_t splitId, unsigned base,
    std::optional<unsigned> maxSplits) {
  llvm::Module &m = *module;
  if (mustForwardWhole(m) ||
      m.global_size() + m.size() > kMaxValuesForPerFunctionSplit) {
    processFn(forwardModule(std::move(module)), std::nullopt, base);
    return;
  }
  unsigned idx = 0;
  for (llvm::GlobalVariable &global : m.globals())
    analyse(&global, idx++);
  for (llvm::Function &function : m)
    analyse(&function, idx++);
  propagate();
  relink(splitId, base);

  // Position of each value in the analysis order, which orders every set.
  llvm::DenseMap<llvm::GlobalValue *, unsigned> ordinal;
  for (auto [i, entry] : llvm::enumerate(valueInfos))
    ordinal[entry.first] = i;
  auto entryAt =
      [&](unsigned i) -> std::pair<llvm::GlobalValue *, ValueInfo> & {
    return *(valueInfos.begin() + i);
  };

  std::vector<LLVMSplitSet> sets;
  llvm::DenseSet<llvm::GlobalValue *> placed;
  for (llvm::GlobalValue *root : roots) {
    if (placed.contains(root))
      continue;
    llvm::SmallVector<unsigned> members;
    for (llvm::GlobalValue *x : valueInfos.find(root)->second.group)
      if (x == root || !isFunctionRoot(valueInfos.find(x)->second))
        members.push_back(ordinal[x]);
    llvm::sort(members);
    LLVMSplitSet set;
    for (unsigned i : members) {
      auto &[value, vi] = entryAt(i);
      set.insert({value, vi.idx});
      placed.insert(value);
    }
    if (!set.empty())
      sets.push_back(std::move(set));
  }
  // Definitions that no root reaches still need one split to define them.
  LLVMSplitSet rest;
  for (auto &[value, vi] : valueInfos)
    if (!value->isDeclaration() && !llvm::isa<llvm::GlobalAlias>(value) &&
        !llvm::isa<llvm::GlobalIFunc>(value) && !placed.contains(value))
      rest.insert({value, vi.idx});
  if (!rest.empty())
    sets.push_back(std::move(rest));

  if (sets.size() < 2) {
    processFn(forwardModule(std::move(module)), std::nullopt, base);
    return;
  }
  valueInfos.clear();
  reach.clear();
  RCRef<Buffer> bitcode = serializeForSplits(std::move(module), *table);
  // Strong definitions are emitted once: functions and external globals go
  // to the first set that holds them, weak copies may repeat.
  struct Kept {
    LLVMSplitSet set;
    unsigned functions = 0;
    /// Instructions of its function definitions, at least one.
    size_t size = 1;
    /// Its position in the splitter's order, before any joining.
    size_t position = 0;
  };
  std::vector<Kept> kept;
  size_t totalSize = 0;
  llvm::StringSet<> taken;
  for (auto [j, set] : llvm::enumerate(sets)) {
    Kept one;
    one.position = j;
    for (auto &[value, valueIdx] : set) {
      bool once =
          llvm::isa<llvm::Function>(value) || value->hasExternalLinkage();
      if (once && !value->isDeclaration() &&
          !taken.insert(value->getName()).second)
        continue;
      one.set.insert({value, valueIdx});
      if (auto *function = llvm::dyn_cast<llvm::Function>(value);
          function && !function->isDeclaration()) {
        ++one.functions;
        one.size += function->getInstructionCount();
      }
    }
    if (one.set.empty())
      continue;
    totalSize += one.size;
    kept.push_back(std::move(one));
  }
  // With more sets than the budget, neighbours are joined: a set goes to
  // the split whose share of the instructions it starts in, so the splits
  // hold about equal shares and a set larger than a share stays alone.
  std::vector<Kept> joined;
  size_t limit = maxSplits && *maxSplits > 0
                     ? std::min<size_t>(*maxSplits, kMaxSplits)
                     : kMaxSplits;
  if (kept.size() <= limit) {
    joined = std::move(kept);
  } else {
    size_t before = 0;
    size_t share = 0;
    for (Kept &one : kept) {
      size_t starts = before * limit / totalSize;
      before += one.size;
      if (joined.empty() || starts != share) {
        share = starts;
        joined.push_back(std::move(one));
        joined.back().position = joined.size() - 1;
        continue;
      }
      Kept &into = joined.back();
      for (auto &entry : one.set)
        into.set.insert(entry);
      into.functions += one.functions;
      into.size += one.size;
    }
  }
  unsigned runningBase = base;
  for (Kept &one : joined) {
    LLVM_DEBUG(llvm::dbgs() << "split function base id: " << runningBase
                            << " set size: " << one.set.size() << "\n");
    processFn(
        makeSplitFactory(std::move(one.set), bitcode.copy(), table.copy()),
        static_cast<int64_t>(one.position), runningBase);
    runningBase += one.functions;
  }
}

void Q::BROX::splitPerFunction(
    LLVMModuleAndContext module, LLVMSplitProcessFn processFn,
    llvm::StringMap<llvm::GlobalValue::LinkageTypes> &linkageRecord,
    int64_t splitId, unsigned base, std::optional<unsigned> maxSplits) {
  LLVMModulePerFunctionSplitterImpl(std::move(module), linkageRecord)
      .split(processFn, splitId, base, maxSplits);
}
