//===- SubscriptExprs.cpp - Subscripts ------------------------------------===//
//
// Subscripts, slices and explicit parameter bindings. One bracket form
// serves element access on values, explicit compile-time parameters of
// functions, generators and struct types, and the inline MLIR escapes; the
// base decides which it is.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/InlineMLIR.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXSIMDWidth.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include <array>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using Result = ExprNode::ELVIITResult;

namespace {

// A null expression is accepted and counts as no discard, so callers need no check of their own.
bool isDiscardPattern(const ExprNode *expr) {
  return expr && expr->getKind() == ExprNode::kDiscardLiteral;
}

/// Reports `message` at `expr` with its range; binding then fails.
bool failAt(const ExprNode *expr, llvm::StringRef message, IREmitter &emitter) {
  emitter.getSharedState().emitError(expr->getLoc(), message)
      << expr->getRange();
  // The constant false lets a caller report and fail in one return statement.
  return false;
}

} // namespace

//===----------------------------------------------------------------------===//
// Explicit parameter bindings
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::parseParameterBindings(llvm::ArrayRef<Operand> operands,
                                          IREmitter &emitter,
                                          ParamBindings &bindings,
                                          ParamBindings::BindingKind kind) {
  // The kind is set before the operands are read, because an ellipsis among them may raise it;
  // setting it afterwards would undo that.
  bindings.setBindingKind(kind);
  mlir::MLIRContext *context = emitter.getSharedState().getContext();
  // Position matters for `...`: in `[A, ..., n=3]` A binds by position, the ellipsis changes the
  // kind and n binds by name, whereas `[..., A]` is refused.
  bool sawEllipsis = false;
  for (const Operand &operand : operands) {
    // Each operand is a compile-time parameter, whatever the caller emits.
    IREmitter paramEmitter(emitter.getDecl(), EC_TypeParameter,
                           emitter.getDeferredTypingContext());
    const ExprNode *expr = operand.expr;
    AnyValue value;
    // The two unpackings arrive differently: `*x` is a unary node around its operand, while `**x`
    // is a mark in the operand's unpackStyle. Hence one is tested on the expression and the other
    // on the operand.
    if (const auto *unpack = llvm::dyn_cast<UnaryOpNode>(expr);
        unpack && unpack->getKind() == ExprNode::kUnpack) {
      // Tested before the sub-expression is emitted, so that the user is pointed to `...` instead
      // of getting whatever emitting a bare `_` would give.
      if (isDiscardPattern(unpack->subExpr))
        return failAt(unpack,
                      "'*_' not supported on parameter list, using '...' "
                      "instead",
                      emitter);
      PValue pack =
          paramEmitter.emitExprPValue(unpack->subExpr, EC_TypeParameter);
      if (!pack)
        return false;
      // The pack is not spread here. `*Ts` adds one binding, whatever the number of its elements,
      // and the wrapper keeps the pack's own type.
      value = PValue(UnpackedAttr::get(pack.get(), /*kwOnly=*/false,
                                       pack.get().getType()));
    } else if (isDiscardPattern(expr)) {
      // `_` and `**_` have the same expression and differ only in the operand's style, so the
      // style must be looked at before `_` is taken as an unbound parameter.
      if (operand.unpackStyle == ArgUnpackStyle::kKeywordUnpack)
        return failAt(expr,
                      "'**_' not supported on parameter list, using '...' "
                      "instead",
                      emitter);
      // An explicit `_` still takes up a place: `[_, 4]` adds two bindings, and 4 is the second.
      // Its type is left unresolved, since the parameter it will meet is not known while the
      // bracket is being read.
      value = PValue(UnboundAttr::get(UnresolvedType::get(context)));
    } else if (operand.unpackStyle == ArgUnpackStyle::kKeywordUnpack) {
      // A dictionary would bind as one positional value: refuse it.
      return failAt(expr, "'**' unpacking is not supported on parameter list",
                    emitter);
    } else {
      value = paramEmitter.emitExpr(expr, EC_TypeParameter);
      if (!value)
        return false;
    }

    // This stands before the ellipsis test below, so a second `...`, having no name, is refused
    // here as well.
    if (!operand.name && sawEllipsis)
      return failAt(expr, "parameter after `...` must be passed by keyword",
                    emitter);
    // The ellipsis is recognised by its emitted value, not by its syntax, which is why this test
    // has to follow the emission.
    if (PValue param = value.getIfPValue();
        param && llvm::isa<EllipsisAttr>(param.get())) {
      // The kind is only ever raised, by the order of the enumerators: a caller's kind at or above
      // kWithEllipsis stays. Reordering BindingKind would change this test.
      if (bindings.getBindingKind() < ParamBindings::kWithEllipsis)
        bindings.setBindingKind(ParamBindings::kWithEllipsis);
      sawEllipsis = true;
      // The ellipsis itself is not a binding: `[A, ...]` adds one binding, for A.
      continue;
    }
    // Bindings go in one at a time, so after a false return the object still holds those before
    // the failing operand. The callers here give up the whole subscript in that case.
    bindings.add(expr, std::move(value), operand.name);
  }
  return true;
}

// Puts the bound parameters of a struct type into its field types and tests each SIMD width that
// becomes a known integer: with n bound to 3, a field of n lanes is tested as width 3. True means
// that no invalid width was found, which includes types that are not structs and widths that stay
// symbolic.
bool Q::BROX::LIT::checkFieldSIMDWidths(mlir::Type type, const ExprNode *at,
                                        IREmitter &emitter) {
  auto structType = llvm::dyn_cast_if_present<LIT::StructType>(
      type ? SugarAttr::strip(type) : type);
  if (!structType)
    return true;
  // Only a struct whose fields are known already is looked at: resolving
  // one here could reach a declaration that is being resolved.
  SharedState &state = emitter.getSharedState();
  ASTDecl *structDecl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
      structType.getSymbol());
  if (!structDecl || structDecl->getResolvedness() != DeclResolvedness::body)
    return true;
  auto decl = llvm::dyn_cast_if_present<StructDeclInterface>(
      structDecl->getOpAs<StructDeclOp>().getOperation());
  if (!decl)
    return true;
  llvm::SmallVector<mlir::TypedAttr, 6> fieldTypes;
  decl.getFieldTypes(fieldTypes, TypeType::get(decl->getContext()));
  // Holds the first invalid width and also serves as the stop flag: the walk goes on over the
  // remaining types, but its callback returns at once when this is set.
  std::optional<int64_t> invalid;
  // The declared parameters and the values of this type are paired by position, so both must come
  // from the same struct.
  state.getEvaluationContext().withEvaluator(
      decl.getInputParams(), structType.getParamValues(),
      [&](ParameterEvaluator &evaluator) {
        for (mlir::TypedAttr field : fieldTypes)
          field.walk([&](SIMDType simd) {
            // Widths already resolved in the declaration do not depend on the bindings and are
            // skipped.
            if (invalid || simd.getResolvedSize())
              return;
            // The replacement may still be symbolic, for instance when a parameter was left
            // unbound; the cast then gives null and the width is not judged.
            auto count = llvm::dyn_cast_if_present<mlir::IntegerAttr>(
                SugarAttr::strip(evaluator.replace(simd.getSize())));
            // The bit count must be tested first, because getSExtValue requires a value that fits
            // in 64 bits.
            if (count && count.getValue().getSignificantBits() <= 64 &&
                !isValidSIMDWidth(count.getValue().getSExtValue()))
              invalid = count.getValue().getSExtValue();
          });
      });
  if (!invalid)
    return true;
  // The report goes to the expression that bound the parameters, since the field's declaration is
  // fine for other values.
  return failAt(at, getInvalidSIMDWidthMessage(*invalid), emitter);
}

//===----------------------------------------------------------------------===//
// Subscripts
//===----------------------------------------------------------------------===//

namespace {

/// The parameters of a struct type or a generator bound by the bracket of
/// `node`; null after a report.
mlir::TypedAttr bindGeneratorOrStruct(const SubscriptNode &node,
                                      mlir::TypedAttr value,
                                      ParamBindings::BindingKind kind,
                                      IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  ParamBindings bindings(emitter.getDecl(), &node);
  mlir::Type type = SugarAttr::strip(value.getType());

  if (auto meta = llvm::dyn_cast<StructMetaType>(type)) {
    LIT::StructType structType = meta.getType();
    ASTDecl *structDecl = ASTType(structType).getDecl(state);
    // The listener hears of the bracket before its operands are parsed, so it is notified even
    // when the binding then fails.
    if (structDecl)
      state.notifyListenerOnParameterBinding({structDecl}, node.rSquareLoc,
                                             node.operands);
    if (!parseParameterBindings(node.operands, emitter, bindings, kind))
      return {};
    TypeSignatureType signature = structType.getSignature();
    ParamInf inference(
        bindings, signature.getParamTypes(), signature.getParamListAttrs(),
        /*allowImplicitConversions=*/true, structDecl,
        /*discardDiags=*/false, emitter.getDeferredTypingContext());
    VerifiedParamBindings verified = inference.inferForStruct();
    if (!verified)
      return {};
    mlir::TypedAttr specialized = verified.specializeGenerator(value);
    auto typeValue =
        llvm::dyn_cast_if_present<TypeParamAttr>(SugarAttr::strip(specialized));
    // The widths can be checked only now, when the specialised type carries its final parameter
    // values. A result that is not a plain type value skips the check.
    if (typeValue &&
        !checkFieldSIMDWidths(typeValue.getTypeValue(), &node, emitter))
      return {};
    return specialized;
  }

  // A cast that must succeed: the caller lets only struct types and generators through.
  auto generator = llvm::cast<GeneratorType>(type);
  if (!parseParameterBindings(node.operands, emitter, bindings, kind))
    return {};
  ParamInf inference(
      bindings, generator.getInputParamTypes(), generator.getParamListAttrs(),
      /*allowImplicitConversions=*/true, /*calleeDecl=*/nullptr,
      /*discardDiags=*/false, emitter.getDeferredTypingContext());
  VerifiedParamBindings verified = inference.inferForStruct();
  if (!verified)
    return {};
  // No closure trait stands for a specialised generator here: the
  // generator value itself is the result.
  return verified.specializeGenerator(value);
}

/// Whether `type` has one of the element or attribute access methods.
bool hasAccessMethods(ASTDecl &scope, ASTType type, const ExprNode *base) {
  // One of the three is enough: the type then keeps the bracket for element access, and its
  // `__call__` is not considered.
  static constexpr std::array<llvm::StringLiteral, 3> kNames = {
      "__getitem__", "__setitem__", "__getattr__"};
  for (llvm::StringRef name : kNames)
    if (!OverloadSet::lookup(scope, type, name, base,
                             CallSyntax::kMethodCallSynthetic)
             .getFnDecls()
             .empty())
      return true;
  return false;
}

} // namespace

// The cases are tried in a fixed order, and the first that fits takes the bracket: `__mlir_op` by
// name, an overload set, an unbound MLIR operation, an origin, a generator or struct type, another
// MLIR escape, and last element access through methods. A failure in any of them gives a null
// value.
Result SubscriptNode::emitLCVIR(ExprDest &dest, IREmitter &emitter,
                                bool) const {
  // Decided on the syntax alone, before the base is emitted, because the helper takes over the
  // whole node.
  if (const auto *ref = llvm::dyn_cast<DeclRefNode>(base);
      ref && ref->name.name == "__mlir_op")
    return emitFStringSubscriptMLIROp(*this, dest, emitter);

  SharedState &state = emitter.getSharedState();
  AnyValue baseValue = emitter.emitExpr(base, EC_SubscriptBase);
  if (!baseValue)
    return AnyValue();

  // Null unless the base is itself an overload set; the block below may fill it with the
  // `__call__` methods of the base's type.
  OverloadSetUValue candidates = baseValue.getIfOverloadSetUValue();
  if (ASTType type = baseValue.getRValueTypeIfResolvable()) {
    auto meta = llvm::dyn_cast<StructMetaType>(SugarAttr::strip(type));
    // A struct type with parameters of its own keeps the bracket for them, so its `__call__` is
    // not looked up.
    bool parametricStruct =
        meta && !meta.getSignature().getParamTypes().empty();
    if (!parametricStruct && !hasAccessMethods(emitter.getDecl(), type, base)) {
      // A value that can be called but not indexed passes the bracket on to its call: in `f[4](x)`
      // the 4 binds a parameter of `__call__`.
      OverloadSet call =
          OverloadSet::lookup(emitter.getDecl(), type, "__call__", base,
                              CallSyntax::kMethodCallSynthetic);
      if (!call.getFnDecls().empty()) {
        assert(call.getParamBindings().getOperands().size() == 0 &&
               "a fresh lookup has no bindings");
        // The set starts with the bindings that belong to the base's type, and the bracket's
        // operands are added to them further down.
        call.setParamBindings(ParamBindings::getForDeclaredType(
            emitter.getDecl(), type, this, mlir::Type()));
        // The base becomes the self of the later call. It must be stored before the set is moved
        // into the value on the next line.
        call.selfValue = {baseValue, base};
        candidates = OverloadSetUValue::create(std::move(call));
      }
    }
  }

  if (candidates) {
    OverloadSet &set = candidates.getOverloadSet();
    state.notifyListenerOnParameterBinding(set.getFnDecls(), rSquareLoc,
                                           operands);
    // Existing bindings are kept, such as those just made for `__call__`; a fresh object is made
    // only when there are none.
    if (!set.hasParamBindings())
      set.setParamBindings(ParamBindings(emitter.getDecl(), this));
    if (!parseParameterBindings(operands, emitter, set.getParamBindings(),
                                ParamBindings::kPlain))
      return AnyValue();
    // No overload is chosen here: the set goes on with its new bindings, and its user resolves it.
    return emitter.emitResult(AnyValue(candidates), this, dest);
  }

  CValue value = emitter.emitCValue({baseValue, base}, EC_SubscriptBase);
  if (!value)
    return AnyValue();

  // The cases in this block need a compile-time value; a base known only at run time goes on to
  // the accessors at the end.
  if (PValue param = value.getIfPValue(); param && param.get()) {
    mlir::TypedAttr attr = param.get();
    if (auto operation =
            llvm::dyn_cast<UnboundMLIROperationAttr>(SugarAttr::strip(attr))) {
      mlir::TypedAttr bound =
          bindAttributesToMLIROperatorCall(*this, operation, emitter);
      if (!bound)
        return AnyValue();
      return emitter.emitResult(AnyValue(PValue(bound)), this, dest);
    }
    // `origin["name"]` is the named interior of an origin, as in a `ref`
    // specifier: a type whose parameter it is ends with a change of the
    // origin, as an element reference does.
    if (llvm::isa<OriginType>(SugarAttr::strip(attr.getType()))) {
      // Exactly one positional operand is accepted, and parentheses around the literal are looked
      // through, so `origin[("name")]` works too.
      const auto *name = operands.size() == 1 && operands.front().unpackStyle ==
                                                     ArgUnpackStyle::kPositional
                             ? llvm::dyn_cast<StringLiteralNode>(
                                   operands.front().expr->getWithoutParens())
                             : nullptr;
      if (!name) {
        state.emitError(getLoc(), "an origin's interior is named by one "
                                  "string literal; write 'origin[\"name\"]'")
            << getRange();
        return AnyValue();
      }
      if (reachesOriginSubtree(attr)) {
        state.emitError(getLoc(), "a subtree origin has no interiors")
            << getRange();
        return AnyValue();
      }
      return emitter.emitResult(
          AnyValue(PValue(InteriorOriginAttr::get(attr, name->getValue()))),
          this, dest);
    }
    ASTType type = value.getRValueType();
    bool isGenerator = llvm::isa<GeneratorType>(SugarAttr::strip(type));
    bool isStructType =
        value.getIfTypeValue() &&
        llvm::isa<StructMetaType>(SugarAttr::strip(type.getMlirType()));
    if (isGenerator || isStructType) {
      ExprContext context = dest.getContext();
      // A bracket that is called or has a member taken, as in `T[4](x)` or `T[4].f`, binds as
      // kUsedAtOnce, while `T[4]` standing alone binds as kPlain.
      ParamBindings::BindingKind kind =
          context == EC_Callee || context == EC_AttributeBase
              ? ParamBindings::kUsedAtOnce
              : ParamBindings::kPlain;
      mlir::TypedAttr bound = bindGeneratorOrStruct(*this, attr, kind, emitter);
      if (!bound)
        return AnyValue();
      return emitter.emitResult(AnyValue(PValue(bound)), this, dest);
    }
  }

  if (mlir::Type denoted = value.getIfTypeValue()) {
    // Op is left out because the `__mlir_op` form has returned at the top of the method.
    MLIREscapeKind escape = getMLIREscapeKind(denoted);
    if (escape != MLIREscapeKind::None && escape != MLIREscapeKind::Op)
      return emitMLIREscapeSubscript(*this, escape, dest, emitter);
  }

  // The operands are passed on as expressions, not yet emitted; only the base has been evaluated,
  // and it must not be emitted a second time.
  return emitGetterSetterAccess(this, {value, base}, operands, dest, emitter);
}

//===----------------------------------------------------------------------===//
// Slices
//===----------------------------------------------------------------------===//

AnyValue SliceLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  CallOperands operands(CallSyntax::kTypeCall, this, ExprDest(EC_SliceIndex));
  // Every bound is emitted before any is looked at, so that each reports.
  bool failed = false;
  for (const ExprNode *bound : {lower, upper, stride}) {
    // A missing bound becomes None, located at the slice itself, so there are always three
    // operands in the order lower, upper, stride: `1:` gives 1, None, None.
    ASTExprAnd<AnyValue> value{AnyValue(PValue(state.getNoneAttr())), this};
    if (bound) {
      value = {emitter.emitExpr(bound, EC_SliceIndex), bound};
      // The failure is noted before the value is moved into the operands on the next statement.
      failed |= !value.ir;
    }
    operands.add(mlir::StringAttr(), std::move(value),
                 ArgUnpackStyle::kPositional);
  }
  if (failed)
    return {};
  // The slice is passed on as an initializer holding its three operands, without naming a type;
  // the destination takes part in what it becomes.
  InitializerUValue initializer = InitializerUValue::create(
      InitializerUValue::Syntax::SliceLiteral, std::move(operands));
  return emitter.emitResult(AnyValue(initializer), this, dest);
}
