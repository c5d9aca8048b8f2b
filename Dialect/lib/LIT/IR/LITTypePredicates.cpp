//===- LITTypePredicates.cpp - Whether a type or value is a type ----------===//

#include "Dialect/LIT/IR/LITTypePredicates.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

using mlir::Type;
using mlir::TypedAttr;
using Q::BROX::SugarAttr;
using namespace Q::BROX::LIT;

/// The type of the value a parameter type stands for, sugar stripped.
static Type getParamValueType(Q::BROX::ParamType param) {
  return SugarAttr::strip(param.getParam().getType());
}

// Looks through sugar and judges wrapping types by what they wrap. The type must not be null.
bool Q::BROX::LIT::isMetaType(Type type) {
  assert(type && "isMetaType of a null type");
  type = SugarAttr::strip(type);
  if (auto generator = llvm::dyn_cast<Q::BROX::GeneratorType>(type)) {
    // A generator without a body makes nothing.
    Type body = generator.getBody();
    return body && isMetaType(body);
  }
  // A parameter type is not known yet, so the type of its parameter decides.
  if (auto param = llvm::dyn_cast<Q::BROX::ParamType>(type))
    return llvm::isa<StructMetaType, AnyTraitType>(getParamValueType(param));
  if (llvm::isa<Q::BROX::NonStructTypeType, StructMetaType, TraitType,
                Q::BROX::TypeType, FnLiteralTypeGeneratorMetaType>(type))
    return true;
  // The wrapped type must itself be a meta type: MetaType of a trait counts, MetaType of `index`
  // does not.
  if (auto meta = llvm::dyn_cast<MetaType>(type))
    return isMetaType(meta.getType());
  return false;
}

// Only the element type matters, so no list value is needed.
bool Q::BROX::LIT::isVariadicOfMetaType(Type type) {
  auto list = llvm::dyn_cast<Q::BROX::ParamListType>(SugarAttr::strip(type));
  return list && isMetaType(list.getElementType());
}

bool Q::BROX::LIT::isTypeExpr(TypedAttr value) {
  assert(value && "isTypeExpr of a null value");
  return isMetaType(SugarAttr::strip(value).getType());
}

// Unlike isTypeExpr, this accepts null and answers false.
bool Q::BROX::LIT::isFirstLevelTypeExpr(TypedAttr value) {
  if (!value)
    return false;
  // The value and its type can each carry sugar, so both are stripped.
  Type type = SugarAttr::strip(SugarAttr::strip(value).getType());
  if (llvm::isa<StructMetaType, TraitType, Q::BROX::NonStructTypeType,
                FnLiteralTypeGeneratorMetaType>(type))
    return true;
  // The types accepted here lie one level above those that isMetaType accepts for a parameter
  // type.
  auto param = llvm::dyn_cast<Q::BROX::ParamType>(type);
  return param && llvm::isa<StructMetaMetaType, AnyTraitType,
                            MetaTypeOf<FnLiteralTypeGeneratorMetaType>>(
                      getParamValueType(param));
}

bool Q::BROX::LIT::isVariadicOfTypeExpr(TypedAttr value) {
  assert(value && "isVariadicOfTypeExpr of a null value");
  auto list = llvm::dyn_cast<Q::BROX::ParamListAttr>(SugarAttr::strip(value));
  // An empty list counts, since no element contradicts it.
  return list && llvm::all_of(list.getValues(), [](TypedAttr element) {
           return isTypeExpr(element);
         });
}
