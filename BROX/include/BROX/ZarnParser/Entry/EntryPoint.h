//===- EntryPoint.h - A file or package in, one module out ------*- C++ -*-===//
//
// The front end's entry points: a source file or a source package directory
// becomes one module of front-end IR, pruned to what the file or package
// reaches, with use lists in a fixed order; or null after errors, which the
// diagnostics have printed by then. The shared state of the run lives only
// as long as the call; the caller owns the module.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_ENTRY_ENTRYPOINT_H
#define BROX_ZARNPARSER_ENTRY_ENTRYPOINT_H

#include "BROX/ZarnParser/Resolve/DeclReachability.h"
#include "Support/Context.h"
#include "Support/RCRef.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Support/Timing.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SourceMgr.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Q::BROX::LIT {

class ASTDecl;
class PackageOp;
class SharedState;
struct ParserConfig;

/// Compiles the source manager's main buffer (its first). Tools that show
/// everything a run read pass `prune` false.
mlir::OwningOpRef<mlir::ModuleOp>
importZarnFile(const Q::RCRef<Q::Context> &context, llvm::SourceMgr &sourceMgr,
               const ParserConfig &config, mlir::TimingScope &timing,
               std::vector<std::string> *includedFiles = nullptr,
               bool prune = true);

/// Compiles the source package at `packagePath` under `packageName`; both
/// members are null on failure.
std::pair<mlir::OwningOpRef<mlir::ModuleOp>, PackageOp> importZarnPackage(
    const Q::RCRef<Q::Context> &context, llvm::StringRef packagePath,
    llvm::StringRef packageName, llvm::SourceMgr &sourceMgr,
    const ParserConfig &config, mlir::TimingScope &timing,
    std::vector<std::string> *includedFiles = nullptr, bool prune = true);

/// Makes the top-level declaration of the new, empty module and answers the
/// declaration of the file module or package it created there.
using ModuleCallback = llvm::function_ref<ASTDecl *(mlir::ModuleOp)>;

/// What both entry points share: creates the module, resolves what the
/// root declaration reaches, prunes and orders. Both null on failure.
std::pair<ASTDecl *, mlir::OwningOpRef<mlir::ModuleOp>>
importZarnImpl(const Q::RCRef<Q::Context> &context, llvm::StringRef fileName,
               llvm::SourceMgr &sourceMgr, SharedState &state,
               mlir::TimingScope &timing,
               std::vector<std::string> *includedFiles, ModuleCallback makeRoot,
               bool prune = true);

/// Erases from `module` what `root` does not reach: of the imported modules
/// only the declarations the root uses survive, with the extensions of
/// surviving structs.
void eraseUnreachableDecls(mlir::Operation *root, mlir::ModuleOp module,
                           bool keepClosureTraitMethods);

/// Orders every use list of `module` by the position of its users, so that
/// the order no longer depends on the order in which uses were made.
void sortValueUses(mlir::ModuleOp module);

/// What a copy of the module holding `decl`'s operation keeps when it is
/// pruned for `decl`, decided once: the copy, and whatever must see the
/// module as the copy will hold it without making the copy, read it here.
/// The module must not change while this lives.
class PrunedModule {
public:
  PrunedModule(const ASTDecl &decl, const PruningIndex *index = nullptr);
  ~PrunedModule();
  PrunedModule(const PrunedModule &) = delete;
  PrunedModule &operator=(const PrunedModule &) = delete;

  mlir::ModuleOp getSource() const;
  /// Whether the copy leaves out `op`, with everything it holds.
  bool isLeftOut(mlir::Operation *op) const;
  /// Calls `visit` on the operations of `block`, one of an operation taken
  /// apart, that the copy keeps, in order, but for the module body's
  /// thunks, which come last by name; the module's body costs what the
  /// copy keeps of it, not what it holds.
  void forEachKept(mlir::Block &block,
                   llvm::function_ref<void(mlir::Operation *)> visit) const;
  /// Whether the copy may leave out some of what `op` holds: the copy of
  /// any other operation it keeps holds all of the original.
  bool isTakenApart(mlir::Operation *op) const;
  /// How many times the pruning went into an operation of the module's
  /// body, which the index is there to keep from growing with the
  /// declarations sealed in it.
  size_t getEnteredCount() const;
  /// The copy: its functions without bodies made external; `mapping`
  /// relates it to the source.
  mlir::OwningOpRef<mlir::ModuleOp> copy(mlir::IRMapping &mapping) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_ENTRY_ENTRYPOINT_H
