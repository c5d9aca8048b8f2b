//===- ClosureAdaptors.cpp - Structural matches of closure calls ----------===//

#include "BROX/ZarnParser/ClosureAdaptors.h"
#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "mlir/IR/AttrTypeSubElements.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Counts and symbols of closure methods
//===----------------------------------------------------------------------===//

llvm::SmallVector<mlir::TypedAttr, 2>
Q::BROX::LIT::getCaptureBindings(StructDeclOp structOp) {
  llvm::ArrayRef<ParamDeclAttr> params = structOp.getInputParams();
  llvm::ArrayRef<PogMetadataAttr> pogs =
      structOp.getSignature().getParamListAttrs().getPogs();
  if (params.size() != pogs.size())
    llvm::report_fatal_error("struct params and POGs must agree in arity");
  llvm::SmallVector<mlir::TypedAttr, 2> bindings;
  for (auto [param, pog] : llvm::zip_equal(params, pogs))
    if (pog.getPassingKind() == PassingKind::inferred)
      bindings.push_back(ParamDeclRefAttr::get(param));
  return bindings;
}

unsigned Q::BROX::LIT::explicitParamCount(FnOp fn) {
  size_t total = fn.getParams().size();
  uint64_t origins =
      fn.getFuncTypeGenerator().getBody().getNumImplicitOriginDecls();
  return origins > total ? 0 : total - origins;
}

unsigned Q::BROX::LIT::leadingInferredParamCount(FnOp fn) {
  llvm::ArrayRef<PogMetadataAttr> pogs =
      fn.getFuncTypeGenerator().getParamListAttrs().getPogs();
  unsigned limit = std::min<size_t>(explicitParamCount(fn), pogs.size());
  unsigned count = 0;
  while (count != limit &&
         pogs[count].getPassingKind() == PassingKind::inferred)
    ++count;
  return count;
}

/// References to the struct's parameters, the values every method symbol
/// of a struct starts with.
static llvm::SmallVector<mlir::TypedAttr, 6>
getStructParamRefs(llvm::ArrayRef<ParamDeclAttr> structParams) {
  llvm::SmallVector<mlir::TypedAttr, 6> values;
  for (ParamDeclAttr param : structParams)
    values.push_back(ParamDeclRefAttr::get(param));
  return values;
}

SymbolConstantAttr
Q::BROX::LIT::buildSymbol(FnOp method,
                          llvm::ArrayRef<ParamDeclAttr> structParams) {
  llvm::SmallVector<mlir::TypedAttr, 6> values =
      getStructParamRefs(structParams);
  // The method's own parameters stay open: every parameter reference in
  // the type of an open value is open too.
  mlir::AttrTypeReplacer unbinder;
  unbinder.addReplacement([](ParamDeclRefAttr ref) -> mlir::Attribute {
    return UnboundAttr::get(ref.getType());
  });
  llvm::ArrayRef<ParamDeclAttr> own = method.getParams();
  for (ParamDeclAttr param : own.take_front(explicitParamCount(method)))
    values.push_back(UnboundAttr::get(unbinder.replace(param.getType())));
  return SymbolConstantAttr::get(
      getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(method.getOperation())),
      method.getFuncTypeGenerator(), values);
}

SymbolConstantAttr Q::BROX::LIT::buildSymbolWithBindings(
    FnOp method, llvm::ArrayRef<ParamDeclAttr> structParams,
    llvm::ArrayRef<mlir::TypedAttr> bindings) {
  llvm::SmallVector<mlir::TypedAttr, 6> values =
      getStructParamRefs(structParams);
  llvm::append_range(values, bindings);
  FuncTypeGeneratorType specialized =
      method.getFuncTypeGenerator().getSpecializedGenerator(bindings, nullptr,
                                                            method.getLoc());
  if (!specialized)
    llvm::report_fatal_error("a closure method does not take the bindings "
                             "its match inferred");
  return SymbolConstantAttr::get(
      getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(method.getOperation())),
      specialized, values);
}

bool Q::BROX::LIT::canFunctionSignatureMatchTraitParamInf(
    FnOp, FnTypeGeneratorType, const AuxiliaryParameters &, SharedState &,
    AdapteeParts &) {
  llvm::report_fatal_error(
      "canFunctionSignatureMatchTraitParamInf is not built yet");
}

bool ClosureEmitter::checkStructCompatibility(ASTType, ASTDecl *, bool) {
  llvm::report_fatal_error("checkStructCompatibility is not built yet");
}

void ClosureEmitter::buildCallAdaptorAndAddWitness(StructDeclOp, ASTDecl &,
                                                   TraitDeclOp, FnOp,
                                                   mlir::TypedAttr,
                                                   const AdapteeParts &,
                                                   ASTType) {
  llvm::report_fatal_error("buildCallAdaptorAndAddWitness is not built yet");
}
