//===- CommonType.cpp - The common type of two values ---------------------===//

#include "BROX/ZarnParser/IREmitter.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// The bodies follow: for now only equal types merge.
bool IREmitter::coerceTypesToEachOther(llvm::SMLoc, CValue &left,
                                       const ExprNode *, CValue &right,
                                       const ExprNode *,
                                       llvm::function_ref<void(bool)>,
                                       ASTType) {
  return left && right &&
         left.getRValueType().isEqualCanon(right.getRValueType());
}

RefType IREmitter::getCommonRefType(RefType a, RefType b) {
  return a == b ? a : RefType();
}
