//===- GetterSetterAccess.cpp - Getters and setters -----------------------===//
//
// Element access and undeclared attributes through getter and setter methods.
// A compile-time getter takes the indices as parameters and wins when they
// are all compile-time values; otherwise the run-time getter is called, or,
// for a place that can be written, a deferred l-value reads through the
// getter and writes through the setter.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/DLValues.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

/// The methods and call syntax of one access form.
struct AccessForm {
  llvm::StringLiteral paramGetter;
  llvm::StringLiteral getter;
  llvm::StringLiteral setter;
  CallSyntax syntax;
};

constexpr AccessForm kElementAccess{"__getitem_param__", "__getitem__",
                                    "__setitem__", CallSyntax::kSubscript};
constexpr AccessForm kAttributeAccess{"__getattr_param__", "__getattr__",
                                      "__setattr__", CallSyntax::kAttribute};

/// The type an error about accessing a value of `type` names.
ASTType getPrintedType(ASTType type, SharedState &state) {
  mlir::Type stripped = SugarAttr::strip(type.getMlirType());
  if (auto meta = llvm::dyn_cast<MetaType>(stripped))
    return ASTType(meta.getType());
  if (auto generator = llvm::dyn_cast<GeneratorType>(stripped))
    if (auto meta =
            llvm::dyn_cast<MetaType>(SugarAttr::strip(generator.getBody())))
      return ASTType(meta.getType()).getWithUnknownParametersReplaced(state);
  return type;
}

/// The attribute name an attribute access passes as its one operand.
std::string getAttributeName(llvm::ArrayRef<Operand> operands) {
  if (operands.empty())
    return "";
  const ExprNode *expr = operands.front().expr->getWithoutParens();
  if (const auto *literal = llvm::dyn_cast<StringLiteralNode>(expr))
    return literal->getValue();
  return "";
}

/// Whether every index emits to a compile-time value; null when an index
/// fails to emit.
std::optional<bool> areAllCompileTime(llvm::ArrayRef<Operand> operands,
                                      IREmitter &emitter) {
  size_t emitted = 0;
  bool allCompileTime = true;
  for (const Operand &operand : operands)
    emitter.emitExpressionWithoutEvaluatingIt(
        operand.expr, EC_OriginSpecifier, [&](CValue value, IREmitter &) {
          ++emitted;
          PValue param = value.getIfPValue();
          allCompileTime &= param && param.get();
        });
  if (emitted != operands.size())
    return std::nullopt;
  return allCompileTime;
}

/// `element`, read from a pack of type `pack`, seen as conforming to the
/// pack's element trait. The pack's list of types is declared over
/// `AnyType`, so the element would otherwise offer only its methods,
/// whatever bound the pack's parameter has.
AnyValue refineByPackTrait(ASTExprAnd<AnyValue> read, ASTType pack,
                           IREmitter &emitter) {
  ASTExprAnd<CValue> element{read.ir.getIfCValue(), read.expr};
  if (!element.ir)
    return read.ir;
  auto trait = llvm::dyn_cast_if_present<TraitType>(
      SugarAttr::strip(ASTType(pack.getParamBindings()[3]).getMlirType()));
  auto param = llvm::dyn_cast<ParamType>(
      SugarAttr::strip(element.ir.getRValueType().getMlirType()));
  if (!trait || !param)
    return element.ir;
  mlir::TypedAttr value = param.getParam();
  auto current = llvm::dyn_cast<TraitType>(getCanonicalType(value.getType()));
  if (!current)
    return element.ir;
  llvm::SmallVector<TraitSymbolAttr, 4> symbols(current.getSymbols());
  llvm::append_range(symbols, trait.getSymbols());
  sortAndDeduplicateTraitSymbols(symbols);
  if (symbols.size() <= current.getSymbols().size())
    return element.ir;
  auto composed = TraitType::get(value.getContext(), symbols);
  mlir::TypedAttr narrowed = DowncastAttr::get(composed, value);
  if (!narrowed)
    return element.ir;
  mlir::Type refined = ParamType::get(narrowed);
  if (element.ir.isMValue())
    refined = element.ir.getMValueType().getWithElement(refined);
  return emitter.rebindValue(element, refined);
}

/// The access as a call, without arguments, of the compile-time getter
/// `members` bound with the indices; an alias getter is only bound. The
/// getter is what naming it as a member of the base gives, held by a
/// synthetic node: a member node would need its name in the source for its
/// range.
AnyValue emitParamGetter(const ExprNode *expr, ASTExprAnd<CValue> base,
                         llvm::ArrayRef<Operand> operands, llvm::StringRef name,
                         llvm::ArrayRef<ASTDecl *> members, ExprDest &dest,
                         IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  llvm::SMLoc loc = expr->getLoc();
  ASTType type = base.ir.getRValueType();
  auto alias = members.front()->getOpAs<AliasDeclOp>();

  AnyValue getter;
  if (alias) {
    PValue value = resolveAliasReference(alias, name, type.getParamBindings(),
                                         loc, emitter);
    if (!value)
      return {};
    getter = value;
  } else {
    ParamBindings bindings = ParamBindings::getForDeclaredType(
        emitter.getDecl(), type, expr, mlir::Type());
    if (bindings.getBindingKind() < ParamBindings::kWithEllipsis)
      bindings.setBindingKind(ParamBindings::kWithEllipsis);
    OverloadSet set(name, members, std::move(bindings),
                    CallSyntax::kMethodCall);
    set.selfValue = {AnyValue(base.ir), base.expr};
    getter = OverloadSetUValue::create(std::move(set));
  }

  auto *member =
      state.allocPersistentDestroyed<SyntheticNode>(loc, std::move(getter));
  ExprNode *access =
      state.allocPersistent<SubscriptNode>(member, loc, operands, loc);
  if (!alias)
    access = state.allocPersistent<CallNode>(
        access, loc, llvm::ArrayRef<Operand>(), expr->getRange().getEnd());
  AnyValue element = emitter.emitExpr(access, dest);
  if (!type.hasVariadicPackShape())
    return element;
  return refineByPackTrait({element, access}, type, emitter);
}

/// The argument of `setter` that receives the stored value: the last one
/// that is neither self nor a result or error slot. Empty when none.
mlir::StringAttr getSetterValueArg(ASTDecl &setter) {
  FuncType function = FnOrFnLiteralTypeGeneratorType::get(
                          setter.getOpAs<FnOp>().getFullSignature())
                          .getFuncType();
  for (unsigned index = function.getArguments().size(); index > 1; --index) {
    ArgConvention convention = function.getArgConvention(index - 1);
    if (convention == ArgConvention::byref_result ||
        convention == ArgConvention::byref_error)
      continue;
    return mlir::StringAttr::get(setter.getOp()->getContext(),
                                 function.getArgName(index - 1));
  }
  return {};
}

} // namespace

AnyValue Q::BROX::LIT::emitGetterSetterAccess(const ExprNode *expr,
                                              ASTExprAnd<CValue> base,
                                              llvm::ArrayRef<Operand> operands,
                                              ExprDest &dest,
                                              IREmitter &emitter) {
  if (!expr)
    llvm::report_fatal_error("getter and setter access needs an expression");
  SharedState &state = emitter.getSharedState();
  llvm::SMLoc loc = expr->getLoc();
  Q::SourceRange range = expr->getRange();
  bool isElement = llvm::isa<SubscriptNode>(expr);
  const AccessForm &form = isElement ? kElementAccess : kAttributeAccess;
  ASTType type = base.ir.getRValueType();

  if (isElement && isMetaType(type.getMlirType())) {
    state.emitError(loc, "types are not subscriptable") << range;
    return {};
  }

  if (ASTDecl *typeDecl = type.getDecl(state)) {
    DeclLookupResult found = state.lookupAndResolveDecl(
        form.paramGetter, loc, typeDecl, /*lookInParents=*/false,
        /*resolveAllFound=*/true);
    if (found.isFound() && !found.getDecls().empty()) {
      bool useParamGetter = true;
      if (state.typeHasMember(typeDecl, "__getitem__", loc)) {
        std::optional<bool> allCompileTime =
            areAllCompileTime(operands, emitter);
        if (!allCompileTime)
          return {};
        useParamGetter = *allCompileTime;
      }
      if (useParamGetter)
        return emitParamGetter(expr, base, operands, form.paramGetter,
                               found.getDecls(), dest, emitter);
    }
  }

  OverloadSet getters = OverloadSet::lookup(emitter.getDecl(), type,
                                            form.getter, expr, form.syntax);
  if (getters.getIsErroneous())
    return {};
  OverloadSet setters = OverloadSet::lookup(emitter.getDecl(), type,
                                            form.setter, expr, form.syntax);
  if (setters.getIsErroneous())
    return {};
  bool hasGetter = !getters.getFnDecls().empty();
  bool hasSetter = !setters.getFnDecls().empty();

  if (!hasGetter && !hasSetter) {
    ZarnInflightDiag diag = state.emitError(loc, "");
    diag << getPrintedType(type, state);
    if (isElement)
      diag << " is not subscriptable, it does not implement the "
              "`__getitem__`/`__setitem__` methods";
    else
      diag << " value has no attribute '" << getAttributeName(operands) << "'";
    if (base.expr)
      diag << base.expr->getRange();
    return {};
  }
  if (!hasGetter) {
    ZarnInflightDiag diag = state.emitError(loc, "");
    diag << type << " has '" << form.setter << "' but no '" << form.getter
         << "' method" << range;
    diag.attachNote(loc) << "used in an expression here" << range;
    return {};
  }

  CallOperands callOperands(CallSyntax::kMethodCall, expr,
                            ExprDest(EC_Subscript));
  callOperands.addSelf({AnyValue(base.ir), base.expr});
  // The base is written before its indices and taken as they are.
  OperandOrderTracker order(emitter);
  order.noteReceiver();
  for (const Operand &operand : operands) {
    AnyValue index = emitter.emitExpr(operand.expr, EC_Subscript);
    if (!index)
      return {};
    callOperands.add(operand.name, {std::move(index), operand.expr},
                     operand.unpackStyle);
    order.noteEmitted();
  }
  order.apply(callOperands.getOperands().drop_front(),
              &callOperands.getOperands().front());

  if (hasSetter && emitter.hasBuilder() && !dest.isSpecified()) {
    PValue getter = getters.filterOverloadSet(callOperands,
                                              /*emitErrors=*/true, emitter);
    if (!getter)
      return {};
    ASTType getterType(getter.get().getType());
    ASTType elementType = getterType.getSignatureUserResultType();
    FuncType getterFunction =
        FnOrFnLiteralTypeGeneratorType::get(getterType).getFuncType();
    if (bitEnumContainsAny(getterFunction.getFnEffects(), FnEffects::refresult))
      elementType = ASTType(elementType.getReferenceElementType());
    // The place has the type its reads give: the getter's result seen with
    // the scope's assumptions.
    elementType = ASTType(maybeRefineTypeWithAssumptions(
        elementType.getMlirType(), emitter.getDecl()));

    ASTDecl &setter = *setters.getFnDecls().front();
    mlir::StringAttr valueArg = getSetterValueArg(setter);
    if (!valueArg) {
      ZarnInflightDiag diag = state.emitError(setter.getLoc(), "");
      diag << form.setter
           << " must take at least one argument for the value to set" << range;
      diag.attachNote(loc) << "used in an expression here" << range;
      return {};
    }
    if (callOperands.findKwArg(valueArg)) {
      state.emitError(loc, "keyword argument ")
          << valueArg.getValue()
          << " may not be specified in the index list, it is needed for the "
             "new value"
          << range;
      return {};
    }
    // Each access replays the operands: a place given up to them ends
    // here, once.
    for (OperandValue &operand : callOperands.getOperands())
      if (mlir::failed(settleGivenUpPlace(operand, emitter)))
        return {};
    DLValue place(Q::RCRef<BaseDLValue>(Q::RCRef<SubscriptDLValue>::create(
        getter, valueArg, std::move(callOperands), elementType)));
    return emitter.emitResult(AnyValue(CValue(place)), expr, dest);
  }

  callOperands.getDest() = std::move(dest);
  return getters.emitCall(std::move(callOperands), emitter);
}
