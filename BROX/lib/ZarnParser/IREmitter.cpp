//===- IREmitter.cpp - The emitter of a declaration's IR ------------------===//

#include "BROX/ZarnParser/IREmitter.h"

#include "Dialect/BROX/IR/BROXSugar.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The standard library's `Origin` struct is found by the builtin lookup,
// which a run does not have yet.
std::optional<mlir::TypedAttr> IREmitter::getStdlibOriginOf(mlir::TypedAttr,
                                                            mlir::Location) {
  return std::nullopt;
}

std::optional<TriState>
IREmitter::canMetaTypeUpCastTo(SharedState &, mlir::Location, mlir::Type source,
                               mlir::Type target, ASTDecl *,
                               bool *usedAssumptions) {
  if (usedAssumptions)
    *usedAssumptions = false;
  if (source && target && isEqualCanon(source, target))
    return TriState::Yes;
  // Conformance of a meta type to a trait needs the declarations of both.
  return std::nullopt;
}
