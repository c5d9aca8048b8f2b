//===- BROXEvaluationContexts.cpp - Queries answered from a module --------===//
//
// Lookups that find nothing, or something of another kind, answer nothing:
// the query then stays symbolic rather than failing.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXEvaluationContexts.h"
#include "BROX/BROXDialect/BROXSugar.h"

using namespace mlir;

namespace Q::BROX {

SymTabEvaluationContext::~SymTabEvaluationContext() = default;

std::optional<ResolvedStructHandle>
SymTabEvaluationContext::resolveStructOp(TypedAttr typeValue, bool) {
  TypedAttr ref = getTypeRefForTypeValueIfResolved(typeValue);
  if (!ref)
    return std::nullopt;
  auto generatorRef =
      dyn_cast<TypeGeneratorRefAttr>(SugarAttr::strip(ref, false));
  if (!generatorRef)
    return std::nullopt;
  Operation *found =
      symbolTables.lookupSymbolIn(symbolTableOp, generatorRef.getSymbol());
  auto decl = dyn_cast_or_null<StructDeclInterface>(found);
  if (!decl)
    return std::nullopt;
  return ResolvedStructHandle{decl, generatorRef.getParamValues(), nullptr,
                              nullptr};
}

void SymTabEvaluationContext::withEvaluator(
    llvm::ArrayRef<ParamDeclAttr> decls, llvm::ArrayRef<TypedAttr> values,
    llvm::function_ref<void(ParameterEvaluator &)> fn) {
  ParameterEvaluator evaluator(decls, values);
  evaluator.setContext(this);
  fn(evaluator);
}

FuncInterface
SymTabEvaluationContext::resolveFunctionDecl(SymbolRefAttr symbol) {
  Operation *found = symbolTables.lookupSymbolIn(symbolTableOp, symbol);
  if (!isa_and_present<GeneratorOpInterface>(found))
    return {};
  return dyn_cast<FuncInterface>(found);
}

} // namespace Q::BROX
