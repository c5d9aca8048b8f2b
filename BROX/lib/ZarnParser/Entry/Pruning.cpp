//===- Pruning.cpp - What a compiled file reaches, in a fixed order -------===//
//
// A run imports whole modules, but the output keeps of them only what the
// compiled file or package reaches through symbol references, so that an
// unused function of an imported module is never compiled. Afterwards every
// use list is put in the order of its users' positions, which makes the
// output the same however the front end happened to create the uses.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Entry/EntryPoint.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <numeric>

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

/// The special methods kept whatever reaches them: the runtime destroys and
/// moves values through them.
bool isAlwaysKept(FnOp fn) {
  if (fn.getBodyRegion().empty())
    return false;
  auto trait = llvm::dyn_cast_if_present<TraitDeclOp>(fn->getParentOp());
  if (!trait)
    return false;
  constexpr uint8_t kMoveInit = 4, kDeinit = 5;
  uint8_t kind = fn.getSpecialFnKind();
  return (kind == kDeinit && trait.getSymName() == "Deinitable") ||
         (kind == kMoveInit && trait.getSymName() == "Movable");
}

class Reachability {
public:
  Reachability(mlir::Operation *root, mlir::ModuleOp module,
               bool keepClosureTraitMethods,
               const PruningIndex *index = nullptr)
      : root(root), module(module),
        keepClosureTraitMethods(keepClosureTraitMethods), index(index) {
    referenceWalker.addWalk([this](mlir::SymbolRefAttr ref) { follow(ref); });
    // The module's own names but those of sealed operations, which the
    // index keeps: a session's module holds every earlier cell.
    for (mlir::Operation &op : module.getBody()->getOperations())
      if (!isSealed(&op))
        if (auto name = op.getAttrOfType<mlir::StringAttr>(
                mlir::SymbolTable::getSymbolAttrName()))
          topLevelSymbols.try_emplace(name, &op);
  }

  /// Decides what goes without changing the module: the dropped imports and
  /// aliases first, then what the root does not reach, which may hold some
  /// of them; erased in this order, nothing is erased twice.
  void run() {
    cleanUp();
    root->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
      if (isDropped(op))
        return mlir::WalkResult::skip();
      if (isNamedSymbol(op))
        mark(op);
      return mlir::WalkResult::advance();
    });
    while (!worklist.empty())
      visit(worklist.pop_back_val());
    collectUnreached();
  }

  llvm::ArrayRef<mlir::Operation *> getDoomed() const { return doomed; }

  size_t getEnteredCount() const { return entered; }

  /// A sealed operation of the module's body that goes whole although it
  /// is not among the doomed: listing every earlier cell of a session that
  /// the root does not reach would cost what the session's history costs.
  bool isUnreachedSealed(mlir::Operation *op) const {
    return index && index->isSealedDeclaration(op) && op != root &&
           !reachable.contains(op);
  }

private:
  bool isSealed(mlir::Operation *op) const {
    return index && index->isSealed(op);
  }

  /// Calls `visit` on the operations of the module's body that a walk of
  /// the module must enter; sealed ones only where `enterSealed` holds.
  template <typename Visit, typename EnterSealed>
  void forEachTopLevel(Visit visit, EnterSealed enterSealed) {
    for (mlir::Operation &op : module.getBody()->getOperations())
      if (!isSealed(&op) || enterSealed(&op)) {
        ++entered;
        visit(&op);
      }
  }

  /// An import or alias that `cleanUp` dropped: the rest of the analysis
  /// sees the module as if it were gone.
  bool isDropped(mlir::Operation *op) const {
    return dropped.contains(op) || (index && index->isDropped(op));
  }

  /// Drops the imports, which only guided name lookup, and indexes the
  /// extensions by the struct they extend.
  void cleanUp() {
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
    forEachTopLevel(
        [&](mlir::Operation *top) {
          top->walk<mlir::WalkOrder::PreOrder>(enter);
        },
        [](mlir::Operation *) { return false; });
    dropped.insert(doomed.begin(), doomed.end());
  }

  void mark(mlir::Operation *op) {
    if (!isDropped(op) && reachable.insert(op).second)
      worklist.push_back(op);
  }

  /// The operation `name` names in the module's body, if any.
  mlir::Operation *lookupTopLevel(mlir::StringAttr name) const {
    if (mlir::Operation *found = topLevelSymbols.lookup(name))
      return found;
    return index ? index->lookupSealed(name) : nullptr;
  }

  /// The operations `ref` goes through from the module to what it names,
  /// as a symbol table lookup gives them; false where one is missing.
  bool lookupPath(mlir::SymbolRefAttr ref,
                  llvm::SmallVectorImpl<mlir::Operation *> &path) {
    mlir::Operation *found = lookupTopLevel(ref.getRootReference());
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

  void follow(mlir::SymbolRefAttr ref) {
    llvm::SmallVector<mlir::Operation *, 2> path;
    // A name that only a dropped operation defines is not found.
    if (lookupPath(ref, path) &&
        llvm::none_of(path,
                      [&](mlir::Operation *found) { return isDropped(found); }))
      for (mlir::Operation *found : path)
        mark(found);
  }

  /// The symbol references `op` holds in its attributes, the types of its
  /// blocks' arguments and its result types.
  void markReferencesOf(mlir::Operation *op) {
    // The inherent attributes one by one, by the names the operation
    // registered: gathering them into a dictionary would unique a new
    // attribute for nearly every operation, and listing them would unique
    // their names, each time under the context's lock. An operation
    // without properties is read through its dictionary alone, as before.
    if (op->getPropertiesStorageSize())
      for (mlir::StringAttr name : op->getName().getAttributeNames())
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

  void visit(mlir::Operation *op) {
    if (auto structOp = llvm::dyn_cast<StructDeclOp>(op)) {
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
      } else if (llvm::isa<Q::BROX::ConformanceOp, Q::BROX::WitnessOp>(
                     nested)) {
        mark(nested);
      }
      // A nested declaration's own references count only once it is
      // reached itself.
      if (nested->hasTrait<mlir::OpTrait::SymbolTable>())
        return mlir::WalkResult::skip();
      markReferencesOf(nested);
      return mlir::WalkResult::advance();
    });
  }

  /// The reference from the module to `op` through every symbol table
  /// around it.
  mlir::SymbolRefAttr fullyNestedSymbol(mlir::Operation *op) {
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
    llvm::SmallVector<mlir::FlatSymbolRefAttr, 4> rest(
        llvm::drop_begin(nested));
    rest.push_back(mlir::FlatSymbolRefAttr::get(leaf));
    return mlir::SymbolRefAttr::get(outer, rest);
  }

  void collectUnreached() {
    auto enter = [&](mlir::Operation *op) {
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
    };
    forEachTopLevel(
        [&](mlir::Operation *top) {
          top->walk<mlir::WalkOrder::PreOrder>(enter);
        },
        [&](mlir::Operation *top) { return !isUnreachedSealed(top); });
  }

  mlir::Operation *root;
  mlir::ModuleOp module;
  bool keepClosureTraitMethods;
  const PruningIndex *index;
  /// The symbol tables below the module's body.
  mlir::SymbolTableCollection symbolTables;
  llvm::DenseMap<mlir::StringAttr, mlir::Operation *> topLevelSymbols;
  /// One walker for the whole run: it remembers the attributes and types it
  /// has been through, and the references of one were followed the first
  /// time, so that a type every function repeats is walked once.
  mlir::AttrTypeWalker referenceWalker;
  llvm::DenseMap<mlir::SymbolRefAttr, llvm::SmallVector<mlir::Operation *, 1>>
      extensions;
  llvm::DenseSet<mlir::Operation *> reachable;
  llvm::SmallVector<mlir::Operation *, 32> worklist;
  /// The dropped imports and aliases, then the unreached declarations.
  llvm::SmallVector<mlir::Operation *, 32> doomed;
  llvm::DenseSet<mlir::Operation *> dropped;
  size_t entered = 0;
};

} // namespace

struct Q::BROX::LIT::PrunedModule::Impl {
  Impl(mlir::Operation *root, mlir::ModuleOp source, const PruningIndex *index)
      : root(root), source(source), sourceOp(source.getOperation()),
        index(index),
        reachability(root, source, /*keepClosureTraitMethods=*/false, index) {
    reachability.run();
    llvm::ArrayRef<mlir::Operation *> doomed = reachability.getDoomed();
    skip.insert(doomed.begin(), doomed.end());
    if (skip.contains(root))
      llvm::report_fatal_error("the declaration's operation was not cloned");
    for (mlir::Operation *op : doomed)
      for (mlir::Operation *parent = op->getParentOp();
           parent && partial.insert(parent).second;
           parent = parent->getParentOp())
        ;
  }

  bool isLeftOut(mlir::Operation *op) const {
    if (!index)
      return skip.contains(op);
    // Most of a session's module body is earlier cells nothing reaches.
    if (op->getParentOp() == sourceOp && reachability.isUnreachedSealed(op))
      return true;
    return skip.contains(op) || index->isDropped(op);
  }

  bool isTakenApart(mlir::Operation *op) const {
    return op == sourceOp || partial.contains(op) ||
           (index && index->holdsDropped(op));
  }

  /// Copies `from`'s regions into `to`, leaving out what the pruning drops;
  /// only the operations taken apart are copied piece by piece, the others
  /// whole.
  void cloneRegions(mlir::Operation *from, mlir::Operation *to,
                    mlir::IRMapping &mapping) const {
    for (auto [original, copy] :
         llvm::zip(from->getRegions(), to->getRegions())) {
      for (mlir::Block &block : original) {
        auto *cloned = new mlir::Block();
        copy.push_back(cloned);
        mapping.map(&block, cloned);
        for (mlir::BlockArgument argument : block.getArguments())
          mapping.map(argument, cloned->addArgument(argument.getType(),
                                                    argument.getLoc()));
      }
      for (mlir::Block &block : original) {
        mlir::Block *cloned = mapping.lookup(&block);
        for (mlir::Operation &op : block) {
          if (isLeftOut(&op))
            continue;
          if (!isTakenApart(&op)) {
            cloned->push_back(op.clone(mapping));
            continue;
          }
          mlir::Operation *shell = op.cloneWithoutRegions(mapping);
          cloned->push_back(shell);
          cloneRegions(&op, shell, mapping);
        }
      }
    }
  }

  mlir::Operation *root;
  mlir::ModuleOp source;
  mlir::Operation *sourceOp;
  const PruningIndex *index;
  Reachability reachability;
  llvm::DenseSet<mlir::Operation *> skip;
  /// The operations holding one of `skip`.
  llvm::DenseSet<mlir::Operation *> partial;
};

void Q::BROX::LIT::PruningIndex::seal(mlir::Operation *op) {
  // The copy takes a sealed operation apart only where it holds a dropped
  // one; the way down to it is a module's body.
  if (!llvm::isa_and_present<mlir::ModuleOp>(op->getParentOp()))
    llvm::report_fatal_error("only an operation directly in a module is "
                             "sealed for pruning");
  if (!sealed.try_emplace(op, isNamedSymbol(op) && !llvm::isa<FnOp>(op)).second)
    return;
  if (auto name = op->getAttrOfType<mlir::StringAttr>(
          mlir::SymbolTable::getSymbolAttrName()))
    symbols.try_emplace(name, op);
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

void Q::BROX::LIT::eraseUnreachableDecls(mlir::Operation *root,
                                         mlir::ModuleOp module,
                                         bool keepClosureTraitMethods) {
  Reachability reachability(root, module, keepClosureTraitMethods);
  reachability.run();
  for (mlir::Operation *op : reachability.getDoomed())
    op->erase();
}

void Q::BROX::LIT::sortValueUses(mlir::ModuleOp module) {
  llvm::DenseMap<mlir::Operation *, uint32_t> numbers;
  uint32_t counter = 0;
  module->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    if (op->getNumOperands() != 0)
      numbers[op] = counter++;
  });

  llvm::SmallVector<uint64_t, 8> keys;
  llvm::SmallVector<unsigned, 8> order, indices;
  auto sortUses = [&](mlir::Value value) {
    if (value.use_empty() || value.hasOneUse())
      return;
    keys.clear();
    for (mlir::OpOperand &use : value.getUses())
      keys.push_back(uint64_t(numbers.lookup(use.getOwner())) << 32 |
                     use.getOperandNumber());
    if (llvm::is_sorted(keys, std::greater<uint64_t>()))
      return;
    // The use that comes last in the module first.
    order.resize(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    // Keys are unique: no two uses share an operation and an operand.
    llvm::sort(order,
               [&](unsigned a, unsigned b) { return keys[a] > keys[b]; });
    indices.resize(keys.size());
    for (auto [position, old] : llvm::enumerate(order))
      indices[old] = position;
    value.shuffleUseList(indices);
  };
  module->walk([&](mlir::Operation *op) {
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region)
        for (mlir::BlockArgument argument : block.getArguments())
          sortUses(argument);
    for (mlir::Value result : op->getResults())
      sortUses(result);
  });
}

static mlir::ModuleOp sourceModuleOf(mlir::Operation *declOp) {
  if (!declOp)
    llvm::report_fatal_error("declOp && \"expected decl to be an operation\"");
  auto source = llvm::isa<mlir::ModuleOp>(declOp)
                    ? llvm::cast<mlir::ModuleOp>(declOp)
                    : declOp->getParentOfType<mlir::ModuleOp>();
  if (!source)
    llvm::report_fatal_error("a declaration outside every module");
  return source;
}

// The source holds every earlier declaration of a session or a package;
// copying only what survives the pruning keeps the cost of the copy that of
// what the declaration reaches.
Q::BROX::LIT::PrunedModule::PrunedModule(const ASTDecl &decl,
                                         const PruningIndex *index)
    : impl(std::make_unique<Impl>(decl.getOp(), sourceModuleOf(decl.getOp()),
                                  index)) {}

Q::BROX::LIT::PrunedModule::~PrunedModule() = default;

mlir::ModuleOp Q::BROX::LIT::PrunedModule::getSource() const {
  return impl->source;
}

bool Q::BROX::LIT::PrunedModule::isLeftOut(mlir::Operation *op) const {
  return impl->isLeftOut(op);
}

bool Q::BROX::LIT::PrunedModule::isTakenApart(mlir::Operation *op) const {
  return impl->isTakenApart(op);
}

size_t Q::BROX::LIT::PrunedModule::getEnteredCount() const {
  return impl->reachability.getEnteredCount();
}

mlir::OwningOpRef<mlir::ModuleOp>
Q::BROX::LIT::PrunedModule::copy(mlir::IRMapping &mapping) const {
  mlir::ModuleOp source = impl->source;
  mlir::OwningOpRef<mlir::ModuleOp> copy(
      llvm::cast<mlir::ModuleOp>(source->cloneWithoutRegions(mapping)));
  impl->cloneRegions(source, *copy, mapping);
  // Operations copied one at a time may use values defined after them.
  copy->walk([&](mlir::Operation *op) {
    for (mlir::OpOperand &operand : op->getOpOperands())
      if (mlir::Value mapped = mapping.lookupOrNull(operand.get()))
        operand.set(mapped);
  });
  if (!mapping.lookupOrNull(impl->root))
    llvm::report_fatal_error("the declaration's operation was not cloned");
  sortValueUses(*copy);
  copy->walk([](FnOp fn) {
    mlir::Region &body = fn.getBodyRegion();
    if (!body.empty())
      return;
    fn.setExternal(true);
    mlir::OpBuilder builder(fn.getContext());
    builder.setInsertionPointToEnd(&body.emplaceBlock());
    EndFnOp::create(builder, fn.getLoc(), /*unresolved=*/true);
  });
  return copy;
}
