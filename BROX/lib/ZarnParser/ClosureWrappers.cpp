//===- ClosureWrappers.cpp - Plain functions as closure values ------------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

// Both methods end the process with a fatal error that names them and never return a declaration
// or a type to the caller.
ASTDecl *ClosureEmitter::createFnStructWrapper(ASTDecl &, ASTDecl &,
                                               FnTypeGeneratorType,
                                               llvm::SMLoc) {
  llvm::report_fatal_error("createFnStructWrapper is not built yet");
}

ASTType ClosureEmitter::getConcreteClosureWrapperTypeForFnSymbol(ASTDecl &,
                                                                 llvm::SMLoc,
                                                                 PValue) {
  llvm::report_fatal_error(
      "getConcreteClosureWrapperTypeForFnSymbol is not built yet");
}
