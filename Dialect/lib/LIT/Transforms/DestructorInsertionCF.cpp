//===- DestructorInsertionCF.cpp - Destructions across regions ------------===//
//
// The backward walk through the structured control flow that
// lower-semantic-cf leaves: branches are scanned from the state after the
// operation and joined, and what one branch covers and the other does not
// is destroyed at the start of the other; a loop body is scanned dry until
// the state at its head settles, then once for real; a try's except region
// is scanned first so that raises in the try block continue from it.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/DestructorInsertion.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;

/// The single block of `region`, or null.
static mlir::Block *getOnlyBlock(mlir::Region &region) {
  return region.hasOneBlock() ? &region.front() : nullptr;
}

/// The id of the tracked value whose bits hold `bit`; bit ranges are
/// consecutive in id order. The size of `entries` when none does.
static size_t findEntryContaining(llvm::ArrayRef<ValueInfo> entries,
                                  unsigned bit) {
  auto after =
      llvm::upper_bound(entries, bit, [](unsigned bit, const ValueInfo &info) {
        return bit < info.startBit;
      });
  if (after == entries.begin())
    return entries.size();
  size_t index = std::prev(after) - entries.begin();
  return bit < entries[index].endBit ? index : entries.size();
}

llvm::BitVector
DestructorInsertion::unifyConsumedSets(const llvm::BitVector &a,
                                       const llvm::BitVector &b) const {
  if (a == b)
    return {};
  // A path from which no return is reachable takes the other's state.
  if (a.empty() || !a.test(0))
    return b;
  if (b.empty() || !b.test(0))
    return a;
  llvm::BitVector result = a;
  if (b.size() > result.size())
    result.resize(b.size());
  result |= b;
  // A value in memory that one path covers in part is covered as a whole
  // after the join: the other path destroys it at its entry. Only values
  // with a bit set can change, and only those not wholly covered already.
  llvm::ArrayRef<ValueInfo> entries = shared->valueSet.getEntries();
  for (int bit = result.find_next(0); bit != -1;) {
    size_t index = findEntryContaining(entries, bit);
    if (index >= entries.size())
      break;
    const ValueInfo &info = entries[index];
    uint32_t last = info.endBit - 1;
    bool coveredOnBoth =
        last < a.size() && last < b.size() && a.test(last) && b.test(last);
    if (info.isIndirect && !info.isFullObjectLiveOnEntry && !coveredOnBoth)
      result.set(info.startBit, info.endBit);
    bit = info.endBit < result.size() ? result.find_next(info.endBit - 1) : -1;
  }
  return result;
}

void DestructorInsertion::destroyValuesAtEntryIfNeeded(
    const llvm::BitVector &entry, mlir::Block &block,
    const llvm::BitVector &unified, mlir::Location loc) {
  if (dryRun || entry == unified || entry.empty() || !entry.test(0))
    return;
  llvm::BitVector toDestroy = unified;
  toDestroy.reset(entry);
  if (&entry == &consumedValues)
    llvm::report_fatal_error(
        "This logic doesn't work when passed 'consumedValues' directly");

  // Only the bits to destroy are uncovered while they are scheduled.
  llvm::BitVector saved = std::move(consumedValues);
  consumedValues = toDestroy;
  consumedValues.flip();

  mlir::ImplicitLocOpBuilder builder(loc, block.getParent()->getContext());
  builder.setInsertionPointToStart(&block);
  DestructorInserter inserter(std::move(builder), getValueSet(), diagnostics,
                              &shared->diagnosedEpoch);
  ValueSet &set = getValueSet();
  llvm::ArrayRef<ValueInfo> entries = set.getEntries();
  for (int bit = toDestroy.find_first(); bit != -1;) {
    size_t index = findEntryContaining(entries, bit);
    if (index >= entries.size())
      llvm::report_fatal_error("nothing contains this bit?");
    ValueInfo &info = set.getEntry(index);
    info.isUsed = true;
    scheduleNeededDtors(
        ValueRef{uint32_t(index), info.startBit, info.endBit, info.isIndirect},
        inserter);
    bit = info.endBit < toDestroy.size() ? toDestroy.find_next(info.endBit - 1)
                                         : -1;
  }
  if (inserter.emitDestructors(nullptr) !=
      DestructorInserter::DtorEmissionResult::KeepOp)
    llvm::report_fatal_error("should never delete an op if one isn't "
                             "provided");
  consumedValues = std::move(saved);
}

namespace {

/// The label a raise or a loop exit names, or null for an exit that serves
/// the innermost loop of its kind.
mlir::StringAttr exitLabel(mlir::Operation &exit) {
  if (auto raise = llvm::dyn_cast<TryRaiseOp>(exit))
    return raise.getLabelAttr();
  if (auto jump = llvm::dyn_cast<Q::HLCF::BreakOp>(exit))
    return jump.getLabelAttr();
  if (auto jump = llvm::dyn_cast<Q::HLCF::ContinueOp>(exit))
    return jump.getLabelAttr();
  return {};
}

bool isParamForExit(mlir::Operation &exit) {
  return llvm::isa<Q::BROX::ParamForBreakOp, Q::BROX::ParamForContinueOp>(exit);
}

} // namespace

void DestructorInsertion::checkLocalControlFlowOp(mlir::Operation &op) {
  const llvm::BitVector *target = nullptr;
  if (auto raise = llvm::dyn_cast<TryRaiseOp>(op)) {
    for (const TryTarget *t = tryTargets; t && !target; t = t->next)
      if (t->label == raise.getLabelAttr())
        target = t->set;
    if (!target) {
      reportInternalError(op, "no enclosing 'lit.try' with the label of this "
                              "raise");
      consumedValues.reset();
      return;
    }
  } else {
    bool isParamFor = isParamForExit(op);
    bool isBreak = llvm::isa<Q::HLCF::BreakOp, Q::BROX::ParamForBreakOp>(op);
    mlir::StringAttr label = exitLabel(op);
    // An exit serves the innermost loop of its kind, or the innermost one
    // with its label.
    for (const LoopExitTarget *t = loopTargets; t && !target; t = t->next)
      if (t->isParamFor == isParamFor && (!label || t->label == label))
        target = isBreak ? t->breakSet : t->continueSet;
    if (!target) {
      reportInternalError(op, "loop exit outside the loop it names");
      consumedValues.reset();
      return;
    }
  }
  consumedValues = *target;
}

void DestructorInsertion::checkIfLikeOp(mlir::Operation &op) {
  mlir::Block *thenBlock =
      op.getNumRegions() == 2 ? getOnlyBlock(op.getRegion(0)) : nullptr;
  mlir::Block *elseBlock =
      op.getNumRegions() == 2 ? getOnlyBlock(op.getRegion(1)) : nullptr;
  if (!thenBlock || !elseBlock) {
    reportInternalError(op, "if-like op should have two single-block regions");
    return;
  }
  llvm::BitVector after = consumedValues;
  scanBlock(*thenBlock);
  llvm::BitVector thenEntry = std::move(consumedValues);
  consumedValues = std::move(after);
  scanBlock(*elseBlock);
  llvm::BitVector elseEntry = consumedValues;
  llvm::BitVector unified = unifyConsumedSets(elseEntry, thenEntry);
  if (unified.empty())
    return;
  destroyValuesAtEntryIfNeeded(elseEntry, *elseBlock, unified, op.getLoc());
  destroyValuesAtEntryIfNeeded(thenEntry, *thenBlock, unified, op.getLoc());
  consumedValues = std::move(unified);
}

void DestructorInsertion::checkElIfOp(mlir::Operation &op) {
  unsigned numRegions = op.getNumRegions();
  bool wellFormed = numRegions % 2 == 1;
  for (mlir::Region &region : op.getRegions())
    wellFormed &= getOnlyBlock(region) != nullptr;
  if (!wellFormed) {
    reportInternalError(op, "Must have pairs of regions");
    return;
  }
  llvm::BitVector after = consumedValues;
  scanBlock(op.getRegion(0).front());
  mlir::Block *falseSuccessor = &op.getRegion(0).front();
  for (unsigned body = numRegions - 1; body >= 2; body -= 2) {
    llvm::BitVector falseEntry = consumedValues;
    consumedValues = after;
    mlir::Block &bodyBlock = op.getRegion(body).front();
    scanBlock(bodyBlock);
    llvm::BitVector bodyEntry = consumedValues;
    llvm::BitVector unified = unifyConsumedSets(bodyEntry, falseEntry);
    if (!unified.empty()) {
      destroyValuesAtEntryIfNeeded(bodyEntry, bodyBlock, unified, op.getLoc());
      destroyValuesAtEntryIfNeeded(falseEntry, *falseSuccessor, unified,
                                   op.getLoc());
      consumedValues = std::move(unified);
    }
    mlir::Block &condition = op.getRegion(body - 1).front();
    scanBlock(condition);
    falseSuccessor = &condition;
  }
}

namespace {

/// The loop or try outside `loop` that the jump `exit` reaches, or null
/// when it stays inside `loop`; `loop` itself when no target is found, so
/// that the caller reads every target.
mlir::Operation *escapeTarget(mlir::Operation &exit, mlir::Operation &loop) {
  bool isRaise = llvm::isa<TryRaiseOp>(exit);
  bool isParamFor = isParamForExit(exit);
  mlir::StringAttr label = exitLabel(exit);
  bool inside = true;
  for (mlir::Region *region = exit.getParentRegion(); region;
       region = region->getParentRegion()) {
    mlir::Operation *holder = region->getParentOp();
    if (!holder)
      break;
    // The same matching as the scan's: a raise reaches the try with its
    // label from the try's own region; a jump the innermost loop of its
    // kind, or the innermost one with its label.
    bool reaches = false;
    if (isRaise) {
      auto tryOp = llvm::dyn_cast<TryOp>(holder);
      reaches = tryOp && region == &tryOp.getTryRegion() &&
                tryOp.getLabelAttr() == label;
    } else if (auto hlcfLoop = llvm::dyn_cast<Q::HLCF::LoopOp>(holder)) {
      reaches = !isParamFor && (!label || hlcfLoop.getLabelAttr() == label);
    } else if (llvm::isa<Q::BROX::ParamForOp>(holder)) {
      reaches = isParamFor && !label;
    }
    if (reaches)
      return inside ? nullptr : holder;
    if (holder == &loop)
      inside = false;
  }
  return &loop;
}

} // namespace

llvm::SmallVector<llvm::BitVector, 4>
DestructorInsertion::collectLoopInputs(mlir::Operation &loop,
                                       const llvm::BitVector &after) const {
  auto [escapes, inserted] = shared->loopEscapes.try_emplace(&loop);
  if (inserted)
    loop.walk([&, &escapes = escapes](mlir::Operation *op) {
      if (llvm::isa<Q::HLCF::BreakOp, Q::HLCF::ContinueOp, TryRaiseOp,
                    Q::BROX::ParamForBreakOp, Q::BROX::ParamForContinueOp>(op))
        if (mlir::Operation *target = escapeTarget(*op, loop))
          escapes->second.insert(target);
    });
  // Each loop met again in the rounds of the loops around it compares the
  // inputs it settled for: reading only the targets its jumps reach keeps
  // that from costing the whole nest around it.
  const llvm::SmallPtrSet<mlir::Operation *, 2> &reached = escapes->second;
  bool all = reached.contains(&loop);
  llvm::SmallVector<llvm::BitVector, 4> inputs;
  inputs.push_back(after);
  for (const LoopExitTarget *t = loopTargets; t; t = t->next) {
    if (!all && !reached.contains(t->op))
      continue;
    inputs.push_back(*t->breakSet);
    inputs.push_back(*t->continueSet);
  }
  for (const TryTarget *t = tryTargets; t; t = t->next)
    if (all || reached.contains(t->op))
      inputs.push_back(*t->set);
  shared->loopInputSets += inputs.size();
  return inputs;
}

void DestructorInsertion::checkLoopOp(mlir::Operation &op) {
  mlir::Block *body =
      op.getNumRegions() >= 1 ? getOnlyBlock(op.getRegion(0)) : nullptr;
  if (!body) {
    reportInternalError(op, "loop op should have a single-block body");
    return;
  }
  bool isParamFor = llvm::isa<Q::BROX::ParamForOp>(op);
  if (isParamFor) {
    mlir::Block *elseBlock =
        op.getNumRegions() >= 2 ? getOnlyBlock(op.getRegion(1)) : nullptr;
    if (!elseBlock || elseBlock->empty() ||
        !llvm::isa<Q::BROX::UnreachableOp>(elseBlock->front())) {
      reportInternalError(op, "LowerSemanticCF should have handled this");
      return;
    }
  }

  if (skipLoops) {
    consumedValues.reset();
    return;
  }

  llvm::BitVector breakSet = consumedValues;
  llvm::BitVector continueSet(consumedValues.size());
  LoopExitTarget target{&op,       {},           isParamFor,
                        &breakSet, &continueSet, loopTargets};
  if (auto loop = llvm::dyn_cast<Q::HLCF::LoopOp>(op))
    target.label = loop.getLabelAttr();

  DestructorInsertion nested(*this);
  nested.loopTargets = &target;
  nested.dryRun = true;

  // A scan of the body reads from outside only the state after the loop
  // and the targets of its jumps: from inputs a scan found the head settled
  // for, it is settled there again.
  llvm::SmallVector<llvm::BitVector, 4> inputs =
      collectLoopInputs(op, breakSet);
  bool settled = false;
  {
    LoopHeadStates &heads = shared->loopHeads[&op];
    for (const SettledLoop &known : heads.settled)
      if (known.diagnosedEpoch == shared->diagnosedEpoch &&
          known.inputs == inputs) {
        continueSet = known.entry;
        settled = true;
        break;
      }
  }

  if (!settled) {
    // The iteration may start from any state below the one it settles at.
    // One scan in which the loops inside stand for nothing gives such a
    // state at the cost of the body's own operations; where the loop
    // settled before from inputs these only add bits to, it settles at or
    // above that state. Starting there, the loops inside are mostly met
    // with the inputs they settle for, once per scan around them.
    nested.skipLoops = true;
    nested.scanBlock(*body);
    nested.skipLoops = false;
    continueSet = nested.consumedValues;
    continueSet.set(0);
    LoopHeadStates &heads = shared->loopHeads[&op];
    if (heads.latest &&
        heads.latest->diagnosedEpoch == shared->diagnosedEpoch &&
        heads.latest->inputs.size() == inputs.size() &&
        llvm::all_of(llvm::zip(heads.latest->inputs, inputs), [](auto pair) {
          auto &[old, now] = pair;
          return old.size() == now.size() && !old.test(now);
        }))
      continueSet |= heads.latest->entry;

    // Joins only add bits, so the head settles within one round per bit.
    uint64_t epoch = shared->diagnosedEpoch;
    uint64_t bound = uint64_t(consumedValues.size()) + 2;
    for (uint64_t round = 0; round < bound && !settled; ++round) {
      ++shared->loopBodyScans;
      nested.consumedValues = continueSet;
      nested.scanBlock(*body);
      nested.consumedValues.set(0);
      if (nested.consumedValues == continueSet) {
        settled = true;
        break;
      }
      llvm::BitVector unified =
          unifyConsumedSets(continueSet, nested.consumedValues);
      continueSet = unified.empty() ? nested.consumedValues : unified;
    }
    if (!settled) {
      reportInternalError(op, "Loop should converge");
    } else if (epoch == shared->diagnosedEpoch) {
      // Where a consume error arose meanwhile the next scan differs.
      LoopHeadStates &heads = shared->loopHeads[&op];
      heads.latest = SettledLoop{inputs, epoch, continueSet};
      // A loop is met with a few different inputs at most; the oldest go
      // so that looking them up stays cheap.
      if (heads.settled.size() >= 4)
        heads.settled.erase(heads.settled.begin());
      heads.settled.push_back(
          SettledLoop{std::move(inputs), epoch, continueSet});
    }
  }

  if (dryRun) {
    consumedValues = continueSet;
    return;
  }
  nested.dryRun = false;
  nested.consumedValues = continueSet;
  ++shared->loopBodyScans;
  nested.scanBlock(*body);
  consumedValues = std::move(nested.consumedValues);
  if (!consumedValues.empty())
    consumedValues.set(0);
}

void DestructorInsertion::checkTryOp(mlir::Operation &op) {
  auto tryOp = llvm::cast<TryOp>(op);
  mlir::Block *tryBlock = getOnlyBlock(tryOp.getTryRegion());
  mlir::Block *exceptBlock = getOnlyBlock(tryOp.getExceptRegion());
  mlir::Block *elseBlock = getOnlyBlock(tryOp.getElseRegion());
  if (!tryBlock || !exceptBlock || !elseBlock || op.getNumRegions() > 3) {
    reportInternalError(op, "try op should have single-block try, except and "
                            "else regions and no finally region");
    return;
  }
  DestructorInsertion except(*this);
  except.scanBlock(*exceptBlock);
  scanBlock(*elseBlock);
  TryTarget node{&op, tryOp.getLabelAttr(), &except.consumedValues, tryTargets};
  const TryTarget *outer = tryTargets;
  tryTargets = &node;
  scanBlock(*tryBlock);
  tryTargets = outer;
}
