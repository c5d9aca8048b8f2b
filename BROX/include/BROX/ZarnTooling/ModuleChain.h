//===- ModuleChain.h - Modules that continue an earlier one -----*- C++ -*-===//
//
// REPL expressions and notebook cells each become a module of their own
// that continues the one before it: it sees the earlier module's names and
// names the types of persistent variables through aliases. A chain of
// expressions parsed one after another copies the earlier names into each
// module; the cell parser, the completion cache and a tool's copy of a
// session hand one table on from module to module.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_MODULECHAIN_H
#define BROX_ZARNTOOLING_MODULECHAIN_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <utility>
#include <vector>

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
/// except that functions on both sides become one overload set: an earlier
/// function gives way only to one of the same signature; and extensions
/// hide none, the earlier ones listed before the module's own.
void inheritModuleNames(BROX::LIT::SharedState &state,
                        BROX::LIT::ASTDecl &module,
                        BROX::LIT::ASTDecl &previous,
                        llvm::function_ref<bool(mlir::StringAttr)> isCarried);

/// What handing a session's name table on to a module changed in it, so
/// that a module that is dropped can give the table back as it was.
struct AdoptedNames {
  /// The module that holds the table, and the one it was taken from.
  BROX::LIT::ASTDecl *module = nullptr;
  BROX::LIT::ASTDecl *previous = nullptr;
  /// The entries the table had when it was handed on; those after them
  /// were added since.
  size_t inheritedCount = 0;
  /// The earlier entries the module changed, with the lists they held.
  std::vector<
      std::pair<mlir::StringAttr, llvm::SmallVector<BROX::LIT::ASTDecl *, 1>>>
      replaced;
  /// Every entry of extensions, with its length when the table was handed
  /// on: an import merges the extensions it brings into them in place.
  std::vector<std::pair<mlir::StringAttr, size_t>> extensionLengths;
  /// The module's own declarations in the order a table of its own would
  /// list them: those it declares, then the imports it carries on. The
  /// session's table lists them among the earlier names.
  std::vector<BROX::LIT::ASTDecl *> ownDecls;
  /// The earlier functions that a function the module declares with the
  /// same signature replaced, by name.
  std::vector<std::pair<mlir::StringAttr, BROX::LIT::ASTDecl *>>
      redefinedFunctions;
};

/// Hands the name table of `previousRecord.module`, made as the record
/// says, on to `module` and merges into it the names `module` declares,
/// giving each name what `inheritModuleNames` gives it. The earlier module
/// keeps only the entries of the names its own parse listed or changed and
/// those of extensions, so the session holds one whole table whatever its
/// length. Returns what the table needs to be given back.
AdoptedNames adoptModuleNames(BROX::LIT::SharedState &state,
                              BROX::LIT::ASTDecl &module,
                              const AdoptedNames &previousRecord);

/// Gives the table `record.module` adopted back to `record.previous` as it
/// was handed on. The module keeps the entries of its own names.
void returnAdoptedNames(AdoptedNames &record);

} // namespace Q

#endif // BROX_ZARNTOOLING_MODULECHAIN_H
