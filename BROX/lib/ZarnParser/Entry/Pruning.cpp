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
#include "BROX/ZarnParser/Resolve/DeclReachability.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <numeric>

using namespace Q::BROX::LIT;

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

  void forEachKept(mlir::Block &block,
                   llvm::function_ref<void(mlir::Operation *)> visit) const {
    if (block.getParentOp() != sourceOp) {
      for (mlir::Operation &op : block)
        if (!isLeftOut(&op))
          visit(&op);
      return;
    }
    // A thunk sits where the first function that needed it was resolved,
    // which depends on what earlier runs of a session reached; the copy
    // keeps the thunks after everything else, by name, so that it does not.
    llvm::SmallVector<FnOp, 8> thunks;
    auto keep = [&](mlir::Operation *op) {
      auto fn = llvm::dyn_cast<FnOp>(op);
      if (fn && fn.getThunkKeyAttr())
        thunks.push_back(fn);
      else
        visit(op);
    };
    // The module's body without going over the sealed cells nothing
    // reaches.
    if (index) {
      for (mlir::Operation *op : reachability.getKeptTopLevel())
        if (!skip.contains(op) && !index->isDropped(op))
          keep(op);
    } else {
      for (mlir::Operation &op : block)
        if (!isLeftOut(&op))
          keep(&op);
    }
    llvm::sort(thunks, [](FnOp a, FnOp b) {
      return a.getSymName().value_or("") < b.getSymName().value_or("");
    });
    for (FnOp thunk : thunks)
      visit(thunk);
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
        forEachKept(block, [&](mlir::Operation *op) {
          if (!isTakenApart(op)) {
            cloned->push_back(op->clone(mapping));
            return;
          }
          mlir::Operation *shell = op->cloneWithoutRegions(mapping);
          cloned->push_back(shell);
          cloneRegions(op, shell, mapping);
        });
      }
    }
  }

  mlir::Operation *root;
  mlir::ModuleOp source;
  mlir::Operation *sourceOp;
  const PruningIndex *index;
  DeclReachability reachability;
  llvm::DenseSet<mlir::Operation *> skip;
  /// The operations holding one of `skip`.
  llvm::DenseSet<mlir::Operation *> partial;
};

void Q::BROX::LIT::eraseUnreachableDecls(mlir::Operation *root,
                                         mlir::ModuleOp module,
                                         bool keepClosureTraitMethods) {
  DeclReachability reachability(root, module, keepClosureTraitMethods);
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

void Q::BROX::LIT::PrunedModule::forEachKept(
    mlir::Block &block,
    llvm::function_ref<void(mlir::Operation *)> visit) const {
  impl->forEachKept(block, visit);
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
