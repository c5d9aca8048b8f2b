//===- Walkers.h - Walks of structured IR -----------------------*- C++ -*-===//

#ifndef BROX_TRANSFORMUTILS_WALKERS_H
#define BROX_TRANSFORMUTILS_WALKERS_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>

namespace Q {

/// Visits every op nested in `op`, then `op`: regions and the ops of each
/// block from the last to the first, each after everything nested in it.
/// The callback may erase the op it is given. Every region must hold at
/// most one block.
void reversePostOrderWalk(mlir::Operation *op,
                          llvm::function_ref<void(mlir::Operation *)> callback);

/// Calls `onAttr` on the dictionary of the attributes `op` holds outside
/// its properties and on the value of each attribute in its properties, and
/// `onType` on each type `op` defines: its result types and the argument types
/// of its regions' entry blocks. With the operands' definitions these are all
/// the symbols and types the operation names. Those in the properties are
/// visited one by one: the op's whole dictionary would be built and uniqued on
/// every visit. They are read by the op's own list of attribute names, whose
/// names are made once per op kind, not once per visit.
template <typename AttrFn, typename TypeFn>
void forEachOwnAttrAndType(mlir::Operation *op, AttrFn &&onAttr,
                           TypeFn &&onType) {
  onAttr(mlir::Attribute(op->getRawDictionaryAttrs()));
  if (op->getPropertiesStorageSize()) {
    mlir::OperationName name = op->getName();
    for (mlir::StringAttr attrName : name.getAttributeNames())
      if (std::optional<mlir::Attribute> attr =
              name.getInherentAttr(op, attrName.getValue()))
        if (*attr)
          onAttr(*attr);
  }
  for (mlir::Type type : op->getResultTypes())
    onType(type);
  for (mlir::Region &region : op->getRegions())
    if (!region.empty())
      for (mlir::Type type : region.front().getArgumentTypes())
        onType(type);
}

/// Whether `loc` is made of source positions alone: file locations, unknown
/// ones and names, call sites and fusions of those without metadata. Such a
/// location holds no type and no attribute beyond strings and numbers.
bool isSourcePositionOnly(mlir::Location loc);

/// Replaces the location of `op` and of its regions' block arguments by
/// `replacer`, as `replaceElementsIn` with only locations asked for would.
/// The replacer must change no string, so that a location made of source
/// positions alone stays as it is: it is not handed to the replacer, which
/// would walk it, since nearly every op has a location of its own.
template <typename Replacer>
void replaceNonSourceLocationsIn(Replacer &replacer, mlir::Operation *op) {
  auto replace = [&](mlir::Location loc) -> mlir::Location {
    if (isSourcePositionOnly(loc))
      return loc;
    mlir::Attribute replaced = replacer.replace(mlir::Attribute(loc));
    return replaced ? mlir::cast<mlir::LocationAttr>(replaced)
                    : mlir::LocationAttr(loc);
  };
  op->setLoc(replace(op->getLoc()));
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument arg : block.getArguments())
        arg.setLoc(replace(arg.getLoc()));
}

/// An answer about the regions around an op that the first region up from
/// it to decide settles (the function it lies in, where its constants go),
/// kept for every region the walk passed through: a later walk stops at the
/// first region already known, so the ops of a body nested as deep as it is
/// long cost their depth once, not each. What is known stays true while the
/// walked regions keep their ancestors.
template <typename Answer> class UpwardRegionAnswers {
public:
  /// The answer of the first region from `start` up for which `decide`
  /// gives one; the default `Answer` when none does.
  template <typename Decide>
  Answer lookup(mlir::Region *start, Decide &&decide) {
    llvm::SmallVector<mlir::Region *, 8> walked;
    Answer found{};
    for (mlir::Region *region = start; region;) {
      ++steps;
      if (auto known = answers.find(region); known != answers.end()) {
        found = known->second;
        break;
      }
      walked.push_back(region);
      if (std::optional<Answer> decided = decide(region)) {
        found = *decided;
        break;
      }
      mlir::Operation *owner = region->getParentOp();
      region = owner ? owner->getParentRegion() : nullptr;
    }
    for (mlir::Region *region : walked)
      answers[region] = found;
    return found;
  }

  /// How many regions the lookups looked at: what they cost.
  uint64_t stepsTaken() const { return steps; }

private:
  llvm::DenseMap<mlir::Region *, Answer> answers;
  uint64_t steps = 0;
};

} // namespace Q

#endif // BROX_TRANSFORMUTILS_WALKERS_H
