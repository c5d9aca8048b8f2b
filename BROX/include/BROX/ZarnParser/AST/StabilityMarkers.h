//===- StabilityMarkers.h - Stable and deprecated API -----------*- C++ -*-===//
//
// Declarations may be marked `@stable`, deprecated or unavailable; the marks
// live on the declaration operations. These functions classify declarations
// by their marks and report the consequences: at each use of a declaration,
// and where stable API is declared on top of unstable API. Stability only
// exists in the packages that opt into it; deprecation and unavailability
// apply everywhere.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_AST_STABILITYMARKERS_H
#define BROX_ZARNPARSER_AST_STABILITYMARKERS_H

#include "IR/Diagnostics/SourceRange.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>

namespace Q::BROX::LIT {

class ASTDecl;
class ASTType;
class PackageOp;
class SharedState;
enum class CallSyntax : uint8_t;

/// Whether declarations of the package `packageName` are classified as
/// stable or unstable: "std" and "test_std_mock".
bool isPackageOptedIntoStabilityMarkers(llvm::StringRef packageName);

//===----------------------------------------------------------------------===//
// Marker queries
//===----------------------------------------------------------------------===//

/// The innermost package among `decl` and its ancestors that opts into
/// stability markers; null when there is none.
PackageOp getOptedInPackage(const ASTDecl &decl);
/// In an opted-in package and not marked `@stable` (also when its operation
/// cannot carry the mark, or it holds no operation).
bool isUnstable(const ASTDecl &decl);
/// In an opted-in package and marked `@stable`.
bool isOptedInStable(const ASTDecl &decl);
/// The name the declaration's operation declares, else the name its scope
/// lists it under; a declaration with neither stops the process.
mlir::StringAttr getDeclName(const ASTDecl &decl);
/// The struct or trait `decl` belongs to: itself when it is one, its parent
/// when that is one, the extended struct for a member of a resolved
/// extension; else `decl` itself.
ASTDecl &getCanonicalOwnerTypeDecl(ASTDecl &decl);

//===----------------------------------------------------------------------===//
// Use-site checks
//===----------------------------------------------------------------------===//
// `range` is shown under the diagnostic unless its locations are invalid.
// `nameLoc`, when valid, is the token of the referenced name, which a fix-it
// replaces; `loc` otherwise.

/// Every check of one reference to `referenced` written in the scope of
/// `user`.
void checkDeclUsageWarnings(ASTDecl &referenced, llvm::SMLoc loc, ASTDecl &user,
                            SharedState &state, Q::SourceRange range,
                            CallSyntax syntax, llvm::SMLoc nameLoc);
/// The unavailability error with its reason.
void checkUnavailableAndError(ASTDecl &referenced, llvm::SMLoc loc,
                              SharedState &state, Q::SourceRange range,
                              CallSyntax syntax, llvm::SMLoc nameLoc);
/// The deprecation warning, unless the compilation ignores the declaration.
void checkDeprecationAndWarn(ASTDecl &referenced, llvm::SMLoc loc,
                             SharedState &state, Q::SourceRange range,
                             CallSyntax syntax, llvm::SMLoc nameLoc);
/// The unstable-API warning, when the compilation asks for it.
void checkStabilityAndWarn(ASTDecl &referenced, llvm::SMLoc loc, ASTDecl &user,
                           SharedState &state, Q::SourceRange range);
/// The unstable-function warning for a magic function used outside the
/// opted-in packages, when the compilation asks for it.
void checkMagicFunctionAndWarn(llvm::StringRef name, llvm::SMLoc loc,
                               ASTDecl &user, SharedState &state,
                               Q::SourceRange range);

//===----------------------------------------------------------------------===//
// Declaration-side checks
//===----------------------------------------------------------------------===//

/// A stable function whose declared result type is unstable.
void checkStableFunctionReturnType(ASTDecl &function, ASTType resultType,
                                   SharedState &state);
/// A stable trait that inherits `parentTrait`, which is unstable; `scope` is
/// where the inheritance list is resolved.
void checkStableTraitInheritance(ASTDecl &trait, ASTDecl &parentTrait,
                                 ASTDecl &scope, SharedState &state);
/// A `@stable` member of an unstable struct or trait; answers whether it
/// warned.
bool checkStableMemberInUnstableParent(ASTDecl &member, llvm::SMLoc loc,
                                       SharedState &state);
/// A stable struct implementing a stable member of a stable trait with an
/// implementation that is not `@stable`.
void checkStableTraitMemberImplementation(ASTDecl &structDecl,
                                          ASTDecl &traitDecl,
                                          ASTDecl &implementation,
                                          ASTDecl &traitMember,
                                          SharedState &state);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_AST_STABILITYMARKERS_H
