//===- Concretization.cpp - IR outside the op-by-op processing ------------===//

#include "BROX/Elaborator/Concretization.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

SmartVariant<ErrorTree, DictionaryAttr>
Q::BROX::concretizeLLVMMetadataArrays(Location loc, ArrayAttr pairs) {
  if (pairs.size() % 2 != 0)
    return ErrorTree(loc, Error("'llvm_metadata' holds an odd number of "
                                "elements (" +
                                llvm::Twine(pairs.size()) +
                                "); expected name and value pairs"));
  SmallVector<NamedAttribute> entries;
  llvm::DenseMap<StringAttr, size_t> seen;
  for (size_t i = 0, e = pairs.size(); i < e; i += 2) {
    auto name = dyn_cast<StringAttr>(pairs[i]);
    if (!name)
      return ErrorTree(loc, Error("cannot concretize name in 'llvm_metadata'"));
    auto [position, inserted] = seen.try_emplace(name, entries.size());
    if (inserted) {
      entries.emplace_back(name, pairs[i + 1]);
      continue;
    }
    emitWarning(loc) << "duplicate LLVM metadata attribute for " << name
                     << ". Value of the last occurrence will be used.";
    entries[position->second].setValue(pairs[i + 1]);
  }
  return DictionaryAttr::get(loc.getContext(), entries);
}

ElaborationState Q::BROX::concretizeFuncLLVMMetadata(FuncOp func,
                                                     ImplNode *node) {
  Location loc = func.getLoc();
  if (auto pairs = func->getAttrOfType<ArrayAttr>(kLLVMMetadataArrayAttrName)) {
    SmartVariant<ErrorTree, DictionaryAttr> metadata =
        concretizeLLVMMetadataArrays(loc, pairs);
    if (metadata.is<ErrorTree>()) {
      node->setToError(metadata.take<ErrorTree>());
      return ElaborationState::Interrupted;
    }
    func.setLLVMMetadataAttr(metadata.get<DictionaryAttr>());
    func->removeAttr(kLLVMMetadataArrayAttrName);
  }

  auto perArgument =
      func->getAttrOfType<ArrayAttr>(kLLVMArgMetadataArrayAttrName);
  if (!perArgument)
    return ElaborationState::Done;
  SmallVector<Attribute> dictionaries;
  dictionaries.reserve(perArgument.size());
  for (auto [index, element] : llvm::enumerate(perArgument)) {
    auto pairs = dyn_cast<ArrayAttr>(element);
    if (!pairs) {
      node->setToError(ErrorTree(
          loc, Error("'llvm_arg_metadata' entry #" + llvm::Twine(index) +
                     " is not an array of name and value pairs")));
      return ElaborationState::Interrupted;
    }
    SmartVariant<ErrorTree, DictionaryAttr> metadata =
        concretizeLLVMMetadataArrays(loc, pairs);
    if (metadata.is<ErrorTree>()) {
      node->setToError(metadata.take<ErrorTree>());
      return ElaborationState::Interrupted;
    }
    dictionaries.push_back(metadata.get<DictionaryAttr>());
  }
  func.setLLVMArgMetadataAttr(ArrayAttr::get(func.getContext(), dictionaries));
  func->removeAttr(kLLVMArgMetadataArrayAttrName);
  return ElaborationState::Done;
}

void Q::BROX::recursivelyEraseFromNestedScopes(ImplNode *node, Operation *op) {
  ParameterUseDefGraph &graph = node->uses;
  llvm::DenseSet<Region *> erased;
  op->walk([&](Operation *nested) {
    for (Region &region : nested->getRegions())
      erased.insert(&region);
  });
  // The graphs that list erased regions among their nested regions: those
  // of the regions that hold the erased regions' owners.
  llvm::SetVector<Region *> holders;
  for (Region *region : erased) {
    graph.eraseNestedScope(region);
    if (Region *holder = region->getParentOp()->getParentRegion())
      holders.insert(holder);
  }
  graph.removeNestedRegions(erased);
  for (Region *holder : holders) {
    if (holder == graph.getRegion())
      continue;
    if (ParameterUseDefGraph *holding = graph.getNestedGraph(holder))
      holding->removeNestedRegions(erased);
  }
}
