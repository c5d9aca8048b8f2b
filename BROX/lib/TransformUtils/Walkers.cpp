//===- Walkers.cpp - Walks of structured IR -------------------------------===//

#include "BROX/TransformUtils/Walkers.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OperationSupport.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

void Q::reversePostOrderWalk(Operation *op,
                             llvm::function_ref<void(Operation *)> callback) {
  for (Region &region : llvm::reverse(op->getRegions())) {
    if (region.empty())
      continue;
    if (!region.hasOneBlock())
      llvm::report_fatal_error("unexpected CFG");
    Block &block = region.front();
    // The op before is taken before descending, so the callback may erase
    // the op it is given.
    for (Operation *nested = block.empty() ? nullptr : &block.back(); nested;) {
      Operation *previous = nested->getPrevNode();
      reversePostOrderWalk(nested, callback);
      nested = previous;
    }
  }
  callback(op);
}

void Q::replaceOwnElements(AttrTypeReplacer &replacer, Operation *op,
                           bool replaceAttrs, bool replaceLocs,
                           bool replaceTypes) {
  auto replaceIfDifferent = [&](auto element) -> decltype(element) {
    auto replacement = replacer.replace(element);
    if (!replacement || replacement == element)
      return {};
    return replacement;
  };

  if (replaceAttrs) {
    if (op->getPropertiesStorageSize() != 0) {
      NamedAttrList inherent;
      op->getName().populateInherentAttrs(op, inherent);
      for (NamedAttribute attr : inherent)
        if (Attribute replaced = replaceIfDifferent(attr.getValue()))
          op->setInherentAttr(attr.getName(), replaced);
      DictionaryAttr discardable = op->getDiscardableAttrDictionary();
      if (Attribute replaced = replaceIfDifferent(Attribute(discardable)))
        op->setDiscardableAttrs(cast<DictionaryAttr>(replaced));
    } else if (Attribute replaced =
                   replaceIfDifferent(Attribute(op->getAttrDictionary()))) {
      op->setAttrs(cast<DictionaryAttr>(replaced));
    }
  }

  if (!replaceLocs && !replaceTypes)
    return;
  if (replaceLocs)
    if (Attribute replaced = replaceIfDifferent(Attribute(op->getLoc())))
      op->setLoc(cast<LocationAttr>(replaced));
  if (replaceTypes)
    for (OpResult result : op->getResults())
      if (Type replaced = replaceIfDifferent(result.getType()))
        result.setType(replaced);
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument argument : block.getArguments()) {
        if (replaceLocs)
          if (Attribute replaced =
                  replaceIfDifferent(Attribute(argument.getLoc())))
            argument.setLoc(cast<LocationAttr>(replaced));
        if (replaceTypes)
          if (Type replaced = replaceIfDifferent(argument.getType()))
            argument.setType(replaced);
      }
}

void Q::replaceElementsRecursively(AttrTypeReplacer &replacer, Operation *op,
                                   bool replaceAttrs, bool replaceLocs,
                                   bool replaceTypes) {
  op->walk([&](Operation *nested) {
    replaceOwnElements(replacer, nested, replaceAttrs, replaceLocs,
                       replaceTypes);
  });
}
