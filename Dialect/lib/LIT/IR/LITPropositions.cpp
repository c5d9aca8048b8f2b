//===- LITPropositions.cpp - Implication of constraints, trait order ------===//
//
// Propositions are canonicalised once where a query enters; every step below
// works on parts of canonical values, which are canonical themselves, so no
// step walks a whole proposition again.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "llvm/ADT/EquivalenceClasses.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"

using mlir::Attribute;
using mlir::MLIRContext;
using mlir::TypedAttr;
using Q::BROX::ParamListAttr;
using Q::BROX::ParamOperatorAttr;
using Q::BROX::POC;
using Q::BROX::SIMDAttr;
using Q::BROX::TriState;
using Q::BROX::TypeConformsToTraitAttr;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Shapes of propositions
//===----------------------------------------------------------------------===//

/// A part of a canonical value with its identity wrappers removed.
static TypedAttr normalizePart(TypedAttr value) {
  return Q::BROX::stripIdentityWrappers(value);
}

static bool isBoolConstant(TypedAttr value, bool flag) {
  MLIRContext *context = value.getContext();
  return value == SIMDAttr::getScalarBool(context, flag) ||
         value == mlir::BoolAttr::get(context, flag);
}

/// The operands of `value` when it is an expression with `opcode`.
static std::optional<llvm::ArrayRef<TypedAttr>> getOperandsOf(TypedAttr value,
                                                              POC opcode) {
  auto expr = llvm::dyn_cast<ParamOperatorAttr>(value);
  if (!expr || expr.getOpcode() != opcode)
    return std::nullopt;
  return expr.getOperands();
}

/// X when `value` is not X, written xor(X, true) or xor(true, X).
static TypedAttr getNegatedOperand(TypedAttr value) {
  std::optional<llvm::ArrayRef<TypedAttr>> operands =
      getOperandsOf(value, POC::xor_);
  if (!operands || operands->size() != 2)
    return {};
  if (isBoolConstant((*operands)[1], true))
    return (*operands)[0];
  if (isBoolConstant((*operands)[0], true))
    return (*operands)[1];
  return {};
}

static TypedAttr getAnd(llvm::ArrayRef<TypedAttr> operands) {
  if (operands.size() == 1)
    return operands.front();
  return ParamOperatorAttr::get(POC::and_, operands);
}

/// `value` as the `and` or `or` that a compile-time choice spells: `x if c
/// else c` is `c and x`, `c if c else y` is `c or y`, also under the field
/// of the `Bool` values chosen between, as the operators of `Bool` values
/// write a constraint's `and` and `or`; any other value as it is.
static TypedAttr normalizeConnective(TypedAttr value) {
  if (auto extract = llvm::dyn_cast<StructExtractAttr>(value)) {
    auto choice = llvm::dyn_cast<ParamOperatorAttr>(extract.getStructValue());
    if (!choice || choice.getOpcode() != POC::cond ||
        choice.getOperands().size() != 3)
      return value;
    llvm::ArrayRef<TypedAttr> operands = choice.getOperands();
    TypedAttr whenTrue = StructExtractAttr::get(operands[1], extract.getField(),
                                                extract.getType());
    TypedAttr whenFalse = StructExtractAttr::get(
        operands[2], extract.getField(), extract.getType());
    value = ParamOperatorAttr::get(
        POC::cond, {operands[0], whenTrue, whenFalse}, extract.getType());
  }
  auto choice = llvm::dyn_cast<ParamOperatorAttr>(value);
  if (!choice || choice.getOpcode() != POC::cond ||
      choice.getOperands().size() != 3)
    return value;
  llvm::ArrayRef<TypedAttr> operands = choice.getOperands();
  TypedAttr condition = operands[0];
  if (condition.getType() != value.getType())
    return value;
  if (operands[2] == condition)
    return getAnd({condition, normalizeConnective(operands[1])});
  if (operands[1] == condition)
    return ParamOperatorAttr::get(
        POC::or_, {condition, normalizeConnective(operands[2])});
  return value;
}

/// A conformance to several traits, or of a list of types, as the "and" of
/// conformances of one type to one trait each. A trait bound without
/// symbols asks nothing, so conformance to it holds.
static TypedAttr decomposeConformance(TypedAttr value) {
  value = normalizeConnective(value);
  auto query = llvm::dyn_cast<TypeConformsToTraitAttr>(value);
  if (!query)
    return value;
  std::optional<llvm::ArrayRef<Q::BROX::TraitSymbolAttr>> symbols =
      query.getTraitSymbols();
  if (!symbols)
    return value;
  if (symbols->empty())
    return SIMDAttr::getScalarBool(value.getContext(), true);
  TypedAttr typeValue = normalizePart(query.getTypeValue());
  auto list = llvm::dyn_cast<ParamListAttr>(typeValue);
  if (symbols->size() == 1 && !(list && list.getValues().size() > 1)) {
    if (typeValue == query.getTypeValue())
      return value;
    return TypeConformsToTraitAttr::get(typeValue, query.getTraitType());
  }
  if (list && list.getValues().empty())
    return value;
  llvm::ArrayRef<TypedAttr> tested =
      list ? list.getValues() : llvm::ArrayRef<TypedAttr>(typeValue);
  llvm::SmallVector<TypedAttr> parts;
  parts.reserve(tested.size() * symbols->size());
  for (TypedAttr element : tested)
    for (Q::BROX::TraitSymbolAttr symbol : *symbols)
      parts.push_back(TypeConformsToTraitAttr::get(
          normalizePart(element), TraitType::get(symbol).getPValue()));
  return getAnd(parts);
}

//===----------------------------------------------------------------------===//
// The implication test
//===----------------------------------------------------------------------===//

namespace {

/// The classes of values that one assumption proves identical.
class AssumptionEqualities {
public:
  bool proveEqual(TypedAttr lhs, TypedAttr rhs, TypedAttr assumption) {
    if (lhs == rhs)
      return true;
    if (assumption != builtFor) {
      classes = {};
      collect(assumption);
      builtFor = assumption;
    }
    return classes.isEquivalent(lhs, rhs);
  }

private:
  void collect(TypedAttr assumption) {
    llvm::SmallVector<TypedAttr, 8> worklist{assumption};
    while (!worklist.empty()) {
      TypedAttr value = worklist.pop_back_val();
      if (auto sides = Q::BROX::getIdentityProposition(value)) {
        classes.unionSets(normalizePart(sides->first),
                          normalizePart(sides->second));
        continue;
      }
      if (auto operands = getOperandsOf(normalizeConnective(value), POC::and_))
        worklist.append(operands->begin(), operands->end());
    }
  }

  TypedAttr builtFor;
  llvm::EquivalenceClasses<Attribute> classes;
};

/// One query with everything it asks below it. The budget bounds the
/// search: each step works on a proper part, so it ends, but alternating
/// conjunctions and negations on both sides can branch exponentially.
class ImplicationTest {
public:
  /// With equalities of its own.
  TriState testFresh(TypedAttr proposition, TypedAttr assumption) {
    AssumptionEqualities equalities;
    return test(proposition, assumption, equalities);
  }

private:
  static constexpr unsigned kMaxDepth = 64;
  static constexpr unsigned kMaxSteps = 4096;

  TriState test(TypedAttr proposition, TypedAttr assumption,
                AssumptionEqualities &equalities) {
    if (depth >= kMaxDepth || steps >= kMaxSteps)
      return TriState::Inconclusive;
    ++steps;
    ++depth;
    TriState result = testStep(decomposeConformance(proposition),
                               decomposeConformance(assumption), equalities);
    --depth;
    return result;
  }

  TriState testStep(TypedAttr p, TypedAttr a, AssumptionEqualities &equalities);
  bool conformanceImplied(TypedAttr p, TypedAttr a);

  unsigned depth = 0;
  unsigned steps = 0;
};

} // namespace

bool ImplicationTest::conformanceImplied(TypedAttr p, TypedAttr a) {
  auto required = llvm::dyn_cast<TypeConformsToTraitAttr>(p);
  auto assumed = llvm::dyn_cast<TypeConformsToTraitAttr>(a);
  if (!required || !assumed)
    return false;
  std::optional<llvm::ArrayRef<Q::BROX::TraitSymbolAttr>> requiredSymbols =
      required.getTraitSymbols();
  std::optional<llvm::ArrayRef<Q::BROX::TraitSymbolAttr>> assumedSymbols =
      assumed.getTraitSymbols();
  if (!requiredSymbols || !assumedSymbols)
    return false;
  llvm::SmallPtrSet<Attribute, 8> known(assumedSymbols->begin(),
                                        assumedSymbols->end());
  return llvm::all_of(
             *requiredSymbols,
             [&](Attribute symbol) { return known.contains(symbol); }) &&
         normalizePart(required.getTypeValue()) ==
             normalizePart(assumed.getTypeValue());
}

TriState ImplicationTest::testStep(TypedAttr p, TypedAttr a,
                                   AssumptionEqualities &equalities) {
  if (p == a)
    return TriState::Yes;
  if (isBoolConstant(a, false) || isBoolConstant(p, true))
    return TriState::Yes;
  if (isBoolConstant(p, false))
    return TriState::No;

  if (conformanceImplied(p, a))
    return TriState::Yes;

  if (auto sides = Q::BROX::getIdentityProposition(p))
    if (equalities.proveEqual(normalizePart(sides->first),
                              normalizePart(sides->second), a))
      return TriState::Yes;

  if (auto operands = getOperandsOf(a, POC::and_);
      operands && !operands->empty()) {
    bool refuted = false;
    for (TypedAttr operand : *operands) {
      TriState answer = testFresh(p, operand);
      if (answer == TriState::Yes)
        return TriState::Yes;
      refuted |= answer == TriState::No;
    }
    if (refuted)
      return TriState::No;
  }

  if (TypedAttr negated = getNegatedOperand(p))
    if (test(negated, a, equalities) == TriState::Yes)
      return TriState::No;

  if (TypedAttr negated = getNegatedOperand(a))
    if (testFresh(negated, p) == TriState::Yes)
      return TriState::No;

  if (auto operands = getOperandsOf(p, POC::or_)) {
    for (TypedAttr operand : *operands)
      if (test(operand, a, equalities) == TriState::Yes)
        return TriState::Yes;
  } else if (auto operands = getOperandsOf(p, POC::and_)) {
    bool open = false;
    for (TypedAttr operand : *operands) {
      TriState answer = test(operand, a, equalities);
      if (answer == TriState::No)
        return TriState::No;
      open |= answer == TriState::Inconclusive;
    }
    return open ? TriState::Inconclusive : TriState::Yes;
  }

  // What the simplifier alone can tell: A and P is A exactly when A already
  // says P. Values of two different types are not joined.
  if (p.getType() != a.getType() || !Q::BROX::isI1OrSIMDOfBool(p.getType()))
    return TriState::Inconclusive;
  TypedAttr joined = ParamOperatorAttr::get(POC::and_, a, p);
  return joined == a ? TriState::Yes : TriState::Inconclusive;
}

TriState Q::BROX::LIT::isPropositionImplied(TypedAttr proposition,
                                            TypedAttr assumption) {
  assert(proposition && assumption && "implication of a null proposition");
  return ImplicationTest().testFresh(Q::BROX::getCanonicalAttr(proposition),
                                     Q::BROX::getCanonicalAttr(assumption));
}

TriState
Q::BROX::LIT::isPropositionImplied(TypedAttr proposition,
                                   llvm::ArrayRef<TypedAttr> assumptions) {
  assert(proposition && "implication of a null proposition");
  if (assumptions.empty())
    return isPropositionImplied(
        proposition, SIMDAttr::getScalarBool(proposition.getContext(), true));
  return isPropositionImplied(proposition, getAnd(assumptions));
}

bool Q::BROX::LIT::isImplicationProven(TypedAttr a, TypedAttr b) {
  return isPropositionImplied(a, b) == TriState::Yes;
}

//===----------------------------------------------------------------------===//
// Trait symbols
//===----------------------------------------------------------------------===//

/// Component `index` of `ref`: the root first, then the nested names.
static llvm::StringRef getComponent(mlir::SymbolRefAttr ref, size_t index) {
  if (index == 0)
    return ref.getRootReference().getValue();
  return ref.getNestedReferences()[index - 1].getValue();
}

/// Component-wise byte order; a proper prefix comes first.
static bool symbolLess(Q::BROX::TraitSymbolAttr lhs,
                       Q::BROX::TraitSymbolAttr rhs) {
  mlir::SymbolRefAttr a = lhs.getSymbol();
  mlir::SymbolRefAttr b = rhs.getSymbol();
  size_t aSize = a.getNestedReferences().size() + 1;
  size_t bSize = b.getNestedReferences().size() + 1;
  for (size_t index = 0, shared = std::min(aSize, bSize); index < shared;
       ++index)
    if (int order = getComponent(a, index).compare(getComponent(b, index)))
      return order < 0;
  return aSize < bSize;
}

void Q::BROX::LIT::sortAndDeduplicateTraitSymbols(
    llvm::SmallVectorImpl<TraitSymbolAttr> &symbols) {
  llvm::sort(symbols, symbolLess);
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
}

void Q::BROX::LIT::canonicalizeTraitCompositionSymbols(
    llvm::SmallVectorImpl<TraitSymbolAttr> &symbols,
    llvm::function_ref<TraitDeclOp(mlir::SymbolRefAttr)> lookup) {
  llvm::SmallVector<TraitSymbolAttr> composed;
  llvm::SmallPtrSet<mlir::Attribute, 8> seen;
  for (TraitSymbolAttr symbol : symbols) {
    if (!seen.insert(symbol).second)
      continue;
    composed.push_back(symbol);
    // The composition of a declared trait is already canonical, so only
    // the symbols given are expanded.
    if (TraitDeclOp decl = lookup(symbol.getSymbol()))
      for (TraitSymbolAttr parent : decl.getCanonicalTrait().getSymbols())
        if (seen.insert(parent).second)
          composed.push_back(parent);
  }
  sortAndDeduplicateTraitSymbols(composed);
  symbols.assign(composed.begin(), composed.end());
}

//===----------------------------------------------------------------------===//
// Bounds and references behind values
//===----------------------------------------------------------------------===//

TraitType Q::BROX::LIT::getTraitBoundFromAssumptions(
    TypedAttr value, llvm::ArrayRef<ConstraintAttr> assumptions) {
  if (assumptions.empty())
    return {};
  TypedAttr tested = normalizePart(Q::BROX::getCanonicalAttr(value));
  TypedAttr list;
  if (auto get = llvm::dyn_cast<Q::BROX::ParamListGetAttr>(tested))
    list = normalizePart(get.getParamList());

  llvm::SmallVector<TraitSymbolAttr> symbols;
  auto collect = [&](TypedAttr proposition) {
    auto query = llvm::dyn_cast<TypeConformsToTraitAttr>(proposition);
    if (!query)
      return;
    TypedAttr queried = normalizePart(query.getTypeValue());
    if (queried != tested && (!list || queried != list))
      return;
    if (auto found = query.getTraitSymbols())
      symbols.append(found->begin(), found->end());
  };
  for (ConstraintAttr assumption : assumptions) {
    if (!assumption || !assumption.getProposition())
      continue;
    llvm::SmallVector<TypedAttr, 4> parts{normalizeConnective(
        Q::BROX::getCanonicalAttr(assumption.getProposition()))};
    while (!parts.empty()) {
      TypedAttr part = parts.pop_back_val();
      if (auto operands = getOperandsOf(part, POC::and_))
        for (TypedAttr operand : *operands)
          parts.push_back(normalizeConnective(operand));
      else
        collect(part);
    }
  }
  if (symbols.empty())
    return {};
  sortAndDeduplicateTraitSymbols(symbols);
  return TraitType::get(value.getContext(), symbols);
}

Q::BROX::ParamDeclRefAttr Q::BROX::LIT::extractParamDeclRef(TypedAttr value) {
  while (value) {
    if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(value))
      return ref;
    if (auto upcast = llvm::dyn_cast<Q::BROX::UpcastAttr>(value)) {
      value = upcast.getInputTypeValue();
      continue;
    }
    auto typeValue = llvm::dyn_cast<Q::BROX::TypeParamAttr>(value);
    auto param =
        typeValue ? llvm::dyn_cast<Q::BROX::ParamType>(typeValue.getTypeValue())
                  : Q::BROX::ParamType();
    if (!param)
      return {};
    value = param.getParam();
  }
  return {};
}
