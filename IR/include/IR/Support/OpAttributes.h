//===- OpAttributes.h - An operation's attributes, read cheaply -*- C++ -*-===//
//
// `Operation::getAttrDictionary` builds and uniques a new dictionary on every
// call for an operation that keeps attributes in its properties, and so does
// `AttrTypeReplacer::replaceElementsIn`. The walks that look at every
// attribute of every operation read them through here instead, in the
// dictionary's order, and build a dictionary only when they change one.
//
//===----------------------------------------------------------------------===//

#ifndef IR_SUPPORT_OPATTRIBUTES_H
#define IR_SUPPORT_OPATTRIBUTES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <algorithm>
#include <utility>

namespace Q {

/// Fills `attrs` with every attribute of `op`, inherent ones included,
/// sorted by name as `op->getAttrDictionary()` would hold them.
inline void getSortedAttrs(mlir::Operation *op,
                           llvm::SmallVectorImpl<mlir::NamedAttribute> &attrs) {
  mlir::DictionaryAttr raw = op->getRawDictionaryAttrs();
  attrs.assign(raw.begin(), raw.end());
  if (!op->getPropertiesStorageSize())
    return;
  // The names come uniqued with the op's registration; asking the
  // properties for each by name compares strings, where populating a list
  // would look every name up in the context again.
  size_t discardable = attrs.size();
  for (mlir::StringAttr name : op->getName().getAttributeNames())
    if (std::optional<mlir::Attribute> value =
            op->getInherentAttr(name.getValue());
        value && *value)
      attrs.emplace_back(name, *value);
  if (attrs.size() == discardable)
    return;
  // An op has few attributes as a rule, and the discardable ones come
  // sorted: inserting the rest in place costs less than a library sort.
  if (attrs.size() > 16) {
    llvm::sort(attrs);
    return;
  }
  // The names compared as the dictionary orders them, without a call a pair.
  auto before = [](const mlir::NamedAttribute &lhs,
                   const mlir::NamedAttribute &rhs) {
    return lhs.getName().getValue() < rhs.getName().getValue();
  };
  for (size_t i = std::max<size_t>(discardable, 1); i < attrs.size(); ++i)
    for (size_t j = i; j > 0 && before(attrs[j], attrs[j - 1]); --j)
      std::swap(attrs[j], attrs[j - 1]);
}

/// What `replaceAttrs` does when one attribute cannot be replaced.
enum class OnFailedAttr {
  /// Replace none of the rest: their replacement would be wasted work, or
  /// must wait until the failed one can be replaced.
  Stop,
  /// Still hand the rest to the replacement, which may learn from them (a
  /// replacer's cache), but change none of them.
  Continue,
};

/// Replaces each attribute of `op`, inherent ones included, by
/// `replace(value)`, in the dictionary's order, and gives `op` a new
/// dictionary only when one of them changed. A null replacement means the
/// value cannot be replaced: `op` then keeps all its attributes and this
/// gives failure.
template <typename ReplaceFn>
mlir::LogicalResult replaceAttrs(mlir::Operation *op, ReplaceFn &&replace,
                                 OnFailedAttr onFailure = OnFailedAttr::Stop) {
  llvm::SmallVector<mlir::NamedAttribute> attrs;
  getSortedAttrs(op, attrs);
  bool changed = false;
  bool failed = false;
  for (mlir::NamedAttribute &attr : attrs) {
    mlir::Attribute replaced = replace(attr.getValue());
    if (!replaced) {
      failed = true;
      if (onFailure == OnFailedAttr::Stop)
        return mlir::failure();
      continue;
    }
    if (replaced == attr.getValue())
      continue;
    attr.setValue(replaced);
    changed = true;
  }
  if (failed)
    return mlir::failure();
  if (changed)
    op->setAttrs(mlir::DictionaryAttr::getWithSorted(op->getContext(), attrs));
  return mlir::success();
}

/// Whether `op` holds what `other`, an op of the same name, holds: the same
/// stored attributes, properties and result types. A walk that has read
/// all of those of `other` learns nothing new from `op`, regions apart.
inline bool holdsTheSameAs(mlir::Operation *op, mlir::Operation *other) {
  if (other->getRawDictionaryAttrs() != op->getRawDictionaryAttrs())
    return false;
  // By index: most ops have one result or none, and the ranges' iterators
  // cost more than the comparison.
  unsigned results = op->getNumResults();
  if (other->getNumResults() != results)
    return false;
  for (unsigned i = 0; i < results; ++i)
    if (other->getResult(i).getType() != op->getResult(i).getType())
      return false;
  return !op->getPropertiesStorageSize() ||
         op->getName().compareOpProperties(other->getPropertiesStorage(),
                                           op->getPropertiesStorage());
}

/// The last op without regions of each name that a walk noted. Statements
/// repeat the same few ops: one that holds what the last noted op of its
/// name held (`holdsTheSameAs`) can take that op's answer instead of being
/// read again. The ops noted must outlive the questions.
class LastOpOfEachName {
public:
  /// Whether `op` holds what the last op noted of its name held.
  bool isLikeLastNoted(mlir::Operation *op) const {
    if (op->getNumRegions())
      return false;
    mlir::Operation *like = lastByName.lookup(op->getName());
    return like && holdsTheSameAs(op, like);
  }

  /// Notes `op` as the last of its name, unless it holds regions.
  void note(mlir::Operation *op) {
    if (!op->getNumRegions())
      lastByName[op->getName()] = op;
  }

  /// Whether `op` holds what the last op noted of its name held; when it
  /// does not, `op` is noted in that one's place.
  bool isLikeLastNotedElseNote(mlir::Operation *op) {
    if (isLikeLastNoted(op))
      return true;
    note(op);
    return false;
  }

  /// Forgets every op noted, before any of them may be erased.
  void clear() { lastByName.clear(); }

private:
  llvm::DenseMap<mlir::OperationName, mlir::Operation *> lastByName;
};

/// The ops that a replacement of attributes and result types left as they
/// were. A replacement whose result depends on the value alone leaves alone
/// an op like one of them, which then skips the lookup of each of its
/// attributes and types. One of these serves the calls of one walk, with
/// the same replacer and the same choices.
using UnchangedOps = LastOpOfEachName;

/// What a replacement of attributes and result types made of the last op
/// without regions of each name that it was given. An op that holds what
/// that one held before (`holdsTheSameAs`) is given what it was made instead
/// of being replaced again: statements repeat the same few ops, and those
/// that change change alike. Both states are kept in ops of its own, without
/// operands and in no block, so that the ops replaced may be erased. One of
/// these serves the calls of one walk, with one replacement, whose result
/// must depend on the attributes and result types alone and which changes
/// nothing else.
class ReplacedOps {
public:
  ReplacedOps() = default;
  ReplacedOps(const ReplacedOps &) = delete;
  ReplacedOps &operator=(const ReplacedOps &) = delete;
  ~ReplacedOps() { clear(); }

  /// Runs `replace(op)`, or gives `op` what that made of the last op of its
  /// name when `op` holds what that one held; true in the second case.
  template <typename ReplaceFn>
  bool replace(mlir::Operation *op, ReplaceFn &&replace) {
    if (op->getNumRegions()) {
      replace(op);
      return false;
    }
    Record &record = records[op->getName()];
    if (record.before && holdsTheSameAs(op, record.before)) {
      take(op, record.after);
      return true;
    }
    hold(record.before, op);
    replace(op);
    hold(record.after, op);
    return false;
  }

  /// Forgets every op's record.
  void clear() {
    for (auto &entry : records) {
      entry.second.before->destroy();
      entry.second.after->destroy();
    }
    records.clear();
  }

private:
  struct Record {
    mlir::Operation *before = nullptr;
    mlir::Operation *after = nullptr;
  };

  /// Gives `op` the stored attributes, properties and result types of
  /// `from`, an op of its name with as many results.
  static void take(mlir::Operation *op, mlir::Operation *from) {
    op->setDiscardableAttrs(from->getRawDictionaryAttrs());
    if (op->getPropertiesStorageSize())
      op->copyProperties(from->getPropertiesStorage());
    for (unsigned i = 0, e = op->getNumResults(); i < e; ++i)
      op->getResult(i).setType(from->getResult(i).getType());
  }

  /// Makes `holder` hold what `op` holds, reusing it when it has as many
  /// results.
  static void hold(mlir::Operation *&holder, mlir::Operation *op) {
    if (!holder || holder->getNumResults() != op->getNumResults()) {
      if (holder)
        holder->destroy();
      holder = mlir::Operation::create(
          op->getLoc(), op->getName(), op->getResultTypes(), mlir::ValueRange(),
          op->getRawDictionaryAttrs(), op->getPropertiesStorage(),
          mlir::BlockRange(), /*numRegions=*/0);
    }
    take(holder, op);
  }

  llvm::DenseMap<mlir::OperationName, Record> records;
};

/// What `replacer.replaceElementsIn(op, replaceAttrs, replaceLocs,
/// replaceTypes)` does, with the attributes replaced one by one and a new
/// dictionary built only when one of them changes. As there, a value that
/// cannot be replaced leaves all the attributes as they are. The replacer
/// must have no rule for dictionaries or for the names in them. Given
/// `unchanged`, the replacer's result must depend on the value alone: the
/// attributes and result types of an op like one it left unchanged are not
/// looked up, and those of an op it leaves unchanged are noted.
template <typename Replacer>
void replaceElementsIn(Replacer &replacer, mlir::Operation *op,
                       bool replaceAttrs, bool replaceLocs, bool replaceTypes,
                       UnchangedOps *unchanged = nullptr) {
  bool skipOwn = unchanged && unchanged->isLikeLastNoted(op);
  bool changed = false;
  if (replaceAttrs && !skipOwn)
    (void)Q::replaceAttrs(
        op,
        [&](mlir::Attribute attr) {
          mlir::Attribute replaced = replacer.replace(attr);
          // A failed one counts too: the op is not noted.
          changed |= replaced != attr;
          return replaced;
        },
        OnFailedAttr::Continue);
  auto replaceLoc = [&](mlir::Location loc) {
    mlir::Attribute replaced = replacer.replace(mlir::Attribute(loc));
    return replaced ? mlir::cast<mlir::LocationAttr>(replaced)
                    : mlir::LocationAttr(loc);
  };
  auto replaceType = [&](mlir::Type type) {
    mlir::Type replaced = replacer.replace(type);
    return replaced ? replaced : type;
  };
  if (replaceLocs)
    op->setLoc(replaceLoc(op->getLoc()));
  if (replaceTypes && !skipOwn)
    for (mlir::OpResult result : op->getResults()) {
      mlir::Type replaced = replaceType(result.getType());
      changed |= replaced != result.getType();
      result.setType(replaced);
    }
  if (unchanged && !skipOwn && !changed)
    unchanged->note(op);
  if (!replaceLocs && !replaceTypes)
    return;
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument arg : block.getArguments()) {
        if (replaceLocs)
          arg.setLoc(replaceLoc(arg.getLoc()));
        if (replaceTypes)
          arg.setType(replaceType(arg.getType()));
      }
}

/// `replaceElementsIn` on `root` and every op nested in it.
template <typename Replacer>
void recursivelyReplaceElementsIn(Replacer &replacer, mlir::Operation *root,
                                  bool replaceAttrs, bool replaceLocs,
                                  bool replaceTypes) {
  root->walk([&](mlir::Operation *op) {
    replaceElementsIn(replacer, op, replaceAttrs, replaceLocs, replaceTypes);
  });
}

} // namespace Q

#endif // IR_SUPPORT_OPATTRIBUTES_H
