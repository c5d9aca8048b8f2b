//===- AttrTypeReplacer.h - Domain-aware attribute and type replacement ---===//
//
// Rewrites attributes and types through registered callbacks, recursively
// through their sub-elements, caching every answer and breaking cycles. Every
// registration and request carries a domain, a tag chosen by the caller, so
// that one element can be rewritten differently according to the position in
// which it occurs.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_ATTRTYPEREPLACER_H
#define SUPPORT_COMPILER_ATTRTYPEREPLACER_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Types.h"
#include "mlir/IR/Visitors.h"
#include "mlir/Support/CyclicReplacerCache.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/PointerUnion.h"
#include "llvm/Support/LogicalResult.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Q {

/// Replaces attributes and types per domain. Used by one thread at a time.
class DomainAwareReplacer {
public:
  /// Returns nothing when the element is not the callback's business, else the
  /// replacement and what to do next: advance replaces the replacement's
  /// sub-elements in the same domain, skip takes it as final, interrupt (or a
  /// null replacement) makes the request fail.
  using AttrReplacementFn =
      std::function<std::optional<std::pair<mlir::Attribute, mlir::WalkResult>>(
          mlir::Attribute)>;
  using TypeReplacementFn =
      std::function<std::optional<std::pair<mlir::Type, mlir::WalkResult>>(
          mlir::Type)>;
  /// Called when an element is requested again while its own replacement is
  /// still under way. Returns nothing when it cannot break the cycle at this
  /// element; a null answer makes the request fail. Must not call the
  /// replacer.
  using AttrCycleBreakerFn =
      std::function<std::optional<mlir::Attribute>(mlir::Attribute)>;
  using TypeCycleBreakerFn =
      std::function<std::optional<mlir::Type>(mlir::Type)>;

  /// The element, tagged as attribute or type, and the domain.
  using Key =
      std::pair<llvm::PointerUnion<mlir::Attribute, mlir::Type>, uint64_t>;

  DomainAwareReplacer();
  DomainAwareReplacer(const DomainAwareReplacer &) = delete;
  DomainAwareReplacer &operator=(const DomainAwareReplacer &) = delete;

  /// Callbacks registered later are asked first. Registering after a request
  /// does not change answers that are already cached.
  void addReplacement(AttrReplacementFn callback, uint64_t domain);
  void addReplacement(TypeReplacementFn callback, uint64_t domain);
  void addCycleBreaker(AttrCycleBreakerFn callback, uint64_t domain);
  void addCycleBreaker(TypeCycleBreakerFn callback, uint64_t domain);

  /// The replacement of `element` in `domain`, null on failure. A failure is
  /// cached like any other answer. May be called from inside a replacement
  /// callback, in any domain.
  template <typename T> T cachedReplaceImpl(T element, uint64_t domain);

  /// Replaces the attribute dictionary, the location, the result types and
  /// the block arguments' locations and types of `op`, as the flags select.
  /// Nested operations are left to the caller. Changes made before a failure
  /// stay in place.
  llvm::LogicalResult replaceElementsIn(mlir::Operation *op, uint64_t domain,
                                        bool replaceAttrs, bool replaceLocs,
                                        bool replaceTypes);

  /// Asks the domain's cycle breakers for the key's kind. Called only by the
  /// cache.
  std::optional<const void *> breakCycleImpl(Key key);

private:
  template <typename T> T replaceSubElements(T element, uint64_t domain);

  llvm::DenseMap<uint64_t, std::vector<AttrReplacementFn>> attrReplacements;
  llvm::DenseMap<uint64_t, std::vector<TypeReplacementFn>> typeReplacements;
  llvm::DenseMap<uint64_t, std::vector<AttrCycleBreakerFn>> attrCycleBreakers;
  llvm::DenseMap<uint64_t, std::vector<TypeCycleBreakerFn>> typeCycleBreakers;
  /// A null output is a cached failure.
  mlir::CyclicReplacerCache<Key, const void *> cache;
};

extern template mlir::Attribute
DomainAwareReplacer::cachedReplaceImpl(mlir::Attribute, uint64_t);
extern template mlir::Type DomainAwareReplacer::cachedReplaceImpl(mlir::Type,
                                                                  uint64_t);

} // namespace Q

#endif // SUPPORT_COMPILER_ATTRTYPEREPLACER_H
