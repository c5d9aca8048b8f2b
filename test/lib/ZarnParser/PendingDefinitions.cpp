//===- PendingDefinitions.cpp - Temporary stand-ins for the tests' link ---===//
//
// TEMPORARY: the struct emitter's life-cycle synthesis and the conformance
// checker are declared but not yet defined in the front end. These stand-ins
// let the tools and tests link meanwhile: they synthesize nothing and accept
// every conformance. This file goes when the definitions land.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/StructEmitter.h"
#include "BROX/ZarnParser/Traits.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

FnOp StructEmitter::synthesizeEmptyDtor(ConstraintAttr) { return FnOp(); }

FnOp StructEmitter::synthesizeEmptyMoveOrCopyInit(bool, ConstraintAttr) {
  return FnOp();
}

ASTDecl *StructEmitter::synthesizeUnresolvedAlias(llvm::StringRef) {
  return nullptr;
}

bool Q::BROX::LIT::verifyAndBuildConformance(ASTDecl &, TraitSymbolAttr,
                                             std::optional<ZarnInflightDiag> &,
                                             Q::BROX::ConformanceOp,
                                             ASTDecl &) {
  return true;
}
