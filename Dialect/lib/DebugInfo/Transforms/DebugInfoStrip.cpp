//===- DebugInfoStrip.cpp - Removing debug information --------------------===//

#include "Dialect/DebugInfo/Transforms/Passes.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "IR/Support/OpAttributes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Location.h"

using namespace mlir;

namespace Q::DebugInfo {

#define GEN_PASS_DEF_DEBUGINFOSTRIP
#include "Dialect/DebugInfo/Transforms/Passes.h.inc"

namespace {

/// Whether `op` belongs to the `debuginfo` dialect; an unregistered
/// operation counts by the prefix of its name.
bool isDebugInfoOp(Operation *op) {
  return op->getName().getDialectNamespace() ==
         DebugInfoDialect::getDialectNamespace();
}

void addLineTableRules(AttrTypeReplacer &replacer) {
  replacer.addReplacement([](DISubroutineType type) -> std::optional<Type> {
    return DISubroutineType::get(type.getContext(), {}, {});
  });
  replacer.addReplacement(
      [](DICompileUnitAttr unit) -> std::optional<Attribute> {
        if (unit.getEmissionKind() != EmissionKind::Full)
          return unit;
        return DICompileUnitAttr::get(
            unit.getContext(), unit.getSourceLanguage(), unit.getFile(),
            unit.getProducer(), unit.getIsOptimized(),
            EmissionKind::LineTablesOnly, unit.getNameTableKind());
      });
}

void addFullStripRules(AttrTypeReplacer &replacer) {
  replacer.addReplacement([](FusedLoc loc) -> std::optional<Attribute> {
    if (!isa_and_nonnull<DIAttr>(loc.getMetadata()))
      return std::nullopt;
    ArrayRef<Location> locations = loc.getLocations();
    if (locations.size() == 1)
      return Attribute(locations.front());
    return Attribute(FusedLoc::get(loc.getContext(), locations));
  });
}

struct DebugInfoStrip : impl::DebugInfoStripBase<DebugInfoStrip> {
  using DebugInfoStripBase::DebugInfoStripBase;

  void runOnOperation() override {
    stripDebugInfo(getOperation(), preserveLineTables);
  }
};

} // namespace

void stripDebugInfo(Operation *root, bool preserveLineTables) {
  AttrTypeReplacer replacer;
  if (preserveLineTables)
    addLineTableRules(replacer);
  else
    addFullStripRules(replacer);

  // Ops that repeat one left as it was are not looked at again; the erased
  // ops are never among them.
  UnchangedOps unchanged;
  root->walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (op != root && isDebugInfoOp(op)) {
      // Skipping the erased operation keeps the walk off its body.
      op->erase();
      return WalkResult::skip();
    }
    // Most ops hold nothing to strip: their dictionaries are not rebuilt
    // to find that out, and their own location, a file range that no rule
    // changes, is not looked up.
    bool locs = op->getNumRegions() || !isa<FileLineColRange>(op->getLoc());
    Q::replaceElementsIn(replacer, op, /*replaceAttrs=*/true, locs,
                         /*replaceTypes=*/false, &unchanged);
    return WalkResult::advance();
  });
}

} // namespace Q::DebugInfo
