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

#include "IR/Support/OpAttributes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <functional>
#include <vector>

namespace Q::BROX::LIT {

class FnOp;

/// What the pruning learns once about a declaration that no later run
/// changes, such as an interactive session's finished cell: its extensions
/// by the struct they extend and its imports and aliases, which only guided
/// name lookup, and its name. A later pruning of the same module reads them
/// here instead of walking that declaration again or listing it among the
/// module's names, so that its cost follows what the new declaration
/// reaches, not everything declared before it.
class PruningIndex {
public:
  /// Records `op`, an operation of the module outside every function,
  /// trait, import and alias, whose text is fully resolved and which stays
  /// in the module unchanged from now on. Operations are sealed in the
  /// order of the module's body.
  void seal(mlir::Operation *op);
  /// Sealed extensions that extensions of a later cell replaced: they are
  /// reached no more with their struct, only by name, and their
  /// conformances are dropped.
  void forgetExtensions(llvm::ArrayRef<mlir::Operation *> replaced);

  /// A sealed declaration that a pruning leaves out whole when nothing
  /// reaches it: a named symbol other than a function.
  bool isSealedDeclaration(mlir::Operation *op) const {
    auto found = sealed.find(op);
    return found != sealed.end() && found->second.declaration;
  }
  /// Where `op`, a sealed operation, stands among the sealed ones.
  unsigned getSealedPosition(mlir::Operation *op) const {
    return sealed.lookup(op).position;
  }
  /// The sealed operations that are not declarations, which every pruning
  /// goes into.
  llvm::ArrayRef<mlir::Operation *> getSealedOthers() const {
    return sealedOthers;
  }
  /// Calls `visit(op, position)` on every operation of `body` that is not
  /// sealed, in the body's order, with the position of the first sealed
  /// operation after it (the number sealed where none follows). Operations
  /// come to a module's body at its end or, a closure's trait and struct,
  /// at its beginning, and sealed ones stay: only what comes before the
  /// first sealed operation, after the last and between two that held
  /// something when the later one was sealed is looked at, so the cost is
  /// that of the operations not sealed.
  void forEachUnsealed(
      mlir::Block &body,
      llvm::function_ref<void(mlir::Operation *, unsigned)> visit) const;
  /// An import or alias of a sealed operation.
  bool isDropped(mlir::Operation *op) const { return dropped.contains(op); }
  /// An operation of a sealed one that holds an import or alias.
  bool holdsDropped(mlir::Operation *op) const {
    return holdingDropped.contains(op);
  }
  /// The sealed operation of the module's body that `name` names.
  mlir::Operation *lookupSealed(mlir::StringAttr name) const {
    return symbols.lookup(name);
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
  struct Sealed {
    unsigned position = 0;
    /// Whether it is a declaration as `isSealedDeclaration` says.
    bool declaration = false;
  };
  llvm::DenseMap<mlir::Operation *, Sealed> sealed;
  /// In the order of the body.
  std::vector<mlir::Operation *> sealedInOrder;
  /// The positions of the sealed operations that had operations not sealed
  /// right before them when they were sealed, in order; the first sealed
  /// operation's is looked at always.
  llvm::SmallVector<unsigned, 4> gapsBefore;
  std::vector<mlir::Operation *> sealedOthers;
  llvm::DenseMap<mlir::StringAttr, mlir::Operation *> symbols;
  llvm::DenseSet<mlir::Operation *> dropped;
  llvm::DenseSet<mlir::Operation *> holdingDropped;
  llvm::DenseMap<mlir::SymbolRefAttr, llvm::SmallVector<mlir::Operation *, 1>>
      extensions;
};

/// A method that the runtime destroys or moves values through: the
/// defaults of `Deinitable` and `Movable`, kept whatever reaches them.
bool isRuntimeLifecycleDefault(FnOp fn);

/// The walk both users share: from the operations marked reached, through
/// the symbol references they hold, the extensions of the structs among
/// them and the conformances, witnesses and compile-time parameters inside
/// them. A conformance is reached once both its struct and its trait are:
/// whatever uses one names the trait, in a bound, a query or a witness
/// lookup, but for those of the prelude's traits, which the compiler looks
/// up by itself to copy, move and destroy values, and those of a closure's
/// struct, through which the closure is called and passed to a device:
/// these are always reached. How a reference is looked up, which operations
/// count as dropped and where the extensions of a struct are found is each
/// user's.
class ReachabilityWalk {
public:
  ReachabilityWalk(const ReachabilityWalk &) = delete;
  ReachabilityWalk &operator=(const ReachabilityWalk &) = delete;

  bool isReachable(mlir::Operation *op) const { return reachable.contains(op); }
  /// How many operations the walk went through, the reached ones and those
  /// inside them it read.
  size_t getVisitedCount() const { return visited; }
  /// How many operations had their attributes and types walked for
  /// references; an operation like one walked before is not.
  size_t getMarkedCount() const { return markedCount; }

protected:
  ReachabilityWalk(mlir::ModuleOp module, bool keepClosureTraitMethods);
  virtual ~ReachabilityWalk() = default;

  /// An import or alias that only guided name lookup: the walk sees the
  /// module as if it were gone.
  virtual bool isDropped(mlir::Operation *op) const = 0;
  /// The operations `ref` goes through from the module to what it names;
  /// false where one is missing.
  virtual bool lookupPath(mlir::SymbolRefAttr ref,
                          llvm::SmallVectorImpl<mlir::Operation *> &path) = 0;
  /// Marks the extensions of the struct `symbol` names.
  virtual void markExtensionsOf(mlir::SymbolRefAttr symbol) = 0;
  /// Hears of every operation the first time it is reached.
  virtual void onReached(mlir::Operation *) {}

  /// Marks every named symbol of `root`, itself included, but the dropped.
  void markNamedWithin(mlir::Operation *root);
  void mark(mlir::Operation *op);
  /// Walks what was marked since the last drain.
  void drain();
  /// What the walk of a reached operation does with `nested`, one of the
  /// operations inside it: whether it goes on into what `nested` holds.
  mlir::WalkResult visitNested(mlir::Operation *nested);
  /// The reference from the module to `op` through every symbol table
  /// around it.
  mlir::SymbolRefAttr fullyNestedSymbol(mlir::Operation *op) const;
  /// Forgets what waits for `op` and what `op` waits for, before `op` is
  /// erased.
  void forgetWaiting(mlir::Operation *op);
  /// Forgets the operations whose references were marked, before the IR
  /// may change.
  void forgetMarkedLike() { lastMarked.clear(); }

  mlir::ModuleOp module;
  mlir::Operation *moduleOp;
  bool keepClosureTraitMethods;
  llvm::DenseSet<mlir::Operation *> reachable;
  llvm::SmallVector<mlir::Operation *, 32> worklist;

private:
  void follow(mlir::SymbolRefAttr ref);
  void markReferencesOf(mlir::Operation *op);
  void visit(mlir::Operation *op);
  /// Marks `conformance` now, or once its trait is reached.
  void markConformance(mlir::Operation *conformance);

  /// One walker for every walk: it remembers the attributes and types it
  /// has been through, and the references of one were followed the first
  /// time, so that a type every function repeats is walked once.
  mlir::AttrTypeWalker referenceWalker;
  /// The conformances of reached structs whose traits are not, by trait,
  /// and the trait each waits for.
  llvm::DenseMap<mlir::Operation *, llvm::SmallVector<mlir::Operation *, 2>>
      waitingForTrait;
  llvm::DenseMap<mlir::Operation *, mlir::Operation *> traitWaitedFor;
  /// The last operation of each name whose references were marked, kept
  /// while the IR stays as it is: for one drain, or one walk of a changed
  /// operation. One like it, which a function's body repeats line after
  /// line, holds nothing the walker has not been through.
  Q::LastOpOfEachName lastMarked;
  size_t visited = 0;
  size_t markedCount = 0;
};

/// The pruning's walk: the operations of `module` that `root` reaches, and
/// those that go without it: the imports and aliases, which only guided
/// name lookup, and every declaration not reached.
class DeclReachability : public ReachabilityWalk {
public:
  /// With `index`, what it sealed is read from it rather than walked.
  DeclReachability(mlir::Operation *root, mlir::ModuleOp module,
                   bool keepClosureTraitMethods,
                   const PruningIndex *index = nullptr);

  /// Decides what goes without changing the module: the dropped imports and
  /// aliases first, then what the root does not reach, which may hold some
  /// of them; erased in this order, nothing is erased twice.
  void run();

  llvm::ArrayRef<mlir::Operation *> getDoomed() const { return doomed; }
  /// How many operations of the module's body the walk went into.
  size_t getEnteredCount() const { return entered; }
  /// A sealed operation of the module's body that goes whole although it
  /// is not among the doomed: listing every earlier cell of a session that
  /// the root does not reach would cost what the session's history costs.
  bool isUnreachedSealed(mlir::Operation *op) const;
  /// The operations of the module's body the copy keeps, whole or in part,
  /// in the body's order, after `run`: with an index, never an unreached
  /// sealed declaration, so the copy goes over what the root reaches and
  /// what is not sealed, not over every earlier cell.
  llvm::ArrayRef<mlir::Operation *> getKeptTopLevel() const {
    return keptTopLevel;
  }

private:
  bool isDropped(mlir::Operation *op) const override;
  bool lookupPath(mlir::SymbolRefAttr ref,
                  llvm::SmallVectorImpl<mlir::Operation *> &path) override;
  void markExtensionsOf(mlir::SymbolRefAttr symbol) override;
  void onReached(mlir::Operation *op) override;
  void cleanUp();
  void collectUnreached();

  mlir::Operation *root;
  const PruningIndex *index;
  /// The symbol tables below the module's body.
  mlir::SymbolTableCollection symbolTables;
  /// The operations of the module's body that are not sealed, in its order,
  /// each with the position of the first sealed operation after it.
  llvm::SmallVector<std::pair<mlir::Operation *, unsigned>, 8> unsealed;
  llvm::DenseMap<mlir::StringAttr, mlir::Operation *> topLevelSymbols;
  /// The sealed declarations of the module's body the walk reached.
  llvm::SmallVector<mlir::Operation *, 8> reachedSealed;
  llvm::SmallVector<mlir::Operation *, 16> keptTopLevel;
  llvm::DenseMap<mlir::SymbolRefAttr, llvm::SmallVector<mlir::Operation *, 1>>
      extensions;
  /// The dropped imports and aliases, then the unreached declarations.
  llvm::SmallVector<mlir::Operation *, 32> doomed;
  llvm::DenseSet<mlir::Operation *> dropped;
  size_t entered = 0;
};

/// The resolver's walk, kept across the runs of one resolver (the cells of
/// an interactive session): each run adds a root, and what an earlier run
/// reached stays reached, so that a run walks only from what it adds and
/// stops at what was reached before. What changed since is told to it: a
/// declaration made or resolved further may hold or reference something
/// the walk of what was reached would find now, such as a new extension of
/// a reached struct or a member added to one.
class KeptReachability : public ReachabilityWalk {
public:
  /// Lookups go through `symbolTables`, which its owner keeps current while
  /// the module changes; a reference it does not find is looked up again
  /// after the tables on its way are rebuilt.
  KeptReachability(mlir::ModuleOp module,
                   mlir::SymbolTableCollection &symbolTables);

  mlir::ModuleOp getModule() const { return module; }
  /// Starts a run from `root`, whose named symbols are all reached.
  void beginRun(mlir::Operation *root);
  /// Reaches `op` as if a reference led to it.
  void reach(mlir::Operation *op) { mark(op); }
  /// Walks `op` again, or what reached operations see of it, after it
  /// changed: it holds more or names more than when it was last walked.
  void noteChanged(mlir::Operation *op);
  /// Walks what was reached or changed since the last walk.
  void walk() { drain(); }
  /// Forgets `op` and what it holds, which are about to be erased.
  void forget(mlir::Operation *op);

  /// How many symbols the symbol tables rebuilt for lookups that missed
  /// listed so far.
  size_t getRebuiltSymbolCount() const { return rebuiltSymbols; }

  /// Hears of every operation the first time it is reached.
  std::function<void(mlir::Operation *)> onReach;

private:
  bool isDropped(mlir::Operation *op) const override;
  bool lookupPath(mlir::SymbolRefAttr ref,
                  llvm::SmallVectorImpl<mlir::Operation *> &path) override;
  void markExtensionsOf(mlir::SymbolRefAttr symbol) override;
  void onReached(mlir::Operation *op) override;
  /// Indexes the extensions `op` holds outside functions and traits, and
  /// reaches those whose struct is reached.
  void indexExtensionsIn(mlir::Operation *op);

  mlir::SymbolTableCollection &symbolTables;
  mlir::Operation *root = nullptr;
  llvm::DenseMap<mlir::SymbolRefAttr, llvm::SmallVector<mlir::Operation *, 1>>
      extensions;
  llvm::DenseSet<mlir::Operation *> indexedExtensions;
  /// Whether a top-level declaration made since the module's symbol table
  /// was last rebuilt is missing from it.
  bool moduleTableStale = false;
  size_t rebuiltSymbols = 0;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_DECLREACHABILITY_H
