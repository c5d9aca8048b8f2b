//===- Concretization.cpp - IR outside the op-by-op processing ------------===//

#include "BROX/Elaborator/Concretization.h"

#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

static constexpr llvm::StringLiteral kNullConcretization =
    "concretized parameter expression in attribute is null";

/// `attr` made concrete; null when that fails, the error then on `node`.
static Attribute concretizeOrFail(Attribute attr, Location errorLoc,
                                  ImplNodeBase *node,
                                  AttrConcretizer concretize) {
  ErrorTreeOr<Attribute> result = concretize(errorLoc, attr);
  if (!result) {
    node->setToError(takeError(result));
    return {};
  }
  if (!*result)
    node->setToError(ErrorTree(errorLoc, Error(kNullConcretization)));
  return *result;
}

LocationAttr Q::BROX::concretizeAttr(LocationAttr attr, Location errorLoc,
                                     ImplNodeBase *node,
                                     AttrConcretizer concretize) {
  Attribute result = concretizeOrFail(attr, errorLoc, node, concretize);
  if (!result)
    return {};
  auto loc = dyn_cast<LocationAttr>(result);
  if (!loc)
    llvm::report_fatal_error("a concretized location is not a location");
  return loc;
}

namespace {

/// Makes concrete the locations of one walk, and the attributes of its
/// debug-info ops. The ops of an instance share their debug scopes, and a
/// scope may spell long types (a subprogram names its instance's parameter
/// values): made concrete as a part of each op's location, each op would
/// cost the length of those types. The containers of locations and
/// dictionaries are rebuilt here around their parts, as the evaluator
/// rebuilds them, and every other part is made concrete once a walk.
class LocationWalk {
public:
  LocationWalk(ImplNodeBase *node, AttrConcretizer concretize)
      : node(node), concretize(concretize) {}

  /// The concrete form of `attr`; null when it fails, the error then on
  /// the node, reported at `errorLoc`.
  Attribute get(Attribute attr, Location errorLoc);

  LogicalResult concretizeOp(Operation *op);

private:
  LocationAttr getLoc(LocationAttr loc, Location errorLoc) {
    Attribute concrete = get(loc, errorLoc);
    if (!concrete)
      return {};
    auto result = dyn_cast<LocationAttr>(concrete);
    if (!result)
      llvm::report_fatal_error("a concretized location is not a location");
    return result;
  }

  ImplNodeBase *node;
  AttrConcretizer concretize;
  llvm::DenseMap<Attribute, Attribute> done;
};

} // namespace

/// Whether `attr` only holds its parts: the evaluator rebuilds it from
/// theirs, with no rule of its own.
static bool isContainer(Attribute attr) {
  return isa<FusedLoc, CallSiteLoc, NameLoc, DictionaryAttr,
             DebugInfo::DILexicalBlockAttr, DebugInfo::DICallLocAttr>(attr);
}

Attribute LocationWalk::get(Attribute attr, Location errorLoc) {
  if (Attribute known = done.lookup(attr))
    return known;
  SmallVector<Attribute, 4> parts;
  bool typed = false;
  if (isContainer(attr))
    attr.walkImmediateSubElements(
        [&](Attribute part) { parts.push_back(part); },
        [&](Type) { typed = true; });
  Attribute result;
  if (isContainer(attr) && !typed) {
    bool changed = false;
    for (Attribute &part : parts) {
      Attribute concrete = get(part, errorLoc);
      if (!concrete)
        return {};
      changed |= concrete != part;
      part = concrete;
    }
    result = changed ? attr.replaceImmediateSubElements(parts, {}) : attr;
  } else {
    result = concretizeOrFail(attr, errorLoc, node, concretize);
    if (!result)
      return {};
  }
  done.try_emplace(attr, result);
  return result;
}

/// One op of the location walk; failure leaves the error on `node`.
LogicalResult LocationWalk::concretizeOp(Operation *op) {
  LocationAttr own = getLoc(op->getLoc(), op->getLoc());
  if (!own)
    return failure();
  Location loc = own;
  op->setLoc(loc);

  if (isa<DebugInfo::ValueOp, DebugInfo::KillOp>(op)) {
    Attribute attrs = get(op->getAttrDictionary(), loc);
    if (!attrs)
      return failure();
    auto dictionary = dyn_cast<DictionaryAttr>(attrs);
    if (!dictionary)
      llvm::report_fatal_error(
          "concretized attributes of a debug-info op are not a dictionary");
    op->setAttrs(dictionary);
    return success();
  }

  if (isa<DebugInfo::InlinedSubprogramScoped>(op))
    if (std::optional<Location> callLoc = DebugInfo::Impl::getCallLocAttr(op)) {
      LocationAttr concrete = getLoc(*callLoc, loc);
      if (!concrete)
        return failure();
      DebugInfo::Impl::setCallLocAttr(op, concrete);
    }

  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument arg : block.getArguments()) {
        LocationAttr concrete = getLoc(arg.getLoc(), arg.getLoc());
        if (!concrete)
          return failure();
        arg.setLoc(concrete);
      }
  return success();
}

void Q::BROX::concretizeLocsInScope(iterator_range<Block::iterator> ops,
                                    ImplNodeBase *node,
                                    AttrConcretizer concretize) {
  LocationWalk walk(node, concretize);
  for (Operation &top : ops) {
    WalkResult walked = top.walk([&](Operation *op) {
      return failed(walk.concretizeOp(op)) ? WalkResult::interrupt()
                                           : WalkResult::advance();
    });
    if (walked.wasInterrupted())
      break;
  }
}

void Q::BROX::concretizeLocsInScope(iterator_range<Block::iterator> ops,
                                    ImplNode *node,
                                    AttrConcretizer concretize) {
  node->suppressBlockers = true;
  concretizeLocsInScope(ops, static_cast<ImplNodeBase *>(node), concretize);
  node->suppressBlockers = false;
}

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
                                                     ImplNodeBase *node) {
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

void Q::BROX::recursivelyEraseFromNestedScopes(ImplNodeBase *node,
                                               Operation *op) {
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
