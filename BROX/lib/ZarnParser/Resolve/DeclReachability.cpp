//===- DeclReachability.cpp - What a declaration reaches ------------------===//

#include "BROX/ZarnParser/Resolve/DeclReachability.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

using namespace Q::BROX::LIT;

namespace {

bool isImportOp(mlir::Operation *op) {
  return llvm::isa<ImportOp, UnresolvedImportOp, UnresolvedWildcardImportOp>(
      op);
}

bool isNamedSymbol(mlir::Operation *op) {
  return llvm::isa<mlir::SymbolOpInterface>(op) &&
         op->hasAttr(mlir::SymbolTable::getSymbolAttrName());
}

/// A conformance the compiler consults without naming its trait: one to a
/// trait of the prelude, such as `Copyable` or `Deinitable`, and one of a
/// closure's struct, which the compiler made to be called and passed to a
/// device through it. Both show without looking the trait up.
bool isConsultedUnnamed(mlir::Operation *conformance,
                        mlir::SymbolRefAttr trait) {
  auto closure =
      llvm::dyn_cast_if_present<StructDeclOp>(conformance->getParentOp());
  if (closure && closure.getDefinesClosure())
    return true;
  llvm::ArrayRef<mlir::FlatSymbolRefAttr> nested = trait.getNestedReferences();
  return trait.getRootReference() == "std" && nested.size() == 2 &&
         nested.front().getValue() == "prelude";
}

/// The special methods kept whatever reaches them, once they have a body.
bool isAlwaysKept(FnOp fn) {
  return !fn.getBodyRegion().empty() && isRuntimeLifecycleDefault(fn);
}

} // namespace

bool Q::BROX::LIT::isRuntimeLifecycleDefault(FnOp fn) {
  auto trait = llvm::dyn_cast_if_present<TraitDeclOp>(fn->getParentOp());
  if (!trait)
    return false;
  auto kind = SpecialFunctionKind(fn.getSpecialFnKind());
  return (kind == SpecialFunctionKind::kDeinit &&
          trait.getSymName() == "Deinitable") ||
         (kind == SpecialFunctionKind::kMoveInit &&
          trait.getSymName() == "Movable");
}

//===----------------------------------------------------------------------===//
// PruningIndex
//===----------------------------------------------------------------------===//

void PruningIndex::forgetExtensions(
    llvm::ArrayRef<mlir::Operation *> replaced) {
  for (mlir::Operation *op : replaced) {
    auto extension = llvm::dyn_cast<ExtensionDeclOp>(op);
    if (!extension)
      continue;
    if (auto found = extensions.find(extension.getTargetStructAttr());
        found != extensions.end())
      llvm::erase(found->second, op);
    // Its conformances are the replacement's now: a method of it that an
    // earlier cell's code still calls brings none of them along.
    for (auto conformance :
         extension.getBody()->getOps<Q::BROX::ConformanceOp>()) {
      dropped.insert(conformance);
      for (mlir::Operation *parent = op;
           parent && !llvm::isa<mlir::ModuleOp>(parent) &&
           holdingDropped.insert(parent).second;
           parent = parent->getParentOp())
        ;
    }
  }
}

void PruningIndex::seal(mlir::Operation *op) {
  // The copy takes a sealed operation apart only where it holds a dropped
  // one; the way down to it is a module's body.
  if (!llvm::isa_and_present<mlir::ModuleOp>(op->getParentOp()))
    llvm::report_fatal_error("only an operation directly in a module is "
                             "sealed for pruning");
  if (sealed.contains(op))
    return;
  auto position = static_cast<unsigned>(sealedInOrder.size());
  bool gap = false;
  mlir::Operation *before = op->getPrevNode();
  for (; before && !sealed.contains(before); before = before->getPrevNode())
    gap = true;
  if (before != (sealedInOrder.empty() ? nullptr : sealedInOrder.back()))
    llvm::report_fatal_error("operations are sealed for pruning in the order "
                             "of the module's body");
  if (gap && position != 0)
    gapsBefore.push_back(position);
  bool declaration = isNamedSymbol(op) && !llvm::isa<FnOp>(op);
  sealed.try_emplace(op, Sealed{position, declaration});
  sealedInOrder.push_back(op);
  if (!declaration)
    sealedOthers.push_back(op);
  if (auto name = op->getAttrOfType<mlir::StringAttr>(
          mlir::SymbolTable::getSymbolAttrName()))
    symbols.try_emplace(name, op);
  // What the pruning's walk of the whole module would find in `op`.
  op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
    if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(nested))
      if (mlir::SymbolRefAttr target = extension.getTargetStructAttr(); target)
        extensions[target].push_back(nested);
    if (isImportOp(nested) || llvm::isa<AliasDeclOp>(nested)) {
      dropped.insert(nested);
      for (mlir::Operation *parent = nested->getParentOp();
           parent && holdingDropped.insert(parent).second && parent != op;
           parent = parent->getParentOp())
        ;
      return mlir::WalkResult::skip();
    }
    if (llvm::isa<FnOp, TraitDeclOp>(nested))
      return mlir::WalkResult::skip();
    return mlir::WalkResult::advance();
  });
}

void PruningIndex::forEachUnsealed(
    mlir::Block &body,
    llvm::function_ref<void(mlir::Operation *, unsigned)> visit) const {
  if (sealedInOrder.empty()) {
    for (mlir::Operation &op : body)
      visit(&op, 0);
    return;
  }
  llvm::SmallVector<mlir::Operation *, 8> gap;
  auto visitGapBefore = [&](unsigned position) {
    gap.clear();
    for (mlir::Operation *op = sealedInOrder[position]->getPrevNode();
         op && !sealed.contains(op); op = op->getPrevNode())
      gap.push_back(op);
    for (mlir::Operation *op : llvm::reverse(gap))
      visit(op, position);
  };
  visitGapBefore(0);
  for (unsigned position : gapsBefore)
    visitGapBefore(position);
  auto last = static_cast<unsigned>(sealedInOrder.size());
  for (mlir::Operation *op = sealedInOrder.back()->getNextNode(); op;
       op = op->getNextNode())
    visit(op, last);
}

//===----------------------------------------------------------------------===//
// ReachabilityWalk
//===----------------------------------------------------------------------===//

ReachabilityWalk::ReachabilityWalk(mlir::ModuleOp module,
                                   bool keepClosureTraitMethods)
    : module(module), moduleOp(module.getOperation()),
      keepClosureTraitMethods(keepClosureTraitMethods) {
  referenceWalker.addWalk([this](mlir::SymbolRefAttr ref) { follow(ref); });
}

void ReachabilityWalk::markNamedWithin(mlir::Operation *root) {
  root->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    if (isDropped(op))
      return mlir::WalkResult::skip();
    if (isNamedSymbol(op))
      mark(op);
    return mlir::WalkResult::advance();
  });
}

void ReachabilityWalk::mark(mlir::Operation *op) {
  if (isDropped(op) || !reachable.insert(op).second)
    return;
  worklist.push_back(op);
  onReached(op);
  auto waiting = waitingForTrait.find(op);
  if (waiting == waitingForTrait.end())
    return;
  llvm::SmallVector<mlir::Operation *, 2> conformances =
      std::move(waiting->second);
  waitingForTrait.erase(waiting);
  for (mlir::Operation *conformance : conformances) {
    traitWaitedFor.erase(conformance);
    mark(conformance);
  }
}

void ReachabilityWalk::markConformance(mlir::Operation *conformance) {
  if (reachable.contains(conformance) || traitWaitedFor.contains(conformance))
    return;
  mlir::SymbolRefAttr trait = llvm::cast<Q::BROX::ConformanceOp>(conformance)
                                  .getTraitSymbol()
                                  .getSymbol();
  // A trait the lookup does not find leaves nothing to wait for.
  llvm::SmallVector<mlir::Operation *, 2> path;
  if (isConsultedUnnamed(conformance, trait) || !lookupPath(trait, path) ||
      reachable.contains(path.back())) {
    mark(conformance);
    return;
  }
  waitingForTrait[path.back()].push_back(conformance);
  traitWaitedFor.try_emplace(conformance, path.back());
}

void ReachabilityWalk::forgetWaiting(mlir::Operation *op) {
  waitingForTrait.erase(op);
  auto trait = traitWaitedFor.find(op);
  if (trait == traitWaitedFor.end())
    return;
  auto waiting = waitingForTrait.find(trait->second);
  if (waiting != waitingForTrait.end())
    llvm::erase(waiting->second, op);
  traitWaitedFor.erase(trait);
}

void ReachabilityWalk::drain() {
  // An operation noted as changed while it waits as reached waits twice.
  // Nothing changes the IR while the walk drains and marking only adds, so
  // a second visit in the same drain finds nothing the first did not.
  llvm::SmallPtrSet<mlir::Operation *, 16> visitedNow;
  while (!worklist.empty()) {
    mlir::Operation *op = worklist.pop_back_val();
    if (visitedNow.insert(op).second)
      visit(op);
  }
  // The IR may change before the next drain: an operation kept here could
  // be erased.
  forgetMarkedLike();
}

void ReachabilityWalk::follow(mlir::SymbolRefAttr ref) {
  llvm::SmallVector<mlir::Operation *, 2> path;
  // A name that only a dropped operation defines is not found.
  if (lookupPath(ref, path) && llvm::none_of(path, [&](mlir::Operation *found) {
        return isDropped(found);
      }))
    for (mlir::Operation *found : path)
      mark(found);
}

/// The symbol references `op` holds in its attributes, the types of its
/// blocks' arguments and its result types.
void ReachabilityWalk::markReferencesOf(mlir::Operation *op) {
  ++markedCount;
  // The inherent attributes one by one, by the names the operation
  // registered: gathering them into a dictionary would unique a new
  // attribute for nearly every operation, and listing them would unique
  // their names, each time under the context's lock. An operation without
  // properties is read through its dictionary alone, as before.
  //
  // A struct's canonical trait lists every trait it conforms to; each of
  // them is reached only through a use, and the struct's conformance to it
  // with it.
  mlir::StringAttr canonicalTrait;
  if (llvm::isa<StructDeclOp>(op))
    canonicalTrait = StructDeclOp::getCanonicalTraitAttrName(op->getName());
  if (op->getPropertiesStorageSize())
    for (mlir::StringAttr name : op->getName().getAttributeNames())
      if (name != canonicalTrait)
        if (std::optional<mlir::Attribute> value =
                op->getInherentAttr(name.getValue()))
          if (*value)
            referenceWalker.walk(*value);
  if (mlir::DictionaryAttr discardable = op->getDiscardableAttrDictionary())
    referenceWalker.walk(discardable);
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument argument : block.getArguments())
        referenceWalker.walk(argument.getType());
  for (mlir::Type type : op->getResultTypes())
    referenceWalker.walk(type);
}

mlir::WalkResult ReachabilityWalk::visitNested(mlir::Operation *nested) {
  ++visited;
  if (isDropped(nested))
    return mlir::WalkResult::skip();
  if (auto fn = llvm::dyn_cast<FnOp>(nested)) {
    if (fn.getParamDeclAttr())
      mark(nested);
  } else if (llvm::isa<Q::BROX::ConformanceOp>(nested)) {
    markConformance(nested);
  } else if (llvm::isa<Q::BROX::WitnessOp>(nested)) {
    mark(nested);
  }
  // A nested declaration's own references count only once it is reached
  // itself. A symbol table has a region: the region count is the cheaper
  // test, asked first.
  if (nested->getNumRegions() != 0 &&
      nested->hasTrait<mlir::OpTrait::SymbolTable>())
    return mlir::WalkResult::skip();
  if (!lastMarked.isLikeLastNotedElseNote(nested))
    markReferencesOf(nested);
  return mlir::WalkResult::advance();
}

void ReachabilityWalk::visit(mlir::Operation *op) {
  ++visited;
  if (llvm::isa<StructDeclOp>(op))
    markExtensionsOf(fullyNestedSymbol(op));
  if (auto trait = llvm::dyn_cast<TraitDeclOp>(op))
    if (keepClosureTraitMethods && trait.getClosureSignatureAttr())
      trait.walk([&](FnOp method) { mark(method); });

  markReferencesOf(op);
  op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
    if (nested == op)
      return mlir::WalkResult::advance();
    return visitNested(nested);
  });
}

mlir::SymbolRefAttr
ReachabilityWalk::fullyNestedSymbol(mlir::Operation *op) const {
  llvm::SmallVector<mlir::FlatSymbolRefAttr, 4> nested;
  mlir::StringAttr leaf = mlir::SymbolTable::getSymbolName(op);
  for (mlir::Operation *parent = op->getParentOp();
       parent && parent != moduleOp; parent = parent->getParentOp())
    if (mlir::StringAttr name = mlir::SymbolTable::getSymbolName(parent))
      nested.push_back(mlir::FlatSymbolRefAttr::get(name));
  if (nested.empty())
    return mlir::SymbolRefAttr::get(leaf);
  std::reverse(nested.begin(), nested.end());
  mlir::StringAttr outer = nested.front().getAttr();
  llvm::SmallVector<mlir::FlatSymbolRefAttr, 4> rest(llvm::drop_begin(nested));
  rest.push_back(mlir::FlatSymbolRefAttr::get(leaf));
  return mlir::SymbolRefAttr::get(outer, rest);
}

//===----------------------------------------------------------------------===//
// DeclReachability
//===----------------------------------------------------------------------===//

DeclReachability::DeclReachability(mlir::Operation *root, mlir::ModuleOp module,
                                   bool keepClosureTraitMethods,
                                   const PruningIndex *index)
    : ReachabilityWalk(module, keepClosureTraitMethods), root(root),
      index(index) {
  // Only what is not sealed is read from the module's body, its names with
  // it: a session's module holds every earlier cell, which the index keeps.
  auto take = [&](mlir::Operation *op, unsigned position) {
    unsealed.push_back({op, position});
    if (auto name = op->getAttrOfType<mlir::StringAttr>(
            mlir::SymbolTable::getSymbolAttrName()))
      topLevelSymbols.try_emplace(name, op);
  };
  if (index) {
    index->forEachUnsealed(*module.getBody(), take);
    return;
  }
  for (mlir::Operation &op : module.getBody()->getOperations())
    take(&op, 0);
}

void DeclReachability::run() {
  cleanUp();
  markNamedWithin(root);
  drain();
  collectUnreached();
}

bool DeclReachability::isUnreachedSealed(mlir::Operation *op) const {
  return index && index->isSealedDeclaration(op) && op != root &&
         !reachable.contains(op);
}

void DeclReachability::onReached(mlir::Operation *op) {
  if (index && op->getParentOp() == moduleOp && index->isSealedDeclaration(op))
    reachedSealed.push_back(op);
}

bool DeclReachability::isDropped(mlir::Operation *op) const {
  // Only imports, aliases and the conformances of replaced extensions are
  // ever dropped: the walk asks of every operation it meets, and most are
  // none of them.
  if (!isImportOp(op) && !llvm::isa<AliasDeclOp>(op))
    return index && llvm::isa<Q::BROX::ConformanceOp>(op) &&
           index->isDropped(op);
  return dropped.contains(op) || (index && index->isDropped(op));
}

/// Drops the imports, which only guided name lookup, and indexes the
/// extensions by the struct they extend.
void DeclReachability::cleanUp() {
  if (!llvm::isa<PackageOp>(root))
    for (mlir::Region &region : root->getRegions())
      for (mlir::Operation &op : region.getOps()) {
        if (isImportOp(&op)) {
          doomed.push_back(&op);
          continue;
        }
        if (llvm::isa<StructDeclOp, FnOp, TraitDeclOp, ExtensionDeclOp>(op))
          op.walk<mlir::WalkOrder::PreOrder>([&](ImportOp nested) {
            doomed.push_back(nested);
            return mlir::WalkResult::skip();
          });
      }
  auto enter = [&](mlir::Operation *op) {
    if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(op))
      if (mlir::SymbolRefAttr target = extension.getTargetStructAttr())
        extensions[target].push_back(op);
    if (op == root)
      return mlir::WalkResult::skip();
    if (isImportOp(op) || llvm::isa<AliasDeclOp>(op)) {
      doomed.push_back(op);
      return mlir::WalkResult::skip();
    }
    if (llvm::isa<FnOp, TraitDeclOp>(op))
      return mlir::WalkResult::skip();
    return mlir::WalkResult::advance();
  };
  // What a sealed operation would give here, the index holds.
  for (auto [top, position] : unsealed) {
    ++entered;
    top->walk<mlir::WalkOrder::PreOrder>(enter);
  }
  dropped.insert(doomed.begin(), doomed.end());
}

bool DeclReachability::lookupPath(
    mlir::SymbolRefAttr ref, llvm::SmallVectorImpl<mlir::Operation *> &path) {
  mlir::Operation *found = topLevelSymbols.lookup(ref.getRootReference());
  if (!found && index)
    found = index->lookupSealed(ref.getRootReference());
  if (!found)
    return false;
  path.push_back(found);
  for (mlir::FlatSymbolRefAttr nested : ref.getNestedReferences()) {
    if (!found->hasTrait<mlir::OpTrait::SymbolTable>())
      return false;
    found = symbolTables.lookupSymbolIn(found, nested.getAttr());
    if (!found)
      return false;
    path.push_back(found);
  }
  return true;
}

void DeclReachability::markExtensionsOf(mlir::SymbolRefAttr symbol) {
  // No reference leads to an extension's module when the extension only
  // adds conformances that the struct's own methods witness: the module is
  // reached with it, or the copy would leave the extension out with it.
  auto markWithHolders = [&](mlir::Operation *extension) {
    for (mlir::Operation *at = extension; at && at != moduleOp;
         at = at->getParentOp())
      mark(at);
  };
  auto it = extensions.find(symbol);
  if (it != extensions.end())
    for (mlir::Operation *extension : it->second)
      markWithHolders(extension);
  if (index)
    for (mlir::Operation *extension : index->getExtensions(symbol))
      markWithHolders(extension);
}

void DeclReachability::collectUnreached() {
  auto enter = [&](mlir::Operation *op) {
    if (isDropped(op))
      return mlir::WalkResult::skip();
    if (op == root && llvm::isa<PackageOp>(op))
      return mlir::WalkResult::skip();
    // A conformance nothing reached goes with its witness table.
    if (llvm::isa<Q::BROX::ConformanceOp>(op)) {
      if (reachable.contains(op))
        return mlir::WalkResult::advance();
      doomed.push_back(op);
      return mlir::WalkResult::skip();
    }
    bool fn = llvm::isa<FnOp>(op);
    if (!fn && !isNamedSymbol(op))
      return mlir::WalkResult::advance();
    if (reachable.contains(op))
      return fn ? mlir::WalkResult::skip() : mlir::WalkResult::advance();
    if (fn && isAlwaysKept(llvm::cast<FnOp>(op)))
      return mlir::WalkResult::skip();
    doomed.push_back(op);
    return mlir::WalkResult::skip();
  };
  // The module's body as the copy keeps it: what is not sealed, and of the
  // sealed operations those reached and those that are no declarations,
  // each in the body's order.
  llvm::SmallVector<mlir::Operation *, 16> sealedKept(reachedSealed.begin(),
                                                      reachedSealed.end());
  auto positionOf = [&](mlir::Operation *op) {
    return index->getSealedPosition(op);
  };
  if (index) {
    llvm::append_range(sealedKept, index->getSealedOthers());
    llvm::sort(sealedKept, [&](mlir::Operation *a, mlir::Operation *b) {
      return positionOf(a) < positionOf(b);
    });
  }
  auto *next = sealedKept.begin();
  for (auto [op, position] : unsealed) {
    for (; next != sealedKept.end() && positionOf(*next) < position; ++next)
      keptTopLevel.push_back(*next);
    keptTopLevel.push_back(op);
  }
  keptTopLevel.append(next, sealedKept.end());
  for (mlir::Operation *top : keptTopLevel) {
    ++entered;
    top->walk<mlir::WalkOrder::PreOrder>(enter);
  }
}

//===----------------------------------------------------------------------===//
// KeptReachability
//===----------------------------------------------------------------------===//

KeptReachability::KeptReachability(mlir::ModuleOp module,
                                   mlir::SymbolTableCollection &symbolTables)
    : ReachabilityWalk(module, /*keepClosureTraitMethods=*/true),
      symbolTables(symbolTables) {}

void KeptReachability::beginRun(mlir::Operation *newRoot) {
  root = newRoot;
  markNamedWithin(root);
}

/// Whether some reached operation's walk goes through `op`: one that holds
/// it with no symbol table between them, whose contents only its own walk
/// sees.
static bool isSeenByReached(mlir::Operation *op, mlir::Operation *moduleOp,
                            const llvm::DenseSet<mlir::Operation *> &reached) {
  for (mlir::Operation *parent = op->getParentOp();
       parent && parent != moduleOp; parent = parent->getParentOp()) {
    if (reached.contains(parent))
      return true;
    if (parent->hasTrait<mlir::OpTrait::SymbolTable>())
      return false;
  }
  return false;
}

void KeptReachability::noteChanged(mlir::Operation *op) {
  if (op->getParentOp() == moduleOp && isNamedSymbol(op) &&
      symbolTables.getSymbolTable(moduleOp).lookup(
          mlir::SymbolTable::getSymbolName(op)) != op)
    moduleTableStale = true;
  // An operation read into a module of its own comes to this one later,
  // with its declaration resolved further.
  mlir::Operation *top = op;
  while (top->getParentOp() && top->getParentOp() != moduleOp)
    top = top->getParentOp();
  if (top->getParentOp() != moduleOp)
    return;
  if (llvm::isa<ExtensionDeclOp>(op) || op->getParentOp() == module)
    indexExtensionsIn(op);
  if (reachable.contains(op)) {
    worklist.push_back(op);
    return;
  }
  if (isSeenByReached(op, moduleOp, reachable))
    op->walk<mlir::WalkOrder::PreOrder>(
        [&](mlir::Operation *nested) { return visitNested(nested); });
  forgetMarkedLike();
}

void KeptReachability::forget(mlir::Operation *op) {
  forgetMarkedLike();
  if (root && op->isAncestor(root))
    root = nullptr;
  op->walk([&](mlir::Operation *nested) {
    reachable.erase(nested);
    forgetWaiting(nested);
    auto extension = llvm::dyn_cast<ExtensionDeclOp>(nested);
    if (!extension || !indexedExtensions.erase(nested))
      return;
    auto found = extensions.find(extension.getTargetStructAttr());
    if (found != extensions.end())
      llvm::erase(found->second, nested);
  });
}

/// The walk of the module as a pruning sees it: outside the root, the
/// imports and aliases outside functions and traits only guided name
/// lookup; inside the root, its own imports and those its declarations
/// hold.
bool KeptReachability::isDropped(mlir::Operation *op) const {
  bool import = isImportOp(op);
  if (!import && !llvm::isa<AliasDeclOp>(op))
    return false;
  bool insideFunction = false;
  mlir::Operation *child = op;
  for (mlir::Operation *parent = op->getParentOp();
       parent && parent != moduleOp;
       child = parent, parent = parent->getParentOp()) {
    if (parent == root) {
      if (llvm::isa<PackageOp>(root))
        return false;
      if (child == op)
        return import;
      return llvm::isa<ImportOp>(op) &&
             llvm::isa<StructDeclOp, FnOp, TraitDeclOp, ExtensionDeclOp>(child);
    }
    if (llvm::isa<FnOp, TraitDeclOp>(parent))
      insideFunction = true;
  }
  return !insideFunction;
}

bool KeptReachability::lookupPath(
    mlir::SymbolRefAttr ref, llvm::SmallVectorImpl<mlir::Operation *> &path) {
  if (mlir::succeeded(symbolTables.lookupSymbolIn(module, ref, path)))
    return true;
  // The tables may predate a symbol their owner added without them. The
  // module's own is rebuilt only when a declaration made since is missing
  // from it: rebuilding it for every name that is not a top-level one
  // would cost each lookup every earlier cell's module.
  if (path.empty()) {
    if (!moduleTableStale)
      return false;
    moduleTableStale = false;
    path.push_back(moduleOp);
  }
  for (mlir::Operation *table : path) {
    if (!table)
      continue;
    symbolTables.invalidateSymbolTable(table);
    if (table->getNumRegions() == 1)
      for (mlir::Block &block : table->getRegion(0))
        rebuiltSymbols += llvm::count_if(
            block, [](mlir::Operation &op) { return isNamedSymbol(&op); });
  }
  path.clear();
  return mlir::succeeded(symbolTables.lookupSymbolIn(module, ref, path));
}

void KeptReachability::markExtensionsOf(mlir::SymbolRefAttr symbol) {
  auto found = extensions.find(symbol);
  if (found == extensions.end())
    return;
  // Marking reaches no struct, so the list stays as it is meanwhile.
  for (mlir::Operation *extension : found->second)
    mark(extension);
}

void KeptReachability::onReached(mlir::Operation *op) {
  if (onReach)
    onReach(op);
}

void KeptReachability::indexExtensionsIn(mlir::Operation *op) {
  // The pruning indexes no extension a function or a trait holds.
  for (mlir::Operation *parent = op->getParentOp();
       parent && parent != moduleOp; parent = parent->getParentOp())
    if (llvm::isa<FnOp, TraitDeclOp>(parent))
      return;
  op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
    if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(nested)) {
      mlir::SymbolRefAttr target = extension.getTargetStructAttr();
      if (target && indexedExtensions.insert(nested).second) {
        extensions[target].push_back(nested);
        llvm::SmallVector<mlir::Operation *, 2> path;
        if (lookupPath(target, path) && reachable.contains(path.back()))
          mark(nested);
      }
    }
    if (llvm::isa<FnOp, TraitDeclOp>(nested))
      return mlir::WalkResult::skip();
    return mlir::WalkResult::advance();
  });
}
