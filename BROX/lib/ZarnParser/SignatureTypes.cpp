//===- SignatureTypes.cpp - Argument types and reference origins ----------===//
//
// The type, convention, default, input type and declaration of each argument
// of a function signature, and the reference types of `ref` origin
// specifiers with the implicit origin parameters they need.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Signatures.h"
#include "BROX/ZarnParser/SharedState.h"
#include "BROX/ZarnParser/TypeCheckedParams.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

void TypeCheckedFnSignature::typeCheckOneArgument(size_t, ASTDecl *) {}

RefType TypeCheckedFnSignature::makeImplicitRefTypeForArg(const ParsedArgument &,
                                                          size_t,
                                                          mlir::Type type,
                                                          bool isMutable) {
  return RefType::getAnyOrigin(type, isMutable);
}

RefType TypeCheckedFnSignature::processRefOriginSpecifier(
    const ExprNode *, ASTType type, llvm::StringRef, TypeCheckedParamList &,
    RefSpecifierKind) {
  return RefType::getAnyOrigin(type, /*isMutable=*/true);
}
