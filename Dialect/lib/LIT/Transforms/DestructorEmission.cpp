//===- DestructorEmission.cpp - Destructions as IR ------------------------===//
//
// The destructions scheduled at one program point, emitted in one place in
// the order of their value ids, highest first. A register value is stored
// into a temporary first, since destructors take their value by
// reference; a value partly moved out of but ended explicitly is destroyed
// field by field; a type without destructor only ends the variable's
// lifetime. Each value is diagnosed at most once.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/DestructorInsertion.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/InitScan.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <string>

using namespace Q::BROX::LIT;

// Turns the records collected by add() into destructor calls, lifetime ends, debug kills or
// diagnostics. emitDestructors first lets copy elision take records away, then passes each
// remaining one to destroyValueIfNeeded, which uses the mask of consumed bits to skip the value,
// descend into its fields, report it or destroy it whole. Whole values end in emitDestructorCall.
// The hadErrorDiag flag in the value's entry is shared by the error paths, so one value does not
// produce a chain of errors. The free functions at the top help both this path and copy elision.
ExitObligation Q::BROX::LIT::getExitObligation(const ValueInfo &info) {
  switch (info.endInitState) {
  case OriginTrackable::EndsUninit:
    return ExitObligation::owned;
  case OriginTrackable::EndsInit:
    return ExitObligation::keptInitialized;
  case OriginTrackable::EndsInitOnReturn:
    return ExitObligation::resultSlot;
  case OriginTrackable::EndsInitOnRaise:
    return ExitObligation::errorSlot;
  }
  llvm_unreachable("unknown end state");
}

mlir::Value Q::BROX::LIT::stripToVarDeclLookThrough(mlir::Value value) {
  // The load is looked through before the rebinds, so a variable is found both for a reference to
  // it and for a value just loaded from it.
  if (auto load = value.getDefiningOp<RefLoadOp>())
    value = load.getRef();
  return RefImmutOp::stripRebinds(value);
}

void Q::BROX::LIT::emitLifetimeEndAfter(mlir::Value value,
                                        mlir::Operation *op) {
  mlir::Value stripped = stripToVarDeclLookThrough(value);
  // References that do not lead back to a variable have no lifetime marker, so nothing is emitted
  // for them.
  if (!stripped.getDefiningOp<VarDeclOp>())
    return;
  mlir::OpBuilder builder(op->getContext());
  builder.setInsertionPointAfter(op);
  VarLifetimeEndOp::create(builder, op->getLoc(), stripped);
}

// Expects a reference type. An immutable view is undone by taking its operand; a reference that is
// still not mutable gets a rebind at the builder's position, which must therefore lie before the
// use.
mlir::Value Q::BROX::LIT::getMutableRefForPossiblyImmutValue(
    mlir::Value value, mlir::ImplicitLocOpBuilder &b) {
  if (auto immut = value.getDefiningOp<RefImmutOp>())
    value = immut->getOperand(0);
  auto refType = llvm::cast<RefType>(value.getType());
  RefType mutableType = refType.getWithMutability(true);
  if (mutableType == refType)
    return value;
  return Q::BROX::RebindOp::create(b, b.getLoc(), mutableType, value);
}

// Says whether a variable may stay visible to the debugger past its last use. That takes the
// option, a debug variable, and a type for which no destructor call would be emitted, since a
// destroyed value must not be shown as alive.
bool Q::BROX::LIT::shouldSuppressDebugKill(ValueSet &set,
                                           const ValueInfo &info) {
  if (!set.getExtendTrivialDebugLifetimes() || !info.debugVar || !info.value)
    return false;
  mlir::Type type = info.value.getType();
  if (info.isIndirect) {
    auto refType = llvm::dyn_cast<RefType>(type);
    if (!refType)
      return false;
    type = refType.getElementType();
  }
  SpecialMemberInfo member = set.getTypeInfo().getDestructorForType(
      type, set.getFunction(), info.value.getLoc());
  return member.isUnavailable() || !member.getMember();
}

// The diagnostics list and the epoch counter are held by pointer and must outlive the inserter.
// The counter may be null.
DestructorInserter::DestructorInserter(mlir::ImplicitLocOpBuilder builder,
                                       ValueSet &set,
                                       DeferredDiagnostics &diagnostics,
                                       uint64_t *diagnosedEpoch)
    : builder(std::move(builder)), valueSet(set), diagnostics(&diagnostics),
      diagnosedEpoch(diagnosedEpoch) {}

void DestructorInserter::add(mlir::Value value, ValueRef ref,
                             llvm::BitVector alreadyConsumed) {
  // Destruction needs the mutable reference an immutable one was made from.
  if (value)
    if (auto immut = value.getDefiningOp<RefImmutOp>())
      value = immut->getOperand(0);
  // An empty mask means that the value is destroyed whole; otherwise a set bit marks a part that
  // is already gone.
  pending.push_back({value, ref, std::move(alreadyConsumed)});
}

void DestructorInserter::dump() const {
  llvm::raw_ostream &os = llvm::errs();
  os << "Destructor inserter with " << pending.size() << " values\n";
  for (const ValueToDestroy &record : pending) {
    os << "  id #" << record.ref.entry << ": ";
    if (record.value)
      os << record.value;
    else
      os << "<<null>>";
    os << '\n';
  }
}

// Returns null if the value already had an error, so callers must test the result before adding
// text. The pointer refers to the newest entry of the deferred list and is meant to be used before
// another is added. The epoch moves with each first error, so its owner can tell that something
// was reported.
mlir::InFlightDiagnostic *
DestructorInserter::emitErrorIfNotDiagnosed(ValueInfo &info, mlir::Location loc,
                                            llvm::StringRef text) {
  if (info.hadErrorDiag)
    return nullptr;
  info.hadErrorDiag = true;
  if (diagnosedEpoch)
    ++*diagnosedEpoch;
  diagnostics->push_back(mlir::emitError(loc));
  if (!text.empty())
    diagnostics->back() << text;
  return &diagnostics->back();
}

DestructorInserter::DtorEmissionResult
DestructorInserter::emitDestructors(mlir::Operation *op) {
  if (pending.empty())
    return DtorEmissionResult::KeepOp;
  // Elision has to come first because it removes records that must not be emitted. Without an
  // operation there is no copy to look at.
  DtorEmissionResult result =
      op ? elideCopiesBeforeDestruction(op) : DtorEmissionResult::KeepOp;
  // Highest value id first; records of one value keep their order. The
  // temporaries of a call of many arguments all end after it, in the
  // opposite order.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const ValueToDestroy &a, const ValueToDestroy &b) {
                     return a.ref.entry > b.ref.entry;
                   });
  for (ValueToDestroy &record : pending)
    destroyValueIfNeeded(record.value, record.ref, record.alreadyConsumed);
  // Emptying the list makes the inserter ready for the next program point.
  pending.clear();
  return result;
}

void DestructorInserter::destroyValueIfNeeded(mlir::Value value, ValueRef ref,
                                              const llvm::BitVector &consumed) {
  ValueInfo &info = valueSet.getEntry(ref.entry);
  if (!consumed.empty()) {
    // Nothing is left to destroy when the range is empty or every bit in it has been consumed.
    if (ref.startBit >= ref.endBit || ref.isAllPresent(consumed))
      return;
    // The last bit of a range stands for the value as a whole, the bits before it for its fields.
    // A struct with fields of widths 1 and 2 covers four bits: 0 for the first field, 1 and 2 for
    // the second, 3 for the struct itself.
    if (consumed.test(ref.endBit - 1)) {
      // The value as a whole is taken care of: its fields that are still
      // owned die one by one, and its own destructor never runs.
      auto structType = llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(
          ValueRef::getDereferencedType(value.getType(), ref.isIndirect)));
      // Reaching a field takes a reference to the struct, so a value held in a register cannot be
      // split up here.
      if (!structType || !ref.isIndirect)
        llvm::report_fatal_error("register values aren't field sensitive");
      const TypeDeclInfo &types = valueSet.getTypeInfo();
      StructDeclOp decl = types.getStructInfoForType(structType).decl;
      uint32_t offset = 0;
      for (StructFieldOp field : decl.getFieldDecls()) {
        uint32_t width = types.getNumFieldsInType(
            field.getReboundType(structType, &types.getEvaluationContext()));
        // A struct that holds itself is numbered as one opaque bit inside
        // itself; the LIT lowering reports it.
        if (uint64_t(offset) + width > ref.endBit - ref.startBit)
          return;
        auto element = RefStructGEROp::create(builder, value, field);
        // The same mask is passed down with a narrower range, so nested structs are handled alike.
        // A field that needed no destruction leaves its reference unused, and it is removed again.
        destroyValueIfNeeded(element, ref.getSubfield(offset, width), consumed);
        if (element->use_empty())
          element->erase();
        offset += width;
      }
      // The field widths plus the whole-value bit must add up to the range: 1 + 2 + 1 = 4 in the
      // example above. Otherwise later fields would have been tested against the wrong bits.
      if (offset + 1 != ref.endBit - ref.startBit)
        llvm::report_fatal_error("Lost track of bits");
      return;
    }
    // The whole-value bit is still owned here. If no other bit is consumed either, the value is
    // intact and is destroyed normally below.
    if (!ref.isAllMissing(consumed)) {
      llvm::BitVector complement = consumed;
      complement.flip();
      // Reported where a part is moved out, and naming that part as moved;
      // the rest of the value would die where the value is declared or
      // last used as a whole.
      const ValueInfo::PartMove *moved = nullptr;
      // Looks for the first consumed bit in the range that a recorded move covers. Without such a
      // move the error falls back to the builder's location and the complete range.
      for (int bit = consumed.find_first_in(ref.startBit, ref.endBit);
           bit != -1 && unsigned(bit) < ref.endBit && !moved;
           bit = consumed.find_next(bit))
        for (const ValueInfo::PartMove &move : info.partMoves)
          if (move.startBit <= unsigned(bit) && unsigned(bit) < move.endBit)
            moved = &move;
      mlir::Location at = moved ? moved->loc : builder.getLoc();
      if (mlir::InFlightDiagnostic *diag =
              emitErrorIfNotDiagnosed(info, at, "field ")) {
        if (moved) {
          // Both masks handed to addBadValueNameToDiag have the moved bits clear. With four bits
          // and a move of bit 1, others has bits 0, 2 and 3 set.
          llvm::BitVector others(consumed.size(), true);
          others.reset(moved->startBit, moved->endBit);
          addBadValueNameToDiag(ValueRef{ref.entry, moved->startBit,
                                         moved->endBit, ref.isIndirect},
                                others, valueSet, *diag);
        } else {
          addBadValueNameToDiag(ref, complement, valueSet, *diag);
        }
        *diag << " destroyed out of the middle of a value, preventing the "
                 "overall value from being destroyed";
        if (moved && info.value)
          diag->attachNote(info.value.getLoc())
              << "'" << info.getName().getValue() << "' declared here";
      }
      return;
    }
  }
  // The kill concerns the variable as a whole, so it is left out when a mask is given, as it is
  // for fields destroyed one by one.
  if (ref.entry != 0 && consumed.empty())
    if (auto variable =
            llvm::dyn_cast_if_present<Q::DebugInfo::DILocalVariableAttr>(
                info.debugVar))
      if (!shouldSuppressDebugKill(valueSet, info))
        Q::DebugInfo::KillOp::create(builder, variable);
  emitDestructorCall(value, ref);
}

void DestructorInserter::emitDestructorCall(mlir::Value value, ValueRef ref) {
  ValueInfo &info = valueSet.getEntry(ref.entry);
  mlir::Type type =
      ValueRef::getDereferencedType(value.getType(), ref.isIndirect);
  const TypeDeclInfo &types = valueSet.getTypeInfo();
  SpecialMemberInfo member = types.getDestructorForType(
      type, valueSet.getFunction(), builder.getLoc());

  // The type demands explicit destruction, so reaching this point is an error in the program being
  // compiled. The diagnostic is emitted directly instead of being deferred, which is why the flag
  // and the epoch are updated by hand.
  if (mlir::StringAttr message = member.getUnavailableMessage()) {
    if (info.hadErrorDiag)
      return;
    info.hadErrorDiag = true;
    if (diagnosedEpoch)
      ++*diagnosedEpoch;
    mlir::InFlightDiagnostic diag = mlir::emitError(builder.getLoc());
    if (ref.entry != 0)
      diag << "'" << info.getName().getValue() << "'";
    else
      diag << "value";
    diag << " abandoned without being explicitly destroyed: "
         << message.getValue();
    mlir::Block *block = builder.getInsertionBlock();
    mlir::Block::iterator point = builder.getInsertionPoint();
    bool atMarkConsumed = point != block->begin() &&
                          llvm::isa<OwnershipMarkConsumedOp>(*std::prev(point));
    // The last operation is read directly, with a check for an empty block, and the type test
    // below decides whether it is one of the error exits.
    mlir::Operation *terminator =
        block->empty() ? nullptr : &block->getOperations().back();
    // A position right after a mark-consumed operation, in a block that ends by raising, suggests
    // that the value was consumed on the normal path but not on this one, so the note says so.
    if (atMarkConsumed &&
        llvm::isa_and_present<ErrorReturnOp, TryRaiseOp>(terminator))
      diag.attachNote(builder.getLoc())
          << "value was not consumed when an error is thrown";
    // The hint is given for a type parameter declared by a trait, where the missing destructor may
    // be a matter of the declared conformance.
    if (auto paramType =
            llvm::dyn_cast<Q::BROX::ParamType>(Q::BROX::SugarAttr::strip(type));
        paramType && llvm::isa<TraitType>(Q::BROX::SugarAttr::strip(
                         paramType.getParam().getType())))
      diag.attachNote(builder.getLoc())
          << "consider adding trait conformance to Deinitable";
    return;
  }

  mlir::TypedAttr callee = member.getMember();
  // No destructor to run: ending the variable's lifetime is enough, and a value that does not come
  // from a variable needs nothing.
  if (!callee) {
    mlir::Value variable = stripToVarDeclLookThrough(value);
    if (variable.getDefiningOp<VarDeclOp>())
      VarLifetimeEndOp::create(builder, variable);
    return;
  }

  auto generator =
      llvm::dyn_cast<Q::BROX::FuncTypeGeneratorType>(callee.getType());
  Q::BROX::FuncType signature =
      generator ? generator.getBody() : Q::BROX::FuncType();
  // Malformed destructors are reported at the value rather than stopping
  // the compiler.
  if (!signature || signature.getResults().size() != 1) {
    emitErrorIfNotDiagnosed(info, builder.getLoc(),
                            "dtor should have one result (none type)");
    return;
  }
  if (signature.getArguments().size() != 1) {
    emitErrorIfNotDiagnosed(info, builder.getLoc(),
                            "dtor should have one operand");
    return;
  }

  // The destructor takes a reference, so a register value is spilled into a fresh variable. The
  // counter keeps the names apart: at 3 it gives __dtor_tmp__3 and __dtor_tmp__`3 and moves on to
  // 4. The lifetime started here is ended after the call at the bottom.
  if (!llvm::isa<RefType>(value.getType())) {
    PerThreadCache &cache = valueSet.getCache();
    std::string number = std::to_string(cache.dtorTempCounter++);
    auto temporary =
        VarDeclOp::create(builder, value.getType(), "__dtor_tmp__" + number,
                          "__dtor_tmp__`" + number, VarDeclKind::imp);
    VarLifetimeStartOp::create(builder, temporary.getResult());
    RefStoreOp::create(builder, value, temporary.getResult());
    value = temporary.getResult();
  }

  auto argType = llvm::dyn_cast<RefType>(signature.getArguments().front());
  if (!argType) {
    emitErrorIfNotDiagnosed(
        info, builder.getLoc(),
        "invalid __del__ that doesn't take register by-ref");
    return;
  }
  mlir::Value target = getMutableRefForPossiblyImmutValue(value, builder);
  auto targetType = llvm::cast<RefType>(target.getType());
  // Canonical forms are compared, so two spellings of the same address space do not count as
  // different.
  if (Q::BROX::getCanonicalAttr(argType.getAddressSpace()) !=
      Q::BROX::getCanonicalAttr(targetType.getAddressSpace())) {
    emitErrorIfNotDiagnosed(info, builder.getLoc(),
                            "cannot destroy value in non-default address "
                            "space");
    return;
  }
  // The rebind changes just the element type, so the origin read from the target before it still
  // holds for the call.
  mlir::TypedAttr origin = targetType.getOrigin();
  if (argType.getElementType() != targetType.getElementType())
    target = Q::BROX::RebindOp::create(
        builder, builder.getLoc(),
        targetType.getWithElement(argType.getElementType()), target);
  CallOp::create(builder, signature.getResults(), callee, {origin}, {target},
                 Q::BROX::TailKind::none);
  // Ends the lifetime after the destructor call, which still needs the memory. Stripping the
  // rebinds leads back to the variable, be it the user's own or the temporary made above.
  mlir::Value variable = stripToVarDeclLookThrough(target);
  if (variable.getDefiningOp<VarDeclOp>())
    VarLifetimeEndOp::create(builder, variable);
}
