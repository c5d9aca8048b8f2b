//===- InteriorUseChecks.cpp - Uses of interior references ----------------===//
//
// A reference whose type carries an interior origin is valid only while
// the origin is live and was defined before the reference was formed.
// These are the scan's steps that connect values to interior origins.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITOriginPrinter.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/InitScan.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

llvm::SmallVector<InteriorOriginAttr, 6>
UninitializedValueScan::findInteriorOriginsInType(mlir::Type type) {
  llvm::SmallVector<InteriorOriginAttr, 6> found;
  if (live.interior.empty() || !type)
    return found;
  for (mlir::TypedAttr origin :
       valueSet->getCache().originFinder.findOriginsIn(type, {}))
    if (tracker->leadsToInteriorOrigin(origin))
      collectInteriorOriginsIn(origin, found);
  return found;
}

/// The reference `value` was reached from, through parts, views and loads.
static mlir::Value stripToFormedReference(mlir::Value value) {
  while (mlir::Operation *def = value.getDefiningOp()) {
    if (!llvm::isa<RefStructGEROp, Q::BROX::RebindOp, RefImmutOp, RefLoadOp,
                   LoadConsumeOp>(def) ||
        def->getNumOperands() == 0)
      break;
    value = def->getOperand(0);
  }
  return value;
}

/// Whether `var` keeps a reference (a `ref` binding) rather than a value.
static bool holdsReference(VarDeclOp var) {
  auto ref = llvm::dyn_cast<RefType>(var.getResult().getType());
  return ref && llvm::isa<RefType>(ref.getElementType());
}

/// The first operation of `var`'s own block, after it, that uses it (the
/// users are fewer than the operations of the block); null when none does.
static mlir::Operation *getFirstUseInBlock(VarDeclOp var) {
  mlir::Operation *first = nullptr;
  for (mlir::Operation *user : var.getResult().getUsers())
    if (user->getBlock() == var->getBlock() && var->isBeforeInBlock(user) &&
        (!first || user->isBeforeInBlock(first)))
      first = user;
  return first;
}

/// The operation at which the reference `value` was formed. A reference
/// kept in a variable and bound to a part of another kept reference lies
/// inside that one, and was formed with it: it cannot outlive it.
static mlir::Operation *getFormationPoint(mlir::Value value,
                                          mlir::Operation &op) {
  if (!value || llvm::isa<Q::BROX::ReturnOp, ErrorReturnOp>(op))
    return &op;
  llvm::SmallPtrSet<mlir::Operation *, 4> seen;
  while (true) {
    value = stripToFormedReference(value);
    if (auto arg = llvm::dyn_cast<mlir::BlockArgument>(value))
      return arg.getOwner()->getParentOp();
    mlir::Operation *def = value.getDefiningOp();
    auto var = llvm::dyn_cast<VarDeclOp>(def);
    if (!var)
      return def;
    // A variable's reference is formed where its block first uses it.
    mlir::Operation *first = getFirstUseInBlock(var);
    if (!first)
      return def;
    auto bind = llvm::dyn_cast<RefStoreOp>(first);
    if (!bind || bind.getDest() != value || !holdsReference(var))
      return first;
    mlir::Value bound = stripToFormedReference(bind.getValue());
    auto outer = bound.getDefiningOp<VarDeclOp>();
    if (!outer || !holdsReference(outer) || !seen.insert(var).second)
      return first;
    value = bound;
  }
}

namespace {
/// Where a variable made afresh takes in what it holds.
struct FillAfterMaking {
  /// The variable; null when the value was not made so.
  mlir::Value made;
  /// The first operation of the variable's block after the making that
  /// uses it or encloses a use (a loop that fills it), but through an
  /// immutable view, which gives it nothing; null when none does.
  mlir::Operation *fill = nullptr;
};
} // namespace

/// Where the value kept in a variable first takes in what it holds, when
/// `formed` made it afresh: a call that fills the variable as its result
/// from operands naming no origin at all (an empty list) leaves nothing in
/// it to go stale, so it holds a reference only from its next use on.
static FillAfterMaking
getFillAfterMaking(mlir::Value value, mlir::Operation *formed,
                   llvm::function_ref<bool(mlir::Type)> namesOrigins) {
  auto var = stripToFormedReference(value).getDefiningOp<VarDeclOp>();
  if (!var || holdsReference(var) || !formed ||
      formed->getBlock() != var->getBlock() ||
      !makesEmpty(formed, var.getResult(), namesOrigins))
    return {};
  mlir::Value made = var.getResult();
  mlir::Block *block = var->getBlock();
  mlir::Operation *next = nullptr;
  for (mlir::Operation *user : made.getUsers())
    if (mlir::Operation *at = block->findAncestorOpInBlock(*user);
        at && !llvm::isa<RefImmutOp>(user) && formed->isBeforeInBlock(at) &&
        (!next || at->isBeforeInBlock(next)))
      next = at;
  return {made, next};
}

/// The interior `origin` names, itself or through fields of it; null when
/// there is none.
static InteriorOriginAttr getInteriorAboveFields(mlir::TypedAttr origin) {
  while (origin) {
    origin = Q::BROX::SugarAttr::strip(origin);
    if (auto io = llvm::dyn_cast<InteriorOriginAttr>(origin))
      return io;
    auto field = llvm::dyn_cast<OriginFieldAttr>(origin);
    if (!field)
      return {};
    origin = field.getBase();
  }
  return {};
}

/// Whether `origin` is `outer` or lies inside it, through fields and
/// interiors.
static bool liesWithin(mlir::Attribute origin, mlir::Attribute outer) {
  while (origin) {
    origin = Q::BROX::SugarAttr::strip(origin);
    if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(origin))
      origin = Q::BROX::SugarAttr::strip(cast.getOperand());
    if (origin == outer)
      return true;
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(origin))
      origin = field.getBase();
    else if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(origin))
      origin = interior.getBase();
    else
      return false;
  }
  return false;
}

/// The parts of `origin`: the operands of a union, or itself.
static llvm::SmallVector<mlir::TypedAttr, 2>
getOriginParts(mlir::TypedAttr origin) {
  if (!origin)
    return {};
  origin = Q::BROX::SugarAttr::strip(origin);
  if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(origin))
    return llvm::to_vector<2>(originUnion.getOperands());
  return {origin};
}

/// The reference that the call defining `value` lent it from: a `ref`
/// argument whose origin holds all of the result's (a getter of it); null
/// when there is none. A write through the result is a write inside what
/// that argument names.
static mlir::Value getLendingReference(mlir::Value value) {
  auto call = value.getDefiningOp<CallOp>();
  auto result = llvm::dyn_cast<RefType>(value.getType());
  if (!call || !result)
    return {};
  llvm::SmallVector<mlir::TypedAttr, 2> inner =
      getOriginParts(result.getOrigin());
  if (inner.empty())
    return {};
  for (mlir::Value arg : call->getOperands()) {
    auto ref = llvm::dyn_cast<RefType>(arg.getType());
    if (!ref || !isPassedByParametricRef(*call, arg))
      continue;
    llvm::SmallVector<mlir::TypedAttr, 2> outer =
        getOriginParts(ref.getOrigin());
    if (llvm::all_of(inner, [&](mlir::TypedAttr part) {
          return llvm::any_of(outer, [&](mlir::TypedAttr whole) {
            return liesWithin(part, Q::BROX::SugarAttr::strip(whole));
          });
        }))
      return arg;
  }
  return {};
}

void UninitializedValueScan::invalidateInteriorOriginsForOperand(
    mlir::Value value, bool isDeref, mlir::Operation &op) {
  if (!isDeref || !tracker->hasInvalidations())
    return;
  auto ref = llvm::dyn_cast<RefType>(value.getType());
  if (!ref)
    return;
  mlir::TypedAttr origin = ref.getOrigin();
  if (auto sugar = llvm::dyn_cast_if_present<Q::BROX::SugarAttr>(origin))
    origin = sugar.getCanonical();
  // A change of a part that holds no memory of its own (an integer field)
  // frees nothing inside the values around it.
  bool mayFree =
      tracker->hasWholeInteriors() &&
      !valueSet->getTypeInfo().isRegisterPassableTrivial(ref.getElementType());
  auto originUnion = llvm::dyn_cast_if_present<OriginUnionAttr>(origin);
  if (!originUnion) {
    tracker->invalidateOnMutation(origin, live, &op);
    if (mayFree)
      tracker->invalidateWholeInteriorsAbove(origin, live, &op);
    return;
  }
  // A reference that may be a whole value or lie inside it (what a call
  // hands out as `ref [arg]`) names the value and an interior of it: a
  // write through it, through a field of it, or through what a getter of
  // it hands out, ends what lies inside the value, but not the reference
  // itself. Every reference handed out so names that one interior, and
  // another one may lie in what a write frees: the interior counts as
  // defined where the reference written through was formed, or at the
  // write when another was handed out since.
  struct Own {
    uint64_t id;
    TrackedAndInteriorLiveness::InteriorEntry entry;
    mlir::Operation *formed;
  };
  llvm::SmallVector<Own, 2> own;
  for (mlir::Value through = value; through;
       through = getLendingReference(stripToFormedReference(through))) {
    auto throughRef = llvm::dyn_cast<RefType>(through.getType());
    if (!throughRef)
      break;
    mlir::Operation *formed = nullptr;
    for (mlir::TypedAttr operand : getOriginParts(throughRef.getOrigin()))
      if (InteriorOriginAttr io = getInteriorAboveFields(operand))
        if (std::optional<uint64_t> id = tracker->lookupInteriorOriginID(io);
            id && live.interior[*id].getInt() &&
            llvm::none_of(own, [&](const Own &o) { return o.id == *id; })) {
          if (mayFree && !formed)
            formed = getFormationPoint(through, op);
          own.push_back({*id, live.interior[*id], formed});
        }
  }
  for (mlir::TypedAttr operand : originUnion.getOperands())
    tracker->invalidateOnMutation(operand, live, &op);
  if (mayFree)
    tracker->invalidateWholeInteriorsAbove(originUnion, live, &op);
  mlir::DominanceInfo &dom = valueSet->getDominanceInfo();
  for (auto [id, entry, formed] : own) {
    mlir::Operation *defined = entry.getPointer();
    if (formed && defined &&
        (defined == formed || dom.properlyDominates(defined, formed))) {
      bool since = tracker->isHandedOutBetween(id, formed, &op, dom);
      entry.setPointer(since ? &op : formed);
      if (!since && llvm::isa<RefStoreOp>(formed))
        tracker->noteWriteThroughKept(id, formed, &op);
    }
    live.interior[id] = entry;
  }
}

/// Whether `value` reads the variable in which a `for` loop keeps its
/// iterator.
static bool readsLoopIterator(mlir::Value value) {
  while (value) {
    mlir::Operation *def = value.getDefiningOp();
    if (!def)
      return false;
    if (auto var = llvm::dyn_cast<VarDeclOp>(def))
      return isLoopIteratorVar(var);
    if (!llvm::isa<RefImmutOp, Q::BROX::RebindOp>(def))
      return false;
    value = def->getOperand(0);
  }
  return false;
}

/// Reports `change` of what the loop stepping at `step` walks: the loop
/// could not step on over what the change moved or ended.
static void reportChangeDuringLoop(InteriorOriginAttr origin,
                                   mlir::Operation &change,
                                   mlir::Operation &step) {
  std::string name = getUserOriginStr(origin);
  mlir::InFlightDiagnostic diag = mlir::emitError(change.getLoc())
                                  << "cannot change '" << name
                                  << "' while a loop iterates over it; "
                                     "iterate over a copy";
  // The name is the walked container itself only when it lies in no
  // other's interior (not for `d["a"]`, which is named 'd').
  if (!llvm::isa<InteriorOriginAttr>(
          Q::BROX::SugarAttr::strip(origin.getBase())))
    diag << " ('" << name << ".copy()')";
  diag << ", or by index, to change it in the loop";
  diag.attachNote(step.getLoc()) << "the loop over '" << name << "' is here";
}

void UninitializedValueScan::checkInteriorOriginUsage(InteriorOriginAttr origin,
                                                      mlir::Value value,
                                                      mlir::Operation &op) {
  if (!live.isReachable())
    return;
  std::optional<uint64_t> id = tracker->lookupInteriorOriginID(origin);
  if (!id) {
    reportInternalError(op, "INTERNAL ERROR: the function's types do not "
                            "mention the interior origin '" +
                                getOriginStr(origin) + "'");
    return;
  }
  mlir::DominanceInfo &dom = valueSet->getDominanceInfo();
  TrackedAndInteriorLiveness::InteriorEntry entry = live.interior[*id];

  mlir::Operation *formed = getFormationPoint(value, op);
  // A value made afresh holds only what it took in since it was first
  // filled, and one formed from such values (an element popped off) only
  // what they held: that stands unless the origin is invalidated from there
  // to this use, which the end of the scan tells (a loop's later ops too).
  auto heldSinceFill = [&] {
    auto namesOrigins = [&](mlir::Type type) {
      return !valueSet->getCache().originFinder.findOriginsIn(type, {}).empty();
    };
    FillAfterMaking made = getFillAfterMaking(value, formed, namesOrigins);
    mlir::Operation *fill = made.fill;
    if (made.made) {
      // Not filled on the way here: it holds nothing to go stale.
      mlir::Block *block = made.made.getDefiningOp()->getBlock();
      mlir::Operation *at = block->findAncestorOpInBlock(op);
      if (at && (!fill || at->isBeforeInBlock(fill)))
        return true;
    } else if (tracker->isHeldSinceFillAt(*id, formed)) {
      fill = formed;
    }
    mlir::Operation *last =
        fill ? fill->getBlock()->findAncestorOpInBlock(op) : nullptr;
    if (!last || last->isBeforeInBlock(fill))
      return false;
    tracker->noteFillWithin(*id, &op, fill, last, made.made);
    return true;
  };
  if (entry.getInt()) {
    mlir::Operation *defined = entry.getPointer();
    mlir::Region *level = op.getParentRegion();
    mlir::Operation *liftedDefined = liftToRegionOf(defined, level);
    auto formedAfterDefinition = [&](mlir::Operation *at) {
      if (defined == at || dom.properlyDominates(defined, at))
        return true;
      mlir::Operation *liftedFormed = liftToRegionOf(at, level);
      return liftedDefined &&
             (liftedDefined == liftedFormed ||
              (liftedFormed &&
               dom.properlyDominates(liftedDefined, liftedFormed)));
    };
    if (formedAfterDefinition(formed))
      return;
    if (heldSinceFill())
      return;
    if (llvm::isa<FnOp>(defined))
      return;
    if (!tracker->claimDiagnostic(*id))
      return;
    // Defined again in the loop's body after a change there.
    if (mlir::Operation *change = tracker->getLastInvalidation(*id);
        change && readsLoopIterator(value)) {
      reportChangeDuringLoop(origin, *change, op);
      return;
    }
    mlir::InFlightDiagnostic diag = mlir::emitError(op.getLoc())
                                    << "use of invalidated interior reference '"
                                    << getUserOriginStr(origin) << "'";
    if (mlir::Operation *write = tracker->getWriteThroughKept(*id, defined))
      defined = write;
    diag.attachNote(defined->getLoc())
        << (defined->getNumRegions()
                ? "origin was defined inside this control structure"
                : "origin was defined here, after the reference was formed");
    return;
  }

  if (llvm::isa<Q::BROX::ReturnOp>(op) && value &&
      RefImmutOp::stripRebinds(value).getDefiningOp<RefFromPointerOp>())
    return;
  llvm::SmallVector<InteriorOriginAttr> nested;
  for (const ValueRef &ref :
       valueSet->getValueRefsForOrigin(origin.getBase(), nested)) {
    if (!ref.isAllPresent(live.tracked)) {
      diagnoseUsageError(ref, op);
      return;
    }
  }
  if (heldSinceFill())
    return;
  if (!tracker->claimDiagnostic(*id))
    return;
  if (!entry.getPointer()) {
    mlir::emitError(op.getLoc())
        << "use of a never-initialized interior reference '"
        << getUserOriginStr(origin) << "'";
    return;
  }
  if (readsLoopIterator(value)) {
    reportChangeDuringLoop(origin, *entry.getPointer(), op);
    return;
  }
  mlir::InFlightDiagnostic diag = mlir::emitError(op.getLoc())
                                  << "use of invalidated interior reference '"
                                  << getUserOriginStr(origin) << "'";
  diag.attachNote(entry.getPointer()->getLoc())
      << "origin was invalidated here; copy the value before this change, or "
         "take the reference again after it";
}
