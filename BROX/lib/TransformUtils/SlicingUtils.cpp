//===- SlicingUtils.cpp - Standalone modules and used symbols -------------===//

#include "BROX/TransformUtils/SlicingUtils.h"
#include "BROX/TransformUtils/Walkers.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Copies into a new module the symbols that the ops on its worklist
/// reference, following each attribute and type once.
class DependencySlicer {
public:
  DependencySlicer(const SymbolTable &source, SymbolTable &target)
      : source(source), target(target) {}

  /// Copies what `root` references, transitively.
  void slice(Operation *root) {
    worklist.push_back(root);
    while (!worklist.empty()) {
      Operation *next = worklist.pop_back_val();
      next->walk([&](Operation *op) {
        forEachOwnAttrAndType(
            op, [&](Attribute attr) { examine(attr); },
            [&](Type type) { examine(type); });
      });
    }
  }

private:
  void examineSubElements(Attribute attr) {
    attr.walkImmediateSubElements([&](Attribute sub) { examine(sub); },
                                  [&](Type sub) { examine(sub); });
  }

  void examine(Attribute attr) {
    if (!attr || !visited.insert(attr.getAsOpaquePointer()).second)
      return;
    // Decorators never pull symbols in.
    if (isa<DecoratorsAttr>(attr))
      return;
    auto symbol = dyn_cast<FlatSymbolRefAttr>(attr);
    if (!symbol) {
      examineSubElements(attr);
      return;
    }
    Operation *op = source.lookup(symbol.getAttr());
    // A symbol defined elsewhere stays a reference; one that an earlier
    // export already brought in is not copied again.
    if (!op || target.lookup(symbol.getAttr()))
      return;
    IRMapping mapping;
    Operation *clone = op->clone(mapping);
    target.insert(clone);
    worklist.push_back(clone);
  }

  void examine(Type type) {
    if (!type || !visited.insert(type.getAsOpaquePointer()).second)
      return;
    type.walkImmediateSubElements([&](Attribute sub) { examine(sub); },
                                  [&](Type sub) { examine(sub); });
  }

  const SymbolTable &source;
  SymbolTable &target;
  llvm::DenseSet<const void *> visited;
  SmallVector<Operation *> worklist;
};

} // namespace

OwningOpRef<ModuleOp> Q::produceStandaloneModule(const SymbolTable &symbols,
                                                 const ExportMap &exports,
                                                 IRMapping &mapping,
                                                 bool demoteDependencies) {
  auto sourceModule = cast<ModuleOp>(symbols.getOp());
  OwningOpRef<ModuleOp> module = ModuleOp::create(sourceModule.getLoc());
  (*module)->setAttrs(sourceModule->getAttrDictionary());
  SymbolTable target(*module);
  DependencySlicer slicer(symbols, target);
  llvm::SmallPtrSet<Operation *, 8> explicitlyExported;

  for (auto [name, kind] : exports) {
    auto exportable = dyn_cast_or_null<ExportInterface>(symbols.lookup(name));
    if (!exportable)
      llvm::report_fatal_error("Unknown exported symbol");
    slicer.slice(exportable);
    Operation *copy = target.lookup(name);
    if (copy) {
      mapping.map(exportable.getOperation(), copy);
    } else {
      copy = exportable->clone(mapping);
      target.insert(copy);
    }
    ExportKind newKind = exportable.getExportKind() == ExportKind::exported
                             ? ExportKind::exported
                             : kind;
    cast<ExportInterface>(copy).setExportKind(newKind);
    explicitlyExported.insert(copy);
  }

  if (demoteDependencies)
    module->walk([&](ExportInterface op) {
      if (!explicitlyExported.contains(op.getOperation()) &&
          op.getExportKind() == ExportKind::exported)
        op.setExportKind(ExportKind::not_exported);
    });
  return module;
}

OwningOpRef<ModuleOp> Q::produceStandaloneModule(const SymbolTable &symbols,
                                                 const ExportMap &exports,
                                                 bool demoteDependencies) {
  IRMapping mapping;
  return produceStandaloneModule(symbols, exports, mapping, demoteDependencies);
}

llvm::DenseSet<StringAttr> BROX::getUsedSymbols(const SymbolTable &symbols,
                                                ModuleOp module) {
  llvm::DenseSet<StringAttr> used;
  llvm::SetVector<StringAttr> worklist;
  auto use = [&](StringAttr name) {
    if (used.insert(name).second)
      worklist.insert(name);
  };
  for (auto op : module.getBody()->getOps<ExportInterface>())
    if (op.getExportKind() != ExportKind::not_exported)
      use(op.getSymNameAttr());

  AttrTypeWalker walker;
  walker.addWalk([&](SymbolRefAttr symbol) {
    // A reference into a symbol's own table uses that symbol; its nested
    // parts name nothing at the top level.
    use(symbol.getRootReference());
    return WalkResult::skip();
  });
  // The last op of each name whose attributes and types were walked. An op
  // with no regions that holds the same attributes, properties and result
  // types reaches nothing new, and statements repeat: most ops skip the
  // walker and the lookup of each inherent attribute by name.
  LastOpOfEachName lastWalked;
  auto visit = [&](Operation *root) {
    root->walk([&](Operation *op) {
      // Most ops have a location of their own: one made of source positions
      // alone names no symbol and is not worth a place in the walker's cache.
      if (!isa<FileLineColRange>(op->getLoc()) &&
          !isSourcePositionOnly(op->getLoc()))
        walker.walk(op->getLoc());
      if (lastWalked.isLikeLastNotedElseNote(op))
        return;
      forEachOwnAttrAndType(
          op,
          [&](Attribute attr) {
            // Numbers, typed by builtin number types, name no symbol; the
            // constants of a function mostly differ.
            if (!isa<IntegerAttr, FloatAttr>(attr))
              walker.walk(attr);
          },
          [&](Type type) { walker.walk(type); });
    });
  };
  // What the module itself and its ops that are no symbols reference stays
  // too: nothing could take its place once erased.
  walker.walk(module->getAttrDictionary());
  for (Operation &op : module.getBody()->getOperations())
    if (!isa<SymbolOpInterface>(op) ||
        !op.hasAttr(SymbolTable::getSymbolAttrName()))
      visit(&op);
  while (!worklist.empty()) {
    StringAttr name = worklist.pop_back_val();
    if (Operation *root = symbols.lookup(name))
      visit(root);
  }
  return used;
}

uint64_t BROX::getNumOperations(Operation *op) {
  if (!op)
    return 0;
  uint64_t count = 0;
  op->walk([&](Operation *nested) {
    if (!isa_and_present<DebugInfo::DebugInfoDialect>(nested->getDialect()))
      ++count;
  });
  return count;
}
