//===- OverloadSetCalls.cpp - Method, constructor and indirect calls ------===//
//
// The calls whose callee is not a named overload set: a method of the first
// operand, a type's constructors, and a value that is called (a function
// value, a function literal, or an object with "__call__"). Each ends in
// overload resolution and in the unchecked call emitter. A call in a try
// block wraps the indirect call in a `lit.try` of its own, so that the
// caller handles what the callee raises.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// Gives up a call: its destination is reset and the value is null.
static CValue failCall(IREmitter &emitter, ExprDest &dest) {
  dest.resetForError(emitter);
  return {};
}

//===----------------------------------------------------------------------===//
// Indirect calls
//===----------------------------------------------------------------------===//

/// Calls the function value `function` of signature `signature`. Operands
/// whose origins the call must supply are placed in memory once, and the
/// call is resolved again; a second request is the front end's fault.
static CValue emitFunctionValueCall(IREmitter &emitter, RValue function,
                                    FnTypeGeneratorType signature,
                                    CallOperands operands, bool originsPlaced) {
  ExprDest &dest = operands.getDest();
  SharedState &state = emitter.getSharedState();
  const ExprNode *callExpr = operands.getExpr();
  OverloadSet set("callee", {}, ParamBindings(emitter.getDecl(), callExpr),
                  operands.getSyntax(), /*isErroneous=*/false);
  OverloadFitness fitness =
      OverloadFitness::evaluate(signature, nullptr, set, operands,
                                /*allowImplicitConversions=*/true);
  if (fitness.isInconclusive()) {
    llvm::SmallVector<OverloadSet::CandidateRecord, 1> records;
    records.emplace_back(nullptr, std::move(fitness));
    OverloadSet::emitInconclusiveCandidatesError(state, callExpr, "", records,
                                                 /*canDefer=*/false);
    return failCall(emitter, dest);
  }
  if (fitness.getValidity() == OverloadFitness::Validity::kInvalid) {
    ZarnInflightDiag diag =
        state.emitError(callExpr->getLoc(), "invalid indirect call: ");
    Q::addToDiagnostic(fitness.takeDiag(), diag);
    return failCall(emitter, dest);
  }

  RValue bound = function;
  const VerifiedParamBindings &verified = fitness.getParamBindings();
  if (verified.values && !verified.values.getValue().empty()) {
    if (PValue constant = function.getIfPValue()) {
      bound = PValue(verified.specializeGenerator(constant.get()));
    } else {
      SRValue reg = emitter.emitSRValue({AnyValue(function), callExpr},
                                        EC_Callee, ASTType(signature));
      if (!reg)
        return failCall(emitter, dest);
      auto bind = BindParamsOp::create(
          emitter.getBuilder(), callExpr->getLocation(emitter), reg.get(),
          verified.values.getValue(),
          getDenseBoolArrayAttr(state.getContext(),
                                verified.dischargedConstraints));
      bound = SRValue(bind.getResult());
    }
  }

  const OperandsNeedingOriginsList &needing =
      fitness.getOperandsNeedingOrigins();
  if (!needing.empty()) {
    if (originsPlaced) {
      state.emitError(callExpr->getLoc(),
                      "internal error: call operands still need origins")
          << callExpr->getRange();
      return failCall(emitter, dest);
    }
    if (mlir::failed(OverloadSet::emitOperandsNeedingOriginsToMemory(
            needing, operands, emitter)))
      return failCall(emitter, dest);
    // The placed operands change what is inferred: resolve the unbound
    // function again.
    return emitFunctionValueCall(emitter, function, signature,
                                 std::move(operands), /*originsPlaced=*/true);
  }
  return emitter.emitCallUnchecked(bound, std::move(operands));
}

CValue IREmitter::emitIndirectCall(CValue callee, CallOperands operands) {
  ExprDest &dest = operands.getDest();
  if (!callee)
    return failCall(*this, dest);
  const ExprNode *callExpr = operands.getExpr();
  mlir::Type type = SugarAttr::strip(callee.getRValueType());

  // A function literal names one function: call that function.
  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(type))
    return emitIndirectCall(
        PValue(getSharedState().getLiteralSymbolConstant(literal)),
        std::move(operands));

  auto signature = llvm::dyn_cast<FnTypeGeneratorType>(type);
  if (!signature) {
    // Any other value is an object, called through its "__call__".
    operands.addSelf({AnyValue(callee), callExpr});
    return emitNamedMethodCall("__call__", std::move(operands));
  }

  RValue function = emitRValue({AnyValue(callee), callExpr}, EC_Callee);
  if (!function)
    return failCall(*this, dest);
  return emitFunctionValueCall(*this, function, signature, std::move(operands),
                               /*originsPlaced=*/false);
}

CValue IREmitter::emitResolvedCall(PValue callee, CallOperands &&operands) {
  // A function with nothing left to infer is called as it is, or through
  // the symbol its literal names.
  if (mlir::TypedAttr direct =
          callee ? getSharedState().getDirectCallee(callee.get())
                 : mlir::TypedAttr())
    return emitCallUnchecked(RValue(PValue(direct)), std::move(operands));
  return emitIndirectCall(callee, std::move(operands));
}

//===----------------------------------------------------------------------===//
// Indirect calls in a try block
//===----------------------------------------------------------------------===//

/// Whether `value` is defined inside `region`.
static bool isDefinedIn(mlir::Value value, mlir::Region &region) {
  mlir::Region *home = value.getParentRegion();
  return home && (home == &region || region.isAncestor(home));
}

/// Moves the operations that define the reference `ref` inside the try
/// region of `tryOp` to just after it, so that `ref` can be used there: the
/// views of a reference (rebinds, immutable views) and the load that gives
/// it. Fails, moving nothing, when something else inside the region
/// defines it.
static mlir::LogicalResult hoistReferenceOutOfTry(mlir::Value ref,
                                                  TryOp tryOp) {
  mlir::Region &body = tryOp.getTryRegion();
  llvm::SmallVector<mlir::Operation *, 3> chain;
  mlir::Value current = ref;
  while (isDefinedIn(current, body)) {
    mlir::Operation *op = current.getDefiningOp();
    if (!op || op->getNumOperands() != 1 ||
        !llvm::isa<RebindOp, RefImmutOp, LoadConsumeOp>(op))
      return mlir::failure();
    chain.push_back(op);
    current = op->getOperand(0);
  }
  mlir::Operation *after = tryOp;
  for (mlir::Operation *op : llvm::reverse(chain)) {
    op->moveAfter(after);
    after = op;
  }
  return mlir::success();
}

CValue IREmitter::emitIndirectCallInTryBlock(
    CValue callee, CallOperands operands,
    const std::function<void(VarDeclOp)> &onError) {
  assert(onError && "a call in a try block needs its error handler");
  if (!callee)
    return failCall(*this, operands.getDest());
  const ExprNode *callExpr = operands.getExpr();
  if (!hasBuilder()) {
    emitErrorForDynamicValueInParameter(callExpr);
    return failCall(*this, operands.getDest());
  }
  SharedState &state = getSharedState();
  mlir::Location loc = callExpr->getLocation(*this);
  mlir::MLIRContext *context = state.getContext();
  FuncType fnType =
      FnOrFnLiteralTypeGeneratorType::get(callee.getRValueType()).getFuncType();
  bool returnsRef =
      (fnType.getFnEffects() & FnEffects::refresult) == FnEffects::refresult;

  // The result goes into a variable declared before the `lit.try`, unless
  // the destination already is a place the call can write into.
  ExprDest saved(operands.getDest().getContext());
  VarDeclOp resultVar;
  if (returnsRef)
    resultVar = emitVarDecl("__ref_result_tmp__", UnresolvedType::get(context),
                            loc, VarDeclKind::bind);
  else if (!operands.getDest().holds<LValue>() &&
           !operands.getDest().getPendingVar())
    resultVar = emitVarDecl("anonymous*", UnresolvedType::get(context), loc,
                            VarDeclKind::synth);
  if (resultVar) {
    ExprContext destContext = operands.getDest().getContext();
    saved = std::move(operands.getDest());
    operands.getDest() = ExprDest(resultVar, destContext);
  }

  VarDeclOp errorVar =
      emitVarDecl("__call_error_tmp__", fnType.getUserThrownType(), loc,
                  VarDeclKind::synth);
  if (!errorVar) {
    operands.getDest().resetForError(*this);
    return failCall(*this, saved);
  }

  mlir::OpBuilder &builder = getBuilder();
  mlir::OpBuilder::InsertPoint resume = builder.saveInsertionPoint();
  auto tryOp = TryOp::create(builder, loc, errorVar.getResult(),
                             /*suppressWarnings=*/true);
  mlir::OpBuilder regions(context);
  regions.createBlock(&tryOp.getElseRegion());
  TryYieldOp::create(regions, loc);
  regions.createBlock(&tryOp.getFinallyRegion());
  TryYieldOp::create(regions, loc);

  builder.createBlock(&tryOp.getTryRegion());
  CValue result = emitIndirectCall(callee, std::move(operands));
  if (!result) {
    // Nothing of a failed call is kept; the saved destination takes the
    // error in its place.
    builder.restoreInsertionPoint(resume);
    tryOp.erase();
    return failCall(*this, saved);
  }
  TryYieldOp::create(builder, loc);

  builder.createBlock(&tryOp.getExceptRegion());
  onError(errorVar);

  builder.restoreInsertionPoint(resume);
  if (returnsRef) {
    mlir::Value ref = result.getMValueReference();
    if (!ref || mlir::failed(hoistReferenceOutOfTry(ref, tryOp))) {
      state.emitError(callExpr->getLoc(),
                      "internal error: the reference a call in a try block "
                      "returns is not usable after it")
          << callExpr->getRange();
      return failCall(*this, saved);
    }
    result = CValue::getMValueForRef(ref);
  } else if (resultVar) {
    result = MRValue(resultVar.getResult());
  }
  return emitCResult(result, callExpr, saved);
}

//===----------------------------------------------------------------------===//
// Method calls
//===----------------------------------------------------------------------===//

/// The expression a missing method of `operands` is shown at, or null.
static const ExprNode *getMissingMethodHighlight(const CallOperands &operands) {
  switch (operands.getSyntax()) {
  case CallSyntax::kMethodCall:
  case CallSyntax::kOperator:
  case CallSyntax::kMethodCallSynthetic:
    return operands.getOperands()[0].value.expr;
  case CallSyntax::kReversedOperator:
    return operands.size() > 1 ? operands.getOperands()[1].value.expr : nullptr;
  default:
    return nullptr;
  }
}

CValue IREmitter::emitNamedMethodCall(llvm::StringRef name,
                                      CallOperands operands) {
  assert(operands.size() && "Cannot emit a method call without a receiver!");
  ExprDest &dest = operands.getDest();
  OperandValue &receiver = operands.getOperands()[0];
  if (!receiver.value.ir.getIfCValue()) {
    CValue concrete = emitCValue(receiver.value, EC_CallArgument);
    if (!concrete)
      return failCall(*this, dest);
    receiver.value.ir = concrete;
  }
  CValue receiverValue = receiver.value.ir.getIfCValue();
  ASTType receiverType = receiverValue.getRValueType();

  SharedState &state = getSharedState();
  // A run-time value typed only by a trait (an argument declared with a
  // trait or a function type) names no type that the method's Self could
  // bind to: calling through it would need an existential.
  if (!receiverValue.getIfPValue() && receiverType &&
      llvm::isa<TraitType>(SugarAttr::strip(receiverType.getMlirType()))) {
    const ExprNode *at =
        receiver.value.expr ? receiver.value.expr : operands.getExpr();
    state.emitError(at->getLoc(), "existentials are not supported yet!")
        << at->getRange();
    return failCall(*this, dest);
  }
  bool reported = false;
  auto reportMissing = [&] {
    reported = true;
    ZarnInflightDiag diag = state.emitError(operands.getExprLoc(), "");
    diag << receiverType << " does not implement the '" << name << "' method";
    if (const ExprNode *highlight = getMissingMethodHighlight(operands))
      diag << highlight->getRange();
    // An in-place operator has no fallback to the plain one; when the type
    // has that, say how to write the step with it.
    if (operands.getSyntax() == CallSyntax::kOperator &&
        name.starts_with("__i") && name.size() > 5) {
      std::string plain = ("__" + name.drop_front(3)).str();
      if (ASTDecl *typeDecl = receiverType.getDecl(state);
          typeDecl && !typeDecl->lookupInCurrentScope(plain).empty())
        diag.attachNote(operands.getExprLoc())
            << receiverType << " has '" << plain
            << "', which an in-place operator does not fall back to: assign "
               "the plain operator's result instead, or give the type '"
            << name << "'";
    }
  };
  OverloadSet set =
      OverloadSet::lookup(decl, receiverType, name, operands.getExpr(),
                          operands.getSyntax(), reportMissing);
  if (set.getFnDecls().empty()) {
    // A lookup that ends at a member that is no function reports nothing
    // itself; the call still cannot go on without saying why.
    if (!reported && !set.getIsErroneous())
      reportMissing();
    return failCall(*this, dest);
  }
  PValue method = set.filterOverloadSet(operands, /*emitErrors=*/true, *this);
  if (!method)
    return failCall(*this, dest);
  return emitResolvedCall(method, std::move(operands));
}

//===----------------------------------------------------------------------===//
// Constructor calls
//===----------------------------------------------------------------------===//

/// Whether the operands build the standard "Bool" straight from a scalar
/// boolean constant given as "mlir_value".
static PValue getBoolFromMLIRScalar(ASTType type, CallOperands &operands,
                                    IREmitter &emitter) {
  if (operands.size() != 1)
    return {};
  const OperandValue &operand = operands.getOperands()[0];
  if (!operand.keyword || operand.keyword.getValue() != "mlir_value")
    return {};
  PValue value = operand.value.ir.getIfPValue();
  auto simd = llvm::dyn_cast_if_present<SIMDAttr>(value.get());
  if (!simd || !isScalarOf<(unsigned char)1>(simd.getType()))
    return {};
  SharedState &state = emitter.getSharedState();
  ASTType boolType =
      state.lookupBuiltinType("Bool", emitter.getDecl(), operands.getExprLoc());
  if (boolType.isTypeCheckErrorType() || !boolType.isEqualCanon(type) ||
      !llvm::isa<LIT::StructType>(SugarAttr::strip(boolType)))
    return {};
  return value;
}

/// The report of an implicit conversion to `type` that no constructor can
/// make.
static void reportImplicitConversionWithoutConstructor(
    ASTType type, const CallOperands &operands, SharedState &state) {
  const ExprNode *callExpr = operands.getExpr();
  ZarnInflightDiag diag = state.emitError(callExpr->getLoc(), "");
  if (llvm::isa<LIT::StructType>(SugarAttr::strip(type))) {
    diag << "invalid implicit conversion to " << type
         << ": no constructors found";
    return;
  }
  ASTType operandType;
  if (operands.size() == 1)
    if (CValue value = operands.getOperands()[0].value.ir.getIfCValue())
      operandType = value.getRValueType();
  ASTType metaType(type.extractMetaType());
  bool isTypeItself = operandType && operandType == metaType;
  ExprContext context = operands.getDest().getContext();
  bool passing = context == EC_CallArgument || context == EC_CallParameter;
  diag << "cannot " << (passing ? "pass " : "implicitly convert ");
  if (isTypeItself)
    diag << type << " type as a ";
  else if (operandType)
    diag << operandType << " ";
  diag << "value" << (passing ? ", expected " : " to ");
  if (isTypeItself)
    diag << "an instance of ";
  diag << type << getContextMessage(context);
  if (isTypeItself)
    diag << "; did you mean to instantiate " << type << "?";
  diag << callExpr->getRange();
  if (!isTypeItself)
    noteCapturesForThinConversion(diag, callExpr->getLoc(), operandType, type,
                                  context == EC_ReturnValue, state);
}

/// What describes a constructor call whose result can be reused: the
/// scope and the emitter's mode, the type, how the call is written, the
/// type its result is expected to have and each operand; nothing when an
/// operand is not a compile-time value, the result has a place to go, the
/// emitter defers typing or a listener follows the calls.
static std::optional<llvm::SmallVector<uintptr_t, 16>>
getFoldedConstructionKey(ASTType type, const CallOperands &operands,
                         IREmitter &emitter) {
  const ExprDest &dest = operands.getDest();
  bool expectsType = dest.getIndex() == ExprDest::kExpectedType;
  if ((dest.isSpecified() && !expectsType) || operands.hasSelfOperand() ||
      emitter.getDeferredTypingContext() ||
      emitter.getSharedState().getListener())
    return std::nullopt;
  auto pointer = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
  llvm::SmallVector<uintptr_t, 16> key = {
      pointer(&emitter.getDecl()),
      uintptr_t(emitter.getParamContext()),
      uintptr_t(emitter.hasBuilder()),
      pointer(type.getMlirType().getAsOpaquePointer()),
      pointer(expectsType ? dest.getExpectedTypeIfSpecified()
                                .getMlirType()
                                .getAsOpaquePointer()
                          : nullptr),
      uintptr_t(operands.getSyntax()),
      uintptr_t(dest.getContext()),
      uintptr_t(dest.getPatternDeclKind()),
      uintptr_t(dest.getTupleAdvisesVarInBody()) |
          uintptr_t(dest.getAdvisesVarInBody()) << 1};
  for (const OperandValue &operand : operands.getOperands()) {
    PValue value = operand.value.ir.getIfPValue();
    if (!value || operand.readPoint)
      return std::nullopt;
    key.append({pointer(operand.keyword.getAsOpaquePointer()),
                uintptr_t(operand.unpackStyle),
                pointer(value.get().getAsOpaquePointer())});
  }
  return key;
}

/// The operation just before the emitter's insertion point, or null.
static mlir::Operation *getOpBeforeInsertion(IREmitter &emitter) {
  if (!emitter.hasBuilder())
    return nullptr;
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Block *block = builder.getInsertionBlock();
  if (!block || builder.getInsertionPoint() == block->begin())
    return nullptr;
  return &*std::prev(builder.getInsertionPoint());
}

CValue IREmitter::emitConstructorCall(ASTType type, CallOperands operands) {
  if (!type || type.isTypeCheckErrorType())
    return emitConstructorCallOnce(type, std::move(operands));
  // A constructor of compile-time values folds to one, found anew each time
  // through overload resolution and the constructor's body. While no
  // declaration changes, the same call in the same scope folds to the same
  // value; a call that reported anything or emitted IR is not kept.
  std::optional<llvm::SmallVector<uintptr_t, 16>> key =
      getFoldedConstructionKey(type, operands, *this);
  SharedState &state = getSharedState();
  if (!key)
    return emitConstructorCallOnce(type, std::move(operands));
  if (mlir::TypedAttr known = state.lookupFoldedConstruction(*key)) {
    // As the call's result once delivered: of the expected type already.
    operands.getDest().clear();
    return CValue(PValue(known));
  }

  SharedState::AnswerMark mark = state.markAnswer();
  mlir::Operation *before = getOpBeforeInsertion(*this);
  mlir::Block *block =
      hasBuilder() ? getBuilder().getInsertionBlock() : nullptr;
  CValue result = emitConstructorCallOnce(type, std::move(operands));
  PValue folded = result.getIfPValue();
  if (!folded || !state.answerHolds(mark) ||
      getOpBeforeInsertion(*this) != before ||
      (hasBuilder() && getBuilder().getInsertionBlock() != block))
    return result;
  // A value that names a place in the source belongs to its one call.
  bool placed = false;
  folded.get().walk([&](mlir::LocationAttr) { placed = true; });
  if (!placed) {
    assert(CValue(PValue(folded.get())) == result &&
           "a folded construction is its compile-time value");
    state.rememberFoldedConstruction(*key, folded.get());
  }
  return result;
}

CValue IREmitter::emitConstructorCallOnce(ASTType type, CallOperands operands) {
  ExprDest &dest = operands.getDest();
  if (!type || type.isTypeCheckErrorType())
    return failCall(*this, dest);
  SharedState &state = getSharedState();
  const ExprNode *callExpr = operands.getExpr();

  if (PValue scalar = getBoolFromMLIRScalar(type, operands, *this))
    return emitBool({scalar, operands.getOperands()[0].value.expr}, dest);

  ASTType refined(maybeRefineTypeWithAssumptions(type, decl));
  OverloadSet set = OverloadSet::lookup(decl, refined, "__init__", callExpr,
                                        operands.getSyntax());
  state.notifyListenerOnCall(set.getFnDecls(), callExpr->getRangeEnd(),
                             operands.getSyntax(), operands);
  if (set.getIsErroneous())
    return failCall(*this, dest);

  bool hasCallable = llvm::any_of(set.getFnDecls(), [](ASTDecl *candidate) {
    return !OverloadSet::isNeverCallableSynthesizedCandidate(*candidate);
  });
  bool isConversion = operands.getSyntax() == CallSyntax::kImplicitConvert;
  bool hasDecl = refined.getDecl(state) != nullptr;
  if (hasCallable || (!isConversion && hasDecl)) {
    // The lookup resolved the struct, so its fields are known now.
    if (!checkFieldSIMDWidths(refined.getMlirType(), callExpr, *this))
      return failCall(*this, dest);
    set.setParamBindings(ParamBindings::getForDeclaredType(
        decl, refined, callExpr, /*traitType=*/mlir::Type()));
    set.setSelfResultType(refined);
    return set.emitCall(std::move(operands), *this);
  }

  if (!isConversion) {
    state.emitError(callExpr->getLoc(), "")
        << "MLIR type " << type
        << " must be created with an MLIR operation, not constructor syntax";
    return failCall(*this, dest);
  }
  reportImplicitConversionWithoutConstructor(type, operands, state);
  return failCall(*this, dest);
}
