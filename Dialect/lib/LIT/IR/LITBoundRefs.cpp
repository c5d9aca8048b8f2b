//===- LITBoundRefs.cpp - Values that stand for a lit function ------------===//
//
// The bound references and the literal generator of `lit.fn`, which fit the
// given values to the inputs of the full signature in one way.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// `values` as input i after input i: each seen as the input's type with
/// the values before it substituted, rebound to it where its type differs,
/// none past the last input. Placeholders stay open, typed as their input.
static SmallVector<TypedAttr> fitToInputs(ParameterEvaluationContext &context,
                                          ArrayRef<Type> inputs,
                                          ArrayRef<TypedAttr> values) {
  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  evaluator.setContext(&context);
  SmallVector<TypedAttr> fitted;
  size_t count = std::min(inputs.size(), values.size());
  fitted.reserve(count);
  for (size_t i = 0; i != count; ++i) {
    Type expected = evaluator.replace(inputs[i]);
    if (!expected)
      expected = inputs[i];
    TypedAttr value = values[i];
    if (isa<UnboundAttr>(value)) {
      value = UnboundAttr::get(expected);
      // An open input stays a reference to its position for later ones.
      evaluator.appendIndexBinding(nullptr);
    } else {
      value = getRebind(value, expected);
      evaluator.appendIndexBinding(value);
    }
    fitted.push_back(value);
  }
  return fitted;
}

static ArrayRef<TypedAttr> getValues(ParameterExprArrayAttr values) {
  return values ? values.getValue() : ArrayRef<TypedAttr>();
}

Type Q::BROX::LIT::getUserResultType(FnOp fn) {
  FunctionType functionType = fn.getFunctionType();
  if (functionType.getNumResults() == 0)
    return {};
  return getSignatureUserResultType(
      FnOrFnLiteralTypeGeneratorType::get(fn.getFuncTypeGenerator()),
      functionType.getInputs(), functionType.getResult(0));
}

TypedAttr Q::BROX::LIT::getBoundReference(FnOp fn,
                                          ParameterEvaluationContext &context,
                                          ParameterExprArrayAttr values) {
  FnTypeGeneratorType signature = fn.getFullSignature();
  if (!signature)
    return {};
  SmallVector<TypedAttr> bound =
      fitToInputs(context, signature.getInputParamTypes(), getValues(values));
  if (ParamDeclAttr decl = fn.getParamDeclAttr())
    return BindParamsAttr::get(fn.getContext(), ParamDeclRefAttr::get(decl),
                               bound, &context);

  SymbolRefAttr symbol = getFullyResolvedSymbolRef(fn);
  auto unbound = SymbolConstantAttr::get(symbol, signature, {});
  auto type = dyn_cast_or_null<FuncTypeGeneratorType>(
      BindParamsAttr::inferResultType(unbound, bound, {}, &context));
  if (!type)
    return {};
  return SymbolConstantAttr::get(symbol, type, bound);
}

SymbolConstantAttr
Q::BROX::LIT::getBoundSymbolRef(FnOp fn, ParameterEvaluationContext &context,
                                ParameterExprArrayAttr values) {
  return dyn_cast_or_null<SymbolConstantAttr>(
      getBoundReference(fn, context, values));
}

TypedAttr Q::BROX::LIT::getFuncLiteralGenerator(
    FnOp fn, ParameterEvaluationContext &context, ParameterExprArrayAttr values,
    const llvm::BitVector &mask) {
  if (fn.getParamDeclAttr())
    return getBoundReference(fn, context, values);
  FnTypeGeneratorType signature = fn.getFullSignature();
  if (!signature)
    return {};
  ArrayRef<Type> inputs = signature.getInputParamTypes();
  SmallVector<TypedAttr> ownParams;
  ownParams.reserve(inputs.size());
  for (auto [i, input] : llvm::enumerate(inputs))
    ownParams.push_back(ParamIndexRefAttr::get(i, input));
  auto applied = FuncSymbolAttr::get(getFullyResolvedSymbolRef(fn),
                                     signature.getBody(), ownParams);
  auto literal = SingletonAttr::get(FuncLiteralType::get(applied));
  auto generator =
      GeneratorAttr::get(inputs, literal, signature.getParamListAttrs());

  SmallVector<TypedAttr> bound =
      fitToInputs(context, inputs, getValues(values));
  if (llvm::all_of(bound,
                   [](TypedAttr value) { return isa<UnboundAttr>(value); }))
    return generator;
  return BindParamsAttr::get(fn.getContext(), generator, bound,
                             getDenseBoolArrayAttr(fn.getContext(), mask),
                             &context);
}
