//===- CopyElision.cpp - Copies that die at once
//---------------------------===//
//
// Destructions scheduled right after a call of a copy initialiser often
// make the copy pointless: either the copy itself is never used, or the
// value it was made from dies right after it. Before the destructions are
// emitted, such a copy is removed, turned into a move out of its source,
// or, when the temporary it fills is only handed on, the temporary is
// replaced by the source itself; the destructions that the rewrite makes
// unnecessary are dropped. Every rewrite here is optional: when a
// condition does not hold, the copy stays and the source is destroyed as
// scheduled.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/DestructorInsertion.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;

/// Stops the compiler on a broken assumption about the form of copy and
/// move initialisers.
static void check(bool condition, const char *message) {
  if (!condition)
    llvm::report_fatal_error(message);
}

/// The `lit.fn` a call of a copy initialiser calls, or null.
static FnOp getCopyInitCallee(CallOp call, const TypeDeclInfo &types) {
  // An indirect call has no symbol to look up, so it is never treated as a copy.
  mlir::SymbolRefAttr symbol = call.getDirectCallee();
  if (!symbol)
    return {};
  const auto &functions = types.getState().fnMap;
  auto it = functions.find(symbol);
  if (it == functions.end())
    return {};
  FnOp fn = it->second;
  if (fn.getSpecialFunctionKind() != SpecialFunctionKind::kCopyInit)
    return {};
  return fn;
}

/// Whether `p1` may point into the same underlying value as the reference
/// or pointer `p2`.
static bool mightPointTo(mlir::Value p1, mlir::Value p2) {
  auto isPointerLike = [](mlir::Type type) {
    return llvm::isa<RefType, Q::BROX::PointerType>(type);
  };
  check(isPointerLike(p2.getType()),
        "mightPointTo expects a pointer or reference to compare with");
  // A plain value that is neither a reference nor a pointer is taken as unable to reach the
  // source.
  if (!isPointerLike(p1.getType()))
    return false;
  auto underlying = [](mlir::Value value) -> mlir::Value {
    mlir::FailureOr<mlir::Value> found =
        OriginTrackable::findUnderlyingValueFromField(value);
    return mlir::succeeded(found) ? *found : mlir::Value();
  };
  mlir::Value u1 = underlying(p1);
  mlir::Value u2 = underlying(p2);
  // Answers yes when either side cannot be traced back, so an unknown origin blocks the rewrite
  // instead of permitting it. Two references traced to the same variable also count as
  // overlapping.
  return !u1 || !u2 || u1 == u2;
}

/// Whether the temporary `tmp` that `call` copies into is only handed on
/// to final users in the same block, with nothing in between that could
/// reach the copy's source, so that the source itself can stand in for it.
static bool canEntirelyElideMemoryTemporary(
    CallOp call, VarDeclOp tmp,
    llvm::function_ref<bool(mlir::Operation *)> isDead) {
  mlir::Value dest = call->getOperand(1);
  check(dest == tmp.getResult(),
        "the vardecl is known to be directly assigned");
  // The scan below walks one block from the call onwards, so the temporary and its live users must
  // all sit in that block.
  mlir::Block *block = call->getBlock();
  if (tmp->getBlock() != block)
    return false;

  // Follows the temporary through its views to the operations that finally use it. For a temporary
  // seen through a RefImmutOp that is passed to a call, the view is put on the worklist and the
  // call lands in finalUsers. Any user of an unknown kind ends the attempt.
  llvm::SmallPtrSet<mlir::Operation *, 4> finalUsers;
  llvm::SmallVector<mlir::Value, 4> worklist{tmp.getResult()};
  while (!worklist.empty()) {
    mlir::Value value = worklist.pop_back_val();
    for (mlir::OpOperand &use : value.getUses()) {
      mlir::Operation *user = use.getOwner();
      // Operations on the dead list can still appear as users: a RefImmutOp put there by
      // detachCopyCall keeps its operand until it is really erased.
      if (isDead(user))
        continue;
      if (user->getBlock() != block)
        return false;
      if (llvm::isa<VarLifetimeStartOp, VarLifetimeEndOp>(user) ||
          user == call.getOperation())
        continue;
      // These operations yield another view of the same memory, so the uses of their result count
      // as uses of the temporary.
      if (llvm::isa<RefImmutOp, Q::BROX::RebindOp, RefUpcastOp>(user)) {
        worklist.push_back(user->getResult(0));
        continue;
      }
      if (llvm::isa<LoadConsumeOp>(user)) {
        finalUsers.insert(user);
        continue;
      }
      auto consumer = llvm::dyn_cast<CallOp>(user);
      if (!consumer)
        return false;
      auto generator = llvm::dyn_cast<Q::BROX::FuncTypeGeneratorType>(
          consumer.getCallee().getType());
      if (!generator)
        return false;
      Q::BROX::FuncType signature = generator.getBody();
      // Operand numbers double as argument numbers here; an operand beyond the known conventions
      // cannot be judged and is refused.
      unsigned index = use.getOperandNumber();
      if (index >= signature.getArgConventions().size())
        return false;
      // The callee may read or take over the temporary. Other conventions, such as byref_result,
      // are refused, because the callee would then act on the source's memory in a way the copy
      // used to shield it from.
      Q::BROX::ArgConvention convention = signature.getArgConvention(index);
      if (convention != Q::BROX::ArgConvention::read_mem &&
          convention != Q::BROX::ArgConvention::owned_in_mem &&
          convention != Q::BROX::ArgConvention::deinit_mem)
        return false;
      finalUsers.insert(user);
    }
  }
  check(!finalUsers.empty(), "tmp should at least be destroyed");

  // Second half of the test: from the copy up to the last final user, no live operation may touch
  // the source. Operands are checked before the user is crossed off, so a call taking both the
  // temporary and the source is refused as well. Operations after the last final user do not
  // matter.
  mlir::Value source = call->getOperand(0);
  for (mlir::Operation *op = call->getNextNode(); op; op = op->getNextNode()) {
    if (isDead(op))
      continue;
    // Operations nested in a region could use the source without showing it among these operands.
    if (op->getNumRegions() != 0)
      return false;
    // A copy deleted earlier in the walk has lost its operands already.
    for (mlir::Value operand : op->getOperands())
      if (operand && mightPointTo(operand, source))
        return false;
    if (finalUsers.erase(op) && finalUsers.empty())
      return true;
  }
  // The block ended before every final user was met after the copy.
  return false;
}

// Without a dead list the operation is erased at once. With one it stays in the block until the
// owner of the list removes it, which is why scans here have to ask isDeadOp.
void DestructorInserter::eraseDeadOp(mlir::Operation *op) {
  if (deadOps)
    deadOps->push_back(op);
  else
    op->erase();
}

bool DestructorInserter::isDeadOp(mlir::Operation *op) const {
  return deadOps && llvm::is_contained(*deadOps, op);
}

// Cuts the call off from its operands but leaves it in the block; the DeleteOp result tells the
// caller that it has to go. The RefImmutOp must be fetched first, since operand 0 is gone after
// dropAllReferences, and it becomes unused only through that drop.
void DestructorInserter::detachCopyCall(CallOp call) {
  auto immut = call->getOperand(0).getDefiningOp<RefImmutOp>();
  call->dropAllReferences();
  if (immut && immut->use_empty())
    eraseDeadOp(immut);
}

DestructorInserter::DtorEmissionResult
DestructorInserter::elideCopiesBeforeDestruction(mlir::Operation *op) {
  auto call = llvm::dyn_cast<CallOp>(op);
  // Two forms of copy are handled: one operand, with the copy returned as a result, and two
  // operands, with the copy written to the memory that operand 1 refers to.
  if (!call || call->getNumOperands() < 1 || call->getNumOperands() > 2)
    return DtorEmissionResult::KeepOp;
  const TypeDeclInfo &types = valueSet.getTypeInfo();
  FnOp callee = getCopyInitCallee(call, types);
  if (!callee)
    return DtorEmissionResult::KeepOp;

  // add() records the mutable reference behind a RefImmutOp, so the source has to be stripped the
  // same way to match a record.
  mlir::Value source = call->getOperand(0);
  if (auto immut = source.getDefiningOp<RefImmutOp>())
    source = immut->getOperand(0);
  auto sourceType = llvm::dyn_cast<RefType>(source.getType());
  if (!sourceType)
    return DtorEmissionResult::KeepOp;
  // For a type whose destructor is unavailable, emitDestructorCall turns the record into an error
  // about an abandoned value. Removing the record here would lose that error.
  if (types
          .getDestructorForType(sourceType.getElementType(),
                                valueSet.getFunction(), builder.getLoc())
          .isUnavailable())
    return DtorEmissionResult::KeepOp;

  // Only records that destroy a whole value take part.
  auto findCandidate = [&](mlir::Value value, bool indirect,
                           bool last) -> ValueToDestroy * {
    // Several records can match: with last set the one added last is returned, otherwise the
    // first. The indirect flag separates a value held in a register from memory reached through a
    // reference.
    ValueToDestroy *found = nullptr;
    for (ValueToDestroy &record : pending) {
      if (!record.alreadyConsumed.empty() || record.value != value ||
          record.ref.isIndirect != indirect)
        continue;
      found = &record;
      if (!last)
        break;
    }
    return found;
  };
  // Erasing shifts the records behind it, so no ValueToDestroy pointer may be used after this.
  auto removeRecord = [&](ValueToDestroy *record) { pending.erase(record); };

  if (call->getNumOperands() == 1) {
    FnTypeGeneratorType signature = callee.getFuncTypeGenerator();
    check(signature && !signature.getBody().getArgConventions().empty() &&
              signature.getBody().getArgConvention(0) ==
                  Q::BROX::ArgConvention::read_mem,
          "non-trivial register types passed in memory");
    if (call->getNumResults() == 1) {
      mlir::Value copy = call->getResult(0);
      if (ValueToDestroy *record = findCandidate(copy, false, false)) {
        // The copy dies unused.
        detachCopyCall(call);
        // The copy's result goes away with the call, so its entry must not stay behind in the
        // value set.
        valueSet.eraseValueInfo(copy);
        removeRecord(record);
        return DtorEmissionResult::DeleteOp;
      }
    }
    // The source dies here while the copy lives on, so the value is taken out of the source and no
    // destructor runs for it.
    if (ValueToDestroy *record = findCandidate(source, true, true)) {
      elideCopyInitReg(call, source);
      removeRecord(record);
      return DtorEmissionResult::DeleteOp;
    }
    return DtorEmissionResult::KeepOp;
  }

  // The destination is tried before the source. If both die here, just the destination's record is
  // removed and the source is still destroyed as scheduled.
  if (ValueToDestroy *record =
          findCandidate(call->getOperand(1), true, false)) {
    // The copied-to memory dies at once.
    mlir::Value dest = call->getOperand(1);
    // dest was read beforehand because detaching clears the operands. The lifetime end is emitted
    // by hand, since the removed record would otherwise have brought it.
    detachCopyCall(call);
    emitLifetimeEndAfter(dest, call);
    removeRecord(record);
    return DtorEmissionResult::DeleteOp;
  }
  // NoChange leaves the record in place, so the source is still destroyed. After the other two
  // outcomes something else has taken over the source, and keeping the record would destroy it
  // twice. BecameMove answers KeepOp because the rewritten call now does the move.
  if (ValueToDestroy *record = findCandidate(source, true, true)) {
    switch (elideCopyInitMem(call, source)) {
    case CopyInitSuccess::NoChange:
      return DtorEmissionResult::KeepOp;
    case CopyInitSuccess::RemovedTemporary:
      removeRecord(record);
      return DtorEmissionResult::DeleteOp;
    case CopyInitSuccess::BecameMove:
      removeRecord(record);
      return DtorEmissionResult::KeepOp;
    }
  }
  return DtorEmissionResult::KeepOp;
}

// Replaces a copy returned in a register by a consuming load from the source. The order after the
// call is the load, then the end of the source's lifetime.
void DestructorInserter::elideCopyInitReg(CallOp call, mlir::Value source) {
  mlir::ImplicitLocOpBuilder after(call.getLoc(), call);
  after.setInsertionPointAfter(call);
  auto load = LoadConsumeOp::create(after, source);
  emitLifetimeEndAfter(source, load);

  mlir::Value copy = call->getResult(0);
  copy.replaceAllUsesWith(load.getResult());
  detachCopyCall(call);

  // The entry is still filed under the old copy, so it is looked up by that value and then pointed
  // at the loaded one. The value set thus goes on tracking the same entry after the call is
  // deleted.
  ValueRef ref = valueSet.getDirectValueRef(copy, /*isDeref=*/false);
  check(ref.isValid(), "expected to find the copy value");
  check(valueSet.getEntry(ref.entry).value == copy, "info.value == copyDst");
  valueSet.retargetValueInfo(ref.entry, load.getResult());
}

// Tries the stronger rewrite first, in which the temporary disappears, and falls back to calling
// the move initialiser. NoChange is returned before anything has been modified.
DestructorInserter::CopyInitSuccess
DestructorInserter::elideCopyInitMem(CallOp call, mlir::Value source) {
  mlir::Value dest = call->getOperand(1);
  auto sourceType = llvm::cast<RefType>(source.getType());
  auto isDead = [this](mlir::Operation *op) { return isDeadOp(op); };

  auto tmp = dest.getDefiningOp<VarDeclOp>();
  auto tmpType = llvm::dyn_cast<RefType>(dest.getType());
  auto tmpOrigin = tmpType ? llvm::dyn_cast<Q::BROX::ParamDeclRefAttr>(
                                 Q::BROX::SugarAttr::strip(tmpType.getOrigin()))
                           : Q::BROX::ParamDeclRefAttr();
  if (tmp && tmpOrigin && llvm::isa<OriginType>(tmpOrigin.getType()) &&
      canEntirelyElideMemoryTemporary(call, tmp, isDead)) {
    // The source itself takes the temporary's place; its origin parameter
    // stays declared so that types naming it remain well-formed.
    mlir::ImplicitLocOpBuilder before(call.getLoc(), call);
    Q::BROX::ParamDeclareOp::create(
        before,
        Q::BROX::ParamDeclAttr::get(tmpOrigin.getName(), tmpOrigin.getType()),
        AnyOriginAttr::get(tmpOrigin.getType()));
    // The rebind gives the source the temporary's exact reference type, so the users can take it
    // without being changed themselves.
    auto rebind =
        Q::BROX::RebindOp::create(before, before.getLoc(), tmpType, source);

    llvm::SmallPtrSet<mlir::Operation *, 4> markers;
    mlir::Value underlying;
    {
      mlir::FailureOr<mlir::Value> found =
          OriginTrackable::findUnderlyingValueFromField(rebind.getResult());
      // Lifetime markers apply to variables, so the source's underlying value is of use here only
      // if a VarDeclOp defines it.
      if (mlir::succeeded(found) && *found && found->getDefiningOp<VarDeclOp>())
        underlying = *found;
    }
    // Start markers go, because the source is already alive. End markers move to the source's
    // variable, or go too if there is none. Both dropping references and resetting a use unlink it
    // from the list being walked, hence the early increment.
    for (mlir::OpOperand &use : llvm::make_early_inc_range(dest.getUses())) {
      mlir::Operation *user = use.getOwner();
      if (llvm::isa<VarLifetimeStartOp>(user) ||
          (llvm::isa<VarLifetimeEndOp>(user) && !underlying)) {
        // A marker is put on the dead list once, even if it were met through more than one use.
        if (markers.insert(user).second) {
          user->dropAllReferences();
          eraseDeadOp(user);
        }
        continue;
      }
      if (llvm::isa<VarLifetimeEndOp>(user))
        use.set(underlying);
    }
    dest.replaceUsesWithIf(rebind.getResult(), [&](mlir::OpOperand &use) {
      return use.getOwner() != call.getOperation();
    });
    detachCopyCall(call);
    return CopyInitSuccess::RemovedTemporary;
  }

  const TypeDeclInfo &types = valueSet.getTypeInfo();
  mlir::TypedAttr move =
      types.getMoveInitForType(sourceType.getElementType(), call.getLoc());
  // A type without a move initialiser is an ordinary case: the copy stays. From here on, an
  // initialiser of unexpected form stops the compiler through check.
  if (!move)
    return CopyInitSuccess::NoChange;
  auto generator =
      llvm::dyn_cast<Q::BROX::FuncTypeGeneratorType>(move.getType());
  check(static_cast<bool>(generator), "move initialiser is not a function");
  Q::BROX::FuncType moveSig = generator.getBody();
  check(moveSig.getArguments().size() == 2, "moveSig.getNumArguments() == 2");
  Q::BROX::ArgConvention first = moveSig.getArgConvention(0);
  // With either convention the callee takes over the source, which is what lets the caller drop
  // the source's destruction.
  check(first == Q::BROX::ArgConvention::owned_in_mem ||
            first == Q::BROX::ArgConvention::deinit_mem,
        "moveSig.getArgConvention(0) is owned_in_mem or deinit_mem");
  check(moveSig.getArgConvention(1) == Q::BROX::ArgConvention::byref_result,
        "moveSig.getArgConvention(1) == ArgConvention::ByRefResult");
  auto fromType = llvm::dyn_cast<RefType>(moveSig.getArguments()[0]);
  auto toType = llvm::dyn_cast<RefType>(moveSig.getArguments()[1]);
  check(fromType && toType && fromType.isMutableKnown(true),
        "move initialiser arguments are references, the first mutable");
  auto sameType = [](mlir::Type a, mlir::Type b) {
    return Q::BROX::SugarAttr::strip(a) == Q::BROX::SugarAttr::strip(b);
  };
  check(sameType(fromType.getElementType(), sourceType.getElementType()) &&
            sameType(toType.getElementType(), sourceType.getElementType()),
        "move initialiser arguments reference the moved type");
  auto destType = llvm::cast<RefType>(dest.getType());
  check(sameType(destType.getElementType(), sourceType.getElementType()),
        "destType.getElementType() == srcRefType.getElementType()");

  mlir::ImplicitLocOpBuilder before(call.getLoc(), call);
  // The move needs a mutable source, so the reference is converted ahead of the call. The
  // RefImmutOp is fetched before operand 0 is replaced and is dropped if that was its last use.
  mlir::Value from = getMutableRefForPossiblyImmutValue(source, before);
  auto immut = call->getOperand(0).getDefiningOp<RefImmutOp>();
  call->setOperand(0, from);
  if (immut && immut->use_empty())
    eraseDeadOp(immut);
  llvm::ArrayRef<mlir::TypedAttr> origins = call.getImplicitOrigins();
  check(origins.size() >= 2, "copy initialiser call with fewer than two "
                             "implicit origins");
  // The first origin must now describe the mutable source instead of the immutable view; the
  // destination's origin is carried over.
  call.setImplicitOrigins({sourceType.getOrigin(), origins[1]});
  call.setCalleeAttr(move);
  // The source's memory is given up by the move, so its lifetime ends right after the call, in
  // place of the end its destruction would have emitted.
  emitLifetimeEndAfter(from, call);
  return CopyInitSuccess::BecameMove;
}
