//===- PublicDeclFactory.h - The public form of any declaration -*- C++ -*-===//
//
// Which public class describes which declaration, and how a function
// argument or compile-time parameter that is no operation of its own is
// found in the public form of the function or struct that declares it.
// `ZarnASTDeclRef::getDecl` answers with this.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICDECLFACTORY_H
#define BROX_ZARNTOOLING_PUBLICDECLFACTORY_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include <memory>

namespace Q {

/// The public form of `decl`, owned by the caller; null when it has none.
std::unique_ptr<PublicDecl> createPublicDecl(ZarnASTDeclRef decl);

/// A copy of argument `index` of the public form of the function that
/// declares `argumentDecl`; null when that is no function or has no such
/// argument.
std::unique_ptr<PublicDecl>
createPublicArgumentDecl(ZarnASTDeclRef argumentDecl, unsigned index);

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICDECLFACTORY_H
