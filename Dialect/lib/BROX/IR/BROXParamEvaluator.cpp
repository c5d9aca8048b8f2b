//===- BROXParamEvaluator.cpp - Binding and substituting parameters -------===//
//
// The evaluator's two rewrite hooks: by-name and positional references are
// replaced by their bound values (shifted to the depth where they land),
// "cond" expressions with a constant condition keep only the taken branch,
// partial bindings are re-formed, and deferred MLIR types become real types
// once their text is complete.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamEvaluator.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSIMDWidth.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/Support/ErrorHandling.h"

#include "llvm/Support/raw_ostream.h"
#include <algorithm>
#include <limits>
#include <type_traits>

using namespace mlir;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Evaluation contexts
//===----------------------------------------------------------------------===//

ParameterEvaluationContext::~ParameterEvaluationContext() = default;

Operation *ParameterEvaluationContext::resolveConformanceForStruct(
    ResolvedStructHandle handle, TraitSymbolAttr trait) {
  return handle.structDecl.lookupConformance(trait);
}

std::optional<TypedAttr> ParameterEvaluationContext::evaluateExpression(
    ContextuallyEvaluatedAttrInterface attr) {
  if (std::optional<TypedAttr> own = evaluateContextSpecific(attr))
    return own;
  return attr.evaluateWithContext(*this);
}

TypedAttr Q::BROX::getRebind(TypedAttr value, Type type) {
  if (value.getType() == type)
    return value;
  return getParamOperator(value.getContext(), POC::rebind, {value}, type);
}

//===----------------------------------------------------------------------===//
// Values no rewrite changes
//===----------------------------------------------------------------------===//

// Each excluded kind is one that `doReplace` may answer with another value
// even when none of its parts changes; every other value is rebuilt from
// its parts only, so it stays as it is when they all do. Positional
// references of every kind are excluded, so that a depth shift leaves the
// values in the table as they are too.

namespace {

bool isExcluded(Attribute attr) {
  return isa<ParamDeclRefAttr, ParamIndexRefAttr, IndexRefAttrInterface,
             ParamOperatorAttr, BindParamsAttr,
             ContextuallyEvaluatedAttrInterface>(attr);
}

bool isExcluded(Type type) {
  return isa<SIMDType, MLIRDeferredType, ContextuallyEvaluatedTypeInterface>(
      type);
}

} // namespace

bool RewriteInvariantValues::contains(Attribute attr) {
  return containsValue(attr);
}

bool RewriteInvariantValues::contains(Type type) { return containsValue(type); }

template <typename T> bool RewriteInvariantValues::containsValue(T value) {
  // Leaves are not kept; the walkers test for them before they ask.
  const void *key = value.getAsOpaquePointer();
  if (auto it = known.find(key); it != known.end())
    return it->second;
  if (detail::isParameterLeaf(value))
    return true;
  if (value.getContext() != context)
    return false;
  bool invariant = !isExcluded(value);
  if (invariant)
    value.walkImmediateSubElements(
        [&](Attribute sub) { invariant = invariant && contains(sub); },
        [&](Type sub) { invariant = invariant && contains(sub); });
  known.try_emplace(key, invariant);
  return invariant;
}

template <typename T> uint64_t RewriteInvariantValues::outerReach(T value) {
  if (detail::isParameterLeaf(value))
    return 0;
  if (value.getContext() != context)
    return 1;
  const void *key = value.getAsOpaquePointer();
  if (auto it = reaches.find(key); it != reaches.end())
    return it->second;
  // A reference of depth d reaches d + 1 levels out from where it stands;
  // each binder it lies under takes one of them back. The largest depth,
  // which a shift wraps around on purpose, reaches furthest.
  auto reachOf = [](uint64_t depth) {
    return depth == std::numeric_limits<uint64_t>::max() ? depth : depth + 1;
  };
  uint64_t reach = 0;
  if constexpr (std::is_base_of_v<Attribute, T>) {
    if (auto ref = dyn_cast<ParamIndexRefAttr>(value))
      reach = reachOf(ref.getDepth());
    else if (auto ref = dyn_cast<IndexRefAttrInterface>(value))
      reach = reachOf(ref.getDepth());
  }
  uint64_t inward = detail::isBinder(value) ? 1 : 0;
  auto visit = [&](auto sub) {
    uint64_t inner = outerReach(sub);
    reach = std::max(reach, inner > inward ? inner - inward : 0);
  };
  value.walkImmediateSubElements([&](Attribute sub) { visit(sub); },
                                 [&](Type sub) { visit(sub); });
  reaches.try_emplace(key, reach);
  return reach;
}

//===----------------------------------------------------------------------===//
// Construction and binding
//===----------------------------------------------------------------------===//

ParameterEvaluator::ParameterEvaluator(ArrayRef<ParamDeclAttr> decls,
                                       ArrayRef<TypedAttr> values) {
  for (size_t i = 0, e = std::min(decls.size(), values.size()); i != e; ++i)
    setDeclBinding(decls[i], values[i]);
}

ParameterEvaluator::ParameterEvaluator(ArrayRef<TypedAttr> values)
    : indexBindings(values) {}

ParameterEvaluator::ParameterEvaluator(
    llvm::DenseMap<StringAttr, TypedAttr> declBindings,
    ArrayRef<TypedAttr> values, uint64_t baseDepth)
    : declBindings(std::move(declBindings)), indexBindings(values),
      baseDepth(baseDepth) {}

void ParameterEvaluator::reset(ArrayRef<ParamDeclAttr> decls,
                               ArrayRef<TypedAttr> values) {
  memo.clear();
  declBindings.clear();
  indexBindings.clear();
  context = nullptr;
  baseDepth = 0;
  for (size_t i = 0, e = std::min(decls.size(), values.size()); i != e; ++i)
    setDeclBinding(decls[i], values[i]);
}

ParameterEvaluator &ParameterEvaluator::operator=(ParameterEvaluator &&other) {
  memo = std::move(other.memo);
  declBindings = std::move(other.declBindings);
  indexBindings = std::move(other.indexBindings);
  context = other.context;
  baseDepth = other.baseDepth;
  other.memo.clear();
  other.declBindings.clear();
  other.indexBindings.clear();
  other.context = nullptr;
  other.baseDepth = 0;
  return *this;
}

void ParameterEvaluator::setDeclBinding(ParamDeclAttr decl, TypedAttr value,
                                        bool overwrite) {
  setDeclBinding(decl.getName(), value, overwrite);
}

void ParameterEvaluator::setDeclBinding(StringAttr name, TypedAttr value,
                                        bool overwrite) {
  auto [it, inserted] = declBindings.try_emplace(name, value);
  if (inserted)
    return;
  if (!overwrite)
    llvm::report_fatal_error("parameter already declared!");
  it->second = value;
}

bool ParameterEvaluator::overwriteDeclBinding(ParamDeclAttr decl,
                                              TypedAttr value) {
  auto [it, inserted] = declBindings.try_emplace(decl.getName(), value);
  if (inserted)
    return false;
  // Results memoised under the old value would hide the new one.
  if (it->second != value) {
    it->second = value;
    memo.clear();
  }
  return true;
}

void ParameterEvaluator::overwriteIndexBinding(uint64_t index,
                                               TypedAttr value) {
  if (index >= indexBindings.size())
    llvm::report_fatal_error("invalid index");
  if (indexBindings[index] == value)
    return;
  indexBindings[index] = value;
  memo.clear();
}

//===----------------------------------------------------------------------===//
// Attribute rewrite
//===----------------------------------------------------------------------===//

/// Whether `value` is a long list that holds no positional reference, which
/// no depth shift changes. Every instance of a generic over a long pack
/// substitutes the same list, and a shift walks it whole.
static bool isPositionFreeLongList(TypedAttr value) {
  auto list = dyn_cast<ParamListAttr>(value);
  if (!list || list.getValues().size() < kSharedAnswerListLength)
    return false;
  SharedValueMemo<bool> &known =
      static_cast<BROXDialect &>(list.getDialect()).getPositionFreeLists();
  if (std::optional<bool> free = known.lookup(list))
    return *free;
  bool free =
      !list.walk([](Attribute nested) {
             return isa<ParamIndexRefAttr, IndexRefAttrInterface>(nested)
                        ? WalkResult::interrupt()
                        : WalkResult::advance();
           })
           .wasInterrupted();
  known.remember(list, free);
  return free;
}

/// The bound `value` placed at walk depth `depth` where a reference of
/// (rewritten) type `type` stood.
TypedAttr ParameterEvaluator::substitute(TypedAttr value, Type type,
                                         uint64_t depth) {
  // The table's values hold no positional reference to move, and a value
  // whose references all name binders of its own moves none.
  RewriteInvariantValues *table =
      context ? context->getInvariantValues() : nullptr;
  if (uint64_t shift = depth + baseDepth;
      shift && !isKnownUnchanged(value) && !isPositionFreeLongList(value) &&
      (!table || table->holdsOuterReference(value))) {
    value = IndexDepthAdjuster(static_cast<int64_t>(shift)).replace(value);
    if (!value)
      return nullptr;
  }
  if (value.getType() != type && isEqualCanon(value.getType(), type))
    return getRebind(value, type);
  return value;
}

Attribute ParameterEvaluator::applyContext(Attribute result) {
  if (!context || !result)
    return result;
  auto expr = dyn_cast<ContextuallyEvaluatedAttrInterface>(result);
  if (!expr)
    return result;
  if (std::optional<TypedAttr> own = context->evaluateContextSpecific(expr))
    return *own;
  if (std::optional<TypedAttr> folded = expr.evaluateWithContext(*context))
    return *folded;
  return result;
}

std::pair<IntegerAttr, bool> ParameterEvaluator::narrowCondOp(Attribute attr,
                                                              uint64_t depth) {
  auto op = dyn_cast<ParamOperatorAttr>(attr);
  if (!op || op.getOpcode() != POC::cond)
    return {nullptr, false};
  TypedAttr cond = op.getOperands().front();
  auto rewritten =
      dyn_cast_if_present<TypedAttr>(replaceImpl(Attribute(cond), depth));
  if (!rewritten)
    return {nullptr, true};
  TypedAttr builtin = CastToBuiltinAttr::get(rewritten);
  return {dyn_cast_if_present<IntegerAttr>(builtin), false};
}

Attribute ParameterEvaluator::replaceBindParams(BindParamsAttr attr,
                                                uint64_t depth) {
  bool changed = false;
  SmallVector<TypedAttr> values;
  values.reserve(attr.getParamValues().size());
  for (TypedAttr value : attr.getParamValues()) {
    auto replaced =
        dyn_cast_if_present<TypedAttr>(replaceImpl(Attribute(value), depth));
    if (!replaced)
      return nullptr;
    changed |= replaced != value;
    values.push_back(replaced);
  }
  auto generator = dyn_cast_if_present<TypedAttr>(
      replaceImpl(Attribute(attr.getGenerator()), depth));
  if (!generator)
    return nullptr;
  Type type = replaceImpl(attr.getType(), depth);
  if (!type)
    return nullptr;
  if (!changed && generator == attr.getGenerator() && type == attr.getType())
    return attr;
  TypedAttr rebuilt = BindParamsAttr::get(attr.getContext(), generator, values,
                                          attr.getDischarged(), context);
  if (!rebuilt)
    return nullptr;
  if (!isEqualCanon(rebuilt.getType(), type))
    llvm::report_fatal_error("inferred bind_params type must match rebound "
                             "type");
  return rebuilt;
}

Attribute ParameterEvaluator::doReplace(Attribute attr, uint64_t depth) {
  uint64_t d = detail::isBinder(attr) ? depth + 1 : depth;

  if (auto ref = dyn_cast<ParamDeclRefAttr>(attr)) {
    Type type = replaceImpl(ref.getType(), d);
    if (!type)
      return nullptr;
    if (TypedAttr value = declBindings.lookup(ref.getName()))
      return applyContext(substitute(value, type, d));
    return applyContext(ParamDeclRefAttr::get(ref.getName(), type));
  }

  // Without positional bindings the evaluator stands for no binder level,
  // and positional references are only walked into.
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr);
      ref && ref.getDepth() == d && !indexBindings.empty()) {
    // A reference past the bound positions cannot be given a value; the
    // rewrite fails instead of taking the process down with it.
    if (ref.getIndex() >= indexBindings.size())
      return nullptr;
    Type type = replaceImpl(ref.getType(), d);
    if (!type)
      return nullptr;
    if (TypedAttr value = indexBindings[ref.getIndex()])
      return applyContext(substitute(value, type, d));
    if (type == ref.getType())
      return applyContext(ref);
    return applyContext(
        ParamIndexRefAttr::get(ref.getDepth(), ref.getIndex(), type));
  }

  if (isa<MLIROpAttr>(attr))
    return applyContext(attr);

  auto [cond, failedCond] = narrowCondOp(attr, d);
  if (failedCond)
    return nullptr;
  if (cond) {
    auto op = cast<ParamOperatorAttr>(attr);
    Attribute taken = op.getOperands()[cond.getValue().isZero() ? 2 : 1];
    return applyContext(replaceImpl(taken, d));
  }

  if (auto bind = dyn_cast<BindParamsAttr>(attr))
    return replaceBindParams(bind, d);

  attr = rebuild(attr, d);
  if (!attr)
    return nullptr;
  return applyContext(attr);
}

//===----------------------------------------------------------------------===//
// Type rewrite
//===----------------------------------------------------------------------===//

/// Whether `type` holds a positional reference to a binder outside itself;
/// its text cannot be complete then.
static bool hasEscapingIndexRef(Type type) {
  ParameterCollector::Analysis analysis;
  ParameterCollector collector(analysis);
  collector.shareLongListAnswers();
  SmallVector<ParamDeclRefAttr> uses;
  bool contextual = false;
  uint64_t reach = 0;
  collector.collectUsesFromType(type, uses, contextual, reach);
  return reach != 0;
}

Type ParameterEvaluator::tryConcretizeDeferredType(Type type) {
  auto deferred = dyn_cast<MLIRDeferredType>(type);
  if (!deferred)
    return type;
  auto ctor = dyn_cast<AttrCtorDeferredAttr>(deferred.getAttr());
  if (!ctor || hasEscapingIndexRef(type))
    return type;

  std::string text;
  llvm::raw_string_ostream os(text);
  for (TypedAttr piece : ctor.getStrings()) {
    if (auto str = dyn_cast<StringAttr>(piece)) {
      os << str.getValue();
      continue;
    }
    auto toString = dyn_cast<ToStringDeferredAttr>(piece);
    if (!toString)
      llvm::report_fatal_error("unexpected attribute type in "
                               "AttrCtorDeferredAttr");
    Attribute value = toString.getAttr();
    if (auto typed = dyn_cast<TypedAttr>(value))
      value = SugarAttr::strip(typed);
    bool elide = static_cast<bool>(toString.getNeedElideType());
    if (context) {
      if (auto expr = dyn_cast<ContextuallyEvaluatedAttrInterface>(value)) {
        std::optional<TypedAttr> evaluated = context->evaluateExpression(expr);
        if (evaluated && *evaluated) {
          value = *evaluated;
          if (auto str = dyn_cast<StringAttr>(value)) {
            os << str.getValue();
            continue;
          }
        }
      }
    }
    if (auto str = dyn_cast<StringAttr>(value); str && elide) {
      os << str.getValue();
      continue;
    }
    value.print(os, elide);
  }

  MLIRContext *mlirContext = type.getContext();
  Type parsed;
  {
    // Only this thread's diagnostics: other threads build in the same
    // context and their errors must still reach their handlers.
    ScopedThreadDiagnosticSilencer silencer(mlirContext);
    parsed = mlir::parseType(text, mlirContext);
  }
  if (parsed)
    return parsed;
  if (context && context->isMaterializationContext())
    context->emitMaterializationError("invalid MLIR type in deferred_type: " +
                                      text);
  return type;
}

/// `simd` with its count and dtype replaced through `replace`, built with
/// the type's checks: a bound count comes from the program and may be out
/// of range. Where values become concrete, a count the program may not use
/// as a width is reported in the program's terms, so that the error lands
/// at the operation being elaborated. Null when a part or a check fails.
template <typename Replace>
static Type rebuildSIMDType(SIMDType simd, ParameterEvaluationContext *context,
                            Replace replace) {
  auto size = dyn_cast_or_null<TypedAttr>(replace(simd.getSize()));
  auto dtype = dyn_cast_or_null<TypedAttr>(replace(simd.getDType()));
  if (!size || !dtype)
    return nullptr;
  if (size == simd.getSize() && dtype == simd.getDType())
    return simd;
  auto count = dyn_cast<IntegerAttr>(size);
  if (count && size != simd.getSize() && context &&
      context->isMaterializationContext()) {
    const APInt &value = count.getValue();
    if (value.getSignificantBits() <= 64 &&
        !isValidSIMDWidth(value.getSExtValue())) {
      context->emitMaterializationError(
          getInvalidSIMDWidthMessage(value.getSExtValue()));
      return nullptr;
    }
  }
  // Elsewhere the failure is the caller's to report.
  ScopedThreadDiagnosticSilencer silencer(simd.getContext());
  return SIMDType::getChecked(
      [&] { return emitError(UnknownLoc::get(simd.getContext())); },
      simd.getContext(), size, dtype);
}

Type ParameterEvaluator::doReplace(Type type, uint64_t depth) {
  uint64_t d = detail::isBinder(type) ? depth + 1 : depth;
  if (auto simd = dyn_cast<SIMDType>(type))
    type = rebuildSIMDType(
        simd, context, [&](Attribute part) { return replaceImpl(part, d); });
  else
    type = rebuild(type, d);
  if (!type)
    return nullptr;
  type = tryConcretizeDeferredType(type);
  if (context)
    if (auto evaluated = dyn_cast<ContextuallyEvaluatedTypeInterface>(type))
      if (std::optional<Type> value = evaluated.evaluateWithContext(*context))
        if (*value)
          type = *value;
  return type;
}

//===----------------------------------------------------------------------===//
// Partially specialized input parameters
//===----------------------------------------------------------------------===//

PartiallySpecializedInputParams::PartiallySpecializedInputParams()
    : evaluator(llvm::DenseMap<StringAttr, TypedAttr>(), {}, /*baseDepth=*/1) {}

PartiallySpecializedInputParams::PartiallySpecializedInputParams(
    PartiallySpecializedInputParams &&other)
    : evaluator(std::move(other.evaluator)),
      remainingInputTypes(std::move(other.remainingInputTypes)),
      boundInputMask(std::move(other.boundInputMask)),
      dischargedBodyConstraints(std::move(other.dischargedBodyConstraints)) {
  other.remainingInputTypes.clear();
  other.boundInputMask.clear();
  other.dischargedBodyConstraints.clear();
}

namespace {
/// Lowers every positional reference that points outside the value by one
/// level, modulo 2^64: a reference to the level being entered comes out at
/// the largest depth, and the evaluator's shift on substitution brings it
/// back to the depth where it lands.
class WrappingDepthLowering
    : public IndexParameterReplacer<WrappingDepthLowering> {
public:
  Attribute tryReplace(Attribute attr, uint64_t depth) {
    auto ref = dyn_cast<ParamIndexRefAttr>(attr);
    if (!ref || ref.getDepth() < depth)
      return nullptr;
    Type type = replaceImpl(ref.getType(), depth);
    if (!type)
      return nullptr;
    return ParamIndexRefAttr::get(attr.getContext(), ref.getDepth() - 1,
                                  ref.getIndex(), type);
  }
};
} // namespace

std::optional<PartiallySpecializedInputParams>
PartiallySpecializedInputParams::from(
    ArrayRef<Type> inputTypes, ArrayRef<TypedAttr> values,
    ParameterEvaluationContext *context,
    function_ref<InFlightDiagnostic()> emitError,
    const llvm::BitVector &dischargedBodyConstraints) {
  // Without a reporter a rejected binding is only an empty answer: callers
  // that probe whether values fit must not take the process down.
  if (values.size() != inputTypes.size()) {
    if (emitError)
      emitError() << "generator type expects " << inputTypes.size()
                  << " parameters but got bindings for " << values.size();
    return std::nullopt;
  }
  PartiallySpecializedInputParams params;
  params.evaluator.setContext(context);
  params.boundInputMask.resize(inputTypes.size());
  params.dischargedBodyConstraints = dischargedBodyConstraints;
  // Input types as seen from outside the specialized generator.
  WrappingDepthLowering lower;
  for (auto [i, inputType] : llvm::enumerate(inputTypes)) {
    Type type = params.evaluator.replace(inputType);
    Type outside = !type || params.evaluator.isKnownUnchanged(type)
                       ? type
                       : lower.replace(type);
    if (!type || !outside) {
      if (emitError)
        emitError() << "generator input parameter #" << i
                    << " cannot be specialized with the bound values";
      return std::nullopt;
    }
    TypedAttr value = values[i];
    if (isa<UnboundAttr>(value)) {
      // The largest depth plus the shift of the rewrite wraps around to the
      // depth of the specialized generator's own binder.
      params.evaluator.appendIndexBinding(
          ParamIndexRefAttr::get(std::numeric_limits<uint64_t>::max(),
                                 params.remainingInputTypes.size(), outside));
      params.remainingInputTypes.push_back(type);
      continue;
    }
    if (value.getType() != outside) {
      if (!isEqualCanon(value.getType(), outside)) {
        if (emitError)
          emitError() << "caller input parameter #" << i << " has type "
                      << value.getType() << " but callee expected type "
                      << outside;
        return std::nullopt;
      }
      value = getRebind(value, outside);
    }
    params.evaluator.appendIndexBinding(value);
    params.boundInputMask.set(i);
  }
  return params;
}

//===----------------------------------------------------------------------===//
// Generator type specialization
//===----------------------------------------------------------------------===//

GeneratorType GeneratorType::getSpecializedGenerator(
    ArrayRef<TypedAttr> values, ParameterEvaluationContext *context,
    function_ref<InFlightDiagnostic()> emitError) const {
  return specializeWithValues(*this, values, context, emitError);
}

GeneratorType
GeneratorType::getSpecializedGenerator(ArrayRef<TypedAttr> values,
                                       ParameterEvaluationContext *context,
                                       Location loc) const {
  return getSpecializedGenerator(values, context,
                                 [loc] { return mlir::emitError(loc); });
}

GeneratorType GeneratorType::getSpecializedGenerator(
    PartiallySpecializedInputParams &params,
    function_ref<InFlightDiagnostic()> emitError) const {
  // A discharge mask without a list of body constraints fits nothing.
  if (!getParamListAttrs() && !params.dischargedBodyConstraints.empty())
    return {};
  PogListAttr metadata;
  if (PogListAttr current = getParamListAttrs()) {
    metadata = current.getSpecializedMetadata(params.evaluator,
                                              params.boundInputMask, emitError,
                                              params.dischargedBodyConstraints);
    if (!metadata)
      return {};
  }
  Type body = getBody();
  if (body) {
    body = params.evaluator.replace(body);
    if (!body)
      return {};
  }
  // The rewritten parts may no longer verify together; that is a failed
  // specialization, not a broken invariant.
  ArrayRef<Type> inputs = params.remainingInputTypes;
  if (emitError)
    return getChecked(emitError, getContext(), inputs, body, metadata);
  if (failed(checkQuietly(getContext(), [&](auto emit) {
        return verify(emit, inputs, body, metadata);
      })))
    return {};
  return get(getContext(), inputs, body, metadata);
}

//===----------------------------------------------------------------------===//
// Partial binding text
//===----------------------------------------------------------------------===//

namespace {
/// The expected types of a partial binding's values, input by input: each
/// input type with the values before it substituted, seen from outside the
/// generator.
class BindParamsTypes {
public:
  explicit BindParamsTypes(GeneratorType generator)
      : generator(generator),
        evaluator(llvm::DenseMap<StringAttr, TypedAttr>(), {}, 1) {}

  size_t size() const { return generator.getInputParamTypes().size(); }
  /// Null when the earlier values cannot be substituted into the input type.
  Type expected(size_t index) {
    Type type = evaluator.replace(generator.getInputParamTypes()[index]);
    return type ? lower.replace(type) : Type();
  }
  void bind(TypedAttr value, Type expectedType) {
    if (isa<UnboundAttr>(value)) {
      evaluator.appendIndexBinding(ParamIndexRefAttr::get(
          std::numeric_limits<uint64_t>::max(), unbound++, expectedType));
      return;
    }
    evaluator.appendIndexBinding(value);
  }

private:
  GeneratorType generator;
  ParameterEvaluator evaluator;
  WrappingDepthLowering lower;
  uint64_t unbound = 0;
};
} // namespace

/// " | " and the discharge mask, nothing when it is empty.
static void printDischargeMask(AsmPrinter &printer, DenseBoolArrayAttr mask) {
  if (!mask || mask.empty())
    return;
  std::string bits;
  for (bool bit : mask.asArrayRef())
    bits.push_back(bit ? '1' : '0');
  printer << " | ";
  printer.printString(bits);
}

void Q::BROX::printBindParamsEntries(AsmPrinter &printer, GeneratorType type,
                                     ArrayRef<TypedAttr> values,
                                     DenseBoolArrayAttr mask) {
  BindParamsTypes types(type);
  for (size_t i = 0, e = std::min(types.size(), values.size()); i != e; ++i) {
    printer << ", ";
    Type expected = types.expected(i);
    TypedAttr value = values[i];
    if (isa<UnboundAttr>(value)) {
      if (value.getType() != expected) {
        printer << ": ";
        printBROXType(printer, value.getType());
      }
      printParamValue(printer, value);
    } else {
      printColonTypeParamValue(printer, value);
    }
    types.bind(value, expected);
  }
  printDischargeMask(printer, mask);
}

void Q::BROX::printBindParams(AsmPrinter &printer, TypedAttr generator,
                              ArrayRef<TypedAttr> values,
                              DenseBoolArrayAttr mask) {
  printColonTypeParamValue(printer, generator);
  if (auto type = dyn_cast<GeneratorType>(
          getCanonicalType(SugarAttr::strip(generator).getType())))
    return printBindParamsEntries(printer, type, values, mask);
  for (TypedAttr value : values) {
    printer << ", ";
    printColonTypeParamValue(printer, value);
  }
  printDischargeMask(printer, mask);
}

ParseResult Q::BROX::parseBindParamsEntries(AsmParser &parser,
                                            GeneratorType type,
                                            SmallVectorImpl<TypedAttr> &values,
                                            DenseBoolArrayAttr &mask) {
  BindParamsTypes types(type);
  for (size_t i = 0, e = types.size(); i != e; ++i) {
    if (failed(parser.parseOptionalComma()))
      break;
    Type expected = types.expected(i);
    if (!expected)
      return parser.emitError(parser.getCurrentLocation())
             << "input parameter #" << i
             << " cannot take the values bound before it";
    Type valueType;
    TypedAttr value;
    if (parseColonTypeOrDefault(parser, valueType, expected) ||
        parseParamValue(parser, value, valueType))
      return failure();
    values.push_back(value);
    types.bind(value, expected);
  }
  mask = {};
  if (succeeded(parser.parseOptionalVerticalBar())) {
    std::string bits;
    if (parser.parseString(&bits))
      return failure();
    SmallVector<bool> entries;
    for (char c : bits) {
      if (c != '0' && c != '1')
        return parser.emitError(parser.getCurrentLocation())
               << "expected discharged mask to contain only '0' and '1'";
      entries.push_back(c == '1');
    }
    mask = DenseBoolArrayAttr::get(parser.getContext(), entries);
  }
  return success();
}

ParseResult Q::BROX::parseBindParams(AsmParser &parser, TypedAttr &generator,
                                     SmallVectorImpl<TypedAttr> &values,
                                     DenseBoolArrayAttr &mask,
                                     Type generatorType) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (!generatorType && parseColonTypeOrIndex(parser, generatorType))
    return failure();
  if (parseParamValue(parser, generator, generatorType))
    return failure();
  auto type = dyn_cast<GeneratorType>(getCanonicalType(generatorType));
  if (!type)
    return parser.emitError(loc)
           << "expected a value of a generator type to bind parameters to, "
              "got "
           << generatorType << "; write the generator's type after ':'";
  return parseBindParamsEntries(parser, type, values, mask);
}
