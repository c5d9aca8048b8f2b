//===- BytecodeRefWalker.h - Declarations named by package IR ---*- C++ -*-===//
//
// IR read from a precompiled package names declarations by symbol: struct
// types their structs, trait types their traits, symbol constants their
// functions. The walker finds those declarations, importing packages and
// resolving scopes on the way, and brings them to the level a use needs.
// Declarations resolved from bytecode walk again, so every entry saves and
// restores the location it reports at.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_MODULES_BYTECODEREFWALKER_H
#define BROX_LIB_ZARNPARSER_MODULES_BYTECODEREFWALKER_H

#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "mlir/Support/WalkResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/SMLoc.h"

#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

class BytecodeResolutionReferenceWalker {
public:
  explicit BytecodeResolutionReferenceWalker(SharedState &state)
      : state(state) {}

  /// The full walk of one element: everything it and its sub-elements name
  /// is resolved. Memoised; only complete successes are remembered.
  mlir::WalkResult walk(mlir::Type type);
  mlir::WalkResult walk(mlir::Attribute attr);

  /// What one element names, without its sub-elements.
  mlir::WalkResult processBytecodeReferences(mlir::Type type);
  mlir::WalkResult processBytecodeReferences(mlir::Attribute attr);
  /// As for attributes above, with functions brought to signature only.
  mlir::WalkResult processBytecodeSignatureReferences(mlir::Attribute attr);
  /// The unmemoised walk with signature-level functions; whether everything
  /// resolved.
  bool walkSignaturesOnly(mlir::Type type);
  bool walkSignaturesOnly(mlir::Attribute attr);

  /// The declaration `reference` names at signature level, or null.
  ASTDecl *resolveBytecodeReferenceSignature(mlir::SymbolRefAttr reference);
  /// The package `root` names, imported from the import roots at `loc` and
  /// resolved to body; null after the import or resolution reported.
  ASTDecl *importAndResolveRoot(mlir::StringAttr root, llvm::SMLoc loc);

  llvm::SMLoc getCurrentLoc() const { return currentLoc; }

  /// Sets the walker's location for its lifetime.
  class LocationScope {
  public:
    LocationScope(BytecodeResolutionReferenceWalker &walker, llvm::SMLoc loc)
        : walker(walker), saved(walker.currentLoc) {
      walker.currentLoc = loc;
    }
    ~LocationScope() { walker.currentLoc = saved; }
    LocationScope(const LocationScope &) = delete;
    LocationScope &operator=(const LocationScope &) = delete;

  private:
    BytecodeResolutionReferenceWalker &walker;
    llvm::SMLoc saved;
  };

  /// Reports a package that breaks what the front end relies on, naming the
  /// package file of `where` at its import; each message once.
  void reportBrokenPackage(const ASTDecl *where, const llvm::Twine &message);
  /// The state of the package whose reader holds `decl`'s operation: that
  /// of the nearest module or package around it with a reader; or null.
  SharedState::ModuleState *findReaderState(const ASTDecl *decl) const;

private:
  template <typename T> mlir::WalkResult walkElement(T element);
  template <typename T> bool walkSignaturesOnlyElement(T element);
  mlir::WalkResult resolveSymbols(llvm::ArrayRef<mlir::SymbolRefAttr> symbols);

  SharedState &state;
  /// Key: the root reference and the nested references but the last, as
  /// the uniqued symbol attribute holds them.
  llvm::DenseMap<
      std::pair<mlir::StringAttr, llvm::ArrayRef<mlir::FlatSymbolRefAttr>>,
      ASTDecl *>
      resolvedScopes;
  llvm::SMLoc currentLoc;
  /// Storage of the types and attributes whose walk resolved everything.
  llvm::DenseSet<const void *> visited;
  llvm::StringSet<> reportedBreakages;
};

/// The run's walker, made on first use.
BytecodeResolutionReferenceWalker &getReferenceWalker(SharedState &state);

} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_MODULES_BYTECODEREFWALKER_H
