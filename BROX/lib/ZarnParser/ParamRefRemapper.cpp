//===- ParamRefRemapper.cpp - Moving signatures between binders -----------===//

#include "BROX/ZarnParser/ParamRefRemapper.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Holds the parameter names a remapping works from, given directly or read from parameter
// declarations. The two tryReplace hooks and the three signature helpers do not return: they end
// the process through report_fatal_error, which also acts in builds without assertions.
ParamRefRemapper::ParamRefRemapper(llvm::ArrayRef<mlir::StringAttr> names)
    : names(names) {}

// Keeps the order of the declarations, so the name at position i is that of params[i]. Repeated
// names stay in the list, because dropping one would shift the positions after it.
ParamRefRemapper::ParamRefRemapper(llvm::ArrayRef<ParamDeclAttr> params) {
  for (ParamDeclAttr param : params)
    names.push_back(param.getName());
}

mlir::Attribute ParamRefRemapper::tryReplace(mlir::Attribute attr,
                                             uint64_t depth) {
  llvm::report_fatal_error("ParamRefRemapper is not built yet");
}

mlir::Attribute OriginIndexShifter::tryReplace(mlir::Attribute attr,
                                               uint64_t depth) {
  llvm::report_fatal_error("OriginIndexShifter is not built yet");
}

FnTypeGeneratorType
Q::BROX::LIT::prependImplicitOriginDecl(FnTypeGeneratorType signature) {
  llvm::report_fatal_error("prependImplicitOriginDecl is not built yet");
}

llvm::SmallVector<ParamDeclAttr, 6>
Q::BROX::LIT::populateParametersFromFnGeneratorType(
    FnTypeGeneratorType signature) {
  llvm::report_fatal_error(
      "populateParametersFromFnGeneratorType is not built yet");
}

FnTypeGeneratorType Q::BROX::LIT::addClosureSelfArgToFunctionSignature(
    mlir::Type selfType, ArgConvention convention,
    FnTypeGeneratorType signature) {
  llvm::report_fatal_error(
      "addClosureSelfArgToFunctionSignature is not built yet");
}
