//===- TypeDeclInfo.cpp - What the lifetime check knows of types ----------===//

#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;

mlir::TypedAttr SpecialMemberInfo::getMember() const {
  if (isUnavailable())
    llvm::report_fatal_error("member is unavailable");
  return llvm::cast_if_present<mlir::TypedAttr>(member);
}

TypeDeclInfo::TypeDeclInfo(const WholeProgramState &state,
                           mlir::Operation *module,
                           mlir::SymbolTableCollection &symbolTables)
    : state(&state), module(module), symbolTables(&symbolTables),
      evaluationContext(
          std::make_unique<LITSymTabEvaluationContext>(module, symbolTables)) {}

TypeDeclInfo::TypeDeclInfo(const TypeDeclInfo &other)
    : state(other.state), module(other.module),
      symbolTables(other.symbolTables),
      evaluationContext(std::make_unique<LITSymTabEvaluationContext>(
          other.module, *other.symbolTables)),
      numFieldsCache(other.numFieldsCache),
      fieldIndexCache(other.fieldIndexCache) {}

TypeDeclInfo::~TypeDeclInfo() = default;

bool TypeDeclInfo::isRegisterPassableTrivial(mlir::Type type) const {
  type = Q::BROX::SugarAttr::strip(type);
  if (auto structType = llvm::dyn_cast<StructType>(type))
    return StructDeclOp(getStructInfoForType(structType).decl)
               .getConvention() == TypeConvention::register_passable_trivial;
  if (auto paramType = llvm::dyn_cast<Q::BROX::ParamType>(type)) {
    mlir::Type declared =
        Q::BROX::SugarAttr::strip(paramType.getParam().getType());
    auto bound = llvm::dyn_cast<TraitType>(declared);
    if (!bound)
      return true;
    return llvm::any_of(getTraitDeclsForType(bound), [](TraitDeclOp trait) {
      return trait.getConvention() == TypeConvention::register_passable_trivial;
    });
  }
  return true;
}

const StructInfo &TypeDeclInfo::getStructInfoForType(StructType type) const {
  auto it = state->structMap.find(type.getSymbol());
  if (it == state->structMap.end() || !it->second.decl)
    llvm::report_fatal_error("reference to struct that wasn't declared");
  return it->second;
}

llvm::SmallVector<TraitDeclOp, 2>
TypeDeclInfo::getTraitDeclsForType(TraitType type) const {
  llvm::SmallVector<TraitDeclOp, 2> decls;
  for (Q::BROX::TraitSymbolAttr symbol : type.getSymbols()) {
    auto it = state->traitMap.find(symbol.getSymbol());
    if (it == state->traitMap.end())
      llvm::report_fatal_error("reference to trait that wasn't declared");
    decls.push_back(it->second);
  }
  return decls;
}

mlir::Type TypeDeclInfo::getBoundFieldType(StructType type,
                                           StructFieldOp field) const {
  if (type.getParamValues().empty())
    return field.getType();
  StructDeclOp decl = getStructInfoForType(type).decl;
  Q::BROX::ParameterEvaluator evaluator(decl.getInputParams(),
                                        type.getParamValues());
  evaluator.setContext(evaluationContext.get());
  // A type the bindings cannot rewrite is numbered as declared.
  if (mlir::Type bound = evaluator.replace(field.getType()))
    return bound;
  return field.getType();
}

TypeDeclInfo::Widths TypeDeclInfo::getWidths(StructType structType) const {
  if (auto it = numFieldsCache.find(structType); it != numFieldsCache.end())
    return it->second;
  if (!numberingInProgress.insert(structType).second)
    return {1, 1};

  StructDeclOp decl = getStructInfoForType(structType).decl;
  llvm::SmallVector<std::pair<mlir::StringAttr, uint32_t>, 4> offsets;
  uint64_t count = 0;
  for (StructFieldOp field : decl.getFieldDecls()) {
    offsets.push_back({field.getNameAttr(), uint32_t(count)});
    count += getNumFieldsInType(getBoundFieldType(structType, field));
    if (count >= kMaxTrackedBits)
      break;
  }
  numberingInProgress.erase(structType);
  Widths widths{1, 1};
  if (count < kMaxTrackedBits) {
    for (auto [name, offset] : offsets)
      fieldIndexCache[{structType, name}] = offset;
    widths.split = uint32_t(count) + 1;
    if (widths.split <= kMaxTrackedParts)
      widths.asField = widths.split;
  }
  numFieldsCache[structType] = widths;
  return widths;
}

uint32_t TypeDeclInfo::getNumFieldsInType(mlir::Type type) const {
  auto structType = llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(type));
  return structType ? getWidths(structType).asField : 1;
}

uint32_t TypeDeclInfo::getSplitWidth(mlir::Type type) const {
  auto structType = llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(type));
  return structType ? getWidths(structType).split : 1;
}

std::optional<uint32_t>
TypeDeclInfo::lookupFieldIndex(StructType type, mlir::StringAttr field) const {
  auto structType = llvm::cast<StructType>(Q::BROX::SugarAttr::strip(type));
  auto it = fieldIndexCache.find({structType, field});
  if (it == fieldIndexCache.end())
    return std::nullopt;
  return it->second;
}

uint32_t TypeDeclInfo::getFieldIndex(StructType type,
                                     mlir::StringAttr field) const {
  std::optional<uint32_t> index = lookupFieldIndex(type, field);
  if (!index)
    llvm::report_fatal_error("invalid field name for struct type");
  return *index;
}

FieldRange TypeDeclInfo::getFieldContaining(StructType type,
                                            uint32_t bit) const {
  auto structType = llvm::cast<StructType>(Q::BROX::SugarAttr::strip(type));
  StructDeclOp decl = getStructInfoForType(structType).decl;
  uint32_t offset = 0;
  for (StructFieldOp field : decl.getFieldDecls()) {
    uint32_t width = getNumFieldsInType(getBoundFieldType(structType, field));
    if (offset <= bit && bit < offset + width)
      return {width, offset, field};
    offset += width;
  }
  llvm::report_fatal_error("invalid index into struct field numbering");
}

mlir::TypedAttr TypeDeclInfo::getMoveInitForType(mlir::Type type,
                                                 mlir::Location loc) const {
  SpecialMemberInfo member =
      getSpecialMemberForType(type, *this, getStructMoveInit, loc);
  if (member.isUnavailable())
    return {};
  return member.getMember();
}

SpecialMemberInfo Q::BROX::LIT::getStructMoveInit(const StructInfo &info) {
  StructDeclOp decl = info.decl;
  if (Q::BROX::SymbolConstantAttr moveInit = decl.getMoveInitAttr())
    return SpecialMemberInfo(moveInit);
  return SpecialMemberInfo::getUnavailable(mlir::StringAttr::get(
      decl.getContext(), "type does not conform to Movable"));
}

SpecialMemberInfo Q::BROX::LIT::getSpecialMemberForType(
    mlir::Type type, const TypeDeclInfo &info,
    llvm::function_ref<SpecialMemberInfo(const StructInfo &)> getter,
    mlir::Location loc) {
  auto structType = llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(type));
  if (!structType)
    return {};
  SpecialMemberInfo member = getter(info.getStructInfoForType(structType));
  if (member.isUnavailable() || structType.getParamValues().empty() ||
      !member.getMember())
    return member;
  return SpecialMemberInfo(Q::BROX::BindParamsAttr::get(
      loc.getContext(), member.getMember(), structType.getParamValues(),
      &info.getEvaluationContext()));
}
