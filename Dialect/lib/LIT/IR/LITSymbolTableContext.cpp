//===- LITSymbolTableContext.cpp - Queries answered from lit IR -----------===//
//
// Nothing here reports an error: a question this context cannot decide
// gets no value, and the caller goes on to the next way of answering it.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITSymbolTableContext.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "Dialect/BROX/IR/BROXSugar.h"

#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::DowncastAttr;
using Q::BROX::SugarAttr;
using Q::BROX::TraitSymbolAttr;
using Q::BROX::TypeConformsToTraitAttr;
using Q::BROX::TypeParamAttr;
using Q::BROX::UpcastAttr;

/// The lit struct type `value` denotes as a type value, or null.
static StructType getStructTypeForTypeValue(TypedAttr value) {
  auto typeValue = dyn_cast_if_present<TypeParamAttr>(SugarAttr::strip(value));
  if (!typeValue)
    return {};
  return dyn_cast<StructType>(SugarAttr::strip(typeValue.getTypeValue()));
}

/// Whether every trait of `required` is one of `available`.
static bool hasAllTraits(ArrayRef<TraitSymbolAttr> available,
                         ArrayRef<TraitSymbolAttr> required) {
  return llvm::all_of(required, [&](TraitSymbolAttr symbol) {
    return llvm::is_contained(available, symbol);
  });
}

LITSymTabEvaluationContext::~LITSymTabEvaluationContext() = default;

std::optional<Q::BROX::ResolvedStructHandle>
LITSymTabEvaluationContext::resolveStructOp(TypedAttr typeValue, bool flag) {
  if (StructType structType = getStructTypeForTypeValue(typeValue)) {
    Operation *found = getSymbolTables().lookupSymbolIn(getSymbolTableOp(),
                                                        structType.getSymbol());
    if (auto decl = dyn_cast_if_present<StructDeclOp>(found))
      return Q::BROX::ResolvedStructHandle{
          cast<Q::BROX::StructDeclInterface>(decl.getOperation()),
          structType.getParamValues(), nullptr, nullptr};
  }
  return SymTabEvaluationContext::resolveStructOp(typeValue, flag);
}

Q::BROX::FuncInterface
LITSymTabEvaluationContext::resolveFunctionDecl(SymbolRefAttr symbol) {
  Operation *found =
      getSymbolTables().lookupSymbolIn(getSymbolTableOp(), symbol);
  if (auto fn = dyn_cast_if_present<FnOp>(found))
    return cast<Q::BROX::FuncInterface>(fn.getOperation());
  return SymTabEvaluationContext::resolveFunctionDecl(symbol);
}

/// The downcast of a type value bounded by traits to a trait type: an
/// upcast when the value already has every trait asked for, else an upcast
/// of the downcast to the union of both bounds.
static std::optional<TypedAttr> foldTraitDowncast(DowncastAttr downcast) {
  TypedAttr input = downcast.getInputTypeValue();
  auto have = dyn_cast<TraitType>(SugarAttr::strip(input.getType()));
  auto want = dyn_cast<TraitType>(SugarAttr::strip(downcast.getType()));
  if (!have || !want)
    return std::nullopt;
  TypedAttr folded;
  if (hasAllTraits(have.getSymbols(), want.getSymbols())) {
    folded = UpcastAttr::get(downcast.getType(), input);
  } else {
    SmallVector<TraitSymbolAttr> both(have.getSymbols());
    llvm::append_range(both, want.getSymbols());
    sortAndDeduplicateTraitSymbols(both);
    TraitType merged = TraitType::get(downcast.getContext(), both);
    TypedAttr narrowed = DowncastAttr::get(merged, input);
    folded =
        narrowed ? UpcastAttr::get(downcast.getType(), narrowed) : TypedAttr();
  }
  // A cast the core refuses leaves the downcast as it is.
  if (!folded)
    return std::nullopt;
  return folded;
}

std::optional<TypedAttr> LITSymTabEvaluationContext::evaluateContextSpecific(
    Q::BROX::ContextuallyEvaluatedAttrInterface attr) {
  if (auto typed = dyn_cast<TypedAttr>(Attribute(attr))) {
    TypedAttr stripped = SugarAttr::strip(typed);
    // An undecided query is left to its own evaluation in this context,
    // which the caller runs next; running it here as well would do it twice.
    if (auto query = dyn_cast<TypeConformsToTraitAttr>(stripped))
      return simplifyConformsToAgainstTypeValue(query);
    if (auto downcast = dyn_cast<DowncastAttr>(stripped)) {
      if (TypedAttr folded = foldDowncastToStructType(downcast))
        return folded;
      return foldTraitDowncast(downcast);
    }
  }
  return SymTabEvaluationContext::evaluateContextSpecific(attr);
}

std::optional<TypedAttr> Q::BROX::LIT::simplifyConformsToAgainstTypeValue(
    TypeConformsToTraitAttr query,
    llvm::function_ref<TraitDeclOp(SymbolRefAttr)>) {
  std::optional<ArrayRef<TraitSymbolAttr>> required = query.getTraitSymbols();
  if (!required)
    return std::nullopt;
  TypedAttr value = SugarAttr::strip(query.getTypeValue());
  for (TypedAttr inner = UpcastAttr::strip(value); inner != value;
       inner = UpcastAttr::strip(value))
    value = SugarAttr::strip(inner);
  value = Q::BROX::getCanonicalAttr(value);
  Type type = SugarAttr::strip(value.getType());
  if (auto list = dyn_cast<Q::BROX::ParamListType>(type))
    type = SugarAttr::strip(list.getElementType());
  auto bound = dyn_cast<TraitType>(type);
  if (!bound || !hasAllTraits(bound.getSymbols(), *required))
    return std::nullopt;
  return TypedAttr(Q::BROX::SIMDAttr::getScalarBool(query.getContext(), true));
}

TypedAttr Q::BROX::LIT::foldDowncastToStructType(DowncastAttr downcast) {
  StructType structType =
      getStructTypeForTypeValue(downcast.getInputTypeValue());
  if (!structType)
    return {};
  return TypeParamAttr::get(structType, downcast.getType());
}
