//===- AttrTypeReplacer.cpp - Domain-aware attribute and type replacement -===//

#include "IR/Diagnostics/AttrTypeReplacer.h"

#include "mlir/IR/AttributeSupport.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/TypeSupport.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q;

// Rewrites attributes and types through registered callbacks, whose lists are kept apart by domain
// number. replaceElementsIn feeds an operation's attribute dictionary, locations and value types
// to cachedReplaceImpl, which consults the cache, then the replacement callbacks, and descends
// through replaceSubElements, which calls cachedReplaceImpl again for the parts. The cache turns
// to breakCycleImpl when this recursion comes back to an element still being replaced. A null
// result means failure and travels up through these steps. Registration leaves cached results
// alone, so callbacks belong before the first replacement in their domain.
DomainAwareReplacer::DomainAwareReplacer()
    : cache([this](Key key) { return breakCycleImpl(key); }) {}

void DomainAwareReplacer::addReplacement(AttrReplacementFn callback,
                                         uint64_t domain) {
  attrReplacements[domain].push_back(std::move(callback));
}

void DomainAwareReplacer::addReplacement(TypeReplacementFn callback,
                                         uint64_t domain) {
  typeReplacements[domain].push_back(std::move(callback));
}

void DomainAwareReplacer::addCycleBreaker(AttrCycleBreakerFn callback,
                                          uint64_t domain) {
  attrCycleBreakers[domain].push_back(std::move(callback));
}

void DomainAwareReplacer::addCycleBreaker(TypeCycleBreakerFn callback,
                                          uint64_t domain) {
  typeCycleBreakers[domain].push_back(std::move(callback));
}

namespace {

/// Asks `callbacks` from the most recently registered back and returns the
/// first answer.
template <typename CallbackT, typename T>
auto askNewestFirst(const std::vector<CallbackT> &callbacks, T element)
    -> decltype(callbacks.front()(element)) {
  // Callbacks registered as A, then B are asked B first, and A only if B gives nullopt. An answer
  // that holds a null element still ends the search. A callback must not register another in the
  // list being walked, since growing the vector would invalidate the iteration.
  for (const CallbackT &callback : llvm::reverse(callbacks))
    if (auto answer = callback(element))
      return answer;
  return std::nullopt;
}

template <typename CallbackT>
const std::vector<CallbackT> &
lookupDomain(const llvm::DenseMap<uint64_t, std::vector<CallbackT>> &lists,
             uint64_t domain) {
  // Static, so that the reference returned for a domain without callbacks outlives the call.
  static const std::vector<CallbackT> kNone;
  auto it = lists.find(domain);
  return it == lists.end() ? kNone : it->second;
}

/// Appends the replacement of one sub-element; stops asking once anything
/// has failed.
template <typename T>
void updateSubElementImpl(T element, uint64_t domain,
                          DomainAwareReplacer &replacer,
                          llvm::SmallVectorImpl<T> &newElements,
                          llvm::FailureOr<bool> &changed) {
  if (llvm::failed(changed))
    return;
  // Absent optional parameters are null and stay null.
  if (!element) {
    // The placeholder keeps later elements in their positions, as the rebuild matches the lists to
    // the walk by order.
    newElements.push_back(nullptr);
    return;
  }
  T result = replacer.cachedReplaceImpl<T>(element, domain);
  if (!result) {
    // The list is now one element short; replaceSubElements returns null before using it.
    changed = llvm::failure();
    return;
  }
  newElements.push_back(result);
  if (result != element)
    changed = true;
}

const auto &getAbstract(mlir::Attribute attr) {
  return attr.getAbstractAttribute();
}
const auto &getAbstract(mlir::Type type) { return type.getAbstractType(); }

} // namespace

// Collects the replacements of the direct sub-elements in walk order and rebuilds the element from
// them. For an array [a, b] where a becomes c, newAttrs ends as [c, b] and a new array is built;
// if neither changes, the element itself comes back and nothing is rebuilt.
template <typename T>
T DomainAwareReplacer::replaceSubElements(T element, uint64_t domain) {
  llvm::SmallVector<mlir::Attribute, 16> newAttrs;
  llvm::SmallVector<mlir::Type, 16> newTypes;
  llvm::FailureOr<bool> changed = false;
  const auto &abstract = getAbstract(element);
  abstract.walkImmediateSubElements(
      element,
      [&](mlir::Attribute sub) {
        updateSubElementImpl(sub, domain, *this, newAttrs, changed);
      },
      [&](mlir::Type sub) {
        updateSubElementImpl(sub, domain, *this, newTypes, changed);
      });
  if (llvm::failed(changed))
    return nullptr;
  if (!*changed)
    return element;
  return abstract.replaceImmediateSubElements(element, newAttrs, newTypes);
}

template <typename T>
T DomainAwareReplacer::cachedReplaceImpl(T element, uint64_t domain) {
  auto entry = cache.lookupOrInit(Key(element, domain));
  // The optional tells "no result yet" from a stored null pointer, which is a known failure and is
  // returned as null.
  if (const std::optional<const void *> &cached = entry.get())
    return T::getFromOpaquePointer(*cached);

  T candidate = element;
  mlir::WalkResult action = mlir::WalkResult::advance();
  std::optional<std::pair<T, mlir::WalkResult>> answer;
  if constexpr (std::is_same_v<T, mlir::Attribute>)
    answer = askNewestFirst(lookupDomain(attrReplacements, domain), element);
  else
    answer = askNewestFirst(lookupDomain(typeReplacements, domain), element);
  if (answer)
    std::tie(candidate, action) = *answer;

  // Interrupting, or answering with null, fails. Skipping takes the candidate as final with its
  // parts untouched. Advancing, also the default when no callback answers, replaces the parts of
  // the candidate, not those of the original element; the candidate itself is not shown to the
  // callbacks again.
  T result;
  if (action.wasInterrupted() || !candidate)
    result = nullptr;
  else if (action.wasSkipped())
    result = candidate;
  else
    result = replaceSubElements(candidate, domain);

  entry.resolve(result.getAsOpaquePointer());
  return result;
}

// The template's body lives in this source file, so callers elsewhere link against these two
// instantiations. T must be exactly Attribute or Type: the branch on T would send a derived
// attribute class to the type callbacks.
template mlir::Attribute DomainAwareReplacer::cachedReplaceImpl(mlir::Attribute,
                                                                uint64_t);
template mlir::Type DomainAwareReplacer::cachedReplaceImpl(mlir::Type,
                                                           uint64_t);

template <typename CallbackT, typename T>
static std::optional<const void *>
breakCycleWith(const llvm::DenseMap<uint64_t, std::vector<CallbackT>> &breakers,
               uint64_t domain, T element) {
  // A breaker that answers with a null element yields a present null pointer, which differs from
  // nullopt, the sign that no breaker answered.
  if (auto answer = askNewestFirst(lookupDomain(breakers, domain), element))
    return answer->getAsOpaquePointer();
  return std::nullopt;
}

std::optional<const void *> DomainAwareReplacer::breakCycleImpl(Key key) {
  auto [element, domain] = key;
  if (auto attr = llvm::dyn_cast<mlir::Attribute>(element))
    return breakCycleWith(attrCycleBreakers, domain, attr);
  return breakCycleWith(typeCycleBreakers, domain,
                        llvm::cast<mlir::Type>(element));
}

// Covers the operation itself and the block arguments of its direct regions; operations nested
// inside need their own call. Changes are written as they are found, so a failure leaves earlier
// ones in place: the attributes may already be replaced when a result type fails.
llvm::LogicalResult DomainAwareReplacer::replaceElementsIn(mlir::Operation *op,
                                                           uint64_t domain,
                                                           bool replaceAttrs,
                                                           bool replaceLocs,
                                                           bool replaceTypes) {
  if (replaceAttrs) {
    mlir::DictionaryAttr attrs = op->getAttrDictionary();
    mlir::Attribute newAttrs =
        cachedReplaceImpl<mlir::Attribute>(attrs, domain);
    if (!newAttrs)
      return llvm::failure();
    if (newAttrs != attrs) {
      auto dictionary = llvm::dyn_cast<mlir::DictionaryAttr>(newAttrs);
      if (!dictionary)
        llvm::report_fatal_error("replacement of an attribute dictionary "
                                 "must be a dictionary attribute");
      op->setAttrs(dictionary);
    }
  }
  if (!replaceLocs && !replaceTypes)
    return llvm::success();

  // Takes the setter as a parameter so that operations and block arguments share the same null and
  // kind checks.
  auto replaceLoc = [&](mlir::LocationAttr loc,
                        auto setLoc) -> llvm::LogicalResult {
    mlir::Attribute newLoc = cachedReplaceImpl<mlir::Attribute>(loc, domain);
    if (!newLoc)
      return llvm::failure();
    if (newLoc != loc) {
      auto location = llvm::dyn_cast<mlir::LocationAttr>(newLoc);
      if (!location)
        llvm::report_fatal_error(
            "replacement of a location must be a location attribute");
      setLoc(location);
    }
    return llvm::success();
  };
  auto replaceType = [&](mlir::Value value) -> llvm::LogicalResult {
    mlir::Type type = value.getType();
    mlir::Type newType = cachedReplaceImpl<mlir::Type>(type, domain);
    if (!newType)
      return llvm::failure();
    if (newType != type)
      value.setType(newType);
    return llvm::success();
  };

  if (replaceLocs &&
      llvm::failed(replaceLoc(
          op->getLoc(), [&](mlir::LocationAttr loc) { op->setLoc(loc); })))
    return llvm::failure();
  if (replaceTypes)
    for (mlir::OpResult result : op->getResults())
      if (llvm::failed(replaceType(result)))
        return llvm::failure();

  for (mlir::Region &region : op->getRegions()) {
    for (mlir::Block &block : region) {
      for (mlir::BlockArgument arg : block.getArguments()) {
        if (replaceLocs &&
            llvm::failed(replaceLoc(arg.getLoc(), [&](mlir::LocationAttr loc) {
              arg.setLoc(loc);
            })))
          return llvm::failure();
        if (replaceTypes && llvm::failed(replaceType(arg)))
          return llvm::failure();
      }
    }
  }
  return llvm::success();
}
