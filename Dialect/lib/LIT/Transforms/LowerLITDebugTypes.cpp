//===- LowerLITDebugTypes.cpp - Debug types of lowered LIT types ----------===//
//
// Debug information names source types. While the LIT types are lowered, the
// debug types that mention them are rewritten, and LIT structs and
// references get debug types that keep their source names: a struct is
// described under its source name with its parameter values, a reference
// as the pointer it lowers to.
//
//===----------------------------------------------------------------------===//

#include "LITTypeLowerer.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/LIT/IR/LITOriginPrinter.h"

#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q::DebugInfo;

namespace Q::BROX::LIT {

namespace {
using Conversion = std::optional<std::pair<Type, WalkResult>>;

bool isDebugInfoType(Type type) {
  return isa<DebugInfoDialect>(type.getDialect());
}
} // namespace

DIType LITTypeLowerer::buildDebugInfoForStructRef(StructType type) {
  MLIRContext *context = type.getContext();
  StructDecl *decl = decls.lookup(type.getName());
  if (!decl) {
    emitError(UnknownLoc::get(context))
        << "struct decl not found: '" << type.getName().getValue() << "'";
    failedDebugType = true;
    return {};
  }
  ArrayRef<ParamDeclAttr> params;
  if (decl->params)
    params = decl->params.getValue();
  ParameterEvaluator evaluator(params, type.getParamValues());
  evaluator.setContext(&evaluationContext);

  Type opaque = PointerType::get(NoneType::get(context), 0u);
  SmallVector<DIMemberType> members;
  for (const StructDecl::Field &field : decl->fields) {
    DIType fieldType;
    if (Type substituted = evaluator.replace(field.second))
      fieldType = debugTypes.convertDebugType(substituted);
    if (!fieldType)
      fieldType = debugTypes.convertDebugType(opaque);
    members.push_back(DIMemberType::get(field.first, fieldType));
  }
  // Described as its representation: a struct that is its only field is
  // that field for the debugger too.
  if (decl->isSingleElement())
    return members.front().getType();

  SourceNameAttr source = decl->sourceName;
  if (!source) {
    std::string name;
    llvm::raw_string_ostream os(name);
    printNestedSymbolReference(os, type.getSymbol());
    source = SourceNameAttr::get(StringAttr::get(context, name),
                                 SourceNameKind::struct_, SourceNameAttr());
  }
  SmallVector<StringAttr> values;
  for (TypedAttr value : type.getParamValues())
    values.push_back(getParamTypeAsString(value));
  auto named = SourceNameAttr::get(
      context, source.getName(), source.getParamTypes(), source.getArgTypes(),
      values, source.getParent(), source.getKind(), source.getDecorators());
  return DIStructType::get(named.encode(), members);
}

void LITTypeLowerer::addDebugTypeRules() {
  MLIRContext *context = getContext();
  debugTypes.addReplacement([this](Type type) -> Conversion {
    if (isDebugInfoType(type))
      return std::nullopt;
    Type lowered = replacer.lower(type);
    if (!lowered || lowered == type)
      return std::nullopt;
    return std::make_pair(Type(debugTypes.convertDebugType(lowered)),
                          WalkResult::advance());
  });
  debugTypes.addReplacement([this](StructType type) -> Conversion {
    return std::make_pair(Type(buildDebugInfoForStructRef(type)),
                          WalkResult::advance());
  });
  debugTypes.addReplacement([this, context](PointerType type) -> Conversion {
    DIType pointee = debugTypes.convertDebugType(type.getElementType());
    if (!pointee)
      pointee = debugTypes.convertDebugType(NoneType::get(context));
    return std::make_pair(Type(DITargetIndependentPointerType::get(pointee)),
                          WalkResult::advance());
  });
  debugTypes.addReplacement([this](RefType type) -> Conversion {
    return std::make_pair(
        Type(debugTypes.convertDebugType(type.getAsPointerType())),
        WalkResult::advance());
  });
  for (uint64_t domain :
       {LowerLITReplacer::kDefaultDomain, LowerLITReplacer::kValueDomain})
    replacer.addReplacement(
        [this](Type type) -> Conversion {
          if (!isDebugInfoType(type))
            return std::nullopt;
          return std::make_pair(Type(debugTypes.convertDebugType(type)),
                                WalkResult::skip());
        },
        domain);
}

} // namespace Q::BROX::LIT
