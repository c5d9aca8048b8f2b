//===- BROXQueryEvaluation.cpp - Queries answered in a context ------------===//
//
// The evaluation of the queries whose answer needs more than their operands:
// list reduction and tabulation, parameter operators over evaluable
// operands, identity classes on a known target, and the function queries.
// Every evaluation has three outcomes: empty (not answerable yet, the query
// stays), a null attribute (no answer; the substitution that asked fails) or
// the answer. Messages go to the context, which shows them only where a value
// must become concrete; they never change the outcome.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;

namespace Q::BROX {

namespace {

using Outcome = std::optional<TypedAttr>;

/// The error outcome: present, null.
Outcome evaluationError() { return TypedAttr(); }

TypedAttr stripSugar(TypedAttr value) { return SugarAttr::strip(value, false); }

std::string printed(Type type) {
  std::string text;
  llvm::raw_string_ostream(text) << type;
  return text;
}

IntegerAttr indexValue(MLIRContext *context, uint64_t value) {
  return IntegerAttr::get(IndexType::get(context), value);
}

/// The value `generator` gives for `args`: the error outcome when it cannot
/// be specialized or instantiated, empty when an argument that binds nothing
/// (an unbound placeholder) leaves an input open, so that there is no value
/// to take yet.
Outcome applyGenerator(GeneratorAttr generator, ArrayRef<TypedAttr> args,
                       ParameterEvaluationContext &context) {
  GeneratorAttr specialized =
      generator.getSpecializedGenerator(args, &context, nullptr);
  if (!specialized)
    return evaluationError();
  if (!specialized.getInputParamTypes().empty())
    return std::nullopt;
  TypedAttr value = specialized.getInstantiatedValue();
  if (!value)
    return evaluationError();
  return value;
}

} // namespace

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

Outcome ParamListReduceAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  auto list = dyn_cast<ParamListAttr>(stripSugar(getParamList()));
  if (!list)
    return std::nullopt;
  auto generator = dyn_cast<GeneratorAttr>(stripSugar(getGenerator()));
  if (!generator)
    return std::nullopt;
  TypedAttr accumulator = stripSugar(getBase());
  for (auto [i, _] : llvm::enumerate(list.getValues())) {
    TypedAttr args[] = {accumulator, list, indexValue(getContext(), i)};
    Outcome next = applyGenerator(generator, args, context);
    if (!next || !*next)
      return next;
    accumulator = *next;
  }
  return accumulator;
}

Outcome ParamListTabulateAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  auto count = dyn_cast<IntegerAttr>(stripSugar(getCount()));
  if (!count)
    return std::nullopt;
  auto generator = dyn_cast<GeneratorAttr>(stripSugar(getGenerator()));
  if (!generator)
    return std::nullopt;
  const APInt &countValue = count.getValue();
  if (countValue.isNegative())
    return std::nullopt;
  if (countValue.getActiveBits() > 64 ||
      countValue.getZExtValue() > kMaxCount) {
    context.emitMaterializationError(
        llvm::Twine("tabulate count ") +
        llvm::toString(countValue, 10, /*Signed=*/true) +
        " exceeds the limit of " + llvm::Twine(kMaxCount) +
        " elements; build a shorter list");
    return evaluationError();
  }
  uint64_t n = countValue.getZExtValue();
  SmallVector<TypedAttr, 8> values;
  // Room grows with the values actually made: a count near the limit whose
  // generator fails early costs nothing.
  values.reserve(std::min<uint64_t>(n, 64));
  for (uint64_t i = 0; i < n; ++i) {
    TypedAttr args[] = {indexValue(getContext(), i)};
    Outcome value = applyGenerator(generator, args, context);
    if (!value || !*value)
      return value;
    values.push_back(stripSugar(*value));
  }
  return ParamListAttr::get(getContext(), values, getType());
}

//===----------------------------------------------------------------------===//
// Operators and identity classes
//===----------------------------------------------------------------------===//

Outcome ParamOperatorAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  SmallVector<TypedAttr, 4> operands(getOperands());
  bool changed = false;
  for (TypedAttr &operand : operands) {
    auto query = dyn_cast<ContextuallyEvaluatedAttrInterface>(
        Attribute(stripSugar(operand)));
    if (!query)
      continue;
    Outcome evaluated = context.evaluateExpression(query);
    if (!evaluated)
      continue;
    if (!*evaluated)
      return evaluationError();
    if (*evaluated == operand)
      continue;
    changed = true;
    // The operand keeps its type, so the operator still checks: a value of
    // another type is rebound to it.
    operand = getRebind(*evaluated, operand.getType());
  }
  if (!changed)
    return std::nullopt;
  return ParamOperatorAttr::get(getContext(), getOpcode(), operands, getType());
}

Outcome ParamIdenticalAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  TargetInfoAttr target = context.getTargetInfo();
  if (!target)
    return std::nullopt;
  bool unknown = false;
  llvm::SmallDenseSet<Attribute, 4> keys;
  for (TypedAttr operand : getOperands()) {
    TypedAttr canonical = getCanonicalAttr(operand);
    PreparedConstant constant(canonical, target);
    if (!ParameterAttr::isSimpleConstant(canonical) || constant.hasUnknown()) {
      unknown = true;
      continue;
    }
    keys.insert(constant.getKey());
    // Two different known values decide the class whatever else is open.
    if (keys.size() > 1)
      return TypedAttr(SIMDAttr::getScalarBool(getContext(), false));
  }
  if (unknown)
    return std::nullopt;
  return TypedAttr(SIMDAttr::getScalarBool(getContext(), true));
}

//===----------------------------------------------------------------------===//
// Conformance and witnesses
//===----------------------------------------------------------------------===//

namespace {

/// Runs `fn` with an evaluator that binds the struct's parameters.
void withStructEvaluator(ParameterEvaluationContext &context,
                         ResolvedStructHandle handle,
                         function_ref<void(ParameterEvaluator &)> fn) {
  context.withEvaluator(handle.structDecl.getInputParams(), handle.paramValues,
                        fn);
}

std::string traitName(TraitSymbolAttr trait) {
  return getFlattenedSymbolName(trait.getSymbol());
}

/// The witness that the struct's conformance to the query's trait provides:
/// nothing when the struct has no such conformance, else the outcome.
std::optional<Outcome> lookupWitness(GetWitnessAttr query,
                                     ResolvedStructHandle handle,
                                     ParameterEvaluationContext &context) {
  Operation *conformance =
      context.resolveConformanceForStruct(handle, query.getTraitSymbol());
  if (!conformance)
    return std::nullopt;
  Outcome outcome;
  withStructEvaluator(context, handle, [&](ParameterEvaluator &evaluator) {
    outcome = query.simplify(conformance, &evaluator);
  });
  if (!outcome)
    context.emitMaterializationError(
        "failed to locate witness entry '" + query.getWitnessName().getValue() +
        "' for trait '" + traitName(query.getTraitSymbol()) + "'");
  return outcome;
}

} // namespace

Outcome TypeConformsToTraitAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  std::optional<ResolvedStructHandle> handle =
      context.resolveStructOp(getTypeValue(), false);
  if (handle && handle->structDecl) {
    Outcome outcome;
    withStructEvaluator(context, *handle, [&](ParameterEvaluator &evaluator) {
      outcome = simplify(handle->structDecl, evaluator);
    });
    return outcome;
  }
  // A concrete type that is no struct conforms to no trait, once values
  // must be concrete.
  if (!handle && context.isMaterializationContext())
    if (auto typeParam = dyn_cast<TypeParamAttr>(getTypeValue());
        typeParam && !isa<TypeValueType>(typeParam.getTypeValue()))
      return TypedAttr(SIMDAttr::getScalarBool(getContext(), false));
  return std::nullopt;
}

Outcome
GetWitnessAttr::evaluateWithContext(ParameterEvaluationContext &context) const {
  // A witness of a value nesting the same struct twice, `P[P[A, A], ...]`,
  // asks the same query once per path down the nest: unremembered, that
  // doubles with every level.
  if (std::optional<TypedAttr> known = context.getRememberedWitness(*this))
    return *known;
  uint64_t effectsBefore = context.countEffects();
  std::optional<ResolvedStructHandle> typeHandle =
      context.resolveStructOp(getTypeValue(), false);
  if (typeHandle && typeHandle->structDecl)
    if (std::optional<Outcome> found =
            lookupWitness(*this, *typeHandle, context)) {
      if (*found && **found && context.countEffects() == effectsBefore)
        context.rememberWitness(*this, **found);
      return *found;
    }
  // An extended value may get the witness from one of its extensions.
  if (auto extension = dyn_cast<ExtensionAttr>(stripSugar(getTypeValue()))) {
    for (TypedAttr value : extension.getExtensions()) {
      std::optional<ResolvedStructHandle> handle =
          context.resolveStructOp(value, false);
      if (!handle || !handle->structDecl)
        return std::nullopt;
      if (std::optional<Outcome> found = lookupWitness(*this, *handle, context))
        return *found;
    }
  }
  if (typeHandle && typeHandle->structDecl) {
    auto name = typeHandle->structDecl->getAttrOfType<StringAttr>(
        SymbolTable::getSymbolAttrName());
    context.emitMaterializationError(
        "struct '" + (name ? name.getValue() : StringRef()) +
        "' does not have witness table for trait '" +
        traitName(getTraitSymbol()) + "'");
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Function queries
//===----------------------------------------------------------------------===//

namespace {

/// The function a function operand names in `context`, or null. Sugar is
/// looked through: a symbol constant written through an alias names the same
/// function.
FuncInterface resolveFuncDecl(TypedAttr func,
                              ParameterEvaluationContext &context) {
  auto constant = dyn_cast<SymbolConstantAttr>(stripSugar(func));
  if (!constant)
    return {};
  return context.resolveFunctionDecl(constant.getSymbol());
}

/// The argument/parameter metadata of a generator declaration as written in
/// the source, which may differ from its input parameters.
PogListAttr getSourceParamList(FuncInterface decl) {
  if (auto generator = dyn_cast<GeneratorOp>(decl.getOperation()))
    return generator.getSourceParamListAttr();
  if (!isa<GeneratorOpInterface>(decl.getOperation()))
    return {};
  return decl->getAttrOfType<PogListAttr>("sourceParamList");
}

ArrayRef<ParamDeclAttr> getDeclInputParams(FuncInterface decl) {
  if (auto params = dyn_cast<DeclInterface>(decl.getOperation()))
    return params.getInputParams();
  return {};
}

void requiresConcreteFunction(ParameterEvaluationContext &context,
                              StringRef query) {
  context.emitMaterializationError(query +
                                   " requires a concrete function value");
}

} // namespace

Outcome GetFunctionParameterCountAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  FuncInterface decl = resolveFuncDecl(getFunc(), context);
  if (!decl) {
    requiresConcreteFunction(context, "get_function_parameter_count");
    return std::nullopt;
  }
  uint64_t count = 0;
  if (PogListAttr pogs = getSourceParamList(decl))
    count = pogs.getPogs().size();
  else
    count = getDeclInputParams(decl).size();
  return getRebind(indexValue(getContext(), count), getType());
}

Outcome GetFunctionParameterNamesAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  FuncInterface decl = resolveFuncDecl(getFunc(), context);
  if (!decl) {
    requiresConcreteFunction(context, "get_function_parameter_names");
    return std::nullopt;
  }
  auto stringType = StringType::get(getContext());
  SmallVector<TypedAttr, 8> names;
  auto addName = [&](StringAttr name) {
    names.push_back(StringAttr::get(name.getValue(), stringType));
  };
  if (PogListAttr pogs = getSourceParamList(decl)) {
    for (PogMetadataAttr pog : pogs.getPogs())
      addName(pog.getName());
  } else {
    for (ParamDeclAttr param : getDeclInputParams(decl))
      addName(param.getName());
  }
  // Names are strings: a list type of other elements has no answer.
  if (failed(checkQuietly(getContext(), [&](auto emitError) {
        return ParamListAttr::verify(emitError, names, getType());
      }))) {
    context.emitMaterializationError(
        "get_function_parameter_names gives a list of strings, not a '" +
        llvm::Twine(printed(getType())) +
        "'; ask for a list of '!brox.string'");
    return evaluationError();
  }
  return TypedAttr(ParamListAttr::get(getContext(), names, getType()));
}

Outcome GetFunctionIsRaisingAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  FuncInterface decl = resolveFuncDecl(getFunc(), context);
  FuncTypeGeneratorType signature;
  if (decl)
    signature = decl.getFuncTypeGenerator();
  if (!signature) {
    requiresConcreteFunction(context, "get_function_is_raising");
    return std::nullopt;
  }
  bool raises =
      bitEnumContainsAny(signature.getBody().getFnEffects(), FnEffects::throws);
  // The flag in the query's own integer type: the builtin bool for `i1`, and
  // a value that keeps the query's type where a wider one was asked for.
  return TypedAttr(IntegerAttr::get(getType(), raises ? 1 : 0));
}

} // namespace Q::BROX
