//===- DLValues.cpp - Assignment targets that are not memory -------------===//

#include "BROX/ZarnParser/Emit/DLValues.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Discard
//===----------------------------------------------------------------------===//

DiscardDLValue::DiscardDLValue(ASTType type, const ExprNode *node)
    : BaseDLValue(type, node) {}

void DiscardDLValue::print(llvm::raw_ostream &os) const {
  os << "discard pattern, type=" << getType();
}

CValue DiscardDLValue::emitLoad(ExprDest &dest, IREmitter &emitter) const {
  ZarnInflightDiag diag = emitter.getSharedState().emitError(
      getNode()->getLoc(), "cannot read from discard pattern '_'");
  diag.addSourceRange(getNode()->getRange());
  dest.resetForError(emitter);
  return {};
}

CValue DiscardDLValue::emitStore(ASTExprAnd<CValue> value,
                                 IREmitter &emitter) const {
  // Assumptions do not refine value types yet, so the value is consumed
  // with the type it has.
  if (mlir::Value ssa = value.ir.getMlirValue()) {
    SharedState &state = emitter.getSharedState();
    mlir::Location loc = state.translateLocation(getNode()->getLoc());
    // An owned value in memory (`_ = value^`) ends here, as it would in a
    // call that takes it: its place is uninitialised afterwards.
    if (value.ir.getIfMRValue())
      OwnershipDiscardOp::create(emitter.getBuilder(), loc, ssa);
    else
      OwnershipUseOp::create(emitter.getBuilder(), loc, ssa);
    return value.ir;
  }
  return emitter.emitRValue({AnyValue(value.ir), value.expr}, EC_Assignment,
                            getType());
}

//===----------------------------------------------------------------------===//
// Stored field of a deferred base
//===----------------------------------------------------------------------===//

StoredAttributeRefDLValue::StoredAttributeRefDLValue(ASTExprAnd<DLValue> base,
                                                     StructFieldOp field,
                                                     ASTType type,
                                                     const ExprNode *node)
    : BaseDLValue(type, node), base(std::move(base)), field(field) {}

void StoredAttributeRefDLValue::print(llvm::raw_ostream &os) const {
  os << "stored attr '" << StructFieldOp(field).getName() << "' : ";
  base.ir->print(os);
}

CValue StoredAttributeRefDLValue::emitLoad(ExprDest &dest,
                                           IREmitter &emitter) const {
  ExprDest baseDest(dest.getContext());
  CValue loaded = base.ir->emitLoad(baseDest, emitter);
  if (!loaded) {
    dest.resetForError(emitter);
    return {};
  }
  return AttributeRefNode::emitStoredFieldRef({loaded, base.expr}, field,
                                              getNode(), dest, emitter);
}

CValue StoredAttributeRefDLValue::emitStore(ASTExprAnd<CValue> value,
                                            IREmitter &emitter) const {
  if (!emitter.hasBuilder()) {
    emitter.emitErrorForDynamicValueInParameter(getNode());
    return {};
  }
  ExprDest baseDest(EC_AttributeBase);
  CValue loaded = base.ir->emitLoad(baseDest, emitter);
  if (!loaded)
    return {};
  SharedState &state = emitter.getSharedState();
  mlir::Location loc = state.translateLocation(getNode()->getLoc());

  // A base that loads as a reference is written in place.
  if (MLValue place = loaded.getIfMLValue()) {
    auto fieldRef =
        RefStructGEROp::create(emitter.getBuilder(), loc, place.get(), field);
    CValue stored = emitter.emitStoreToLValue(
        value, LValue(MLValue(fieldRef.getResult())), EC_AttributeBase);
    if (!stored)
      return {};
    return MBValue(place.get());
  }

  MRValue temporary =
      emitter.emitMRValue({AnyValue(loaded), base.expr}, EC_AttributeBase);
  if (!temporary)
    return {};
  auto fieldRef =
      RefStructGEROp::create(emitter.getBuilder(), loc, temporary.get(), field);
  if (!emitter.emitStoreToLValue(value, LValue(MLValue(fieldRef.getResult())),
                                 EC_AttributeBase))
    return {};
  return base.ir->emitStore({CValue(temporary), getNode()}, emitter);
}

//===----------------------------------------------------------------------===//
// Getter and setter access
//===----------------------------------------------------------------------===//

SubscriptDLValue::SubscriptDLValue(PValue getter, mlir::StringAttr valueKeyword,
                                   CallOperands &&operands, ASTType type)
    : BaseDLValue(type, operands.getExpr()), getter(getter),
      valueKeyword(valueKeyword), operands(std::move(operands)) {}

void SubscriptDLValue::print(llvm::raw_ostream &os) const {
  os << (llvm::isa<SubscriptNode>(operands.getExpr()) ? "(subscript): "
                                                      : "(attribute): ")
     << getType() << " ";
}

CallOperands SubscriptDLValue::replayOperands(ExprDest &&dest) const {
  CallOperands copy(operands.getSyntax(), operands.getExpr(), std::move(dest));
  llvm::ArrayRef<OperandValue> stored = operands.getOperands();
  // Each replay reads the places as they were where they were written.
  if (operands.hasSelfOperand()) {
    copy.setSelfReadPoint(stored.front().readPoint);
    copy.addSelf(stored.front().value);
    stored = stored.drop_front();
  }
  for (const OperandValue &operand : stored) {
    copy.add(operand.keyword, operand.value, operand.unpackStyle);
    copy.getOperands().back().readPoint = operand.readPoint;
  }
  return copy;
}

CValue SubscriptDLValue::emitLoad(ExprDest &dest, IREmitter &emitter) const {
  if (!getter) {
    ZarnInflightDiag diag = emitter.getSharedState().emitError(
        getNode()->getLoc(), "cannot read from set-only value of type ");
    diag << getType() << getNode()->getRange();
    dest.resetForError(emitter);
    return {};
  }
  return emitter.emitIndirectCall(CValue(getter),
                                  replayOperands(std::move(dest)));
}

CValue SubscriptDLValue::emitStore(ASTExprAnd<CValue> value,
                                   IREmitter &emitter) const {
  CallOperands call = replayOperands(ExprDest(EC_Assignment));
  call.add(valueKeyword, {AnyValue(value.ir), value.expr},
           ArgUnpackStyle::kKeyword);
  llvm::StringRef setter = llvm::isa<SubscriptNode>(operands.getExpr())
                               ? "__setitem__"
                               : "__setattr__";
  return emitter.emitNamedMethodCall(setter, std::move(call));
}

//===----------------------------------------------------------------------===//
// Tuple of targets
//===----------------------------------------------------------------------===//

TupleDLValue::TupleDLValue(llvm::ArrayRef<ASTExprAnd<AnyValue>> elements,
                           ASTType type, const ExprNode *node)
    : BaseDLValue(type, node), elements(elements) {
  for (const ASTExprAnd<AnyValue> &element : this->elements)
    if (!element.ir.isKindIn(AnyValue::kLValueKinds))
      llvm::report_fatal_error("element must be an lvalue");
}

void TupleDLValue::print(llvm::raw_ostream &os) const {
  os << "(tuple lvalue): " << getType() << " ";
}

CValue TupleDLValue::emitLoad(ExprDest &dest, IREmitter &emitter) const {
  return emitter.emitConstructorCall(
      getType(), CallOperands(CallSyntax::kTypeCall, getNode(), std::move(dest),
                              elements));
}

/// Moves the element that `access` reads out of its tuple into `dest`: the
/// element's place, reached through the tuple's getter, is taken as an
/// owned value that leaves the place empty.
static bool emitElementMove(const ExprNode *node, const SubscriptNode *access,
                            ASTExprAnd<CValue> tuple, const Operand &index,
                            const ASTExprAnd<AnyValue> &target, ExprDest &dest,
                            IREmitter &emitter) {
  ExprDest placeDest(EC_TupleElement);
  AnyValue place = emitGetterSetterAccess(access, tuple, llvm::ArrayRef(index),
                                          placeDest, emitter);
  if (!place)
    return false;
  CValue element = place.getIfCValue();
  // An element that is not in memory has no place to move out of.
  if (!element || !element.isMValue())
    return bool(emitter.emitResult(place, target.expr, dest));
  mlir::Location loc = node->getLocation(emitter);
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Value reference = element.getMValueReference();
  mlir::Value pointer = RefToPointerOp::create(builder, loc, reference);
  // The taken element still names its place in the tuple, seen as writable:
  // a reference that could be any memory would count as a use of every live
  // value and keep each one alive until here.
  mlir::TypedAttr origin = OriginMutCastAttr::get(
      llvm::cast<RefType>(reference.getType()).getOrigin(),
      /*isMutable=*/true);
  auto taken = RefFromPointerOp::create(builder, loc, pointer, origin,
                                        /*startUninit=*/false,
                                        /*endUninit=*/true);
  return bool(emitter.emitResult(AnyValue(MRValue(taken.getResult())),
                                 target.expr, dest));
}

CValue TupleDLValue::emitStore(ASTExprAnd<CValue> value,
                               IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  ASTType valueType = value.ir.getRValueType();
  auto report = [&](const llvm::Twine &message) -> ZarnInflightDiag {
    ZarnInflightDiag diag = state.emitError(getNode()->getLoc(), message);
    if (value.expr)
      diag.addSourceRange(value.expr->getRange());
    diag.addSourceRange(getNode()->getRange());
    return diag;
  };

  if (getType().getDecl(state) != valueType.getDecl(state)) {
    if (!valueType.isTypeCheckErrorType())
      report("cannot unpack value of type ") << valueType << " into a tuple";
    return {};
  }
  llvm::ArrayRef<mlir::TypedAttr> bindings = valueType.getParamBindings();
  if (bindings.size() != 2)
    llvm::report_fatal_error("a tuple type has its element types and their "
                             "type list as bindings");
  auto types = llvm::dyn_cast<Q::BROX::ParamListAttr>(bindings.front());
  if (!types) {
    report("cannot unpack value of parametric tuple type ")
        << valueType << " into a fixed arity";
    return {};
  }
  if (types.getValues().size() != elements.size()) {
    report("cannot unpack tuple value with ")
        << types.getValues().size() << " elements into tuple binding with "
        << elements.size() << " elements";
    return {};
  }

  // A tuple that is an owned temporary (a call's result, a literal) gives
  // its elements up: each is moved into its target, and the emptied tuple
  // is not destroyed. Any other tuple is read, its elements copied.
  MRValue owned = value.ir.getIfMRValue();
  BValue borrowed =
      emitter.emitBValue({AnyValue(value.ir), value.expr}, EC_TupleElement);
  if (!borrowed)
    return {};
  mlir::MLIRContext *context = state.getContext();
  for (auto [index, target] : llvm::enumerate(elements)) {
    auto indexAttr =
        mlir::IntegerAttr::get(mlir::IndexType::get(context), int64_t(index));
    CValue indexValue = emitter.emitInt(
        {AnyValue(PValue(indexAttr)), target.expr}, EC_TupleElement);
    // The element is read through the tuple's getter and delivered into
    // the target's own place, so each target stores it its own way.
    ExprDest elementDest(target.ir.getIfLValue(), EC_TupleElement);
    if (!indexValue) {
      elementDest.resetForError(emitter);
      return {};
    }
    // Read as the subscript `value[index]` would be, so that a tuple whose
    // elements are reached by a compile-time getter is unpacked too.
    llvm::SMLoc loc = getNode()->getLoc();
    SubscriptNode access(const_cast<ExprNode *>(getNode()), loc, {}, loc);
    SyntheticNode indexNode(loc, AnyValue(indexValue));
    Operand operand(&indexNode, loc, ArgUnpackStyle::kPositional);
    if (owned) {
      if (!emitElementMove(getNode(), &access, {CValue(borrowed), value.expr},
                           operand, target, elementDest, emitter)) {
        elementDest.resetForError(emitter);
        return {};
      }
      continue;
    }
    if (!emitGetterSetterAccess(&access, {CValue(borrowed), value.expr},
                                llvm::ArrayRef(operand), elementDest,
                                emitter)) {
      elementDest.resetForError(emitter);
      return {};
    }
  }
  if (owned)
    OwnershipMarkConsumedOp::create(
        emitter.getBuilder(), getNode()->getLocation(emitter), owned.get());
  return borrowed;
}
