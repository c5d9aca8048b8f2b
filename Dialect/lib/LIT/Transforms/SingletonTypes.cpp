//===- SingletonTypes.cpp - Parameter types with exactly one value --------===//

#include "Dialect/LIT/Transforms/SingletonTypes.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

namespace Q::BROX::LIT {

SymbolRefAttr flattenSymbolRefAttr(SymbolRefAttr ref) {
  if (!ref || ref.getNestedReferences().empty())
    return ref;
  return FlatSymbolRefAttr::get(ref.getContext(),
                                Q::getFlattenedSymbolName(ref));
}

TypedAttr SingletonTypeHelper::getSingletonValue(Type type) {
  if (!type)
    return nullptr;
  Type stripped = SugarAttr::strip(type);
  TypedAttr value;
  if (auto origin = dyn_cast<OriginType>(stripped)) {
    value = AnyOriginAttr::get(origin);
  } else if (auto originSet = dyn_cast<OriginSetType>(stripped)) {
    value = OriginSetAttr::get(type.getContext(), {}, originSet);
  } else if (auto structType = dyn_cast<StructType>(stripped)) {
    const FieldValues *fields =
        lookupStructSingletonFields(structType.getSymbol());
    if (!fields)
      return nullptr;
    value = LITStructAttr::get(type.getContext(), *fields, structType);
  }
  if (!value)
    return nullptr;
  return getRebind(value, type);
}

const SingletonTypeHelper::FieldValues *
SingletonTypeHelper::lookupStructSingletonFields(SymbolRefAttr symbol) {
  StringAttr name = flattenSymbolRefAttr(symbol).getRootReference();
  if (auto it = singletonFields.find(name); it != singletonFields.end())
    return &it->second;
  // A struct reached again below itself has no finite value; the answer of
  // the outermost query settles it.
  if (nonSingleton.contains(name) || inProgress.contains(name))
    return nullptr;
  inProgress.insert(name);
  const FieldValues *result;
  if (StructDecl *decl = structDecls.lookup(name)) {
    result = populateStructSingletonFields(name, decl->fields);
  } else {
    Operation *op = SymbolTable::lookupSymbolIn(module, symbol);
    if (!op)
      op = symbolTable.lookup(name);
    auto structDecl = dyn_cast_if_present<StructDeclOp>(op);
    if (!structDecl)
      llvm::report_fatal_error("singleton query on a struct reference that "
                               "names no struct declaration");
    SmallVector<StructDecl::Field, 3> fields;
    if (!structDecl.getFields().empty())
      for (auto field : structDecl.getFields().front().getOps<StructFieldOp>())
        fields.push_back({field.getNameAttr(), field.getType()});
    result = populateStructSingletonFields(name, fields);
  }
  inProgress.erase(name);
  return result;
}

const SingletonTypeHelper::FieldValues *
SingletonTypeHelper::populateStructSingletonFields(
    StringAttr name, ArrayRef<StructDecl::Field> fields) {
  FieldValues values;
  for (auto [fieldName, fieldType] : fields) {
    TypedAttr value = getSingletonValue(fieldType);
    if (!value) {
      nonSingleton.insert(name);
      return nullptr;
    }
    values.push_back({fieldName, value});
  }
  return &singletonFields.try_emplace(name, std::move(values)).first->second;
}

} // namespace Q::BROX::LIT
