//===- IREmitterStores.cpp - Delivery, copies, stores and returns ---------===//
//
// Where a value ends up: delivered to its destination, copied, stored into a
// place or a variable, retyped to a type spelled differently, returned from
// the function, or raised into the nearest error slot.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSignatures.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallString.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// Resets `dest` when a failure left it waiting for a value.
static void resetIfSpecified(ExprDest &dest, IREmitter &emitter) {
  if (dest.isSpecified())
    dest.resetForError(emitter);
}

static bool isComptimeMemory(const CValue &value) {
  return value.getKind() == IRValueKind::PMBValue ||
         value.getKind() == IRValueKind::PMRValue;
}

//===----------------------------------------------------------------------===//
// Delivery
//===----------------------------------------------------------------------===//

/// The number of elements of the tuple type `type`; none for another type
/// or one whose elements are not known.
static std::optional<size_t> tupleArity(ASTType type, ASTType tuple,
                                        SharedState &state) {
  if (!type || !tuple || type.getDecl(state) != tuple.getDecl(state))
    return std::nullopt;
  llvm::ArrayRef<mlir::TypedAttr> bindings = type.getParamBindings();
  auto list =
      bindings.empty()
          ? ParamListAttr()
          : llvm::dyn_cast<ParamListAttr>(SugarAttr::strip(bindings.front()));
  if (!list)
    return std::nullopt;
  return list.getValues().size();
}

/// Whether `dest` is a tuple of places, as an unpacking assignment's
/// targets are, and `type` a tuple of another number of elements: the
/// places refuse it in their own words, which a conversion would hide.
static bool unpacksAnotherArity(const ExprDest &dest, ASTType type,
                                SharedState &state) {
  const auto *place = dest.getIf<LValue>();
  DLValue deferred = place ? place->getIfDLValue() : DLValue();
  if (!deferred || !llvm::isa_and_present<TupleNode>(deferred->getNode()))
    return false;
  ASTType places = deferred->getType();
  std::optional<size_t> targets = tupleArity(places, places, state);
  std::optional<size_t> elements = tupleArity(type, places, state);
  return targets && elements && *targets != *elements;
}

AnyValue IREmitter::emitResult(AnyValue value, const ExprNode *expr,
                               ExprDest &dest) {
  if (!value) {
    dest.resetForError(*this);
    return {};
  }
  switch (dest.getIndex()) {
  case ExprDest::kNull:
    return value;
  case ExprDest::kInitializerType:
    dest.clear();
    return value;
  default:
    break;
  }
  if (value.getIfUValue())
    return emitCValue({value, expr}, dest);

  CValue current = value.getIfCValue();
  ASTType type = current.getRValueType();
  bool toTarget = dest.getTargetExpr();
  ASTType implied = dest.resolveImpliedType(expr->getLoc(), type, *this);
  // A target that could not take the value has said why; a temporary in
  // its stead would only report the value again.
  if (toTarget && dest.getIndex() == ExprDest::kNull)
    return {};
  if (unpacksAnotherArity(dest, type, getSharedState())) {
    DLValue places = dest.getIf<LValue>()->getIfDLValue();
    dest.clear();
    return places->emitStore({current, expr}, *this);
  }
  // A declared parametric type that does not match the value leaves its
  // pattern undeclared: constructing the declared type either infers its
  // parameters from the value or reports why the value does not fit.
  if (const auto *contextual = dest.getIf<LValueContextualType>())
    if (contextual->type.hasUnboundParameters())
      implied = contextual->type;
  if (implied && !implied.isEqualCanon(type)) {
    if (implied.hasUnboundParameters()) {
      // Overload resolution of the constructor infers the missing
      // parameters; the declared pattern then receives its result.
      const auto *contextual = dest.getIf<LValueContextualType>();
      assert(contextual && "a type with unbound parameters comes from a "
                           "declared pattern");
      ExprDest patternDest(contextual->expr, dest.getContext());
      dest.clear();
      ASTExprAnd<AnyValue> operand{value, expr};
      CallOperands operands(CallSyntax::kImplicitConvert, expr,
                            std::move(patternDest), operand);
      CValue result = emitConstructorCall(implied, std::move(operands));
      assert(!dest.isSpecified() && "!dest.isSpecified()");
      return result;
    }
    CValue converted =
        emitImplicitConversionToType({current, expr}, implied, dest);
    if (!dest.isSpecified())
      return converted;
    if (!converted) {
      dest.resetForError(*this);
      return {};
    }
    current = converted;
  }
  if (implied &&
      implied.getMlirType() != current.getRValueType().getMlirType()) {
    mlir::Type target = implied;
    if (current.isMValue() && !isComptimeMemory(current))
      target = current.getMValueType().getWithElement(implied);
    current = rebindValue({current, expr}, target);
    if (!current) {
      dest.resetForError(*this);
      return {};
    }
  }
  type = current.getRValueType();

  switch (dest.getIndex()) {
  case ExprDest::kBufferTaken:
    dest.clear();
    assert(current.isMValue() && "Must be an MValue providing result");
    return MBValue(current.getMValueReference());
  case ExprDest::kExpectedType:
    dest.clear();
    return current;
  default:
    break;
  }
  ExprContext context = dest.getContext();
  LValue place = dest.getLValueForResult(expr->getLoc(), type,
                                         /*ownTypeWins=*/true,
                                         /*memoryOnly=*/false, *this);
  if (!place) {
    dest.resetForError(*this);
    return {};
  }
  assert((!dest.isSpecified() || dest.holds<LValueBufferTaken>()) &&
         "the destination hands out its place once");
  dest.clear();
  return emitStoreToLValue({current, expr}, place, context);
}

CValue IREmitter::emitCResult(CValue value, const ExprNode *expr,
                              ExprDest &dest) {
  AnyValue result = emitResult(AnyValue(std::move(value)), expr, dest);
  CValue concrete = result.getIfCValue();
  assert((!result || concrete) &&
         "emitting a CValue as a result should always produce a CValue");
  return concrete;
}

//===----------------------------------------------------------------------===//
// Copies
//===----------------------------------------------------------------------===//

/// The reference whose storage `value` borrows, seen through fields: a
/// variable, an argument or what a call returned; null for a value that
/// borrows none.
static mlir::Value getBorrowedStorage(const CValue &value) {
  if (!value.isMValue() || isComptimeMemory(value) ||
      value.isKindIn(VariantValueStorageBase::kRValueKinds))
    return {};
  mlir::FailureOr<mlir::Value> underlying =
      OriginTrackable::findUnderlyingValueFromField(value.getMValueReference());
  return mlir::succeeded(underlying) ? *underlying : mlir::Value();
}

/// Whether `storage` is known to be mutable (or, with `isMutable` false,
/// known to be read-only).
static bool isStorageMutableKnown(mlir::Value storage, bool isMutable) {
  auto ref = storage ? llvm::dyn_cast<RefType>(storage.getType()) : RefType();
  return ref && ref.isMutableKnown(isMutable);
}

/// Whether `value` borrows storage known to be mutable: advice to transfer
/// it applies even to a type that cannot move.
static bool borrowsMutableStorage(const CValue &value) {
  return isStorageMutableKnown(getBorrowedStorage(value), true);
}

/// Whether a `^` after `value` would transfer it: it is a variable or an
/// argument, or a field of one, in storage known to be mutable. A read-only
/// argument, or an element a call hands out, cannot be transferred.
static bool isTransferablePlace(const CValue &value) {
  mlir::Value storage = getBorrowedStorage(value);
  return isStorageMutableKnown(storage, true) &&
         (llvm::isa<mlir::BlockArgument>(storage) ||
          storage.getDefiningOp<VarDeclOp>());
}

/// The place given up with '^' whose field `expr` reads (`r^.b`, `r^.b.c`),
/// or null.
static const ExprNode *getGivenUpBase(const ExprNode *expr) {
  const ExprNode *at = expr ? expr->getWithoutParens() : nullptr;
  if (!llvm::isa_and_nonnull<AttributeRefNode>(at))
    return nullptr;
  while (const auto *field = llvm::dyn_cast<AttributeRefNode>(at))
    at = field->base->getWithoutParens();
  const auto *transfer = llvm::dyn_cast<UnaryOpNode>(at);
  if (!transfer || transfer->getKind() != ExprNode::kTransfer)
    return nullptr;
  return transfer->subExpr;
}

/// The source text of `expr`.
static llvm::StringRef getSourceText(const ExprNode *expr, SharedState &state) {
  llvm::SMRange range = state.convertToSMRange(expr->getRange());
  if (!range.Start.isValid() || !range.End.isValid() ||
      range.End.getPointer() < range.Start.getPointer())
    return {};
  return llvm::StringRef(range.Start.getPointer(),
                         range.End.getPointer() - range.Start.getPointer());
}

/// Whether `value` is a read-only argument of the function, or a part of
/// one: taken as `var`, it could be transferred.
static bool isReadOnlyArgument(const CValue &value) {
  mlir::Value storage = getBorrowedStorage(value);
  return isStorageMutableKnown(storage, false) &&
         llvm::isa<mlir::BlockArgument>(storage);
}

/// The text of `range` when a caret follows it right away: the caret was
/// then read as an operator rather than as the transfer the writer may have
/// meant. None otherwise.
static std::optional<llvm::StringRef>
getTextBeforeCaret(Q::SourceRange range, const Q::Diags &diags) {
  llvm::SMLoc start = range.getStart();
  llvm::SMLoc after = range.getEnd();
  if (!start.isValid() || !after.isValid() || !diags.getTokenEndAdjuster())
    return std::nullopt;
  diags.getTokenEndAdjuster()(after);
  unsigned id = diags.findBufferContaining(after);
  if (!id || diags.findBufferContaining(start) != id)
    return std::nullopt;
  llvm::StringRef buffer =
      diags.getSourceMgr().getMemoryBuffer(id)->getBuffer();
  const char *from = start.getPointer();
  const char *at = after.getPointer();
  if (from < buffer.begin() || at < from || at >= buffer.end() || *at != '^')
    return std::nullopt;
  return llvm::StringRef(from, at - from);
}

CValue IREmitter::emitCopyOfValue(ASTExprAnd<CValue> value, ExprDest &dest) {
  CValue current = value.ir;
  const ExprNode *expr = value.expr;
  if (!current) {
    dest.resetForError(*this);
    return {};
  }
  // A copy of compile-time memory is the compile-time value it holds.
  if (isComptimeMemory(current))
    current = getComptimeMemoryPayload(current);
  SharedState &state = getSharedState();
  llvm::SMLoc loc = expr->getLoc();
  ASTType type = current.getRValueType();

  if (DLValue deferred = current.getIfDLValue()) {
    AnyValue loaded = deferred->emitLoad(dest, *this);
    if (!loaded)
      resetIfSpecified(dest, *this);
    return emitCValue({loaded, expr}, dest);
  }
  PValue constant = current.getIfPValue();
  bool registerPassable = type.isRegisterPassable(loc, state);
  if (constant && registerPassable)
    return emitCResult(emitPValueToSRValue({constant, expr}, dest.getContext()),
                       expr, dest);

  if (type.isTrivial(loc, state)) {
    if (SBValue borrowed = current.getIfSBValue()) {
      current = SRValue(borrowed.get());
    } else if (current.isMValue()) {
      if (!builder) {
        emitErrorForDynamicValueInParameter(expr);
        dest.resetForError(*this);
        return {};
      }
      current = SRValue(RefLoadOp::create(*builder, expr->getLocation(*this),
                                          current.getMValueReference())
                            .getResult());
    }
    return emitCResult(current, expr, dest);
  }

  bool nonDefaultSpace = dest.isNonDefaultAddressSpace();
  if (current.isMValue() && (nonDefaultSpace || !registerPassable) &&
      type.isProvablyImplicitlyTriviallyCopyable(loc, state, &decl)) {
    if (!builder) {
      emitErrorForDynamicValueInParameter(expr);
      dest.resetForError(*this);
      return {};
    }
    MLValue memory = dest.getMLValueForResult(loc, type, *this);
    if (!memory) {
      resetIfSpecified(dest, *this);
      return {};
    }
    MemcpyOp::create(*builder, expr->getLocation(*this),
                     current.getMValueReference(), memory.get());
    return emitCResult(MRValue(memory.get()), expr, dest);
  }

  if (nonDefaultSpace) {
    state.emitError(loc, "value of type ")
        << type << " cannot be copied into a non-default address space"
        << expr->getRange();
    dest.resetForError(*this);
    return {};
  }

  if (constant) {
    SRValue materialized =
        emitPValueToSRValue({constant, expr}, dest.getContext());
    if (!materialized) {
      dest.resetForError(*this);
      return {};
    }
    MLValue memory = dest.getMLValueForResult(loc, type, *this);
    if (!memory) {
      resetIfSpecified(dest, *this);
      return {};
    }
    mlir::Value stored = emitRebindOpIfNeeded(
        materialized.get(), memory.getType().getReferenceElementType(), loc);
    RefStoreOp::create(*builder, expr->getLocation(*this), stored,
                       memory.get());
    return emitCResult(MRValue(memory.get()), expr, dest);
  }

  if (type.isImplicitlyCopyable(loc, state, &decl)) {
    CallOperands operands(CallSyntax::kImplicitCopy, expr, std::move(dest));
    operands.add(mlir::StringAttr::get(type.getMlirType().getContext(), "copy"),
                 {AnyValue(current), expr}, ArgUnpackStyle::kKeyword);
    return emitConstructorCall(type, std::move(operands));
  }

  bool movable = type.isMovable(loc, state, &decl);
  bool explicitlyCopyable = type.isExplicitlyCopyable(loc, state, &decl);
  Q::SourceRange range = expr->getRange();
  if (current.isKindIn(VariantValueStorageBase::kRValueKinds) && !movable &&
      !explicitlyCopyable) {
    state.emitError(loc, "value of type ")
        << type << " cannot be copied or moved; consider conforming it to "
        << "'Movable'" << range;
  } else {
    ZarnInflightDiag diag = state.emitError(loc, "value of type ");
    diag << type << " cannot be implicitly"
         << " copied, it does not conform to 'ImplicitlyCopyable'" << range;
    const ExprNode *givenUp = getGivenUpBase(expr);
    if (givenUp) {
      // The field lies in a value that ends as a whole; a '^' after it
      // would leave that value partly moved out.
      diag.attachNote(loc) << "consider transferring the value with '^'; a "
                              "field of the value '"
                           << getSourceText(givenUp, state)
                           << "' gives up ends with that value, so move the "
                              "field out in a method that takes 'deinit self'";
    } else if ((movable && !current.isMValue()) ||
               isTransferablePlace(current)) {
      // `c^ + 1` reads as `c ^ +1`: a caret before an operand is the
      // exclusive or.
      if (std::optional<llvm::StringRef> text =
              getTextBeforeCaret(range, state);
          text && !text->empty() && text->size() <= 40 && !text->contains('\n'))
        diag.attachNote(loc)
            << "consider transferring the value with '^'; the '^' after '"
            << *text << "' is an exclusive or with what follows, so write '("
            << *text << "^)'";
      else
        diag.attachNote(loc)
            << "consider transferring the value with '^'"
            << Q::FixIt::insertAfterToken(range.getEnd(), "^", state);
    } else if (movable && isReadOnlyArgument(current)) {
      // Only an argument named alone: a receiver, or a part of one, is no
      // argument the caller hands over.
      if (const auto *name = llvm::dyn_cast<DeclRefNode>(expr);
          name && name->name.name != "self")
        diag.attachNote(loc)
            << "consider transferring the value with '^'; '" << name->name.name
            << "' is read-only here, so take the argument as 'var' to "
               "transfer it";
    }
    if (explicitlyCopyable) {
      diag.attachNote(loc) << "you can copy it explicitly with '.copy()'";
      // A loop's element has no expression to copy: the loop is rewritten
      // so that its body copies it.
      if (!bindsLoopElements())
        diag << Q::FixIt::insertAfterToken(range.getEnd(), ".copy()", state);
      for (const Q::FixIt &fixIt : getLoopElementCopyFixIts())
        diag << fixIt;
    }
  }
  dest.resetForError(*this);
  return {};
}

//===----------------------------------------------------------------------===//
// Stores
//===----------------------------------------------------------------------===//

/// Later lookups of the variable see its type refined by the conformances
/// its scope assumes.
static void maybeApplyTypeRefinement(VarDeclOp var, ASTDecl &decl,
                                     mlir::OpBuilder &builder) {
  RefType slotType = var.getType();
  mlir::Type element = slotType.getElementType();
  auto storedRef = llvm::dyn_cast<RefType>(element);
  if (storedRef)
    element = storedRef.getElementType();
  ASTType refined = maybeRefineTypeWithAssumptions(element, decl);
  if (refined.getMlirType() == element || var.getKind() == VarDeclKind::synth)
    return;
  ASTDecl::NameTable *table = decl.getNameTable();
  ASTDecl::DeclList *entries = table ? &(*table)[var.getNameAttr()] : nullptr;
  ASTDecl **entry = nullptr;
  if (entries)
    for (ASTDecl *&candidate : *entries)
      if (candidate->getOp() == var.getOperation())
        entry = &candidate;
  assert(entry && "non-synthetic VarDeclOp should have a matching ASTDecl");
  mlir::OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointAfter(var);
  mlir::Location loc = var.getLoc();
  // The entry names the rebinding; a lookup reads its reference as the
  // variable's memory.
  RebindOp rebound;
  if (storedRef) {
    mlir::Value stored = RefLoadOp::create(builder, loc, var.getResult());
    rebound = RebindOp::create(builder, loc, storedRef.getWithElement(refined),
                               stored);
  } else {
    rebound = RebindOp::create(builder, loc, slotType.getWithElement(refined),
                               var.getResult());
  }
  (*entry)->replaceValue(DeclValue(rebound.getOperation()));
}

/// Runs the refinement on the variable whose slot is `ref`, when it is one.
void IREmitter::refineDestinationVariable(mlir::Value ref) {
  if (!builder || !ref)
    return;
  if (auto var = ref.getDefiningOp<VarDeclOp>())
    maybeApplyTypeRefinement(var, decl, *builder);
}

CValue IREmitter::emitStoreToLValue(ASTExprAnd<CValue> value, LValue place,
                                    ExprContext context) {
  CValue current = value.ir;
  const ExprNode *expr = value.expr;
  if (!current || !place)
    return {};
  SharedState &state = getSharedState();
  llvm::SMLoc loc = expr->getLoc();
  ASTType type = current.getRValueType();
  ASTType placeType = place.getRValueType();

  if (mlir::Type target = type.getNonmaterializableTarget(state);
      target && ASTType(target).isEqualCanon(placeType)) {
    ASTExprAnd<AnyValue> operand{AnyValue(current), expr};
    CallOperands operands(CallSyntax::kTypeCall, expr, ExprDest(place, context),
                          operand);
    return emitConstructorCall(target, std::move(operands));
  }
  assert(type.isEqualCanon(placeType) && "Types should match");

  if (DLValue deferred = place.getIfDLValue())
    return deferred->emitStore({current, expr}, *this);

  if (RLValue slotPlace = place.getIfRLValue()) {
    mlir::Value slot = slotPlace.get();
    auto var = slot.getDefiningOp<VarDeclOp>();
    assert(var &&
           (var.getKind() == VarDeclKind::ref ||
            var.getKind() == VarDeclKind::bind) &&
           "not a ref or bind to initialize!");
    // A `ref` loop target that the iterator hands an owned value to cannot
    // name the element: it holds the copy, like a plain target, and may
    // only read it, since a change would be lost with the copy.
    bool loopElementCopy = var.getKind() == VarDeclKind::ref &&
                           bindsLoopElements() && current.getIfMRValue();
    if (loopElementCopy)
      markLoopElementCopy(var);
    // A temporary gets storage of its own: a reference into it would
    // outlive it. An owned value in memory (an element moved out of a
    // tuple temporary) is one too.
    if (loopElementCopy || (var.getKind() == VarDeclKind::bind &&
                            (!current.isMValue() || current.getIfMRValue()))) {
      var.setKind(VarDeclKind::bound);
      var.changeElementType(type.getMlirType());
      refineDestinationVariable(slot);
      ExprDest slotDest(LValue(MLValue(var.getResult())), context);
      BValue stored = emitBValue({AnyValue(current), expr}, slotDest);
      resetIfSpecified(slotDest, *this);
      if (!stored)
        return {};
      return MBValue(var.getResult());
    }
    // A reference to an owned value in memory would outlive it when the
    // value's storage is a temporary's (an element moved out of a tuple
    // temporary ends with the tuple): the name holds the value itself.
    if (var.getKind() == VarDeclKind::ref && current.getIfMRValue()) {
      var.setKind(VarDeclKind::var);
      var.changeElementType(type.getMlirType());
      return emitStoreToLValue(value, LValue(MLValue(var.getResult())),
                               context);
    }
    if (var.getKind() == VarDeclKind::bind) {
      var.setKind(VarDeclKind::ref);
      mlir::Value ref = current.getMValueReference();
      if (!current.getMValueType().isMutableKnown(false)) {
        if (!builder)
          return emitErrorForDynamicValueInParameter(expr), CValue();
        ref = RefImmutOp::create(*builder, expr->getLocation(*this), ref);
      }
      current = MBValue(ref);
    }
    mlir::Value ref = emitRefValue({AnyValue(current), expr}, EC_RefBinding);
    if (!ref)
      return {};
    if (!builder)
      return emitErrorForDynamicValueInParameter(expr), CValue();
    var.changeElementType(ref.getType());
    RefStoreOp::create(*builder, expr->getLocation(*this), ref,
                       var.getResult());
    refineDestinationVariable(var.getResult());
    return CValue::getMValueForRef(ref);
  }

  MLValue memoryPlace = place.getIfMLValue();
  assert(memoryPlace && "No other known LValue");
  mlir::Value destRef = memoryPlace.get();
  auto destType = llvm::cast<RefType>(destRef.getType());
  bool registerPassable = type.isRegisterPassable(loc, state);
  bool defaultSpace = destType.isDefaultAddrSpace();
  if (!defaultSpace &&
      !type.isProvablyImplicitlyTriviallyCopyable(loc, state, &decl)) {
    state.emitError(loc, "value of type ")
        << type << " cannot be copied or moved into a non-default address space"
        << expr->getRange();
    return {};
  }
  bool ownedAtRunTime =
      current.isKindIn(VariantValueStorageBase::kRValueKinds) &&
      !current.getIfPValue();
  if (ownedAtRunTime && (defaultSpace || registerPassable)) {
    if (registerPassable) {
      SRValue reg = emitSRValue({AnyValue(current), expr}, context, type);
      if (!reg)
        return {};
      if (!builder)
        return emitErrorForDynamicValueInParameter(expr), CValue();
      mlir::Value stored =
          emitRebindOpIfNeeded(reg.get(), destType.getElementType(), loc);
      RefStoreOp::create(*builder, expr->getLocation(*this), stored, destRef);
      refineDestinationVariable(destRef);
      if (type.isTrivial(loc, state))
        return SBValue(stored);
      return MBValue(destRef);
    }
    if (!type.isMovable(loc, state, &decl)) {
      state.emitError(loc, "cannot transfer value into destination, because ")
          << type << " doesn't conform to 'Movable'";
      return {};
    }
    CallOperands operands(CallSyntax::kImplicitMove, expr,
                          ExprDest(LValue(memoryPlace), context));
    operands.add(mlir::StringAttr::get(destRef.getContext(), "move"),
                 {AnyValue(current), expr}, ArgUnpackStyle::kKeyword);
    if (!emitConstructorCall(type, std::move(operands)))
      return {};
    refineDestinationVariable(destRef);
    return MBValue(destRef);
  }

  ExprDest copyDest(place, context);
  CValue copy = emitCopyOfValue({current, expr}, copyDest);
  if (!copy) {
    resetIfSpecified(copyDest, *this);
    return {};
  }
  resetIfSpecified(copyDest, *this);
  refineDestinationVariable(destRef);
  return copy;
}

//===----------------------------------------------------------------------===//
// Variables and retyping
//===----------------------------------------------------------------------===//

VarDeclOp IREmitter::emitVarDecl(const llvm::Twine &name, mlir::Type type,
                                 mlir::Location loc, VarDeclKind kind) {
  if (!builder) {
    emitErrorForDynamicValueInParameter(loc);
    return {};
  }
  llvm::SmallString<32> text;
  llvm::StringRef nameText = name.toStringRef(text);
  mlir::StringAttr origin = decl.mangleParamName(nameText);
  return VarDeclOp::create(*builder, loc, type, nameText, origin.getValue(),
                           kind);
}

VarDeclOp IREmitter::emitVarDecl(mlir::StringAttr name, mlir::Type type,
                                 mlir::Location loc, VarDeclKind kind) {
  return emitVarDecl(name.getValue(), type, loc, kind);
}

VarDeclOp IREmitter::emitVarDeclAtDeclPoint(const llvm::Twine &name,
                                            mlir::Type type, mlir::Location loc,
                                            VarDeclKind kind) {
  mlir::OpBuilder &point = getDeclBuilder();
  VarDeclOp var = IREmitter(decl, point).emitVarDecl(name, type, loc, kind);
  if (!var)
    return var;
  // A body that held nothing when its statements began has its declaration
  // point at its end, behind the statements: the variable moves to the top,
  // after the variables declared there before it, so that it dominates its
  // uses.
  mlir::Block::iterator at = point.getInsertionPoint();
  if (at == point.getInsertionBlock()->end() || !llvm::isa<EndFnOp>(*at))
    return var;
  auto declaredHere = [&](mlir::Operation *op) {
    auto other = llvm::dyn_cast<VarDeclOp>(op);
    return other && other.getKind() == kind;
  };
  mlir::Operation *anchor = &point.getInsertionBlock()->front();
  while (anchor != var && declaredHere(anchor))
    anchor = anchor->getNextNode();
  if (anchor != var)
    var->moveBefore(anchor);
  return var;
}

mlir::Value IREmitter::emitRebindOpIfNeeded(mlir::Value value,
                                            mlir::Type target,
                                            llvm::SMLoc loc) {
  if (!value || value.getType() == target)
    return value;
  assert(builder && "retyping emits IR");
  mlir::Location irLoc = getSharedState().translateLocation(loc);
  auto targetRef = llvm::dyn_cast<RefType>(target);
  while (auto sourceRef = llvm::dyn_cast<RefType>(value.getType())) {
    if (!targetRef || sourceRef == targetRef)
      break;
    assert(
        !(sourceRef.isMutableKnown(false) && targetRef.isMutableKnown(true)) &&
        "Rebind is introducing mutability");
    assert(isEqualCanon(sourceRef.getAddressSpace(),
                        targetRef.getAddressSpace()) &&
           "rebind cannot change address space");
    if (!sourceRef.isMutableKnown(false) && targetRef.isMutableKnown(false)) {
      value = RefImmutOp::create(*builder, irLoc, value);
      continue;
    }
    if (!isEqualCanon(sourceRef.getOrigin(), targetRef.getOrigin())) {
      value = RefUpcastOp::create(
          *builder, irLoc, sourceRef.getWithOrigin(targetRef.getOrigin()),
          value);
      continue;
    }
    break;
  }
  if (value.getType() == target)
    return value;
  return RebindOp::create(*builder, irLoc, target, value);
}

CValue IREmitter::rebindValue(ASTExprAnd<CValue> value, mlir::Type target) {
  CValue current = value.ir;
  if (PValue constant = current.getIfPValue()) {
    if (constant.get().getType() == target)
      return current;
    return PValue(
        ParamOperatorAttr::get(POC::rebind, {constant.get()}, target));
  }
  if (DLValue deferred = current.getIfDLValue()) {
    deferred->setType(target);
    return current;
  }
  if (!builder)
    return emitErrorForDynamicValueInParameter(value.expr), CValue();
  llvm::SMLoc loc = value.expr->getLoc();
  switch (current.getKind()) {
  case IRValueKind::MLValue:
    return MLValue(emitRebindOpIfNeeded(current.getMlirValue(), target, loc));
  case IRValueKind::MRValue:
    return MRValue(emitRebindOpIfNeeded(current.getMlirValue(), target, loc));
  case IRValueKind::MBValue:
    return MBValue(emitRebindOpIfNeeded(current.getMlirValue(), target, loc));
  case IRValueKind::MBPValue:
    return MBPValue(emitRebindOpIfNeeded(current.getMlirValue(), target, loc));
  case IRValueKind::SBValue:
    return SBValue(emitRebindOpIfNeeded(current.getMlirValue(), target, loc));
  case IRValueKind::SRValue:
    return SRValue(emitRebindOpIfNeeded(current.getMlirValue(), target, loc));
  default:
    llvm_unreachable("Unknown value kind");
  }
}

//===----------------------------------------------------------------------===//
// Error slots and returns
//===----------------------------------------------------------------------===//

/// The error slot of a raising function: its second-to-last input.
static mlir::Value getFunctionErrorSlot(FnOp fn) {
  size_t numInputs = fn.getFuncTypeGenerator().getBody().getArguments().size();
  mlir::Block &entry = fn.getBodyRegion().front();
  assert(numInputs >= 2 && numInputs <= entry.getNumArguments() &&
         "a raising function has an error slot");
  return entry.getArgument(numInputs - 2);
}

MLValue IREmitter::findNearestErrorSlot() {
  assert(builder && "finding an error slot needs an insertion point");
  mlir::Operation *handler = findOpProcessingRaise(builder->getBlock());
  if (!handler)
    return {};
  if (auto fn = llvm::dyn_cast<FnOp>(handler))
    return MLValue(getFunctionErrorSlot(fn));
  auto tryOp = llvm::cast<TryOp>(handler);
  return tryOp.getErr() ? MLValue(tryOp.getErr()) : MLValue();
}

void IREmitter::checkInferredErrorType(ASTType error, llvm::SMLoc loc) {
  assert(builder && "checking an error type needs an insertion point");
  CachedOriginFinder &finder = getSharedState().getOriginFinder();
  llvm::SmallVector<mlir::TypedAttr, 3> origins =
      finder.findOriginsIn(error.getMlirType(), {});
  if (origins.empty())
    return;
  mlir::Operation *handler = findOpProcessingRaise(builder->getBlock());
  assert(handler && "an inferred error has a handler");
  auto tryOp = llvm::dyn_cast<TryOp>(handler);
  if (!tryOp)
    return;
  llvm::SmallPtrSet<mlir::Attribute, 4> captured;
  for (mlir::TypedAttr origin : origins)
    captured.insert(OriginType::stripMutCastAndRebind(origin));
  SharedState &state = getSharedState();
  for (mlir::Block &block : tryOp.getTryRegion())
    for (mlir::Operation &top : block)
      top.walk([&](VarDeclOp var) {
        mlir::TypedAttr origin = var.getType().getOrigin();
        if (!captured.contains(OriginType::stripMutCastAndRebind(origin)))
          return;
        ZarnInflightDiag diag = state.emitError(loc, "inferred error type ");
        diag << error << " captures origin ";
        if (var.getKind() == VarDeclKind::synth)
          diag << "of temporary";
        else
          diag << "'" << ASTType::getOriginAsString(origin, &state) << "'";
        diag << " from within try body; it is not in scope in except body";
        diag.attachNote(var.getLoc()) << "origin declared here";
      });
}

TryOp IREmitter::findTryWithoutExcept() {
  assert(builder && "finding a try needs an insertion point");
  // A `with` statement's construct (warnings suppressed) has no clause to
  // add; a `try` statement's own is marked unreachable when it catches
  // nothing.
  for (mlir::Region *region = builder->getBlock()->getParent();
       region && !llvm::isa<FnOp>(region->getParentOp());
       region = region->getParentOp()->getParentRegion()) {
    auto tryOp = llvm::dyn_cast<TryOp>(region->getParentOp());
    if (!tryOp || region != &tryOp.getTryRegion() ||
        tryOp.getSuppressWarnings())
      continue;
    mlir::Region &except = tryOp.getExceptRegion();
    if (!except.empty() && !except.front().empty() &&
        llvm::isa<UnreachableOp>(except.front().front()))
      return tryOp;
  }
  return {};
}

void IREmitter::noteInferredErrorType(ZarnInflightDiag &diag, MLValue slot,
                                      ASTType other, const ExprNode *site) {
  auto var = slot.get().getDefiningOp<VarDeclOp>();
  if (!var)
    return;
  TryOp tryOp;
  for (mlir::Operation *user : var->getUsers())
    if (auto candidate = llvm::dyn_cast<TryOp>(user);
        candidate && candidate.getErr() == var.getResult())
      tryOp = candidate;
  if (!tryOp)
    return;
  // The first operation of the body that writes the variable is where the
  // first raise (or raising call) gave it its type.
  mlir::Operation *first = nullptr;
  tryOp.getTryRegion().walk<mlir::WalkOrder::PreOrder>(
      [&](mlir::Operation *op) {
        if (!llvm::is_contained(op->getOperands(), var.getResult()))
          return mlir::WalkResult::advance();
        first = op;
        return mlir::WalkResult::interrupt();
      });
  if (!first)
    return;
  ASTType inferred = var.getType().getElementType();
  diag.attachNote(first->getLoc())
      << "the 'try' takes its error type " << inferred
      << " from the first error raised in its body, here";
  PValue placeholder(UnboundAttr::get(inferred.getMlirType()));
  if (other && !other.isTypeCheckErrorType() &&
      canImplicitlyConvertToType({placeholder, site}, other, decl, {}))
    diag << "; raising " << other
         << " here instead gives the 'try' that error type";
}

void IREmitter::emitNormalReturn(llvm::SMLoc loc, mlir::Value value,
                                 bool endFunction) {
  assert(builder && "a return needs an insertion point");
  if (!value) {
    mlir::Operation *parent = builder->getBlock()->getParentOp();
    auto fn = llvm::dyn_cast<FnOp>(parent);
    if (!fn)
      fn = parent->getParentOfType<FnOp>();
    assert(fn && "a return is emitted inside a function");
    std::optional<llvm::StringRef> named = fn.getNamedResult();
    if (named && !fn.getFuncTypeGenerator().getBody().hasMemoryOnlyResult()) {
      ASTDecl *fnDecl = decl.getNearestDeclOfType<FnOp>();
      assert(fnDecl && "a function body has its declaration");
      llvm::ArrayRef<ASTDecl *> found = fnDecl->lookupInCurrentScope(*named);
      assert(found.size() == 1 && "the named result is declared once");
      mlir::Operation *resultOp = found.front()->getOp();
      assert(resultOp && resultOp->getNumResults() == 1 &&
             "a named result lives in memory");
      MLValue memory(resultOp->getResult(0));
      SyntheticNode node(fnDecl->getLoc(), AnyValue());
      SRValue reg = emitSRValue({MRValue(memory.get()), &node}, EC_ReturnValue);
      if (!reg)
        return;
      value = reg.get();
    }
  }
  mlir::ImplicitLocOpBuilder returnBuilder(
      getSharedState().translateLocation(loc), *builder);
  emitNormalReturn(returnBuilder, value, endFunction);
}

void IREmitter::emitNormalReturn(mlir::ImplicitLocOpBuilder &builder,
                                 mlir::Value value, bool endFunction) {
  mlir::Operation *parent = builder.getBlock()->getParentOp();
  auto fn = llvm::dyn_cast<FnOp>(parent);
  if (!fn)
    fn = parent->getParentOfType<FnOp>();
  assert(fn && "a return is emitted inside a function");
  FuncType fnType = fn.getFuncTypeGenerator().getBody();
  mlir::Block &entry = fn.getBodyRegion().front();
  mlir::MLIRContext *context = builder.getContext();
  if (value) {
    mlir::Type resultType = fn.getFunctionType().getResult(0);
    if (value.getType() != resultType)
      value = RebindOp::create(builder, resultType, value);
  } else {
    bool storedNone = false;
    if (fnType.hasMemoryOnlyResult() &&
        ASTType(getUserResultType(fn)).isNoneType()) {
      assert(fnType.getArgConventions().back() == ArgConvention::byref_result &&
             "a memory-only result comes last");
      value = ParamConstantOp::create(builder, NoneAttr::get(context));
      RefStoreOp::create(builder, value,
                         entry.getArgument(entry.getNumArguments() - 1));
      storedNone = true;
    }
    if (bitEnumContainsAny(fnType.getFnEffects(), FnEffects::throws))
      value = ParamConstantOp::create(
          builder,
          context->getLoadedDialect<BROXDialect>()->getScalarBool(false));
    else if (!storedNone)
      value = ParamConstantOp::create(builder, NoneAttr::get(context));
  }
  for (auto [convention, argument] :
       llvm::zip(fnType.getArgConventions(), entry.getArguments()))
    if (convention == ArgConvention::deinit_mem)
      OwnershipMarkDestroyedOp::create(builder, argument);
  LIT::ReturnOp::create(builder, mlir::ValueRange{value});
  if (endFunction)
    EndFnOp::create(builder, /*unresolved=*/false);
}
