//===- ConversionThunks.cpp - Generator value conversion ------------------===//

#include "BROX/ZarnParser/ExprConversions.h"

#include "BROX/ZarnParser/ExprDest.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The bodies follow: for now no generator converts to another.
bool Q::BROX::LIT::canConvertGeneratorTypes(const ASTExprAnd<CValue> &,
                                            GeneratorType, GeneratorType,
                                            ASTDecl &,
                                            llvm::ArrayRef<ConstraintAttr>) {
  // The types are not looked at, so even two equal generator types get false. A caller has to test
  // for equality before it asks here.
  return false;
}

bool Q::BROX::LIT::canConvertFunctionTypes(FnTypeGeneratorType,
                                           FnTypeGeneratorType,
                                           const ExprNode *, ASTDecl &) {
  // As above, false says nothing about whether the two signatures differ.
  return false;
}

CValue Q::BROX::LIT::convertGeneratorValue(CValue, const ExprNode *,
                                           GeneratorType, IREmitter &emitter,
                                           ExprDest &dest,
                                           llvm::ArrayRef<ConstraintAttr>) {
  // The destination is reset for the error before the empty value goes back, so a caller that sees
  // no value finds the destination already dealt with. No diagnostic is emitted at this point.
  dest.resetForError(emitter);
  return {};
}

CValue Q::BROX::LIT::convertFunctionGeneratorValue(CValue, const ExprNode *,
                                                   FnTypeGeneratorType,
                                                   IREmitter &emitter,
                                                   ExprDest &dest) {
  // Follows the same protocol as convertGeneratorValue: reset first, then return an empty value.
  dest.resetForError(emitter);
  return {};
}

GeneratorType Q::BROX::LIT::getReducedGeneratorType(GeneratorType generator) {
  // No reduction takes place, so the result compares equal to the argument.
  return generator;
}

FnOp Q::BROX::LIT::generateConversionThunk(mlir::Attribute, ASTDecl &,
                                           llvm::SMLoc) {
  // This is a null operation; test it before use.
  return {};
}

std::string Q::BROX::LIT::getConversionThunkName(FnTypeGeneratorType,
                                                 mlir::Type) {
  return {};
}
