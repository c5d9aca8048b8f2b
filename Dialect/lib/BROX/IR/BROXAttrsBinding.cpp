//===- BROXAttrsBinding.cpp - Partial bindings of generators -------------===//
//
// A binding gives values to some inputs of a generator and may mark body
// constraints of it as discharged. Its type is never stored: it is the
// generator's type specialised with the same values and mask. The builder is
// the one place where bindings are made, and it keeps the symbolic form only
// when the bound value is still symbolic: a binding of a binding flattens, a
// generator value or a symbol constant specialises, and a fully bound
// generator that is no function collapses into its body.
//
// A mask always has one entry per body constraint of the generator it is
// applied to; once a binding has dropped discharged constraints, a binding
// on top of it indexes only the constraints that are left.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

namespace Q::BROX {

namespace {
using EmitErrorFn = function_ref<InFlightDiagnostic()>;

/// The type of `generator` with sugar stripped, when it is a generator type.
GeneratorType getGeneratorType(TypedAttr generator) {
  if (!generator)
    return {};
  return dyn_cast<GeneratorType>(SugarAttr::strip(generator.getType()));
}

/// `values` with exactly one entry per input of `generator`: the tail that
/// was not given stays open, values past the last input are dropped.
SmallVector<TypedAttr> normalizeBindParamsValues(GeneratorType generator,
                                                 ArrayRef<TypedAttr> values) {
  ArrayRef<Type> inputs = generator.getInputParamTypes();
  SmallVector<TypedAttr> normalized(
      values.take_front(std::min(inputs.size(), values.size())));
  normalized.reserve(inputs.size());
  for (size_t i = normalized.size(); i < inputs.size(); ++i)
    normalized.push_back(UnboundAttr::get(generator.getContext(), inputs[i]));
  return normalized;
}

llvm::BitVector denseBoolArrayAttrToBitVector(DenseBoolArrayAttr mask) {
  llvm::BitVector bits;
  if (!mask)
    return bits;
  ArrayRef<bool> entries = mask.asArrayRef();
  bits.resize(entries.size());
  for (size_t i = 0; i != entries.size(); ++i)
    if (entries[i])
      bits.set(i);
  return bits;
}

bool isEmptyMask(DenseBoolArrayAttr mask) { return !mask || mask.empty(); }

/// The result type of a binding, or null (after a report through
/// `emitError`, when given) when the values or the mask do not fit.
Type tryInferBindParamsResultType(TypedAttr generator,
                                  ArrayRef<TypedAttr> values,
                                  DenseBoolArrayAttr discharged,
                                  ParameterEvaluationContext *context,
                                  EmitErrorFn emitError) {
  GeneratorType type = getGeneratorType(generator);
  if (!type) {
    if (emitError)
      emitError() << "bind_params generator operand must have a "
                     "GeneratorType, got "
                  << (generator ? generator.getType() : Type());
    return {};
  }
  GeneratorType specialized = type;
  if (!values.empty() || !isEmptyMask(discharged)) {
    std::optional<PartiallySpecializedInputParams> params =
        PartiallySpecializedInputParams::from(
            type.getInputParamTypes(), normalizeBindParamsValues(type, values),
            context, emitError, denseBoolArrayAttrToBitVector(discharged));
    if (!params)
      return {};
    specialized = type.getSpecializedGenerator(*params, emitError);
    if (!specialized) {
      if (emitError)
        emitError() << "bind_params cannot specialize the generator type "
                    << Type(type) << " with the bound values";
      return {};
    }
  }
  // A generator that still has constraints or inputs, or whose body is a
  // function, stays a generator.
  Type body = specialized.getBody();
  if (!specialized.getBodyConstraints().empty() ||
      !specialized.getInputParamTypes().empty() || !body ||
      isa<FuncType, FuncLiteralType>(SugarAttr::strip(body)))
    return specialized;
  // Collapsing: the generator's own binder disappears.
  Type collapsed = IndexDepthAdjuster(-1).replace(body);
  if (!collapsed && emitError)
    emitError() << "bind_params body type " << body
                << " refers to the generator it leaves";
  return collapsed;
}

Type inferBindParamsResultType(TypedAttr generator, ArrayRef<TypedAttr> values,
                               DenseBoolArrayAttr discharged,
                               ParameterEvaluationContext *context) {
  Type type = tryInferBindParamsResultType(generator, values, discharged,
                                           context, nullptr);
  if (!type)
    llvm::report_fatal_error("bind_params result type cannot be inferred; "
                             "the binding does not fit its generator");
  return type;
}

/// The outer values fill the open slots of the inner values from left to
/// right; the surplus binds the inputs after the inner list.
SmallVector<TypedAttr> mergeParamBindings(ArrayRef<TypedAttr> inner,
                                          ArrayRef<TypedAttr> outer) {
  SmallVector<TypedAttr> merged;
  merged.reserve(std::max(inner.size(), outer.size()) + outer.size());
  size_t next = 0;
  for (TypedAttr value : inner) {
    if (isa<UnboundAttr>(value) && next < outer.size())
      merged.push_back(outer[next++]);
    else
      merged.push_back(value);
  }
  llvm::append_range(merged, outer.drop_front(next));
  return merged;
}

/// The inner mask (over all `origBodyCount` constraints) with the outer mask
/// (over the constraints the inner one left) laid over its false entries.
DenseBoolArrayAttr mergeDischargedConstraints(MLIRContext *context,
                                              DenseBoolArrayAttr inner,
                                              DenseBoolArrayAttr outer,
                                              size_t origBodyCount) {
  if (inner && inner.size() != static_cast<int64_t>(origBodyCount))
    llvm::report_fatal_error("inner bind_params mask must cover every body "
                             "constraint");
  SmallVector<bool> merged(origBodyCount, false);
  size_t discharged = 0;
  if (inner)
    for (auto [i, bit] : llvm::enumerate(inner.asArrayRef())) {
      merged[i] = bit;
      discharged += bit;
    }
  size_t residual = origBodyCount - discharged;
  if (outer && outer.size() != static_cast<int64_t>(residual))
    llvm::report_fatal_error("outer bind_params mask must cover the body "
                             "constraints the inner binding left");
  size_t r = 0;
  for (size_t i = 0; i != origBodyCount; ++i) {
    if (merged[i])
      continue;
    if (outer && outer.asArrayRef()[r])
      merged[i] = true;
    ++r;
  }
  if (r != residual)
    llvm::report_fatal_error("bind_params masks walked out of step");
  return DenseBoolArrayAttr::get(context, merged);
}

/// The rule that the builders and the readers share.
LogicalResult verifyBindParamsInputs(EmitErrorFn emitError, TypedAttr generator,
                                     ArrayRef<TypedAttr> values,
                                     DenseBoolArrayAttr discharged) {
  GeneratorType type = getGeneratorType(generator);
  if (!type)
    return emitError() << "bind_params generator operand must have a "
                          "GeneratorType, got "
                       << (generator ? generator.getType() : Type());
  if (values.size() > type.getInputParamTypes().size())
    return emitError()
           << "bind_params has more parameters than the generator expects";
  for (auto [i, value] : llvm::enumerate(values))
    if (!value)
      return emitError() << "bind_params value #" << i << " is missing";
  if (isEmptyMask(discharged))
    return success();
  // A stored mask holds one byte per entry, read as `bool` everywhere after
  // this check: any other byte than 0 or 1 is damage, not a flag.
  if (llvm::any_of(discharged.getRawData(),
                   [](char byte) { return byte != 0 && byte != 1; }))
    return emitError() << "bind_params discharged mask holds an entry that "
                          "is neither true nor false; the bytecode is damaged";
  size_t constraints = type.getBodyConstraints().size();
  if (static_cast<size_t>(discharged.size()) != constraints)
    return emitError() << "bind_params discharged mask has size "
                       << discharged.size() << " but the generator has "
                       << constraints
                       << (constraints == 1 ? " body constraint"
                                            : " body constraints");
  return success();
}
} // namespace

DenseBoolArrayAttr getDenseBoolArrayAttr(MLIRContext *context,
                                         const llvm::BitVector &bits) {
  if (bits.none())
    return {};
  SmallVector<bool> entries(bits.size());
  for (size_t i = 0; i != bits.size(); ++i)
    entries[i] = bits.test(i);
  return DenseBoolArrayAttr::get(context, entries);
}

LogicalResult verifyBindParamsBinding(EmitErrorFn emitError,
                                      TypedAttr generator,
                                      ArrayRef<TypedAttr> values,
                                      DenseBoolArrayAttr discharged) {
  if (failed(verifyBindParamsInputs(emitError, generator, values, discharged)))
    return failure();
  // The builder merges new values into a symbol constant's open slots; one
  // without an open slot has nothing to take them.
  auto symbol = dyn_cast<SymbolConstantAttr>(SugarAttr::strip(generator));
  if (symbol && !symbol.getParamValues().empty() &&
      llvm::none_of(symbol.getParamValues(), llvm::IsaPred<UnboundAttr>) &&
      (!values.empty() || !isEmptyMask(discharged)))
    return emitError() << "bind_params cannot bind " << Attribute(symbol)
                       << ", whose parameters are all bound; leave one open "
                          "with '?'";
  return success(static_cast<bool>(tryInferBindParamsResultType(
      generator, values, discharged, nullptr, emitError)));
}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

LogicalResult BindParamsAttr::verify(EmitErrorFn emitError, TypedAttr generator,
                                     ArrayRef<TypedAttr> values,
                                     DenseBoolArrayAttr discharged) {
  return verifyBindParamsInputs(emitError, generator, values, discharged);
}

Type BindParamsAttr::inferResultType(TypedAttr generator,
                                     ArrayRef<TypedAttr> values,
                                     DenseBoolArrayAttr discharged,
                                     ParameterEvaluationContext *context) {
  return inferBindParamsResultType(generator, values, discharged, context);
}

Type BindParamsAttr::getType() const {
  return inferBindParamsResultType(getGenerator(), getParamValues(),
                                   getDischarged(), nullptr);
}

TypedAttr BindParamsAttr::get(MLIRContext *context, TypedAttr generator,
                              ArrayRef<TypedAttr> values,
                              ParameterEvaluationContext *evaluationContext) {
  return get(context, generator, values, DenseBoolArrayAttr(),
             evaluationContext);
}

TypedAttr BindParamsAttr::get(MLIRContext *context, TypedAttr generator,
                              ArrayRef<TypedAttr> values,
                              DenseBoolArrayAttr discharged,
                              ParameterEvaluationContext *evaluationContext) {
  if (!getGeneratorType(generator))
    llvm::report_fatal_error("bind_params generator must have a generator "
                             "type");
  // A generator value bound where no context is known (a reader, a
  // replacement, an evaluator without context) is specialised without one:
  // its queries then stay as they are, as in the inferred type.
  TypedAttr stripped = SugarAttr::strip(generator);

  // Values that do not fit give no binding; the readers report why before
  // they build one.
  Type type = tryInferBindParamsResultType(generator, values, discharged,
                                           evaluationContext, nullptr);
  if (!type)
    return {};
  if (values.empty() && isEmptyMask(discharged) &&
      isEqualCanon(generator.getType(), type))
    return generator;

  if (auto inner = dyn_cast<BindParamsAttr>(stripped)) {
    SmallVector<TypedAttr> merged =
        mergeParamBindings(inner.getParamValues(), values);
    DenseBoolArrayAttr mask;
    if (inner.getDischarged() || discharged) {
      GeneratorType innerType = getGeneratorType(inner.getGenerator());
      mask =
          mergeDischargedConstraints(context, inner.getDischarged(), discharged,
                                     innerType.getBodyConstraints().size());
    }
    TypedAttr result =
        get(context, inner.getGenerator(), merged, mask, evaluationContext);
    if (result && !isEqualCanon(result.getType(), type))
      llvm::report_fatal_error("flattened bind_params type is inconsistent "
                               "with the requested binding");
    return result;
  }

  if (auto gen = dyn_cast<GeneratorAttr>(stripped)) {
    GeneratorType genType = cast<GeneratorType>(gen.getType());
    std::optional<PartiallySpecializedInputParams> params =
        PartiallySpecializedInputParams::from(
            gen.getInputParamTypes(),
            normalizeBindParamsValues(genType, values), evaluationContext,
            nullptr, denseBoolArrayAttrToBitVector(discharged));
    if (!params)
      return {};
    GeneratorAttr specialized = gen.getSpecializedGenerator(*params, nullptr);
    if (!specialized)
      return {};
    if (isEqualCanon(specialized.getType(), type))
      return specialized;
    if (!specialized.getInputParamTypes().empty())
      llvm::report_fatal_error("requested bind_params type is inconsistent "
                               "with the specialized generator");
    // A body that refers to the binder it leaves cannot be instantiated.
    TypedAttr instance = IndexDepthAdjuster(-1).replace(specialized.getBody());
    if (!instance)
      return {};
    if (!isEqualCanon(instance.getType(), type))
      llvm::report_fatal_error("requested bind_params type is inconsistent "
                               "with the specialized generator");
    return instance;
  }

  if (auto symbol = dyn_cast<SymbolConstantAttr>(stripped)) {
    ArrayRef<TypedAttr> own = symbol.getParamValues();
    if (!own.empty() && llvm::none_of(own, llvm::IsaPred<UnboundAttr>))
      llvm::report_fatal_error("binding a symbol constant that has no open "
                               "parameter");
    SmallVector<TypedAttr> merged = own.empty()
                                        ? SmallVector<TypedAttr>(values)
                                        : mergeParamBindings(own, values);
    auto funcType = dyn_cast<FuncTypeGeneratorType>(type);
    if (!funcType)
      llvm::report_fatal_error("a bound symbol constant must keep a function "
                               "type generator type");
    return SymbolConstantAttr::get(context, symbol.getSymbol(), merged,
                                   funcType);
  }

  // Still symbolic: the binding itself, retyped when the evaluation context
  // knew more than the binding alone.
  if (isEmptyMask(discharged))
    discharged = {};
  if (failed(checkQuietly(context, [&](auto emitError) {
        return verify(emitError, generator, values, discharged);
      })))
    llvm::report_fatal_error("bind_params parts do not form a binding");
  auto binding = getUniqued(context, generator, values, discharged);
  if (!evaluationContext)
    return binding;
  Type own = tryInferBindParamsResultType(generator, values, discharged,
                                          nullptr, nullptr);
  if (own == type)
    return binding;
  return getParamOperator(context, POC::rebind, {binding}, type);
}

BindParamsAttr BindParamsAttr::getFromBytecode(TypedAttr generator,
                                               ArrayRef<TypedAttr> values,
                                               DenseBoolArrayAttr discharged) {
  if (!generator)
    return {};
  MLIRContext *context = generator.getContext();
  // The stored parts must form a binding whose type can be inferred, so
  // that no later `getType()` stops the process.
  if (failed(checkQuietly(context, [&](auto emitError) {
        return verifyBindParamsBinding(emitError, generator, values,
                                       discharged);
      })))
    return {};
  if (isEmptyMask(discharged))
    discharged = {};
  return getUniqued(context, generator, values, discharged);
}

Attribute BindParamsAttr::rebuild(ArrayRef<Attribute> attrs,
                                  ArrayRef<Type> types) const {
  size_t count = getParamValues().size();
  size_t expected = 1 + count + (getDischarged() ? 1 : 0);
  if (attrs.size() != expected || !types.empty())
    return {};
  auto generator = dyn_cast_if_present<TypedAttr>(attrs.front());
  if (!generator || !getGeneratorType(generator))
    return {};
  SmallVector<TypedAttr> values;
  values.reserve(count);
  for (Attribute attr : attrs.slice(1, count)) {
    auto value = dyn_cast_if_present<TypedAttr>(attr);
    if (!value)
      return {};
    values.push_back(value);
  }
  DenseBoolArrayAttr mask;
  if (getDischarged()) {
    mask = dyn_cast_if_present<DenseBoolArrayAttr>(attrs.back());
    if (!mask)
      return {};
  }
  // A replacement that no longer fits the generator gives no binding.
  if (failed(checkQuietly(getContext(), [&](auto emitError) {
        return verify(emitError, generator, values, mask);
      })))
    return {};
  return get(getContext(), generator, values, mask, nullptr);
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

// `<` generator, values and mask `>`; the type after it is the inferred one,
// which MLIR compares with what was written.
Attribute BindParamsAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr generator;
  SmallVector<TypedAttr> values;
  DenseBoolArrayAttr mask;
  if (parser.parseLess() ||
      parseBindParams(parser, generator, values, mask, Type()) ||
      parser.parseGreater())
    return {};
  auto emitError = [&] { return parser.emitError(loc); };
  if (failed(verifyBindParamsBinding(emitError, generator, values, mask)))
    return {};
  TypedAttr result = get(parser.getContext(), generator, values, mask, nullptr);
  if (!result)
    parser.emitError(loc) << "bind_params cannot specialize "
                          << Attribute(generator) << " with these values";
  return result;
}

void BindParamsAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printBindParams(printer, getGenerator(), getParamValues(), getDischarged());
  printer << '>';
}

} // namespace Q::BROX
