//===- AsyncCalls.cpp - Coroutine values and shared parser helpers --------===//
//
// The coroutine struct an asynchronous call yields, the origins of a
// signature's origin-set parameters, the clearing of dead regions, the
// internal-name convention and the renaming of positional parameter
// references.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AsyncCalls.h"

#include "BROX/ZarnParser/ExprDest.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Coroutine values
//===----------------------------------------------------------------------===//

ASTType Q::BROX::LIT::getBoundCoroutineType(ASTDecl &, const ExprNode *,
                                            FnTypeGeneratorType,
                                            mlir::TypedAttr) {
  // The body follows with parameter inference.
  return {};
}

CValue Q::BROX::LIT::materializeAsyncCallAsCoroutine(IREmitter &, AsyncCallOp,
                                                     const ExprNode *,
                                                     FnTypeGeneratorType,
                                                     ExprDest &) {
  // The body follows with parameter inference.
  return {};
}

//===----------------------------------------------------------------------===//
// Signature origins
//===----------------------------------------------------------------------===//

mlir::TypedAttr Q::BROX::LIT::getOriginsAccessibleByParams(
    PogListAttr pogs, llvm::ArrayRef<ParamDeclAttr> params, SharedState &state,
    mlir::TypedAttr extra) {
  mlir::MLIRContext *context = state.getContext();
  auto originType = OriginType::get(context, /*isMutable=*/true);
  llvm::SmallVector<mlir::TypedAttr, 4> origins;
  size_t count = std::min(pogs ? pogs.getPogs().size() : 0, params.size());
  for (size_t i = 0; i != count; ++i) {
    if (pogs.getPassingKind(i) == PassingKind::implicit)
      continue;
    ParamDeclAttr param = params[i];
    if (!llvm::isa<OriginSetType>(getCanonicalType(param.getType())))
      continue;
    origins.push_back(
        OriginSetUnionAttr::get(ParamDeclRefAttr::get(param), originType));
  }
  if (extra)
    origins.push_back(OriginSetUnionAttr::get(extra, originType));
  return OriginSetAttr::get(context, origins);
}

//===----------------------------------------------------------------------===//
// Unreachable regions
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::markRegionUnreachable(mlir::Region *, mlir::Location) {
  // The body follows.
}

void Q::BROX::LIT::markRegionsUnreachable(llvm::ArrayRef<mlir::Region *>,
                                          mlir::Location, SharedState &,
                                          size_t) {
  // The body follows.
}

//===----------------------------------------------------------------------===//
// Names and parameter references
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::isInternalName(llvm::StringRef name) {
  return name.starts_with("_");
}

mlir::Type
Q::BROX::LIT::replaceIndexRefsWithNamedRefs(mlir::Type type,
                                            llvm::ArrayRef<ParamDeclAttr>) {
  // The body follows.
  return type;
}

mlir::FunctionType Q::BROX::LIT::replaceIndexRefsWithNamedRefs(
    mlir::FunctionType type, llvm::ArrayRef<ParamDeclAttr>,
    llvm::ArrayRef<ParamDeclAttr>) {
  // The body follows.
  return type;
}
