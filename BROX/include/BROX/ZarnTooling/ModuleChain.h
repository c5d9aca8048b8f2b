//===- ModuleChain.h - Modules that continue an earlier one -----*- C++ -*-===//
//
// REPL expressions and notebook cells each become a module of their own
// that continues the one before it: it sees the earlier module's names and
// names the types of persistent variables through aliases. Both the
// tooling context's chain and the cell parser build their modules so.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_MODULECHAIN_H
#define BROX_ZARNTOOLING_MODULECHAIN_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

namespace Q::BROX::LIT {
class ASTDecl;
class SharedState;
} // namespace Q::BROX::LIT

namespace Q {

/// Resolves what `type` refers to and adds to the end of `module`'s body a
/// fully resolved alias declaration `aliasName` bound to `type`.
void addTypeAliasToModule(BROX::LIT::SharedState &state,
                          BROX::LIT::ASTDecl &module, llvm::StringRef aliasName,
                          mlir::Type type);

/// Makes the names of `previous` for which `isCarried` holds visible in
/// `module`. A name `module` declares itself hides the earlier declarations,
/// except that functions on both sides become one overload set where they
/// do not conflict.
void inheritModuleNames(BROX::LIT::SharedState &state,
                        BROX::LIT::ASTDecl &module,
                        BROX::LIT::ASTDecl &previous,
                        llvm::function_ref<bool(mlir::StringAttr)> isCarried);

} // namespace Q

#endif // BROX_ZARNTOOLING_MODULECHAIN_H
