//===- InitScan.cpp - The use-before-initialisation scan ------------------===//
//
// The forward walk over one function body: the transfer of each operation
// on the initialisation state, the function's entry and exits, and the
// merges of structured control flow with the loop fixpoint.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/InitScan.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

// Sets up the scan of a whole function. The error flag, the serial counter and the caches live in
// this object and are reached through pointers, so that nested scans work on the same ones. The
// object must therefore stay in place and outlive the scans made from it.
UninitializedValueScan::UninitializedValueScan(ValueSet &valueSet,
                                               InteriorOriginTracker &tracker)
    : valueSet(&valueSet), tracker(&tracker),
      live(valueSet.getNumBits(), tracker.getNumInteriorOrigins()),
      internalError(&ownInternalError), nextSerial(&ownNextSerial),
      referentCache(&ownReferentCache), insideChain(&ownInsideChain),
      runningTasks(&ownRunningTasks),
      effects(valueSet.getCache().originFinder) {}

// Makes a scan for a region that needs its own state or its own jump targets. It shares the value
// set, the tracker, the counter and the caches with `outer`, and starts with the same targets,
// loop cache and recorders, which checkLoopOp and checkTryOp then replace as needed. The effect
// analysis is separate, so a nested scan does not overwrite the effects `outer` has just computed.
UninitializedValueScan::UninitializedValueScan(
    const UninitializedValueScan &outer, TrackedAndInteriorLiveness live)
    : valueSet(outer.valueSet), tracker(outer.tracker), live(std::move(live)),
      loopTargets(outer.loopTargets), raiseTargets(outer.raiseTargets),
      loopCache(outer.loopCache), recorders(outer.recorders),
      internalError(outer.internalError), nextSerial(outer.nextSerial),
      referentCache(outer.referentCache), insideChain(outer.insideChain),
      runningTasks(outer.runningTasks),
      effects(outer.valueSet->getCache().originFinder) {}

// Gives the ids of the interiors that lie inside `origin` or inside a base it is reached through.
// The result is computed once per origin, since scanBlock asks for it at each operation that hands
// out a reference and again in each round of a loop.
const llvm::BitVector &
UninitializedValueScan::getInsideChain(InteriorOriginAttr origin) {
  auto [it, inserted] = insideChain->try_emplace(origin);
  if (!inserted)
    return it->second;
  // The tracker's map is complete once it is built, so the merge holds for
  // the whole function.
  llvm::BitVector merged(tracker->getNumInteriorOrigins());
  // Climbs from the origin to its bases, and the first base that is not itself an interior is
  // still looked up before the loop ends. For an interior B of an interior A of a value V that
  // makes three lookups: B, A and V.
  mlir::Attribute within = origin;
  while (within) {
    if (const llvm::BitVector *inside = tracker->getInvalidations(within))
      merged |= *inside;
    auto interior = llvm::dyn_cast<InteriorOriginAttr>(within);
    within = interior ? mlir::Attribute(interior.getBase()) : nullptr;
  }
  it->second = std::move(merged);
  return it->second;
}

// A state that no path has reached yet. Break sets, raise states and the accumulator of an elif
// chain start from it and take on what is merged into them, so it must remain neutral in a merge.
TrackedAndInteriorLiveness UninitializedValueScan::makeState() const {
  return TrackedAndInteriorLiveness(valueSet->getNumBits(),
                                    tracker->getNumInteriorOrigins());
}

// Reports the problem and sets the flag shared with the outer scans. The walk goes on afterwards,
// so callers must leave the state usable.
void UninitializedValueScan::reportInternalError(mlir::Operation &op,
                                                 const llvm::Twine &message) {
  op.emitError(message);
  *internalError = true;
}

// Merges `state` into the target of a jump and notes the merge for each enclosing loop that the
// jump leaves. Serials grow in the order in which targets are made, so a target with a smaller
// serial than a loop lies outside it. With a try of serial 1, a loop of 3 and an inner loop of 5,
// a raise to the try is recorded by both loops, and a break of the loop 3 just by the inner one.
void UninitializedValueScan::mergeIntoTarget(
    TrackedAndInteriorLiveness &target, uint64_t serial,
    const TrackedAndInteriorLiveness &state) {
  // The state is copied into the record because checkLoopOp replays these merges when it skips a
  // loop it has already scanned.
  for (LoopRecorder *recorder = recorders; recorder; recorder = recorder->next)
    if (serial < recorder->serial)
      recorder->merges.push_back({&target, serial, state});
  target.mergeWith(state, valueSet->getDominanceInfo());
}

// Requires each bit of `ref` to be set. A value with no bits has nothing to check, and several
// missing parts lead to a single call of the diagnosis for the whole reference.
void UninitializedValueScan::checkAllPresent(const ValueRef &ref,
                                             mlir::Operation &op) {
  if (ref.startBit >= ref.endBit)
    return;
  if (live.tracked.find_first_unset_in(ref.startBit, ref.endBit) != -1)
    diagnoseUsageError(ref, op);
}

//===----------------------------------------------------------------------===//
// The function's entry and exit
//===----------------------------------------------------------------------===//

void UninitializedValueScan::scanFunction(FnOp fn) {
  // Sets up the state at entry, walks the body, and then runs the checks that need the records of
  // the complete walk.
  live = makeState();
  for (const ValueInfo &entry : valueSet->getEntries()) {
    // A value that starts initialised has its whole range set. One whose object is live on entry
    // while its contents are not gets just the last bit: for the range 4 to 8, end excluded, bit 7
    // is set and bits 4 to 6 stay clear. The test for an empty range keeps endBit - 1 from naming
    // a bit of the value before it.
    if (!entry.startsUninit)
      live.tracked.set(entry.startBit, entry.endBit);
    else if (entry.isFullObjectLiveOnEntry && entry.endBit > entry.startBit)
      live.tracked.set(entry.endBit - 1);
  }

  mlir::Block &entryBlock = fn.getBodyRegion().front();
  llvm::SmallVector<InteriorOriginAttr> entryInteriorOrigins;
  // Without tracked interiors the work below has no effect, so it is skipped.
  if (tracker->getNumInteriorOrigins()) {
    llvm::SmallVector<mlir::Type> types;
    llvm::SmallVector<mlir::TypedAttr, 1> captures;
    llvm::ArrayRef<Q::BROX::ArgConvention> conventions;
    if (FnTypeGeneratorType generator = fn.getFuncTypeGenerator()) {
      Q::BROX::FuncType signature = generator.getBody();
      conventions = signature.getArgConventions();
      if (mlir::TypedAttr origins = signature.getCaptureOrigins())
        captures.push_back(origins);
    }
    for (mlir::BlockArgument arg : entryBlock.getArguments()) {
      // Result and error slots hold nothing yet on entry, so references named in their types are
      // not live. Arguments beyond the known conventions are treated as ordinary ones.
      unsigned index = arg.getArgNumber();
      if (index < conventions.size() &&
          (conventions[index] == Q::BROX::ArgConvention::byref_result ||
           conventions[index] == Q::BROX::ArgConvention::byref_error))
        continue;
      types.push_back(arg.getType());
    }
    for (mlir::TypedAttr origin :
         valueSet->getCache().originFinder.findOriginsIn(types, captures))
      collectInteriorOriginsIn(origin, entryInteriorOrigins);
    // The function itself is recorded as the point of definition. The check at the end of this
    // method compares against it to see whether an origin is still the one received.
    for (InteriorOriginAttr origin : entryInteriorOrigins)
      tracker->markInteriorOriginLive(origin, live, fn,
                                      valueSet->getDominanceInfo());

    // A function whose result names interiors of its arguments (an
    // iterator over a list's elements) hands them out as its caller's call
    // defines them: they hold from its entry until it changes the argument.
    if (FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
        generator && generator.getBody().getDefinesInteriorOrigins()) {
      // A result returned through memory appears as an argument, so the element type behind that
      // reference counts as a produced type too.
      llvm::SmallVector<mlir::Type> produced(fn.getResultTypes());
      for (mlir::BlockArgument arg : entryBlock.getArguments())
        if (arg.getArgNumber() < conventions.size() &&
            conventions[arg.getArgNumber()] ==
                Q::BROX::ArgConvention::byref_result)
          if (auto ref = llvm::dyn_cast<RefType>(arg.getType()))
            produced.push_back(ref.getElementType());
      llvm::SmallVector<InteriorOriginAttr> handedOut;
      for (mlir::TypedAttr origin :
           valueSet->getCache().originFinder.findOriginsIn(produced, {}))
        collectInteriorOriginsIn(origin, handedOut);
      // Result types may name interiors the tracker has no id for; those are passed over.
      for (InteriorOriginAttr origin : handedOut)
        if (tracker->lookupInteriorOriginID(origin))
          tracker->markInteriorOriginLive(origin, live, fn,
                                          valueSet->getDominanceInfo());
    }
  }

  // The fills and invalidations examined below are gathered during this walk, so the checks have
  // to follow it.
  scanBlock(entryBlock);

  // What a value made afresh took in before a change of the origin, in an
  // earlier round of a loop too, went stale with it; a change while the
  // variable is known to hold nothing (after a loop ran it empty) leaves
  // nothing in it stale.
  llvm::SmallPtrSet<mlir::Operation *, 4> staleUses;
  // Several fills can concern the same variable, so its emptied ranges are worked out once. The
  // pointer into the map is used within one iteration, before a further insertion could move the
  // entry.
  llvm::DenseMap<mlir::Value, EmptiedRanges> emptied;
  for (const InteriorOriginTracker::FillWithin &fill :
       tracker->getFillsWithin()) {
    EmptiedRanges *ranges = nullptr;
    if (fill.made) {
      auto [it, isNew] = emptied.try_emplace(fill.made);
      if (isNew)
        findEmptiedRanges(fill.made, it->second);
      ranges = &it->second;
    }
    // Without a made value there are no ranges, and no change is excused.
    auto whileEmpty = [&](mlir::Operation *site) {
      return ranges && isInEmptiedRange(*ranges, *site);
    };
    // Looks for a change of the origin between the operation that filled the value and its last
    // use, leaving out changes made while the variable was empty.
    mlir::Operation *change = tracker->findInvalidationBetween(
        fill.id, fill.fill, fill.last, whileEmpty);
    // Claiming comes last because it has an effect: it marks the origin as reported. The earlier
    // conditions keep an origin from being marked when there is nothing to report, and limit the
    // output to one error per filling operation.
    if (!change || staleUses.contains(fill.fill) ||
        !tracker->claimDiagnostic(fill.id))
      continue;
    staleUses.insert(fill.fill);
    mlir::InFlightDiagnostic diag =
        mlir::emitError(fill.use->getLoc())
        << "use of invalidated interior reference '"
        << getUserOriginStr(tracker->getInteriorOrigin(fill.id)) << "'";
    diag.attachNote(change->getLoc())
        << "origin was invalidated here; copy the value before this change, "
           "or take the reference again after it";
  }

  // What the function received must still be what it received when a
  // closure that captured it runs again.
  for (InteriorOriginAttr origin : entryInteriorOrigins) {
    // The state here is the one at the end of the entry block. An origin still recorded at the
    // function itself is unchanged; another operation in that place is the one that replaced it,
    // and the error is put there.
    uint64_t id = tracker->getInteriorOriginID(origin);
    mlir::Operation *recorded = live.interior[id].getPointer();
    if (!recorded || recorded == fn.getOperation() ||
        !tracker->claimDiagnostic(id))
      continue;
    mlir::emitError(recorded->getLoc())
        << "incorrect invalidation in closure of references into '"
        << getUserOriginStr(origin) << "'";
  }
}

// Checks what has to hold at an exit. After a call that does not return, no value is required to
// be initialised, and the fully live ones are noted on the operation for later use. At a return or
// an error return each exit value is tested according to the state it promised to end in.
void UninitializedValueScan::checkTerminator(mlir::Operation &op) {
  mlir::MLIRContext *context = op.getContext();
  if (auto unreachable = llvm::dyn_cast<Q::BROX::UnreachableOp>(op)) {
    if (unreachable.getIsAfterUnreachableCall()) {
      llvm::SmallVector<int32_t> liveIDs;
      // A value without bits counts as live, since nothing of it can be missing.
      for (auto [index, entry] : llvm::enumerate(valueSet->getEntries()))
        if (entry.startBit == entry.endBit ||
            live.tracked.find_first_unset_in(entry.startBit, entry.endBit) ==
                -1)
          liveIDs.push_back(index);
      if (!liveIDs.empty())
        op.setAttr(kLiveAfterNoReturnCallAttr,
                   mlir::DenseI32ArrayAttr::get(context, liveIDs));
    }
    return;
  }

  // The promise may depend on the kind of exit. A result slot that ends initialised on return is
  // checked at an ordinary return and left alone at an error return; an error slot is the reverse.
  bool isError = llvm::isa<ErrorReturnOp>(op);
  for (uint32_t index : valueSet->getExitEntries()) {
    const ValueInfo &entry = valueSet->getEntries()[index];
    bool checked = false;
    switch (entry.endInitState) {
    case OriginTrackable::EndsUninit:
      break;
    case OriginTrackable::EndsInit:
      checked = true;
      break;
    case OriginTrackable::EndsInitOnReturn:
      checked = !isError;
      break;
    case OriginTrackable::EndsInitOnRaise:
      checked = isError;
      break;
    }
    // References made from REPL pointers are exempt at an error exit, even if they promise to end
    // initialised.
    if (checked && isError && entry.value.getDefiningOp<RefFromPointerREPLOp>())
      checked = false;
    if (checked) {
      checkUse(entry.value, op, entry.isIndirect);
      continue;
    }
    // Marks an error exit at which an object is neither complete nor entirely gone. For an object
    // with bits 4 to 7 of which just bit 7 was set on entry, raising before a field is stored
    // leaves one bit of four, which is partial, so the mark is set.
    ValueRef whole{index, entry.startBit, entry.endBit, entry.isIndirect};
    if (isError && entry.isFullObjectLiveOnEntry &&
        entry.startBit < entry.endBit && !whole.isAllPresent(live.tracked) &&
        !whole.isAllMissing(live.tracked))
      op.setAttr(kSelfPartiallyInitializedAttr, mlir::UnitAttr::get(context));
  }
}

//===----------------------------------------------------------------------===//
// Transfer primitives
//===----------------------------------------------------------------------===//

void UninitializedValueScan::checkUse(mlir::Value value, mlir::Operation &op,
                                      bool isDeref) {
  // Checks a read of `value`, or of the memory it refers to when `isDeref` is set. A directly
  // tracked value is tested by its own bits, and the interiors named in its type come with it.
  // Otherwise the origin of the reference tells which tracked values it may reach, and each of
  // those must be whole.
  ValueRef direct = valueSet->getDirectValueRef(value, isDeref);
  llvm::SmallVector<InteriorOriginAttr, 6> interior;
  llvm::SmallVector<ValueRef, 2> refs;
  if (direct.isValid()) {
    refs.push_back(direct);
    interior = findInteriorOriginsInType(
        ValueRef::getDereferencedType(value.getType(), isDeref));
  } else {
    refs = valueSet->getValueRefsForAccess(value, isDeref, interior);
  }
  for (const ValueRef &ref : refs)
    checkAllPresent(ref, op);
  checkInteriorOriginUsages(interior, value, op);
}

// Tests the interiors a use depends on and stops at the first that gives a new error, so that one
// stale reference does not produce a list of messages.
void UninitializedValueScan::checkInteriorOriginUsages(
    llvm::ArrayRef<InteriorOriginAttr> origins, mlir::Value value,
    mlir::Operation &op) {
  if (origins.empty())
    return;
  // The number of diagnosed origins shows whether a check reported something, as the check itself
  // returns no answer.
  size_t reported = tracker->getDiagnosedOrigins().count();
  for (InteriorOriginAttr origin : origins) {
    checkInteriorOriginUsage(origin, value, op);
    if (tracker->getDiagnosedOrigins().count() == reported)
      continue;
    // What lies inside them was reached through them, and ended with them.
    for (InteriorOriginAttr other : origins) {
      // Claiming the remaining origins, and those inside them, silences later uses that would fail
      // for the same reason.
      if (std::optional<uint64_t> id = tracker->lookupInteriorOriginID(other))
        (void)tracker->claimDiagnostic(*id);
      if (const llvm::BitVector *inside = tracker->getInvalidations(other))
        for (unsigned id : inside->set_bits())
          (void)tracker->claimDiagnostic(id);
    }
    return;
  }
}

// Returns true when `ref` is a part of a value followed as one piece. The caller must then leave
// the bits alone, whether the error is issued now or was issued before.
bool UninitializedValueScan::refuseCoarsePart(const ValueRef &ref,
                                              mlir::Operation &op) {
  if (!ref.isCoarse)
    return false;
  // The state of such a value is one bit: a part of it moved out or set
  // on its own cannot be told from the rest, so it is refused rather than
  // followed wrongly.
  checkAllPresent(ref, op);
  ValueInfo &entry = valueSet->getEntry(ref.entry);
  if (entry.hadErrorDiag)
    return true;
  entry.hadErrorDiag = true;
  // The value may have no name, for example when it is a temporary, so the message has a wording
  // for that case.
  mlir::InFlightDiagnostic diag = mlir::emitError(op.getLoc());
  mlir::StringAttr name = entry.value ? entry.getName() : mlir::StringAttr();
  diag << "cannot move out or initialise a part of ";
  if (name && !name.getValue().empty())
    diag << "'" << name.getValue() << "'";
  else
    diag << "this value";
  diag << " on its own: it holds more than " << kMaxTrackedParts
       << " parts, which are checked as one; move or initialise it as a whole";
  return true;
}

// Checks a move out of `value` and records it.
void UninitializedValueScan::checkConsume(mlir::Value value,
                                          mlir::Operation &op, bool isDeref) {
  ValueRef direct = valueSet->getDirectValueRef(value, isDeref);
  if (refuseCoarsePart(direct, op))
    return;
  if (direct.isValid()) {
    // The check precedes the reset, or the value would look already moved. The `moved` bits and
    // `lastMove` are kept next to the cleared bits to tell a moved value from one that was not
    // initialised. References into the value end with it.
    checkAllPresent(direct, op);
    live.tracked.reset(direct.startBit, direct.endBit);
    live.moved.set(direct.startBit, direct.endBit);
    valueSet->getEntry(direct.entry).lastMove = getTransferSite(value, op);
    invalidateInteriorOriginsForOperand(value, isDeref, op);
    return;
  }
  // The value is not tracked directly. Moving out of memory behind such a reference cannot be
  // recorded on a value, so it is refused unless the type is trivial to pass in registers. The
  // flag on entry 0, which is shared by such errors, limits them to one.
  mlir::Type type = ValueRef::getDereferencedType(value.getType(), isDeref);
  if (isDeref && !valueSet->getTypeInfo().isRegisterPassableTrivial(type)) {
    ValueInfo &sentinel = valueSet->getEntry(0);
    if (!sentinel.hadErrorDiag) {
      sentinel.hadErrorDiag = true;
      mlir::emitError(op.getLoc(),
                      "cannot consume indirect references to values");
    }
  }
  checkInteriorOriginUsages(findInteriorOriginsInType(type), value, op);
}

// Records that `op` writes `value`, either making it initialised or changing it. `within` names
// the one interior that the change is confined to, or is empty when the whole value may change.
void UninitializedValueScan::checkDef(mlir::Value value, mlir::Operation &op,
                                      bool isDeref, llvm::StringRef within) {
  // A reference that may be a whole value or lie inside it (what a getter
  // hands out) cannot tell one interior of the value from the rest: the
  // change is a write through it like any other, which keeps it.
  auto ref = llvm::dyn_cast<RefType>(value.getType());
  // The narrow form needs a reference with a single origin. With an empty name, a direct value or
  // a union of origins, the references into the value are invalidated as for an ordinary write.
  if (within.empty() || !isDeref || !ref ||
      llvm::isa_and_present<OriginUnionAttr>(
          Q::BROX::SugarAttr::strip(ref.getOrigin())))
    invalidateInteriorOriginsForOperand(value, isDeref, op);
  else
    tracker->invalidateWithinInterior(ref.getOrigin(), within, live, &op);
  // Invalidation has already happened at this point. It must come before the interiors are marked
  // live further down, or the new definitions would be ended by the same write.
  ValueRef direct = valueSet->getDirectValueRef(value, isDeref);
  // A write into a part followed as one piece keeps the piece whole; only
  // a piece not yet whole cannot be told to become so.
  if (direct.isCoarse && direct.isAllPresent(live.tracked))
    return;
  if (refuseCoarsePart(direct, op))
    return;
  // An initialising write may find the bits clear or set; both end as present and not moved.
  if (direct.isValid()) {
    live.tracked.set(direct.startBit, direct.endBit);
    live.moved.reset(direct.startBit, direct.endBit);
    return;
  }
  // A write through a reference that is not tracked directly cannot initialise what it reaches, so
  // the values behind it must be whole already. The interiors it names hold from this operation
  // on.
  llvm::SmallVector<InteriorOriginAttr, 6> interior;
  for (const ValueRef &ref :
       valueSet->getValueRefsForAccess(value, isDeref, interior))
    checkAllPresent(ref, op);
  for (InteriorOriginAttr origin : interior)
    tracker->markInteriorOriginLive(origin, live, &op,
                                    valueSet->getDominanceInfo());
}

// Handles an operation that declares a value destroyed without running its destructor. The value
// must be tracked directly and named as a whole, and errors of either kind are given once per
// entry.
void UninitializedValueScan::markDestroyed(mlir::Value value,
                                           mlir::Operation &op) {
  ValueRef ref = valueSet->getDirectValueRef(value, true);
  if (!ref.isValid()) {
    ValueInfo &sentinel = valueSet->getEntry(0);
    if (!sentinel.hadErrorDiag) {
      sentinel.hadErrorDiag = true;
      mlir::emitError(op.getLoc(),
                      "can only mark directly tracked values as destroyed");
    }
    return;
  }
  ValueInfo &entry = valueSet->getEntry(ref.entry);
  if (ref.startBit != entry.startBit || ref.endBit != entry.endBit) {
    if (!entry.hadErrorDiag) {
      entry.hadErrorDiag = true;
      mlir::emitError(op.getLoc(),
                      "can only mark full values as destroyed, not subfields");
    }
    return;
  }
  // Nothing is left to mark, so the operation is tagged as unused and the state stays as it is.
  if (ref.isAllMissing(live.tracked)) {
    op.setAttr(kUnusedMarkDestroyedAttr, mlir::UnitAttr::get(op.getContext()));
    return;
  }
  // Just the last bit is demanded, so fields may have been moved out before. With the range 4 to
  // 8, bits 4 to 6 may be clear as long as bit 7 is set; if bit 7 is clear, the error is about
  // that single bit.
  if (!live.tracked.test(entry.endBit - 1))
    diagnoseUsageError(
        {ref.entry, entry.endBit - 1, entry.endBit, ref.isIndirect}, op);
  // Unlike checkConsume, this leaves `moved` and `lastMove` untouched, so the value is not
  // recorded as moved from here.
  live.tracked.reset(entry.startBit, entry.endBit);
  invalidateInteriorOriginsForOperand(value, true, op);
}

// Handles a change that a call makes to a captured origin, for which there is no operand. The
// check against running tasks is made on reachable code with tasks in flight, and the interiors of
// the origin are invalidated as for a direct write.
void UninitializedValueScan::checkCapturedChange(mlir::TypedAttr origin,
                                                 mlir::Operation &op) {
  if (live.isReachable() && collectRunningTasks()) {
    llvm::SmallVector<InteriorOriginAttr> interior;
    checkAccessWhileTaskRuns(valueSet->getValueRefsForOrigin(origin, interior),
                             op, TaskAccess::change);
  }
  if (tracker->hasInvalidations())
    tracker->invalidateOnMutation(origin, live, &op);
}

// Tells whether the value `index` holds references to a tracked value that has ended or is being
// written by the current operation. Which values it can refer to follows from its type alone and
// is cached; whether these are still live depends on the state and is tested on each call.
bool UninitializedValueScan::refersIntoEndedValue(
    uint32_t index, const llvm::SmallDenseSet<mlir::Attribute, 4> &defined) {
  auto [cached, isNew] = referentCache->try_emplace(index);
  if (isNew) {
    const ValueInfo &entry = valueSet->getEntry(index);
    mlir::Type held =
        llvm::cast<RefType>(entry.value.getType()).getElementType();
    llvm::SmallVector<InteriorOriginAttr> interior;
    llvm::SmallVector<std::pair<ValueRef, mlir::Type>, 2> found;
    for (mlir::TypedAttr origin :
         valueSet->getCache().originFinder.findOriginsIn({held}, {})) {
      mlir::TypedAttr canonical =
          Q::BROX::SugarAttr::strip(Q::BROX::getCanonicalAttr(origin));
      // A union stands for several possible origins, so each operand is resolved on its own.
      if (auto originUnion =
              llvm::dyn_cast_if_present<OriginUnionAttr>(canonical)) {
        for (mlir::TypedAttr operand : originUnion.getOperands())
          valueSet->getValueRefsAndTypesForOrigin(operand, interior, found);
      } else {
        valueSet->getValueRefsAndTypesForOrigin(canonical, interior, found);
      }
    }
    // Entry 0 is no value of the function's own, and a value that names itself in its type would
    // be compared with its own state, so both are left out.
    for (const auto &[ref, type] : found)
      if (ref.entry != 0 && ref.entry != index)
        cached->second.push_back(ref);
  }
  // One ended referent is enough. A referent none of whose bits are set has gone, while one that
  // is partly present does not count as ended here.
  return llvm::any_of(cached->second, [&](const ValueRef &ref) {
    const ValueInfo &target = valueSet->getEntry(ref.entry);
    if (ref.isAllMissing(live.tracked) || !target.value)
      return true;
    // What the operation writes anew is not what the value refers to.
    auto type = llvm::dyn_cast<RefType>(target.value.getType());
    return type &&
           defined.contains(Q::BROX::getCanonicalAttr(type.getOrigin()));
  });
}

// An access through a reference of unknown origin may touch any value in memory. This lists on the
// operation the indirect values that are whole and visible there, so that they count as used by
// it.
void UninitializedValueScan::recordExtraOriginUses(
    mlir::Operation &op, llvm::ArrayRef<mlir::TypedAttr> definedOrigins) {
  llvm::SmallDenseSet<mlir::Attribute, 4> defined;
  for (mlir::TypedAttr origin : definedOrigins) {
    mlir::TypedAttr canonical = Q::BROX::getCanonicalAttr(origin);
    // Reduces a field to the value it belongs to: a write to the field `x.y.z` enters `x`. Writing
    // a part thus counts as writing the value anew when the uses are collected.
    auto add = [&](mlir::TypedAttr member) {
      while (auto field = llvm::dyn_cast_if_present<OriginFieldAttr>(member))
        member = field.getBase();
      defined.insert(member);
    };
    if (auto originUnion =
            llvm::dyn_cast_if_present<OriginUnionAttr>(canonical))
      llvm::for_each(originUnion.getOperands(), add);
    else
      add(canonical);
  }

  mlir::DominanceInfo &dom = valueSet->getDominanceInfo();
  llvm::SmallVector<int32_t> uses;
  for (uint32_t index = 0, e = valueSet->getEntries().size(); index < e;
       ++index) {
    ValueInfo &entry = valueSet->getEntry(index);
    if (!entry.value || !entry.isIndirect)
      continue;
    // Set before the liveness test: even a value that is not whole at this point may be the one
    // reached, so it is not taken for unused.
    entry.isUsed = true;
    ValueRef whole{index, entry.startBit, entry.endBit, true};
    // Values the operation itself defines are not extra uses. Dominance is needed because the list
    // refers to values defined elsewhere, which must exist at the operation.
    mlir::TypedAttr origin = Q::BROX::getCanonicalAttr(
        llvm::cast<RefType>(entry.value.getType()).getOrigin());
    // A value that refers into one already moved out, destroyed or being
    // written anew has ended before, so no reference reaches it any more.
    if (whole.isAllPresent(live.tracked) && !defined.contains(origin) &&
        dom.properlyDominates(entry.value, &op) &&
        !refersIntoEndedValue(index, defined))
      uses.push_back(index);
  }
  if (!uses.empty())
    op.setAttr(kExtraOriginUsesAttr,
               mlir::DenseI32ArrayAttr::get(op.getContext(), uses));
}

//===----------------------------------------------------------------------===//
// The block walk
//===----------------------------------------------------------------------===//

static bool isAnyOrigin(mlir::TypedAttr origin) {
  // Casts that change just the mutability, and sugar, are looked through, so an unknown origin is
  // recognised under either.
  return llvm::isa_and_present<AnyOriginAttr>(
      OriginMutCastAttr::strip(Q::BROX::SugarAttr::strip(origin)));
}

// Applies the effect of the operation on its results. Each result is also classified from its type
// and value, and the two views must agree before the state is touched; a mismatch is an internal
// error and leaves that result's bits alone.
void UninitializedValueScan::checkResults(
    mlir::Operation &op,
    llvm::SmallVectorImpl<mlir::TypedAttr> &definedOrigins) {
  // The loop below pairs effects with results and would silently stop at the shorter list.
  if (effects.results.size() != op.getNumResults()) {
    reportInternalError(op, "INTERNAL ERROR: the lifetime check knows " +
                                llvm::Twine(effects.results.size()) +
                                " effects of the operation's " +
                                llvm::Twine(op.getNumResults()) + " results");
    return;
  }
  for (auto [result, effect] : llvm::zip(op.getResults(), effects.results)) {
    mlir::FailureOr<OriginTrackable> trackable =
        OriginTrackable::classify(result);
    if (mlir::failed(trackable)) {
      *internalError = true;
      continue;
    }
    bool present = static_cast<bool>(*trackable);
    bool endsUninit = trackable->endInitState == OriginTrackable::EndsUninit;
    // A tracked result must end in a fixed state, uninitialised or initialised, and its bits at
    // function entry must equal that end state. The promises that depend on how the function exits
    // do not occur on results.
    bool consistent =
        !present ||
        ((endsUninit || trackable->endInitState == OriginTrackable::EndsInit) &&
         trackable->startsUninit == endsUninit);
    auto expect = [&](bool indirect, bool wantEndsUninit) {
      return present && trackable->isIndirect == indirect &&
             endsUninit == wantEndsUninit;
    };
    // Bits of a result hold their end state from the function's entry on, so work is needed just
    // where the operation starts them differently. A reference that starts empty and must end full
    // has its bits set at entry, and the operation clears them through checkConsume. One that
    // starts full and must end empty has them clear, and checkDef sets them. Where start and end
    // agree the bits are already right.
    switch (effect) {
    case ResultEffect::none:
      consistent &= !present;
      break;
    case ResultEffect::ownedValue:
      consistent &= expect(false, true);
      if (consistent)
        checkDef(result, op, false);
      break;
    case ResultEffect::refStartsUninitEndsInit:
      consistent &= expect(true, false);
      if (consistent)
        checkConsume(result, op, true);
      break;
    case ResultEffect::refStartsUninitEndsUninit:
      consistent &= expect(true, true);
      break;
    case ResultEffect::refStartsInitEndsInit:
      consistent &= expect(true, false);
      break;
    case ResultEffect::refStartsInitEndsUninit:
      consistent &= expect(true, true);
      if (consistent) {
        checkDef(result, op, true);
        definedOrigins.push_back(
            llvm::cast<RefType>(result.getType()).getOrigin());
      }
      break;
    }
    if (!consistent)
      reportInternalError(op, "INTERNAL ERROR: the effects of the operation "
                              "disagree with the lifetime of its result #" +
                                  llvm::Twine(result.getResultNumber()));
  }
}

// Walks the operations in order and applies each one's effects to `live`: first operands, then
// origins and captures used without an operand, then results, and last the regions or jumps. An
// operation whose analysis fails sets the shared error flag and is skipped, so later ones are
// still checked.
void UninitializedValueScan::scanBlock(mlir::Block &block) {
  for (mlir::Operation &op : block) {
    mlir::FailureOr<OverallOpValueEffect> overall = effects.analyze(op);
    if (mlir::failed(overall)) {
      *internalError = true;
      continue;
    }
    if (*overall == OverallOpValueEffect::untrackedOp)
      continue;

    // Set when an operand or a used origin is of unknown origin; recordExtraOriginUses then runs
    // for the operation.
    bool touchesAnyOrigin = false;
    auto noteAny = [&](mlir::Value value) {
      if (auto ref = llvm::dyn_cast<RefType>(value.getType()))
        touchesAnyOrigin |= isAnyOrigin(ref.getOrigin());
    };
    // An access that hands out a reference into a value reaches the value
    // through its operands, but does not end the references into the
    // value, or deeper inside it, that were handed out before.
    llvm::SmallVector<
        std::pair<uint64_t, TrackedAndInteriorLiveness::InteriorEntry>, 2>
        handedOut;
    // Saves an interior that is live now, to be put back after the operand effects. One that has
    // already ended is not saved, so the restore cannot revive it.
    auto keep = [&](uint64_t id) {
      if (live.interior[id].getInt())
        handedOut.emplace_back(id, live.interior[id]);
    };
    // The reference may lie in an interior of an interior (an element of
    // a list's storage): what lies inside each base up the chain stays, and
    // so does what may lie anywhere inside a value enclosing it.
    llvm::SmallVector<uint64_t, 4> enclosing;
    for (InteriorOriginAttr io : effects.interiorOrigins) {
      keep(tracker->getInteriorOriginID(io));
      enclosing.clear();
      tracker->collectWholeInteriorsAbove(io, enclosing);
      for (uint64_t id : enclosing)
        keep(id);
      for (unsigned id : getInsideChain(io).set_bits())
        keep(id);
    }
    // A call that changes its first argument only inside one interior.
    auto changesInterior =
        op.getAttrOfType<mlir::StringAttr>(kChangesInteriorAttrName);
    // The attribute speaks of the first argument, so it is honoured on calls with at least one
    // operand and ignored elsewhere.
    if (changesInterior && (!llvm::isa<Q::BROX::BROXCallOpInterface>(op) ||
                            op.getNumOperands() == 0))
      changesInterior = {};
    // Compares values rather than positions: if the first argument is passed a second time, that
    // operand gets the same narrow treatment.
    auto changedInterior = [&](mlir::Value value) -> llvm::StringRef {
      if (!changesInterior || op.getOperand(0) != value)
        return {};
      return changesInterior.getValue();
    };
    llvm::SmallVector<mlir::TypedAttr, 2> definedOrigins;
    // Comes before the operands, while the state is still the one the operation finds.
    checkCoroutineRun(op);
    // The effects apply one after another to the same state. If an operation consumes a value and
    // a later effect reads it, the read finds the bits cleared and is reported.
    for (auto [value, effect] : effects.operands) {
      switch (effect) {
      case OperandEffect::borrowValue:
        checkUse(value, op, false);
        break;
      case OperandEffect::consumeValue:
        checkConsume(value, op, false);
        break;
      case OperandEffect::readMemory:
        noteAny(value);
        checkAccessWhileTaskRuns(value, op, TaskAccess::read);
        checkUse(value, op, true);
        break;
      // The origin is noted as defined, so that recordExtraOriginUses does not list the value
      // being written as a use of its old contents.
      case OperandEffect::initMemory:
        noteAny(value);
        checkAccessWhileTaskRuns(value, op, TaskAccess::change);
        checkDef(value, op, true);
        definedOrigins.push_back(
            llvm::cast<RefType>(value.getType()).getOrigin());
        break;
      case OperandEffect::mutateMemory: {
        noteAny(value);
        // A `ref` argument only lends the callee the reference: the callee
        // cannot write through it, so the call reads the value and ends no
        // reference into it (two getters in one expression). A write
        // through the reference it hands back is a change where it happens.
        bool lendsOnly = isPassedByParametricRef(op, value);
        checkAccessWhileTaskRuns(
            value, op, lendsOnly ? TaskAccess::read : TaskAccess::change);
        // A change needs a whole value, so the use is checked before the definition; checkDef
        // alone would accept a value that is not initialised and set its bits.
        checkUse(value, op, true);
        if (!lendsOnly)
          checkDef(value, op, true, changedInterior(value));
        break;
      }
      case OperandEffect::consumeMemory:
        noteAny(value);
        checkAccessWhileTaskRuns(value, op, TaskAccess::move);
        // The checkAccessWhileTaskRuns call above distinguishes a move from a change; the state
        // itself is handled by checkConsume.
        checkConsume(value, op, true);
        break;
      case OperandEffect::destroyMemory:
        checkAccessWhileTaskRuns(value, op, TaskAccess::change);
        markDestroyed(value, op);
        break;
      }
    }

    for (auto [origin, value] : effects.usedOrigins) {
      llvm::SmallVector<InteriorOriginAttr> interior;
      // An operand's own effect already checked it; the origins its type
      // names (the elements an owned variadic argument holds) are no
      // second use of it.
      std::optional<uint32_t> own =
          value ? valueSet->findEntry(value) : std::nullopt;
      for (const ValueRef &ref :
           valueSet->getValueRefsForOrigin(origin, interior))
        if (ref.entry != own)
          checkAllPresent(ref, op);
      checkInteriorOriginUsages(interior, value, op);
      touchesAnyOrigin |= isAnyOrigin(origin);
    }
    // Captures have no operand to carry their effect, so changes and then reads are checked by
    // origin.
    for (mlir::TypedAttr origin : effects.changedCaptures)
      checkCapturedChange(origin, op);
    for (mlir::TypedAttr origin : effects.readCaptures)
      checkCapturedRead(origin, op);

    // Results follow the operands, as they come into being after the operation has taken its
    // inputs.
    checkResults(op, definedOrigins);
    if (touchesAnyOrigin)
      recordExtraOriginUses(op, definedOrigins);
    // Undoes what the operand effects did to the saved interiors. This must precede the marking
    // below: the interior handed out may itself be among the saved ones, and restoring later would
    // replace its new definition with the old one.
    for (auto [id, entry] : handedOut)
      live.interior[id] = entry;
    for (InteriorOriginAttr io : effects.interiorOrigins) {
      tracker->markInteriorOriginLive(io, live, &op,
                                      valueSet->getDominanceInfo());
      tracker->noteHandout(tracker->getInteriorOriginID(io), &op);
    }

    // Has to be the last step for an operation. Scanning a region analyses its operations with
    // this same `effects` member, so the effects of the current operation are gone afterwards.
    switch (*overall) {
    case OverallOpValueEffect::simpleOp:
    case OverallOpValueEffect::untrackedOp:
      break;
    case OverallOpValueEffect::functionExitOp:
      // The exit is checked on the state that reaches it. Clearing bit 0 then marks what follows
      // as unreachable.
      checkTerminator(op);
      live.tracked.reset(0);
      break;
    case OverallOpValueEffect::branchOp:
      checkLocalControlFlowOp(op);
      break;
    case OverallOpValueEffect::ifLikeOp:
      checkIfLikeOp(op);
      break;
    case OverallOpValueEffect::elifOp:
      checkElIfOp(op);
      break;
    case OverallOpValueEffect::loopLikeOp:
      checkLoopOp(op);
      break;
    case OverallOpValueEffect::tryLikeOp:
      checkTryOp(op);
      break;
    }
  }
}

//===----------------------------------------------------------------------===//
// Structured control flow
//===----------------------------------------------------------------------===//

/// The single block of `region`, or null.
static mlir::Block *getOnlyBlock(mlir::Region &region) {
  return region.hasOneBlock() ? &region.front() : nullptr;
}

// Sends the current state to the target of a raise, break or continue. Targets are searched from
// the innermost outwards, and a jump without a matching target is an internal error that changes
// no state.
void UninitializedValueScan::checkLocalControlFlowOp(mlir::Operation &op) {
  TrackedAndInteriorLiveness *target = nullptr;
  uint64_t serial = 0;
  if (auto raise = llvm::dyn_cast<TryRaiseOp>(op)) {
    for (const RaiseTarget *t = raiseTargets; t && !target; t = t->next)
      if (t->label == raise.getLabelAttr()) {
        target = t->set;
        serial = t->serial;
      }
    if (!target) {
      reportInternalError(op, "INTERNAL ERROR: no enclosing 'lit.try' with "
                              "the label of this raise");
      return;
    }
  } else {
    bool isParamFor =
        llvm::isa<Q::BROX::ParamForBreakOp, Q::BROX::ParamForContinueOp>(op);
    bool isBreak = llvm::isa<Q::HLCF::BreakOp, Q::BROX::ParamForBreakOp>(op);
    // Stays null for the exits of a parameter loop, which therefore serve the innermost loop of
    // that kind.
    mlir::StringAttr label;
    if (auto exit = llvm::dyn_cast<Q::HLCF::BreakOp>(op))
      label = exit.getLabelAttr();
    else if (auto exit = llvm::dyn_cast<Q::HLCF::ContinueOp>(op))
      label = exit.getLabelAttr();
    // An exit serves the innermost loop of its kind, or the innermost one
    // with its label.
    for (const LoopTarget *t = loopTargets; t && !target; t = t->next)
      if (t->isParamFor == isParamFor && (!label || t->label == label)) {
        target = isBreak ? t->breakSet : t->continueSet;
        serial = t->serial;
      }
    if (!target) {
      reportInternalError(op, "INTERNAL ERROR: loop exit outside the loop it "
                              "names");
      return;
    }
  }
  // The merge must see the state while it still counts as reachable; bit 0 is cleared after it,
  // because control does not continue past the jump.
  mergeIntoTarget(*target, serial, live);
  live.tracked.reset(0);
}

// Scans both branches from the state before the operation and merges their ends.
void UninitializedValueScan::checkIfLikeOp(mlir::Operation &op) {
  mlir::Block *thenBlock =
      op.getNumRegions() == 2 ? getOnlyBlock(op.getRegion(0)) : nullptr;
  mlir::Block *elseBlock =
      op.getNumRegions() == 2 ? getOnlyBlock(op.getRegion(1)) : nullptr;
  if (!thenBlock || !elseBlock) {
    reportInternalError(op, "INTERNAL ERROR: if-like op should have two "
                            "single-block regions");
    return;
  }
  TrackedAndInteriorLiveness saved = live;
  scanBlock(*thenBlock);
  // After the swap `live` is the state from before the branches again and `saved` holds the end of
  // the first one.
  std::swap(live, saved);
  scanBlock(*elseBlock);
  live.mergeWith(saved, valueSet->getDominanceInfo());
}

// Region 0 is the final else, followed by pairs of condition and body. With five regions the
// conditions are 1 and 3 and their bodies 2 and 4; region 0 runs when both conditions fail. A
// single region is accepted and is just scanned as the else.
void UninitializedValueScan::checkElIfOp(mlir::Operation &op) {
  unsigned numRegions = op.getNumRegions();
  bool wellFormed = numRegions >= 1 && (numRegions - 1) % 2 == 0;
  for (mlir::Region &region : op.getRegions())
    wellFormed &= getOnlyBlock(region) != nullptr;
  if (!wellFormed) {
    reportInternalError(op, "INTERNAL ERROR: Must have pairs of regions");
    return;
  }
  mlir::DominanceInfo &dom = valueSet->getDominanceInfo();
  // Gathers the ends of the bodies, starting from a state that no path has reached.
  TrackedAndInteriorLiveness acc = makeState();
  for (unsigned index = 1; index < numRegions; index += 2) {
    scanBlock(op.getRegion(index).front());
    // The state after a condition is the start of its body and of the next condition. It is saved
    // before the body is scanned and put back afterwards, so nothing a body does leaks into the
    // conditions behind it.
    TrackedAndInteriorLiveness saved = live;
    scanBlock(op.getRegion(index + 1).front());
    acc.mergeWith(live, dom);
    live = std::move(saved);
  }
  // At this point `live` is the state after the last condition, which is where the else begins.
  // Its end joins those of the bodies.
  scanBlock(op.getRegion(0).front());
  live.mergeWith(acc, dom);
}

// Finds the state at the head of the loop by repeated scans and leaves the merged state of the
// breaks as the result. Control leaves the loop just through its jumps: a loop without a break
// ends in a fresh state, so what follows it counts as unreachable.
void UninitializedValueScan::checkLoopOp(mlir::Operation &op) {
  mlir::Block *body =
      op.getNumRegions() >= 1 ? getOnlyBlock(op.getRegion(0)) : nullptr;
  if (!body) {
    reportInternalError(op, "INTERNAL ERROR: loop op should have a "
                            "single-block body");
    return;
  }
  // Scanned before in this round of the enclosing loop, from the same
  // state: it does exactly what it did then.
  if (loopCache) {
    auto it = loopCache->find(&op);
    if (it != loopCache->end() && it->second.entry == live) {
      // The targets outside may have been made anew since the first scan, so skipping the body is
      // correct only if its jumps to them are merged again. Going through mergeIntoTarget also
      // lets the loops being scanned now record them.
      for (OuterMerge &merge : it->second.outerMerges)
        mergeIntoTarget(*merge.target, merge.serial, merge.state);
      live = it->second.exit;
      return;
    }
  }

  // `entry` is kept unchanged as the key for the cache. `head` starts from the same state and
  // takes in each continue, while `brk` collects the breaks.
  TrackedAndInteriorLiveness entry = live;
  TrackedAndInteriorLiveness head = live;
  TrackedAndInteriorLiveness brk = makeState();
  LoopTarget target;
  target.isParamFor = llvm::isa<Q::BROX::ParamForOp>(op);
  if (auto loop = llvm::dyn_cast<Q::HLCF::LoopOp>(op))
    target.label = loop.getLabelAttr();
  target.breakSet = &brk;
  target.continueSet = &head;
  target.next = loopTargets;
  // The shared counter gives each loop and try a higher number than those around it, which
  // mergeIntoTarget relies on.
  target.serial = (*nextSerial)++;
  LoopRecorder recorder{target.serial, {}, recorders};
  // The loops of the body merge only into this loop's states and older
  // ones, which outlive every round.
  LoopCache innerLoops;

  UninitializedValueScan nested(*this, makeState());
  nested.loopTargets = &target;
  nested.recorders = &recorder;
  nested.loopCache = &innerLoops;
  // Merges only clear bits and end live interior origins once the head is
  // reachable, so the head settles; the bound guards against definition
  // points that keep trading places between paths.
  uint64_t bound = 2 + uint64_t(valueSet->getNumBits()) +
                   2 * uint64_t(tracker->getNumInteriorOrigins());
  // A value moved in the body shows why one round is not enough. The first scan starts with its
  // bit set and a continue then clears it in `head`; as `head` changed, a second scan starts
  // without the bit and reports the use. `head` now stays the same and the loop ends. The state at
  // the end of the body is dropped, since the way back to the head is a continue.
  for (uint64_t round = 0; round < bound; ++round) {
    TrackedAndInteriorLiveness before = head;
    nested.live = head;
    nested.scanBlock(*body);
    if (head == before)
      break;
  }
  live = std::move(brk);
  // An older result for this loop came from a different entry state, so it is replaced. `live` is
  // copied, as the scan goes on with it.
  if (loopCache) {
    loopCache->erase(&op);
    loopCache->try_emplace(
        &op, CachedLoop{std::move(entry), live, std::move(recorder.merges)});
  }
}

// Scans the try region with its own raise target, then the except region from the states raised,
// and the else region from the normal end of the try region. The ends of the last two are merged.
void UninitializedValueScan::checkTryOp(mlir::Operation &op) {
  auto tryOp = llvm::cast<TryOp>(op);
  mlir::Block *tryBlock = getOnlyBlock(tryOp.getTryRegion());
  mlir::Block *exceptBlock = getOnlyBlock(tryOp.getExceptRegion());
  mlir::Block *elseBlock = getOnlyBlock(tryOp.getElseRegion());
  if (!tryBlock || !exceptBlock || !elseBlock) {
    reportInternalError(op, "INTERNAL ERROR: try op should have single-block "
                            "try, except and else regions");
    return;
  }
  // Reported without returning, so that the regions that are understood still get checked.
  if (op.getNumRegions() > 3)
    reportInternalError(op, "try statement still has a finally region; the "
                            "lifetime check runs after lower-semantic-cf");

  // If nothing raises, this remains a state no path has reached, and the except region is scanned
  // as unreachable.
  TrackedAndInteriorLiveness raiseState = makeState();
  RaiseTarget target{tryOp.getLabelAttr(), &raiseState, raiseTargets,
                     (*nextSerial)++};
  // Loops in the body raise into this try's state, made anew each time.
  LoopCache innerLoops;
  UninitializedValueScan nested(*this, live);
  nested.raiseTargets = &target;
  nested.loopCache = &innerLoops;
  nested.scanBlock(*tryBlock);
  // From here `live` follows the except path while `nested` still holds the end of the try region.
  live = std::move(raiseState);
  scanBlock(*exceptBlock);
  // A raise in the else region is not caught by this try, so the outer targets are put back before
  // it is scanned. The except region needs no such step, as it runs in this scan, whose targets
  // were not changed.
  nested.raiseTargets = raiseTargets;
  nested.scanBlock(*elseBlock);
  live.mergeWith(nested.live, valueSet->getDominanceInfo());
}

//===----------------------------------------------------------------------===//
// Debug output
//===----------------------------------------------------------------------===//

void UninitializedValueScan::dump() const {
  // Prints the state to the error stream. The value set is printed first if it has at most nine
  // entries, to keep the output readable.
  llvm::raw_ostream &os = llvm::errs();
  if (valueSet->getEntries().size() <= 9) {
    valueSet->dump();
    os << '\n';
  }
  os << "UninitializedValueScan for ";
  valueSet->printFuncName(os);
  os << "\n  live = ";
  live.print(*valueSet, os);
  os << '\n';
  // The raise states are printed for each enclosing try, from the innermost outwards; for loops
  // just the innermost one is shown.
  if (raiseTargets) {
    os << "  raise: {";
    for (const RaiseTarget *t = raiseTargets; t; t = t->next) {
      os << t->label << " : ";
      t->set->print(*valueSet, os);
      os << '\n';
    }
    os << " }\n";
  }
  if (loopTargets) {
    os << "  break: ";
    loopTargets->breakSet->print(*valueSet, os);
    os << "\n  continue: ";
    loopTargets->continueSet->print(*valueSet, os);
    os << '\n';
  }
  tracker->dump();
}
