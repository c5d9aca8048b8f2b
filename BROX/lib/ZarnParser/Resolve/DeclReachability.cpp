//===- DeclReachability.cpp - What a declaration reaches ------------------===//

#include "BROX/ZarnParser/Resolve/DeclReachability.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/STLExtras.h"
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

void PruningIndex::seal(mlir::Operation *op) {
  // The copy takes a sealed operation apart only where it holds a dropped
  // one; the way down to it is a module's body.
  if (!llvm::isa_and_present<mlir::ModuleOp>(op->getParentOp()))
    llvm::report_fatal_error("only an operation directly in a module is "
                             "sealed for pruning");
  if (!sealed.insert(op).second)
    return;
  // What the pruning's walk of the whole module would find in `op`.
  op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
    if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(nested))
      if (mlir::SymbolRefAttr target = extension.getTargetStructAttr())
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

//===----------------------------------------------------------------------===//
// DeclReachability
//===----------------------------------------------------------------------===//

DeclReachability::DeclReachability(
    mlir::Operation *root, mlir::ModuleOp module, bool keepClosureTraitMethods,
    const PruningIndex *index,
    llvm::function_ref<void(mlir::Operation *)> onReach,
    mlir::SymbolTableCollection *symbolTables)
    : root(root), module(module),
      keepClosureTraitMethods(keepClosureTraitMethods), index(index),
      onReach(onReach), symbolTables(symbolTables ? *symbolTables : ownTables),
      sharedTables(symbolTables) {
  referenceWalker.addWalk([this](mlir::SymbolRefAttr ref) { follow(ref); });
}

void DeclReachability::run() {
  walkFromRoot();
  collectUnreached();
}

void DeclReachability::walkFromRoot() {
  cleanUp();
  root->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    if (isDropped(op))
      return mlir::WalkResult::skip();
    if (isNamedSymbol(op))
      mark(op);
    return mlir::WalkResult::advance();
  });
  drain();
}

void DeclReachability::drain() {
  while (!worklist.empty())
    visit(worklist.pop_back_val());
}

/// An import or alias that `cleanUp` dropped: the rest of the analysis sees
/// the module as if it were gone.
bool DeclReachability::isDropped(mlir::Operation *op) const {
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
  module->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    if (op == module.getOperation())
      return mlir::WalkResult::advance();
    if (index && index->isSealed(op))
      return mlir::WalkResult::skip();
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
  });
  dropped.insert(doomed.begin(), doomed.end());
}

void DeclReachability::mark(mlir::Operation *op) {
  if (isDropped(op) || !reachable.insert(op).second)
    return;
  worklist.push_back(op);
  if (onReach)
    onReach(op);
}

void DeclReachability::follow(mlir::SymbolRefAttr ref) {
  llvm::SmallVector<mlir::Operation *, 2> path;
  mlir::LogicalResult found = symbolTables.lookupSymbolIn(module, ref, path);
  // A shared table may predate a symbol its owner added without it.
  if (mlir::failed(found) && sharedTables) {
    symbolTables.invalidateSymbolTable(module);
    for (mlir::Operation *table : path)
      symbolTables.invalidateSymbolTable(table);
    path.clear();
    found = symbolTables.lookupSymbolIn(module, ref, path);
  }
  // A name that only a dropped operation defines is not found.
  if (mlir::succeeded(found) &&
      llvm::none_of(path, [&](mlir::Operation *op) { return isDropped(op); }))
    for (mlir::Operation *op : path)
      mark(op);
}

/// The symbol references `op` holds in its attributes, the types of its
/// blocks' arguments and its result types.
void DeclReachability::markReferencesOf(mlir::Operation *op) {
  // The inherent attributes one by one: gathering them into a dictionary
  // would unique a new attribute for nearly every operation.
  inherent.clear();
  op->getName().populateInherentAttrs(op, inherent);
  for (mlir::NamedAttribute attribute : inherent)
    referenceWalker.walk(attribute.getValue());
  if (mlir::DictionaryAttr discardable = op->getDiscardableAttrDictionary())
    referenceWalker.walk(discardable);
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument argument : block.getArguments())
        referenceWalker.walk(argument.getType());
  for (mlir::Type type : op->getResultTypes())
    referenceWalker.walk(type);
}

void DeclReachability::visit(mlir::Operation *op) {
  if (llvm::isa<StructDeclOp>(op)) {
    mlir::SymbolRefAttr symbol = fullyNestedSymbol(op);
    auto it = extensions.find(symbol);
    if (it != extensions.end())
      for (mlir::Operation *extension : it->second)
        mark(extension);
    if (index)
      for (mlir::Operation *extension : index->getExtensions(symbol))
        mark(extension);
  }
  if (auto trait = llvm::dyn_cast<TraitDeclOp>(op))
    if (keepClosureTraitMethods && trait.getClosureSignatureAttr())
      trait.walk([&](FnOp method) { mark(method); });

  markReferencesOf(op);
  op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
    if (nested == op)
      return mlir::WalkResult::advance();
    if (isDropped(nested))
      return mlir::WalkResult::skip();
    if (auto fn = llvm::dyn_cast<FnOp>(nested)) {
      if (fn.getParamDeclAttr())
        mark(nested);
    } else if (llvm::isa<Q::BROX::ConformanceOp, Q::BROX::WitnessOp>(nested)) {
      mark(nested);
    }
    // A nested declaration's own references count only once it is reached
    // itself.
    if (nested->hasTrait<mlir::OpTrait::SymbolTable>())
      return mlir::WalkResult::skip();
    markReferencesOf(nested);
    return mlir::WalkResult::advance();
  });
}

/// The reference from the module to `op` through every symbol table around
/// it.
mlir::SymbolRefAttr DeclReachability::fullyNestedSymbol(mlir::Operation *op) {
  llvm::SmallVector<mlir::FlatSymbolRefAttr, 4> nested;
  mlir::StringAttr leaf = mlir::SymbolTable::getSymbolName(op);
  for (mlir::Operation *parent = op->getParentOp();
       parent && parent != module.getOperation();
       parent = parent->getParentOp())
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

void DeclReachability::collectUnreached() {
  module->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    if (isDropped(op))
      return mlir::WalkResult::skip();
    if (op == root && llvm::isa<PackageOp>(op))
      return mlir::WalkResult::skip();
    bool fn = llvm::isa<FnOp>(op);
    if (!fn && !isNamedSymbol(op))
      return mlir::WalkResult::advance();
    if (reachable.contains(op))
      return fn ? mlir::WalkResult::skip() : mlir::WalkResult::advance();
    if (fn && isAlwaysKept(llvm::cast<FnOp>(op)))
      return mlir::WalkResult::skip();
    doomed.push_back(op);
    return mlir::WalkResult::skip();
  });
}
