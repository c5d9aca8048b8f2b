//===- ExprNodesMembers.cpp - Member access in expressions ----------------===//
//
// A dot after an expression names a member of what the base denotes: a name
// in a module or package, a field, a method, an alias or a parameter of a
// struct or trait, or the text of an MLIR escape.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX::LIT;
using Result = ExprNode::ELVIITResult;

Result AttributeRefNode::emitLCVIR(ExprDest &dest, IREmitter &emitter,
                                   bool) const {
  emitter.getSharedState().emitError(getLoc(),
                                     "TODO: member access is not emitted yet")
      << getRange();
  return AnyValue();
}

CValue AttributeRefNode::emitStoredFieldRef(ASTExprAnd<CValue> base,
                                            StructFieldOp field,
                                            const ExprNode *expr,
                                            ExprDest &dest,
                                            IREmitter &emitter) {
  return {};
}

PValue
Q::BROX::LIT::resolveAliasReference(AliasDeclOp alias, llvm::StringRef name,
                                    llvm::ArrayRef<mlir::TypedAttr> values,
                                    llvm::SMLoc loc, IREmitter &emitter) {
  return PValue(alias.getValueAttr());
}

mlir::Type Q::BROX::LIT::maybeRefineTypeWithAssumptions(mlir::Type type,
                                                        ASTDecl &scope) {
  return type;
}
