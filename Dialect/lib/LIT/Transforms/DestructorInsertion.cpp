//===- DestructorInsertion.cpp - Where owned values die -------------------===//
//
// The backward walk over straight-line code: the dispatch per operation,
// the exits of the function, and the rules for uses, definitions and
// consumes that decide where each tracked value is destroyed. Structured
// control flow is in DestructorInsertionCF.cpp.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/DestructorInsertion.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/InitScan.h"
#include "Dialect/LIT/Transforms/Passes.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

// One bit per tracked part, read at the current point of the backward walk. A set bit means
// something below still needs the part or has taken care of it. A clear bit means nothing below
// covers it, so a use met now is its last and gets a destructor. Bit 0 stands for no value: it
// marks that the walk came from a return or raise, and runDestructorInsertion tests it at the end.
DestructorInsertion::DestructorInsertion(DestructorScanShared &shared)
    : consumedValues(shared.valueSet.getNumBits()), shared(&shared) {
  consumedValues.set(0);
}

// A nested scan takes its own copy of the bits, so what it covers does not reach the outer state
// by itself, while the shared data and the lists of targets are the same objects. The diagnostics
// are not copied; the new state starts with none.
DestructorInsertion::DestructorInsertion(const DestructorInsertion &outer)
    : consumedValues(outer.consumedValues), dryRun(outer.dryRun),
      shared(outer.shared), skipLoops(outer.skipLoops),
      tryTargets(outer.tryTargets), loopTargets(outer.loopTargets),
      isNested(true) {}

DestructorInsertion::~DestructorInsertion() {
  // The outermost state hands its diagnostics to runDestructorInsertion, which reports them in
  // reverse. A nested state has no such caller, so whatever it still holds is reported here.
  if (!isNested)
    return;
  for (mlir::InFlightDiagnostic &diag : diagnostics)
    diag.report();
}

// The walk goes on after this. The shared flag is what makes runDestructorInsertion return false
// at the end.
void DestructorInsertion::reportInternalError(mlir::Operation &op,
                                              const llvm::Twine &message) {
  op.emitError("INTERNAL ERROR: ") << message;
  shared->internalError = true;
}

// Destructors built through this inserter land directly after the operation, which is where a
// value dies when the operation is its last use.
DestructorInserter DestructorInsertion::makeInserterAfter(mlir::Operation &op) {
  mlir::ImplicitLocOpBuilder builder(op.getLoc(), op.getContext());
  builder.setInsertionPointAfter(&op);
  DestructorInserter inserter(std::move(builder), getValueSet(), diagnostics,
                              &shared->diagnosedEpoch);
  // The walk may still stand on what a copy elision removes.
  inserter.setDeadOpList(&shared->deadOps);
  return inserter;
}

void DestructorInsertion::dump() const {
  const ValueSet &set = shared->valueSet;
  if (set.getEntries().size() <= 31)
    set.dump();
  llvm::raw_ostream &os = llvm::errs();
  os << "DestructorInsertion for ";
  set.printFuncName(os);
  if (dryRun)
    os << " [DRYRUN]";
  os << "\n  ";
  set.printBV(os, consumedValues);
  os << " raise: {";
  for (const TryTarget *target = tryTargets; target; target = target->next) {
    os << ' ' << (target->label ? target->label.getValue() : "") << " : ";
    set.printBV(os, *target->set);
  }
  os << " }";
  if (loopTargets) {
    if (loopTargets->breakSet) {
      os << " break: ";
      set.printBV(os, *loopTargets->breakSet);
    }
    if (loopTargets->continueSet) {
      os << " continue: ";
      set.printBV(os, *loopTargets->continueSet);
    }
  }
  os << '\n';
}

//===----------------------------------------------------------------------===//
// The walk
//===----------------------------------------------------------------------===//

void DestructorInsertion::scanBlock(mlir::Block &block) {
  llvm::SmallVector<mlir::Operation *> erased;
  // What the rules create around an operation is never scanned itself.
  for (mlir::Operation *op = block.empty() ? nullptr : &block.back(); op;) {
    // Taken before the scan, because the rules may insert kills, lifetime starts or destructors of
    // old contents directly before the operation. Asking for the previous node afterwards would
    // return one of those.
    mlir::Operation *previous = op->getPrevNode();
    if (scanOperation(*op))
      erased.push_back(op);
    op = previous;
  }
  // The list is in walk order, so within the block a later operation goes first and a user is
  // erased before the operation that defines its operand.
  for (mlir::Operation *op : erased)
    op->erase();
}

// Returns true when the caller must erase the operation. It is not erased here because scanBlock
// is still walking the block.
bool DestructorInsertion::scanOperation(mlir::Operation &op) {
  OperationEffects effects(getValueSet().getCache().originFinder);
  mlir::FailureOr<OverallOpValueEffect> overall = effects.analyze(op);
  if (mlir::failed(overall)) {
    shared->internalError = true;
    return false;
  }
  switch (*overall) {
  case OverallOpValueEffect::untrackedOp:
    return false;
  case OverallOpValueEffect::simpleOp:
    return applyGenericRule(op, effects, /*checkResults=*/true);
  case OverallOpValueEffect::functionExitOp:
    // The state that holds at the exit must be in place before the operands are looked at: the
    // generic rule then applies them on top, so a value handed over by the exit itself is judged
    // against what has to stay alive past it.
    checkTerminatorOp(op);
    return applyGenericRule(op, effects, /*checkResults=*/true);
  case OverallOpValueEffect::branchOp:
    checkLocalControlFlowOp(op);
    return applyGenericRule(op, effects, /*checkResults=*/true);
  case OverallOpValueEffect::ifLikeOp:
  case OverallOpValueEffect::elifOp:
  case OverallOpValueEffect::loopLikeOp:
  case OverallOpValueEffect::tryLikeOp:
    break;
  }
  // The results of a region-holding operation are defined where control
  // leaves it, after everything its regions do.
  checkIfLikeResults(op, effects);
  // Backwards, the order is results, then regions, then operands, since the operands are read
  // before control enters a region. Applying the operand rules first would place their last uses
  // wrongly against the uses inside the regions.
  switch (*overall) {
  case OverallOpValueEffect::ifLikeOp:
    checkIfLikeOp(op);
    break;
  case OverallOpValueEffect::elifOp:
    checkElIfOp(op);
    break;
  case OverallOpValueEffect::loopLikeOp:
    checkLoopOp(op);
    break;
  default:
    checkTryOp(op);
    break;
  }
  // The results were handled and their list cleared by checkIfLikeResults, so the count check is
  // turned off and the result loop of the generic rule has nothing to visit.
  return applyGenericRule(op, effects, /*checkResults=*/false);
}

void DestructorInsertion::checkIfLikeResults(mlir::Operation &op,
                                             OperationEffects &effects) {
  if (effects.results.empty())
    return;
  // The destructors for unused results are emitted before the regions are scanned. No operation is
  // offered for deletion, since its regions are still to be walked.
  DestructorInserter inserter = makeInserterAfter(op);
  for (auto [result, effect] : llvm::zip(op.getResults(), effects.results)) {
    if (effect == ResultEffect::none)
      continue;
    if (effect != ResultEffect::ownedValue) {
      reportInternalError(op, "unknown result effect for 'if'");
      continue;
    }
    checkDef(result, &op, /*isIndirect=*/false, inserter);
  }
  inserter.emitDestructors(nullptr);
  effects.results.clear();
}

// Results are handled before operands because the walk is backward: the operation reads its
// operands first and produces its results last. The destructors are collected in one inserter and
// emitted together at the end; the return value is true when that emission asks for the operation
// to be deleted.
bool DestructorInsertion::applyGenericRule(mlir::Operation &op,
                                           const OperationEffects &effects,
                                           bool checkResults) {
  // The loop below pairs results with effects and stops at the shorter list, so a wrong count
  // would otherwise leave some results without a rule.
  if (checkResults && effects.results.size() != op.getNumResults()) {
    reportInternalError(op, "OperationEffects::analyze returned wrong # "
                            "effects");
    return false;
  }
  DestructorInserter inserter = makeInserterAfter(op);
  for (auto [result, effect] : llvm::zip(op.getResults(), effects.results)) {
    switch (effect) {
    case ResultEffect::none:
    case ResultEffect::refStartsUninitEndsUninit:
      break;
    case ResultEffect::ownedValue:
      checkDef(result, &op, /*isIndirect=*/false, inserter);
      break;
    // For a reference result the change of state decides the rule. Memory that starts
    // uninitialised and ends initialised counts as consumed at this point, and the reverse counts
    // as defined here; memory that is initialised at both ends is merely used.
    case ResultEffect::refStartsUninitEndsInit:
      checkConsume(result, &op, /*isIndirect=*/true, inserter);
      break;
    case ResultEffect::refStartsInitEndsInit:
      checkUse(result, /*isIndirect=*/true, inserter);
      break;
    case ResultEffect::refStartsInitEndsUninit:
      checkDef(result, &op, /*isIndirect=*/true, inserter);
      break;
    }
  }

  for (auto [value, effect] : effects.operands) {
    switch (effect) {
    case OperandEffect::borrowValue:
      checkUse(value, /*isIndirect=*/false, inserter);
      break;
    case OperandEffect::consumeValue:
      checkConsume(value, &op, /*isIndirect=*/false, inserter);
      break;
    case OperandEffect::readMemory:
    case OperandEffect::mutateMemory:
      checkUse(value, /*isIndirect=*/true, inserter);
      break;
    case OperandEffect::initMemory:
      checkDef(value, &op, /*isIndirect=*/true, inserter);
      break;
    case OperandEffect::consumeMemory:
      // A discarded value is destroyed right after, as its last use, unless
      // something later still covers it (a field of a value destroyed as a
      // whole): then it is refused as such a consume is.
      if (llvm::isa<OwnershipDiscardOp>(op) &&
          getValueSet()
              .getDirectValueRef(value, true)
              .isAllMissing(consumedValues))
        checkUse(value, /*isIndirect=*/true, inserter);
      else
        checkConsume(value, &op, /*isIndirect=*/true, inserter);
      break;
    case OperandEffect::destroyMemory: {
      if (op.hasAttr(kUnusedMarkDestroyedAttr) ||
          !llvm::isa<RefType>(value.getType()))
        break;
      // Only the last bit, which stands for the object as a whole, is covered. With the object at
      // bits [4,8), bit 7 is set and 4 to 6 keep their state, so an earlier use of a field finds
      // the whole object taken care of and destroys just that field.
      ValueRef ref = getValueSet().getDirectValueRef(value, true);
      if (ref.isValid() && ref.startBit < ref.endBit)
        consumedValues.set(ref.endBit - 1);
      break;
    }
    }
  }

  for (auto [origin, value] : effects.usedOrigins)
    checkOriginAccesses(origin, inserter);

  if (auto extra =
          op.getAttrOfType<mlir::DenseI32ArrayAttr>(kExtraOriginUsesAttr)) {
    // A dry run leaves the operation as it was, so a later scan of it still finds the attribute.
    if (!dryRun)
      op.removeAttr(kExtraOriginUsesAttr);
    ValueSet &set = getValueSet();
    for (int32_t id : extra.asArrayRef()) {
      // Entry 0 is no real value, and an id outside the table is ignored rather than used as an
      // index.
      if (id <= 0 || uint32_t(id) >= set.getEntries().size())
        continue;
      const ValueInfo &info = set.getEntry(id);
      if (info.value)
        checkUse(info.value, info.isIndirect, inserter);
    }
  }

  return inserter.emitDestructors(&op) ==
         DestructorInserter::DtorEmissionResult::DeleteOp;
}

// Sets up the bits as they stand at an exit, dropping whatever the state held. Values whose bits
// are set here survive the exit; the others are destroyed after their last use before it.
void DestructorInsertion::checkTerminatorOp(mlir::Operation &op) {
  consumedValues.reset();
  ValueSet &set = getValueSet();
  if (auto unreachable = llvm::dyn_cast<Q::BROX::UnreachableOp>(op)) {
    auto live =
        op.getAttrOfType<mlir::DenseI32ArrayAttr>(kLiveAfterNoReturnCallAttr);
    // Without a list of live values nothing is covered. In either case bit 0 stays clear on this
    // path, so it gives no reason to destroy arguments at the function's entry.
    if (!unreachable.getIsAfterUnreachableCall() || !live)
      return;
    for (int32_t id : live.asArrayRef()) {
      if (id < 0 || uint32_t(id) >= set.getEntries().size())
        continue;
      // Values live after a call that does not return are covered, so no destructor is placed for
      // them ahead of it. They also count as used.
      ValueInfo &info = set.getEntry(id);
      info.isUsed = true;
      if (id != 0 && info.startBit < info.endBit)
        consumedValues.set(info.startBit, info.endBit);
    }
    return;
  }
  bool isError = llvm::isa<ErrorReturnOp>(op);
  if (!isError && !llvm::isa<Q::BROX::ReturnOp>(op)) {
    reportInternalError(op, "unknown terminator");
    return;
  }
  consumedValues.set(0);
  bool partlyInitialized = isError && op.hasAttr(kSelfPartiallyInitializedAttr);
  for (uint32_t index : set.getExitEntries()) {
    const ValueInfo &info = set.getEntries()[index];
    if (info.startBit >= info.endBit)
      continue;
    ExitObligation obligation = getExitObligation(info);
    // A return must leave the result slot initialised and a raise the error slot. The slot that
    // does not fit the exit stays uncovered, so a value written to it earlier is destroyed like
    // any other.
    if (obligation == ExitObligation::keptInitialized ||
        (obligation == ExitObligation::resultSlot && !isError) ||
        (obligation == ExitObligation::errorSlot && isError)) {
      consumedValues.set(info.startBit, info.endBit);
      continue;
    }
    // The initialised fields of a partly built self die one by one; its
    // own destructor never runs.
    if (partlyInitialized && info.isFullObjectLiveOnEntry)
      consumedValues.set(info.endBit - 1);
  }
}

//===----------------------------------------------------------------------===//
// The value rules
//===----------------------------------------------------------------------===//

void DestructorInsertion::checkUse(mlir::Value value, bool isIndirect,
                                   DestructorInserter &inserter) {
  // A value that is not a reference has no memory behind it to access, so the access is taken as
  // one of the value itself. checkDef and checkConsume do the same.
  if (isIndirect && !llvm::isa<RefType>(value.getType()))
    isIndirect = false;
  ValueSet &set = getValueSet();
  ValueRef direct = set.getDirectValueRef(value, isIndirect);
  if (direct.isValid()) {
    // A field of a part followed as one piece names the piece, which is
    // destroyed as the value it is, not as the field.
    scheduleNeededDtors(direct, inserter,
                        direct.isCoarse ? mlir::Value() : value);
    return;
  }
  // The value names no tracked part directly, so the access is traced to the parts it may reach.
  // There can be several, and each is kept alive up to here.
  llvm::SmallVector<InteriorOriginAttr, 6> interior;
  for (const ValueRef &ref :
       set.getValueRefsForAccess(value, isIndirect, interior))
    scheduleNeededDtors(ref, inserter);
}

void DestructorInsertion::checkOriginAccesses(mlir::TypedAttr origin,
                                              DestructorInserter &inserter) {
  llvm::SmallVector<InteriorOriginAttr, 6> interior;
  for (const ValueRef &ref :
       getValueSet().getValueRefsForOrigin(origin, interior))
    scheduleNeededDtors(ref, inserter);
}

/// A bit set in which only the bits of `ref` are clear: naming the value
/// against it names exactly the part `ref` designates.
static llvm::BitVector onlyClearIn(const ValueRef &ref, unsigned size) {
  llvm::BitVector bits(size, true);
  if (ref.startBit < ref.endBit)
    bits.reset(ref.startBit, ref.endBit);
  return bits;
}

// A definition ends the backward life of a value. If the bits are still clear, nothing below uses
// the value, so it is destroyed right after the operation and may be warned about. Afterwards the
// bits are cleared, so an earlier use of the same storage is the last use of the old contents. For
// bits [4,6) both set, no destructor is added here and both become clear above the definition.
void DestructorInsertion::checkDef(mlir::Value value, mlir::Operation *op,
                                   bool isIndirect,
                                   DestructorInserter &inserter) {
  if (isIndirect && !llvm::isa<RefType>(value.getType()))
    isIndirect = false;
  ValueSet &set = getValueSet();
  ValueRef ref = set.getDirectValueRef(value, isIndirect);
  // A write into a part followed as one piece uses the piece, and the old
  // contents it replaces die right before it, as in memory no tracked
  // value owns.
  if (!ref.isValid() || ref.isCoarse) {
    // Memory no tracked value owns: what the old contents refer into is
    // used here, and the old contents die right before the write.
    checkUse(value, isIndirect, inserter);
    mlir::Type written =
        ValueRef::getDereferencedType(value.getType(), isIndirect);
    // Trivial contents need no destructor, and a dry run inserts nothing; the use recorded above
    // is all that matters for its bits.
    if (set.getTypeInfo().isRegisterPassableTrivial(written) || dryRun)
      return;
    for (mlir::TypedAttr origin :
         set.getCache().originFinder.findOriginsIn({written}, {})) {
      if (llvm::isa<AnyOriginAttr>(
              OriginMutCastAttr::strip(Q::BROX::SugarAttr::strip(origin))))
        continue;
      checkOriginAccesses(origin, inserter);
    }
    mlir::ImplicitLocOpBuilder before(op->getLoc(), op);
    DestructorInserter oldContents(std::move(before), set, diagnostics,
                                   &shared->diagnosedEpoch);
    // An empty range of entry 0, since no tracked bits belong to this memory. With no consumed
    // bits passed either, the old contents are destroyed in full.
    oldContents.add(value, ValueRef{0, 0, 0, isIndirect}, {});
    if (oldContents.emitDestructors(nullptr) !=
        DestructorInserter::DtorEmissionResult::KeepOp)
      llvm::report_fatal_error("should never delete an op if one isn't "
                               "provided");
    return;
  }

  // A value that is partly moved out of later is used, even when it cannot
  // be destroyed as a whole for it.
  bool partlyUsedLater = !ref.isAllMissing(consumedValues);
  // The later uses are read before this call because it may set the same bits. With [4,7) and only
  // bit 5 set, the call can answer true as bit 6 is clear, yet the part at bit 5 is used later and
  // no warning is due.
  bool unused = scheduleNeededDtors(ref, inserter, value) && !partlyUsedLater;
  ValueInfo &info = set.getEntry(ref.entry);
  if (!dryRun) {
    mlir::Value variable = stripToVarDeclLookThrough(value);
    if (auto decl = variable.getDefiningOp<VarDeclOp>()) {
      mlir::ImplicitLocOpBuilder before(op->getLoc(), op);
      auto debugVar =
          llvm::dyn_cast_if_present<Q::DebugInfo::DILocalVariableAttr>(
              info.debugVar);
      auto valueRef = llvm::dyn_cast<RefType>(value.getType());
      // The debugger is told of a new value only when the definition covers the entire variable;
      // the lifetime start below is created for partial definitions as well.
      if (debugVar && valueRef && ref.startBit == info.startBit &&
          ref.endBit == info.endBit) {
        // Each dereference is typed as the IR type it reads, so that the
        // lowering turns the pointer and what it points to into the same
        // type.
        mlir::Type element = valueRef.getElementType();
        Q::DebugInfo::DIExprAttr expr = Q::DebugInfo::DIDerefExprAttr::get(
            Q::DebugInfo::DIIRValueExprAttr::get(value.getType()), element);
        // Such a variable holds a reference, so showing its value takes a second dereference,
        // through the slot and then through the reference stored in it.
        if (decl.getKind() == VarDeclKind::ref)
          if (auto inner = llvm::dyn_cast<RefType>(element))
            expr = Q::DebugInfo::DIDerefExprAttr::get(expr,
                                                      inner.getElementType());
        Q::DebugInfo::ValueOp::create(before, value, debugVar, expr);
      }
      VarLifetimeStartOp::create(before, variable);
    }

    if (unused) {
      auto tracked =
          info.value ? info.value.getDefiningOp<VarDeclOp>() : VarDeclOp();
      bool ownedArgument = info.value &&
                           llvm::isa<mlir::BlockArgument>(info.value) &&
                           getExitObligation(info) == ExitObligation::owned;
      // For this kind the declaration is reported rather than the assignment, since the advice is
      // to remove it. The attribute that silences the other warning is not looked at here.
      if (tracked && tracked.shouldWarnAboutUnused() &&
          tracked.getKind() == VarDeclKind::ref) {
        diagnostics.push_back(mlir::emitWarning(tracked.getLoc()));
        diagnostics.back() << "ref '" << tracked.getName()
                           << "' was never used, remove it?";
      } else if ((tracked && tracked.shouldWarnAboutUnused() &&
                  !tracked->hasAttr(kUnreadExceptTargetAttr)) ||
                 ownedArgument) {
        diagnostics.push_back(mlir::emitWarning(op->getLoc()));
        diagnostics.back() << "assignment to ";
        addBadValueNameToDiag(ref, onlyClearIn(ref, consumedValues.size()), set,
                              diagnostics.back());
        diagnostics.back() << " was never used; assign to '_' instead?";
      }
    }
  }
  // Before the definition the old contents are dead.
  if (ref.startBit < ref.endBit)
    consumedValues.reset(ref.startBit, ref.endBit);
}

// A consume hands the value on, so nothing below may still need it. It covers the bits without
// scheduling a destructor, which keeps earlier uses from destroying a value that someone else now
// owns.
void DestructorInsertion::checkConsume(mlir::Value value, mlir::Operation *op,
                                       bool isIndirect,
                                       DestructorInserter &inserter) {
  if (isIndirect && !llvm::isa<RefType>(value.getType()))
    isIndirect = false;
  ValueSet &set = getValueSet();
  ValueRef ref = set.getDirectValueRef(value, isIndirect);
  // A move out of a part followed as one piece was refused by the scan.
  if (!ref.isValid() || ref.isCoarse)
    return;
  ValueInfo &info = set.getEntry(ref.entry);
  if (!ref.isAllMissing(consumedValues)) {
    mlir::InFlightDiagnostic *diag =
        inserter.emitErrorIfNotDiagnosed(info, op->getLoc(), "value ");
    if (!diag)
      return;
    addBadValueNameToDiag(ref, onlyClearIn(ref, consumedValues.size()), set,
                          *diag);
    *diag << " cannot be consumed, because ";
    // The message says "it" when the whole consumed part is used later and no larger value is.
    // Otherwise the part used later is named through the flipped bits: consuming [4,8) with only
    // bit 5 set leaves just bit 5 clear in the complement, so the name is that of the field.
    ValueRef whole{ref.entry, info.startBit, info.endBit, ref.isIndirect};
    if (ref.isAllPresent(consumedValues) &&
        (whole == ref || !whole.isAllPresent(consumedValues))) {
      *diag << "it";
    } else {
      llvm::BitVector complement = consumedValues;
      complement.flip();
      addBadValueNameToDiag(ref, complement, set, *diag);
    }
    *diag << " is used later";
  }
  if (ref.startBit < ref.endBit)
    consumedValues.set(ref.startBit, ref.endBit);
  // The bits are all a dry run is for; everything after this records moves or inserts operations.
  if (dryRun)
    return;
  if (ref.startBit != info.startBit || ref.endBit != info.endBit) {
    // The walk goes backwards: the move it meets last comes first.
    mlir::Location at = getTransferSite(value, *op)->getLoc();
    // Moves are kept per exact bit range, so moving a field and moving the struct around it are
    // separate entries.
    auto known =
        llvm::find_if(info.partMoves, [&](const ValueInfo::PartMove &m) {
          return m.startBit == ref.startBit && m.endBit == ref.endBit;
        });
    if (known != info.partMoves.end())
      known->loc = at;
    else
      info.partMoves.push_back({ref.startBit, ref.endBit, at});
  }
  auto debugVar = llvm::dyn_cast_if_present<Q::DebugInfo::DILocalVariableAttr>(
      info.debugVar);
  // The debug value ends only when the entire variable is moved out. After a partial move the
  // remaining fields can still be shown.
  if (debugVar && ref.startBit == info.startBit && ref.endBit == info.endBit &&
      !shouldSuppressDebugKill(set, info)) {
    mlir::ImplicitLocOpBuilder before(op->getLoc(), op);
    Q::DebugInfo::KillOp::create(before, debugVar);
  }
  emitLifetimeEndAfter(value, op);
}

/// Uncovers the register-passable trivial parts of `ref`: a value whose
/// consumed parts are all trivial is destroyed as a whole.
static void clearTrivialFields(const ValueRef &ref, mlir::Type type,
                               llvm::BitVector &bits, ValueSet &set) {
  if (ref.startBit >= ref.endBit || ref.isAllMissing(bits))
    return;
  const TypeDeclInfo &types = set.getTypeInfo();
  // Trivial parts need no destructor, so it does no harm to treat a consumed one as still there.
  // Entry 0 is left alone because bit 0 is a marker.
  if (types.isRegisterPassableTrivial(type)) {
    if (ref.entry != 0)
      bits.reset(ref.startBit, ref.endBit);
    return;
  }
  auto structType = llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(type));
  // A part followed as one piece is not split here either.
  if (!structType ||
      types.getSplitWidth(structType) != ref.endBit - ref.startBit)
    return;
  StructDeclOp decl = types.getStructInfoForType(structType).decl;
  uint32_t offset = 0;
  // Fields take consecutive bits from the start of the struct. For a struct at [4,8) with fields
  // one and two bits wide, they get [4,5) and [5,7); bit 7 belongs to the struct as a whole and is
  // not changed here.
  for (StructFieldOp field : decl.getFieldDecls()) {
    mlir::Type fieldType =
        field.getReboundType(structType, &types.getEvaluationContext());
    uint32_t width = types.getNumFieldsInType(fieldType);
    // A struct that holds itself is numbered as one opaque bit inside
    // itself; the LIT lowering reports it.
    if (uint64_t(offset) + width > ref.endBit - ref.startBit)
      return;
    clearTrivialFields(ref.getSubfield(offset, width), fieldType, bits, set);
    offset += width;
  }
}

// Called for each use of a tracked part. If some of its bits are clear, this is the last use of at
// least that much, so a destructor is added to the inserter and the bits are set, which keeps uses
// further up from adding another. The target may be larger than the use. The result is true when
// the value was not needed below, which checkDef turns into the unused warning.
bool DestructorInsertion::scheduleNeededDtors(ValueRef use,
                                              DestructorInserter &inserter,
                                              mlir::Value value) {
  if (!use.isValid())
    llvm::report_fatal_error("Only works on valid refs");
  ValueSet &set = getValueSet();
  ValueInfo &info = set.getEntry(use.entry);
  if (info.hadErrorDiag || use.startBit >= use.endBit ||
      use.isAllPresent(consumedValues))
    return false;
  // A dry run covers exactly the bits used, without looking for a larger object to destroy.
  if (dryRun) {
    consumedValues.set(use.startBit, use.endBit);
    return false;
  }
  bool coversWhole = use.startBit == info.startBit && use.endBit == info.endBit;
  if (info.isFullObjectLiveOnEntry && coversWhole) {
    // A value built field by field is never destroyed as a whole once
    // some of its fields are handled.
    if (consumedValues.find_first_in(use.startBit, use.endBit - 1) != -1)
      consumedValues.set(use.endBit - 1);
    // Setting the last bit may leave nothing to do: for [4,8) with bits 4 to 6 set, bit 7 is now
    // set too and no destructor is needed.
    if (use.isAllPresent(consumedValues))
      return false;
  }
  // Read now, because the steps below clear and set bits of the same range.
  bool lastBitClear = !consumedValues.test(use.endBit - 1);

  const TypeDeclInfo &types = set.getTypeInfo();
  ValueRef target = use;
  mlir::Type targetType;
  llvm::SmallVector<StructFieldOp, 2> path;
  if (info.isIndirect && info.value) {
    target = ValueRef{use.entry, info.startBit, info.endBit, true};
    targetType = llvm::cast<RefType>(info.value.getType()).getElementType();
    // A field used last inside a still-whole object destroys the object;
    // inside an object already taken care of, only the smallest still
    // whole part around the use.
    while (consumedValues.test(target.endBit - 1)) {
      auto structType =
          llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(targetType));
      // Take an object at [4,10) and a use of [5,6). If bit 9 is clear, the loop is not entered
      // and the whole object is the target. If it is set, the offset is 1; should the field there
      // span offsets 1 to 4, the target becomes [5,8), and bit 7 decides whether to go further in.
      uint32_t offset = use.startBit - target.startBit;
      if (!structType || offset + 1 >= target.endBit - target.startBit)
        break;
      FieldRange field = types.getFieldContaining(structType, offset);
      // Stop when the field is too narrow for the use or reaches the last bit of the object, which
      // stands for the object itself and not for a field.
      if (field.width < use.endBit - use.startBit ||
          uint64_t(field.offset) + field.width >=
              target.endBit - target.startBit)
        break;
      target = ValueRef{use.entry, target.startBit + field.offset,
                        target.startBit + field.offset + field.width, true};
      targetType =
          field.field.getReboundType(structType, &types.getEvaluationContext());
      path.push_back(field.field);
    }
  }
  bool widened = !(target == use);

  mlir::Value targetValue;
  // The caller's value names exactly the target unless the target was widened; then the reference
  // is built from the tracked base, one field step at a time, from the outermost inwards.
  if (value && !widened) {
    targetValue = value;
  } else {
    targetValue = info.value;
    for (StructFieldOp field : path)
      targetValue =
          RefStructGEROp::create(inserter.getBuilder(), targetValue, field);
  }
  if (!targetValue)
    return false;
  mlir::Type destroyed = Q::BROX::SugarAttr::strip(
      ValueRef::getDereferencedType(targetValue.getType(), target.isIndirect));
  // When the target was widened, the destructor of the surrounding object still runs after the
  // definition and may read the part, so the part counts as unused only if that object is trivial.
  bool answer = lastBitClear;
  if (widened)
    answer = lastBitClear && types.isRegisterPassableTrivial(destroyed);

  if (llvm::isa<StructType>(destroyed)) {
    // Destroying a value uses everything it refers into; an owned variadic
    // argument refers to the elements it holds, which end with it.
    llvm::SmallVector<InteriorOriginAttr, 6> interior;
    // The values referred to must outlive this destructor, so their last use is here as well, and
    // they go through the same rule with the same inserter. Skipping the value's own entry keeps
    // it from scheduling itself again.
    for (mlir::TypedAttr origin :
         set.getCache().originFinder.findOriginsIn({destroyed}, {}))
      for (const ValueRef &ref : set.getValueRefsForOrigin(origin, interior))
        if (ref.entry != use.entry)
          scheduleNeededDtors(ref, inserter);
    // Must come before the test below: if the consumed parts were all trivial, the target now
    // looks untouched and is destroyed whole. Otherwise a copy of the bits tells the inserter
    // which parts are already gone.
    clearTrivialFields(target, destroyed, consumedValues, set);
    llvm::BitVector alreadyConsumed;
    if (!target.isAllMissing(consumedValues))
      alreadyConsumed = consumedValues;
    inserter.add(targetValue, target, std::move(alreadyConsumed));
  } else {
    // Without fields there is no way to destroy just the remainder, so a partly covered target
    // here means the bits are inconsistent.
    if (!target.isAllMissing(consumedValues))
      llvm::report_fatal_error("cannot have partially consumed object");
    inserter.add(targetValue, target, {});
  }
  // Setting bit 0 here would make a path that does not return look like one that does.
  if (target.entry != 0)
    consumedValues.set(target.startBit, target.endBit);
  return answer;
}

//===----------------------------------------------------------------------===//
// The function
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::runDestructorInsertion(ValueSet &valueSet, FnOp fn,
                                          uint64_t *loopBodyScans,
                                          uint64_t *loopInputSets) {
  DestructorScanShared shared(valueSet);
  DestructorInsertion state(shared);
  // One block is walked at this level; nested regions are reached through the operations that hold
  // them.
  mlir::Block &body = fn.getBodyRegion().front();
  state.scanBlock(body);

  // When the marker is clear, the walk did not come up from a return or raise, and no argument is
  // destroyed at the entry.
  if (state.consumedValues.test(0)) {
    // Owned arguments that nothing covers die at the function's entry.
    llvm::ArrayRef<Q::BROX::ArgConvention> conventions;
    if (FnTypeGeneratorType generator = fn.getFuncTypeGenerator())
      conventions = generator.getBody().getArgConventions();
    mlir::Location fnLoc = fn.getLoc();
    auto fused = llvm::dyn_cast<mlir::FusedLoc>(fnLoc);
    // The arguments get their debug values first: one destroyed at the
    // entry is shown until it dies, not described after it.
    mlir::Block::iterator entry = body.begin();
    // The iterator stays on the first operation after the leading debug values. Everything below
    // is inserted before it, so the destructors follow those values and keep the order of the
    // arguments.
    while (entry != body.end()) {
      auto marker = llvm::dyn_cast<Q::DebugInfo::ValueOp>(*entry);
      auto arg = marker ? llvm::dyn_cast<mlir::BlockArgument>(marker.getValue())
                        : mlir::BlockArgument();
      if (!arg || arg.getOwner() != &body)
        break;
      ++entry;
    }
    for (mlir::BlockArgument arg : body.getArguments()) {
      unsigned index = arg.getArgNumber();
      // An argument without a recorded convention is treated as read.
      Q::BROX::ArgConvention convention = index < conventions.size()
                                              ? conventions[index]
                                              : Q::BROX::ArgConvention::read;
      // These slots are for the function to fill and hold nothing at entry that could be
      // destroyed.
      if (convention == Q::BROX::ArgConvention::byref_result ||
          convention == Q::BROX::ArgConvention::byref_error)
        continue;
      mlir::Location loc = arg.getLoc();
      // Gives the argument's location the same metadata as the function's, so the inserted
      // operations carry it too.
      if (fused && fused.getMetadata())
        loc = mlir::FusedLoc::get(fn.getContext(), {loc}, fused.getMetadata());
      mlir::ImplicitLocOpBuilder builder(loc, fn.getContext());
      builder.setInsertionPoint(&body, entry);
      DestructorInserter inserter(std::move(builder), valueSet,
                                  state.getDiagnostics(),
                                  &shared.diagnosedEpoch);
      bool isIndirect = convention != Q::BROX::ArgConvention::read &&
                        convention != Q::BROX::ArgConvention::owned;
      // Acts as a use at the very start of the function: an argument whose bits are all covered
      // adds nothing, while an uncovered one is handled as if this were its last use.
      state.checkUse(arg, isIndirect, inserter);
      if (inserter.emitDestructors(nullptr) !=
          DestructorInserter::DtorEmissionResult::KeepOp)
        llvm::report_fatal_error("should never delete an op if one isn't "
                                 "provided");
    }
  }

  // Removed only now, because the walk could still have been standing on them.
  for (mlir::Operation *op : shared.deadOps)
    op->erase();
  shared.deadOps.clear();

  DeferredDiagnostics diagnostics = state.takeDiagnostics();
  // The walk finds problems from the bottom up, so reporting them in reverse gives the reader
  // source order.
  for (auto it = diagnostics.rbegin(); it != diagnostics.rend(); ++it)
    it->report();
  if (loopBodyScans)
    *loopBodyScans = shared.loopBodyScans;
  if (loopInputSets)
    *loopInputSets = shared.loopInputSets;
  // False means an operation could not be analysed or broke a rule of the scan. A refused consume
  // is reported as a diagnostic and does not set this flag.
  return !shared.internalError;
}
