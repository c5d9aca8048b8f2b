//===- InteriorOrigins.h - Interior origins and liveness states -*- C++ -*-===//
//
// A reference into the inside of another value (an element of a container)
// carries an interior origin; it stays valid only while nothing mutates
// the value through the interior's base or any origin above it. The
// lifetime check therefore keeps, at each program point, which tracked
// bits are initialised and which interior origins are live. The tracker
// numbers a function's interior origins once, precomputes which mutations
// invalidate which of them, and remembers the ones already reported.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_INTERIORORIGINS_H
#define DIALECT_LIT_TRANSFORMS_INTERIORORIGINS_H

#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Dominance.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/PointerIntPair.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Q::BROX::LIT {

struct PerThreadCache;
class ValueSet;

/// The state at one program point: the initialised tracked bits (bit 0:
/// the point is reachable) and, per interior origin, whether it is live
/// and the operation that last defined or invalidated it.
class TrackedAndInteriorLiveness {
public:
  using InteriorEntry = llvm::PointerIntPair<mlir::Operation *, 1, bool>;

  TrackedAndInteriorLiveness(uint64_t numTracked, uint64_t numInterior)
      : tracked(numTracked), moved(numTracked), interior(numInterior) {}

  bool isReachable() const { return !tracked.empty() && tracked.test(0); }

  /// Joins the state arriving on another path into this one: a bit stays
  /// set only when set on both, a bit is moved when moved on either, an
  /// interior origin stays live only when live on both, and an unreachable
  /// side contributes nothing.
  void mergeWith(const TrackedAndInteriorLiveness &other,
                 mlir::DominanceInfo &dom);

  bool operator==(const TrackedAndInteriorLiveness &other) const {
    return tracked == other.tracked && moved == other.moved &&
           interior == other.interior;
  }
  bool operator!=(const TrackedAndInteriorLiveness &other) const {
    return !(*this == other);
  }

  void print(const ValueSet &set, llvm::raw_ostream &os) const;
  void dump(const ValueSet &set) const;

  llvm::BitVector tracked;
  /// The tracked bits that a move cleared on some path here, so that a use
  /// of them says the value was moved rather than never initialised.
  llvm::BitVector moved;
  llvm::SmallVector<InteriorEntry, 4> interior;
};

/// The ancestor of `op` (or `op`) whose region is `region` or encloses it;
/// null when there is none.
mlir::Operation *liftToRegionOf(mlir::Operation *op, mlir::Region *region);

/// Appends the interior origins that `origin` and the attributes nested in
/// it name, a subtree as the interior standing for it, children first.
void collectInteriorOriginsIn(mlir::Attribute origin,
                              llvm::SmallVectorImpl<InteriorOriginAttr> &out);

/// The source-level text of `origin`, its interior name included.
std::string getOriginStr(InteriorOriginAttr origin);
/// What users' messages quote for `origin`: the value it lies inside, as the
/// user named it (`xs`), without the interior's own name.
std::string getUserOriginStr(InteriorOriginAttr origin);

class InteriorOriginTracker {
public:
  InteriorOriginTracker(PerThreadCache &cache, FnOp fn);

  uint64_t getNumInteriorOrigins() const { return nextInteriorOriginID; }
  /// The number of a registered interior origin; fatal for any other.
  uint64_t getInteriorOriginID(InteriorOriginAttr origin) const;
  std::optional<uint64_t>
  lookupInteriorOriginID(InteriorOriginAttr origin) const;

  /// Numbers `origin` and every interior origin above it, and records that
  /// mutations along its base chain invalidate it.
  void addInteriorOrigin(InteriorOriginAttr origin);

  /// Appends the interior origins of every subtree whose base is `origin`
  /// or one of its ancestors.
  void noticeInvalidatedSubtreeOrigins(
      mlir::Attribute origin, llvm::SmallVectorImpl<InteriorOriginAttr> &out,
      llvm::SmallPtrSetImpl<mlir::Attribute> &visited);

  /// Makes `origin` live at `op`, keeping an earlier definition point that
  /// still dominates `op`. A parametric user name is reported once instead.
  void markInteriorOriginLive(InteriorOriginAttr origin,
                              TrackedAndInteriorLiveness &live,
                              mlir::Operation *op, mlir::DominanceInfo &dom);

  /// A mutation through `origin` at `op` invalidates what it is above.
  void invalidateOnMutation(mlir::TypedAttr origin,
                            TrackedAndInteriorLiveness &live,
                            mlir::Operation *op);
  /// A mutation through `origin` at `op` that changes only what lies inside
  /// its interior `name`: the interior origins inside that interior end,
  /// the interior itself and the rest of `origin` stay. An origin of several
  /// parts ends all it is above, as any mutation does.
  void invalidateWithinInterior(mlir::TypedAttr origin, llvm::StringRef name,
                                TrackedAndInteriorLiveness &live,
                                mlir::Operation *op);
  /// A mutation at `op` through `origin` of a value that may own memory,
  /// such as a list field: it may free what lies inside the values
  /// enclosing it, so the interiors that stand for anywhere inside one of
  /// them (what a call hands out under a whole argument) end.
  void invalidateWholeInteriorsAbove(mlir::TypedAttr origin,
                                     TrackedAndInteriorLiveness &live,
                                     mlir::Operation *op);
  bool hasWholeInteriors() const { return !wholeInteriors.empty(); }
  /// Appends the numbers of the interiors that stand for anywhere inside a
  /// value enclosing `origin` (not `origin` itself).
  void collectWholeInteriorsAbove(mlir::Attribute origin,
                                  llvm::SmallVectorImpl<uint64_t> &ids) const;
  /// The mutation that last invalidated `id` on any path scanned so far;
  /// null when none did. A state forgets it once the origin is defined
  /// again, while a message about a loop still names the change.
  mlir::Operation *getLastInvalidation(uint64_t id) const {
    return id < lastInvalidations.size() ? lastInvalidations[id] : nullptr;
  }

  /// A mutation of `id` at `from`, at `to` or between them, or inside
  /// them, on any path scanned so far (`from` and `to` in one block), but
  /// those `harmless` names; null when none did.
  mlir::Operation *findInvalidationBetween(
      uint64_t id, mlir::Operation *from, mlir::Operation *to,
      llvm::function_ref<bool(mlir::Operation *)> harmless) const;

  /// A use at `use` of a value made afresh, that took in what it holds from
  /// `fill` on (`last` encloses the use in the same block): it stands only
  /// if nothing from `fill` to `last` invalidates `id`, which the ops of a
  /// loop that the scan reaches after the use may do. When the value is the
  /// variable `made` itself, a change while it is known to hold nothing
  /// (after a loop that ran it empty) leaves nothing in it stale.
  struct FillWithin {
    uint64_t id;
    mlir::Operation *use;
    mlir::Operation *fill;
    mlir::Operation *last;
    mlir::Value made;
  };
  void noteFillWithin(uint64_t id, mlir::Operation *use, mlir::Operation *fill,
                      mlir::Operation *last, mlir::Value made) {
    if (fillsSeen.insert({id, use}).second)
      fillsWithin.push_back({id, use, fill, last, made});
  }
  llvm::ArrayRef<FillWithin> getFillsWithin() const { return fillsWithin; }
  /// Whether a use at `op` of `id` stood so.
  bool isHeldSinceFillAt(uint64_t id, mlir::Operation *op) const {
    return fillsSeen.contains({id, op});
  }
  InteriorOriginAttr getInteriorOrigin(uint64_t id) const { return byID[id]; }

  /// Records that `op` hands out a reference into `id`.
  void noteHandout(uint64_t id, mlir::Operation *op);
  /// Whether a reference into `id` was handed out after `after` and before
  /// `before`, on every path between them, and may be used after `before`:
  /// one that a write at `before` through the reference formed at `after`
  /// may free.
  bool isHandedOutBetween(uint64_t id, mlir::Operation *after,
                          mlir::Operation *before,
                          mlir::DominanceInfo &dom) const;
  /// Records that a write at `write`, through the reference kept since
  /// `formed`, made `id` count as defined at `formed`: what a reference
  /// formed before is refused for is the write, not the keeping.
  void noteWriteThroughKept(uint64_t id, mlir::Operation *formed,
                            mlir::Operation *write) {
    writesThroughKept.try_emplace({id, formed}, write);
  }
  /// The write that made `id` count as defined at `formed`; null when none.
  mlir::Operation *getWriteThroughKept(uint64_t id,
                                       mlir::Operation *formed) const {
    return writesThroughKept.lookup({id, formed});
  }

  bool hasInvalidations() const { return !invalidationMap.empty(); }
  bool leadsToInteriorOrigin(mlir::Attribute origin) const {
    return originsWithInteriorOrigins.contains(origin);
  }
  /// Sets the reported bit of `id`; false when it was already set.
  bool claimDiagnostic(uint64_t id);
  bool anyDiagnosed() const { return diagnosedOrigins.any(); }
  const llvm::BitVector &getDiagnosedOrigins() const {
    return diagnosedOrigins;
  }
  const llvm::BitVector *getInvalidations(mlir::Attribute origin) const;

  void dump() const;

private:
  bool registerOrigin(mlir::TypedAttr origin,
                      llvm::SmallPtrSetImpl<mlir::Attribute> &visited);
  void noteInvalidation(uint64_t id, mlir::Operation *op);

  FnOp fn;
  llvm::DenseMap<InteriorOriginAttr, uint64_t> interiorOriginID;
  uint64_t nextInteriorOriginID = 0;
  llvm::SmallVector<InteriorOriginAttr, 4> byID;
  llvm::DenseMap<mlir::Attribute, InteriorOriginAttr> subtreeInteriorOrigins;
  llvm::DenseMap<mlir::Attribute, llvm::BitVector> invalidationMap;
  /// The base of each interior standing for anywhere inside it, and the
  /// interior's number.
  llvm::DenseMap<mlir::Attribute, uint64_t> wholeInteriors;
  llvm::SmallPtrSet<mlir::Attribute, 8> originsWithInteriorOrigins;
  llvm::BitVector diagnosedOrigins;
  llvm::SmallVector<mlir::Operation *, 4> lastInvalidations;
  llvm::DenseMap<uint64_t, llvm::SmallSetVector<mlir::Operation *, 2>>
      invalidationSites;
  llvm::SmallVector<FillWithin, 2> fillsWithin;
  llvm::DenseSet<std::pair<uint64_t, mlir::Operation *>> fillsSeen;
  llvm::DenseMap<uint64_t, llvm::SmallVector<mlir::Operation *, 2>> handouts;
  llvm::DenseMap<std::pair<uint64_t, mlir::Operation *>, mlir::Operation *>
      writesThroughKept;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_INTERIORORIGINS_H
