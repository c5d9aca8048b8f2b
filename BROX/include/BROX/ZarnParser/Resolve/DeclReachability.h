//===- DeclReachability.h - What a declaration reaches ----------*- C++ -*-===//
//
// The one rule for what a compiled file, package or cell needs of the
// modules it imported: what its declaration reaches through symbol
// references, with the extensions of the structs it reaches, the
// conformances and witnesses inside what it reaches, and the special
// methods the runtime calls. The pruning keeps exactly that, and the
// resolver resolves the bodies of imported functions by it, so that every
// function the output keeps has its body and no other imported one is read.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_DECLREACHABILITY_H
#define BROX_ZARNPARSER_RESOLVE_DECLREACHABILITY_H

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX::LIT {

class FnOp;

/// What the pruning learns once about a declaration that no later run
/// changes, such as an interactive session's finished cell: its extensions
/// by the struct they extend and its imports and aliases, which only guided
/// name lookup. A later pruning of the same module reads them here instead
/// of walking that declaration again, so that its cost follows what the
/// new declaration reaches, not everything declared before it.
class PruningIndex {
public:
  /// Records `op`, an operation of the module outside every function,
  /// trait, import and alias, whose text is fully resolved and which stays
  /// in the module unchanged from now on.
  void seal(mlir::Operation *op);

  bool isSealed(mlir::Operation *op) const { return sealed.contains(op); }
  /// An import or alias of a sealed operation.
  bool isDropped(mlir::Operation *op) const { return dropped.contains(op); }
  /// An operation of a sealed one that holds an import or alias.
  bool holdsDropped(mlir::Operation *op) const {
    return holdingDropped.contains(op);
  }
  /// The extensions of sealed operations that extend `target`.
  llvm::ArrayRef<mlir::Operation *>
  getExtensions(mlir::SymbolRefAttr target) const {
    auto found = extensions.find(target);
    if (found == extensions.end())
      return {};
    return found->second;
  }

private:
  llvm::DenseSet<mlir::Operation *> sealed;
  llvm::DenseSet<mlir::Operation *> dropped;
  llvm::DenseSet<mlir::Operation *> holdingDropped;
  llvm::DenseMap<mlir::SymbolRefAttr, llvm::SmallVector<mlir::Operation *, 1>>
      extensions;
};

/// A method that the runtime destroys or moves values through: the
/// defaults of `Deinitable` and `Movable`, kept whatever reaches them.
bool isRuntimeLifecycleDefault(FnOp fn);

/// The operations of `module` that `root` reaches, and those that go
/// without it: the imports and aliases, which only guided name lookup, and
/// every declaration not reached.
class DeclReachability {
public:
  /// `onReach` hears of every operation the first time it is reached. With
  /// `symbolTables`, lookups go through that collection, which its owner
  /// keeps current while the module changes; a reference it does not find
  /// is looked up again after the tables on its way are rebuilt.
  DeclReachability(mlir::Operation *root, mlir::ModuleOp module,
                   bool keepClosureTraitMethods,
                   const PruningIndex *index = nullptr,
                   llvm::function_ref<void(mlir::Operation *)> onReach = {},
                   mlir::SymbolTableCollection *symbolTables = nullptr);

  /// Decides what goes without changing the module: the dropped imports and
  /// aliases first, then what the root does not reach, which may hold some
  /// of them; erased in this order, nothing is erased twice.
  void run();

  /// What `run` does before it collects what goes: every operation the
  /// root reaches is reached once this returns.
  void walkFromRoot();
  /// Reaches `op` as if a reference led to it.
  void reach(mlir::Operation *op) { mark(op); }
  /// Walks `op` again, reached already, which holds more than when it was
  /// first walked (a function whose body was read since).
  void revisit(mlir::Operation *op) { worklist.push_back(op); }
  /// Walks what was reached or revisited since the last walk.
  void drain();

  bool isReachable(mlir::Operation *op) const { return reachable.contains(op); }
  llvm::ArrayRef<mlir::Operation *> getDoomed() const { return doomed; }

private:
  bool isDropped(mlir::Operation *op) const;
  void cleanUp();
  void mark(mlir::Operation *op);
  void follow(mlir::SymbolRefAttr ref);
  void markReferencesOf(mlir::Operation *op);
  void visit(mlir::Operation *op);
  mlir::SymbolRefAttr fullyNestedSymbol(mlir::Operation *op);
  void collectUnreached();

  mlir::Operation *root;
  mlir::ModuleOp module;
  bool keepClosureTraitMethods;
  const PruningIndex *index;
  llvm::function_ref<void(mlir::Operation *)> onReach;
  mlir::SymbolTableCollection ownTables;
  mlir::SymbolTableCollection &symbolTables;
  bool sharedTables;
  /// One walker for the whole run: it remembers the attributes and types it
  /// has been through, and the references of one were followed the first
  /// time, so that a type every function repeats is walked once.
  mlir::AttrTypeWalker referenceWalker;
  /// The inherent attributes of the operation being read, kept for the
  /// room it holds.
  mlir::NamedAttrList inherent;
  llvm::DenseMap<mlir::SymbolRefAttr, llvm::SmallVector<mlir::Operation *, 1>>
      extensions;
  llvm::DenseSet<mlir::Operation *> reachable;
  llvm::SmallVector<mlir::Operation *, 32> worklist;
  /// The dropped imports and aliases, then the unreached declarations.
  llvm::SmallVector<mlir::Operation *, 32> doomed;
  llvm::DenseSet<mlir::Operation *> dropped;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_DECLREACHABILITY_H
