//===- InteriorOrigins.cpp - Interior origins and liveness states ---------===//

#include "Dialect/LIT/Transforms/InteriorOrigins.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOriginPrinter.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/ValueSet.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>

using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// TrackedAndInteriorLiveness
//===----------------------------------------------------------------------===//

mlir::Operation *Q::BROX::LIT::liftToRegionOf(mlir::Operation *op,
                                              mlir::Region *region) {
  // Climbs from `op` until its region is `region` or encloses it, so the result can be ordered
  // against operations in `region`. For an op in the then-branch of an `if` and the region holding
  // that `if`, the result is the `if` itself. An op already at such a level is returned unchanged,
  // and a null `op` gives null.
  for (; op; op = op->getParentOp())
    if (op->getParentRegion()->isAncestor(region))
      return op;
  return nullptr;
}

// Joins the state of another control path into this one. A fact that must hold on both paths is
// intersected (`tracked`, liveness of interiors), and one that may hold on either is united
// (`moved`).
void TrackedAndInteriorLiveness::mergeWith(
    const TrackedAndInteriorLiveness &other, mlir::DominanceInfo &dom) {
  // An unreachable state is the neutral element of the join: it adds nothing when it is `other`,
  // and is overwritten whole when it is this one. Intersecting with it instead would drop facts
  // that hold on the only path that can run.
  if (!other.isReachable())
    return;
  if (!isReachable()) {
    tracked = other.tracked;
    moved = other.moved;
    interior = other.interior;
    return;
  }
  tracked &= other.tracked;
  // Bits beyond the end of the other vector count as not tracked there. With sizes 8 and 5, bits 5
  // to 7 are cleared.
  if (tracked.size() > other.tracked.size())
    tracked.reset(other.tracked.size(), tracked.size());
  moved |= other.moved;

  for (auto [mine, theirs] : llvm::zip(interior, other.interior)) {
    // An origin is live after the join only if it is live on both paths. Taking the whole entry
    // also brings along the operation that ended it, which diagnostics point to.
    if (mine.getInt() && !theirs.getInt()) {
      mine = theirs;
      continue;
    }
    if (!mine.getPointer() && theirs.getPointer()) {
      mine.setPointer(theirs.getPointer());
      continue;
    }
    mlir::Operation *a = mine.getPointer();
    mlir::Operation *b = theirs.getPointer();
    if (!mine.getInt() || !theirs.getInt() || a == b)
      continue;
    // Both live: the later definition point is where the origin was
    // defined on every path.
    if (a->getBlock() == b->getBlock()) {
      // In one block the later definition wins, because a reference formed between the two is
      // older than the definition on one of the paths.
      mine.setPointer(dom.properlyDominates(a, b) ? b : a);
      continue;
    }
    // The definitions sit in different blocks, so each is raised to a level the other can be
    // compared at. Defined in the two branches of one `if`, both lift to that `if`, which becomes
    // the definition point; a reference formed before the `if` then counts as older than the
    // origin.
    mlir::Operation *liftedA = liftToRegionOf(a, b->getParentRegion());
    mlir::Operation *liftedB = liftToRegionOf(b, a->getParentRegion());
    if (liftedA && liftedB &&
        (liftedA == liftedB || dom.properlyDominates(liftedA, liftedB)))
      mine.setPointer(liftedB);
    else if (liftedA)
      mine.setPointer(liftedA);
  }
}

void TrackedAndInteriorLiveness::print(const ValueSet &set,
                                       llvm::raw_ostream &os) const {
  // Prints the tracked values through `set`, then the ids of live interiors only; ended or never
  // defined ones are left out.
  set.printBV(os, tracked);
  if (interior.empty())
    return;
  os << ", interior = {";
  for (auto [index, entry] : llvm::enumerate(interior))
    if (entry.getInt())
      os << " #" << index;
  os << " }";
}

void TrackedAndInteriorLiveness::dump(const ValueSet &set) const {
  print(set, llvm::errs());
  llvm::errs() << '\n';
}

//===----------------------------------------------------------------------===//
// InteriorOriginTracker
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::collectInteriorOriginsIn(
    mlir::Attribute origin, llvm::SmallVectorImpl<InteriorOriginAttr> &out) {
  // Appends to `out` without clearing it. The walk also enters nested attributes, so an interior
  // lying in another interior yields both, and a subtree origin contributes the interior that
  // represents it.
  origin.walk([&](mlir::Attribute element) {
    if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(element))
      out.push_back(interior);
    else if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(element))
      out.push_back(getInteriorForSubtreeOrigin(subtree));
  });
}

std::string Q::BROX::LIT::getOriginStr(InteriorOriginAttr origin) {
  std::string text;
  llvm::raw_string_ostream os(text);
  OriginPrinter().print(os, origin, /*nested=*/true);
  return text;
}

namespace {
// Serves the names shown in diagnostics to users, which leave the interiors out; `getOriginStr`
// keeps them for internal errors.
class UserOriginPrinter : public OriginPrinter {
public:
  bool showsInteriors() const override { return false; }
};
} // namespace

std::string Q::BROX::LIT::getUserOriginStr(InteriorOriginAttr origin) {
  std::string text;
  llvm::raw_string_ostream os(text);
  UserOriginPrinter().print(os, origin, /*nested=*/true);
  return text;
}

/// The interior origin `origin` stands for after sugar, or null.
static InteriorOriginAttr asInterior(mlir::TypedAttr origin) {
  return llvm::dyn_cast_if_present<InteriorOriginAttr>(
      Q::BROX::SugarAttr::strip(origin));
}

// Peels casts, fields and sugar off `origin` until it meets an interior or subtree origin,
// registers that one and returns true. A chain that ends at anything else returns false. Each
// origin passed on the way goes into `visited`, which the constructor later uses to link origins
// to the subtrees above them.
bool InteriorOriginTracker::registerOrigin(
    mlir::TypedAttr origin, llvm::SmallPtrSetImpl<mlir::Attribute> &visited) {
  while (origin) {
    visited.insert(origin);
    if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(origin)) {
      origin = cast.getOperand();
      continue;
    }
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(origin)) {
      origin = field.getBase();
      continue;
    }
    if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(origin)) {
      origin = sugar.getCanonical();
      continue;
    }
    InteriorOriginAttr interior;
    if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(origin)) {
      interior = getInteriorForSubtreeOrigin(subtree);
      // Keyed by the subtree's base, so that `noticeInvalidatedSubtreeOrigins` can find the
      // interior when it climbs from a part of that base.
      subtreeInteriorOrigins[subtree.getBase()] = interior;
    } else {
      interior = asInterior(origin);
    }
    if (!interior)
      return false;
    addInteriorOrigin(interior);
    return true;
  }
  return false;
}

InteriorOriginTracker::InteriorOriginTracker(PerThreadCache &cache, FnOp fn)
    : fn(fn) {
  // A set vector drops repeated types but keeps the order of first sight, so the search for
  // origins does not depend on pointer values.
  llvm::SmallSetVector<mlir::Type, 32> types;
  mlir::Region &body = fn.getBodyRegion();
  for (mlir::Block &block : body)
    for (mlir::BlockArgument arg : block.getArguments())
      types.insert(arg.getType());
  for (mlir::Block &block : body)
    for (mlir::Operation &top : block)
      top.walk<mlir::WalkOrder::PostOrder>([&](mlir::Operation *op) {
        // A nested function is checked on its own, with its own origins.
        if (llvm::isa<FnOp>(op))
          return mlir::WalkResult::skip();
        for (mlir::Type type : op->getResultTypes())
          types.insert(type);
        for (mlir::Region &region : op->getRegions())
          for (mlir::Block &nested : region)
            for (mlir::BlockArgument arg : nested.getArguments())
              types.insert(arg.getType());
        return mlir::WalkResult::advance();
      });

  // Origins the function captures are named in its own type, so they are handed to the finder
  // beside the types of values.
  llvm::SmallVector<mlir::TypedAttr, 1> captures;
  if (FnTypeGeneratorType generator = fn.getFuncTypeGenerator())
    if (mlir::TypedAttr origins = generator.getBody().getCaptureOrigins())
      captures.push_back(origins);

  llvm::SmallPtrSet<mlir::Attribute, 16> visited;
  for (mlir::TypedAttr origin :
       cache.originFinder.findOriginsIn(types.getArrayRef(), captures)) {
    mlir::TypedAttr canonical = origin;
    if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(origin))
      canonical = sugar.getCanonical();
    bool added = false;
    if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(canonical)) {
      // `|=` does not short-circuit: the remaining operands are registered even after one has led
      // to an interior.
      for (mlir::TypedAttr operand : originUnion.getOperands())
        added |= registerOrigin(operand, visited);
    } else {
      added = registerOrigin(canonical, visited);
    }
    // The origin is stored as the finder returned it, sugar included, rather than in the canonical
    // form used for registering.
    if (added)
      originsWithInteriorOrigins.insert(origin);
  }

  // This must follow the loop above, since an origin met early may lie below a subtree registered
  // late. `visited` is iterated in no fixed order, which is harmless here because the pass only
  // sets bits.
  if (!subtreeInteriorOrigins.empty()) {
    llvm::SmallPtrSet<mlir::Attribute, 16> fruitless;
    llvm::SmallVector<InteriorOriginAttr, 16> found;
    for (mlir::Attribute origin : visited) {
      found.clear();
      noticeInvalidatedSubtreeOrigins(origin, found, fruitless);
      for (InteriorOriginAttr interior : found) {
        llvm::BitVector &bits = invalidationMap[origin];
        uint64_t id = getInteriorOriginID(interior);
        if (bits.size() <= id)
          bits.resize(id + 1);
        bits.set(id);
      }
    }
  }
  // Ids are final only now. The bit vectors grew to different lengths while ids were being handed
  // out; they are brought to one size, and the tables indexed by id are allocated to match.
  // Without interiors they all stay empty.
  if (nextInteriorOriginID) {
    for (auto &entry : invalidationMap)
      entry.second.resize(nextInteriorOriginID);
    diagnosedOrigins.resize(nextInteriorOriginID);
    lastInvalidations.assign(nextInteriorOriginID, nullptr);
  }
}

std::optional<uint64_t>
InteriorOriginTracker::lookupInteriorOriginID(InteriorOriginAttr origin) const {
  // Matches the exact attribute, with no sugar stripped; an origin that was not registered gives
  // nullopt.
  auto it = interiorOriginID.find(origin);
  if (it == interiorOriginID.end() || it->second >= nextInteriorOriginID)
    return std::nullopt;
  return it->second;
}

uint64_t
InteriorOriginTracker::getInteriorOriginID(InteriorOriginAttr origin) const {
  // For callers that require a registered origin. An unknown one prints the tracker and the
  // function, then aborts; use `lookupInteriorOriginID` where absence is a legal answer.
  if (std::optional<uint64_t> id = lookupInteriorOriginID(origin))
    return *id;
  llvm::errs() << "\n-----\n" << origin << "\n-----\n";
  dump();
  llvm::errs() << "\n-----\n" << *FnOp(fn).getOperation();
  llvm::report_fatal_error("Unknown interior origin");
}

/// Whether `origin` stands for anywhere inside its base: the interior a call
/// hands out under a whole argument, or one a user names "*".
static bool isWholeInterior(InteriorOriginAttr origin) {
  auto name = llvm::dyn_cast<mlir::StringAttr>(origin.getUserName());
  return name && name.getValue() == "*";
}

// Gives `origin` the next id and records it under each origin it lies in, so a mutation of one of
// those can find it. For an interior B of field `f` of an interior A of `x`, B gets id 0 and A
// gets id 1; the map then holds `f` => {0}, A => {0} and `x` => {0, 1}. An interior is not listed
// under itself: a write through it ends what lies inside it, not the interior.
void InteriorOriginTracker::addInteriorOrigin(InteriorOriginAttr origin) {
  if (interiorOriginID.contains(origin))
    return;
  uint64_t id = nextInteriorOriginID++;
  interiorOriginID[origin] = id;
  // The position in `byID` must equal the id, as `invalidateWithinInterior` and `dump` index it
  // that way.
  byID.push_back(origin);
  // The key is stripped of sugar because `collectWholeInteriorsAbove` looks up stripped origins.
  // If two such interiors share a base, the first id stays.
  if (isWholeInterior(origin))
    wholeInteriors.try_emplace(Q::BROX::SugarAttr::strip(origin.getBase()), id);

  InteriorOriginAttr enclosing;
  mlir::TypedAttr base = origin.getBase();
  while (base) {
    llvm::BitVector &bits = invalidationMap[base];
    if (bits.size() <= id)
      bits.resize(id + 1);
    bits.set(id);
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(base)) {
      base = field.getBase();
    } else if (auto inner = llvm::dyn_cast<InteriorOriginAttr>(base)) {
      // Only the nearest enclosing interior is kept; registering it below repeats this walk from
      // there and reaches the next one out.
      if (!enclosing)
        enclosing = inner;
      base = inner.getBase();
    } else {
      // The root of the chain: an origin parameter, or another origin such
      // as a static one, which equally owns what lies inside it.
      break;
    }
  }
  // The enclosing interior may appear in no type by itself, yet it needs an id and map entries of
  // its own. The recursion ends at an interior already registered or one with none around it.
  if (enclosing)
    addInteriorOrigin(enclosing);
}

/// The origin `origin` is derived from, or null.
static mlir::Attribute getParentOrigin(mlir::Attribute origin) {
  if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(origin))
    return cast.getOperand();
  if (auto field = llvm::dyn_cast<OriginFieldAttr>(origin))
    return field.getBase();
  if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(origin))
    return sugar.getCanonical();
  if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(origin))
    return subtree.getBase();
  return {};
}

// Collects the interiors of subtrees based at `origin` or at an origin it derives from, nearest
// first. The climb stops where `getParentOrigin` gives null, which includes interior origins.
void InteriorOriginTracker::noticeInvalidatedSubtreeOrigins(
    mlir::Attribute origin, llvm::SmallVectorImpl<InteriorOriginAttr> &out,
    llvm::SmallPtrSetImpl<mlir::Attribute> &visited) {
  if (visited.contains(origin))
    return;
  if (auto it = subtreeInteriorOrigins.find(origin);
      it != subtreeInteriorOrigins.end())
    out.push_back(it->second);
  if (mlir::Attribute parent = getParentOrigin(origin))
    noticeInvalidatedSubtreeOrigins(parent, out, visited);
  // Only origins that led to nothing are remembered. Remembering a fruitful one would make the
  // next origin below the same base come back empty and miss its invalidation bits.
  if (out.empty())
    visited.insert(origin);
}

void InteriorOriginTracker::markInteriorOriginLive(
    InteriorOriginAttr origin, TrackedAndInteriorLiveness &live,
    mlir::Operation *op, mlir::DominanceInfo &dom) {
  uint64_t id = getInteriorOriginID(origin);
  // A parametric name is reported once and the origin is left as it was, not marked live.
  if (!llvm::isa<mlir::StringAttr>(origin.getUserName())) {
    if (claimDiagnostic(id))
      mlir::emitError(op->getLoc(), "interior origin name must be a string "
                                    "literal, it cannot be parametric when "
                                    "used");
    return;
  }
  TrackedAndInteriorLiveness::InteriorEntry &entry = live.interior[id];
  // A live origin keeps its earlier definition if that one dominates `op`. Moving it forward would
  // make a reference formed between the two look older than its origin, and its next use would be
  // diagnosed.
  if (entry.getInt()) {
    mlir::Operation *defined = entry.getPointer();
    if (defined == op || dom.properlyDominates(defined, op))
      return;
    // A definition inside a nested region does not dominate `op` itself, but the operation
    // enclosing it may. `lifted == op` covers a definition inside `op`'s own regions.
    mlir::Operation *lifted = liftToRegionOf(defined, op->getParentRegion());
    if (lifted && (lifted == op || dom.properlyDominates(lifted, op)))
      return;
  }
  entry = {op, true};
}

// Keeps both the latest site, for messages, and the set of sites seen, for
// `findInvalidationBetween`.
void InteriorOriginTracker::noteInvalidation(uint64_t id, mlir::Operation *op) {
  lastInvalidations[id] = op;
  invalidationSites[id].insert(op);
}

mlir::Operation *InteriorOriginTracker::findInvalidationBetween(
    uint64_t id, mlir::Operation *from, mlir::Operation *to,
    llvm::function_ref<bool(mlir::Operation *)> harmless) const {
  auto it = invalidationSites.find(id);
  if (it == invalidationSites.end())
    return nullptr;
  // `from` and `to` must be in the same block, since they are compared by block order. A site
  // nested deeper is placed by its ancestor in that block, and both ends count: with `from` third
  // and `to` seventh, sites at 3 and 7 match and one at 2 does not. The site itself is returned,
  // not its ancestor.
  mlir::Block *block = from->getBlock();
  for (mlir::Operation *site : it->second)
    if (mlir::Operation *at = block->findAncestorOpInBlock(*site);
        at && !at->isBeforeInBlock(from) &&
        (at == to || at->isBeforeInBlock(to)) && !harmless(site))
      return site;
  return nullptr;
}

const llvm::BitVector *
InteriorOriginTracker::getInvalidations(mlir::Attribute origin) const {
  auto it = invalidationMap.find(origin);
  return it == invalidationMap.end() ? nullptr : &it->second;
}

void InteriorOriginTracker::invalidateOnMutation(
    mlir::TypedAttr origin, TrackedAndInteriorLiveness &live,
    mlir::Operation *op) {
  if (invalidationMap.empty() || !origin)
    return;
  auto invalidate = [&](mlir::Attribute key) {
    const llvm::BitVector *bits = getInvalidations(key);
    if (!bits)
      return;
    // Only live entries change. One that has already ended keeps the operation that ended it
    // first, so the diagnostic points to that change rather than to a later one.
    for (unsigned id : bits->set_bits())
      if (id < live.interior.size() && live.interior[id].getInt()) {
        live.interior[id] = {op, false};
        noteInvalidation(id, op);
      }
  };
  if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(origin))
    origin = sugar.getCanonical();
  if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(origin))
    for (mlir::TypedAttr operand : originUnion.getOperands())
      invalidate(operand);
  else
    invalidate(origin);
}

/// The value `origin` lies in, through fields and interiors; null at the
/// root.
static mlir::Attribute getEnclosingOrigin(mlir::Attribute origin) {
  origin = Q::BROX::SugarAttr::strip(origin);
  if (auto cast = llvm::dyn_cast_if_present<OriginMutCastAttr>(origin))
    origin = Q::BROX::SugarAttr::strip(cast.getOperand());
  if (auto field = llvm::dyn_cast_if_present<OriginFieldAttr>(origin))
    return Q::BROX::SugarAttr::strip(field.getBase());
  if (auto interior = llvm::dyn_cast_if_present<InteriorOriginAttr>(origin))
    return Q::BROX::SugarAttr::strip(interior.getBase());
  return {};
}

// Starts at the value around `origin`, not at `origin`: for `x.a.b` it looks up `x.a` and then
// `x`. When `origin` is itself the "*" interior of `x`, the first step reaches `x` and so collects
// that same interior.
void InteriorOriginTracker::collectWholeInteriorsAbove(
    mlir::Attribute origin, llvm::SmallVectorImpl<uint64_t> &ids) const {
  if (wholeInteriors.empty() || !origin)
    return;
  for (mlir::Attribute above = getEnclosingOrigin(origin); above;
       above = getEnclosingOrigin(above))
    if (auto it = wholeInteriors.find(above); it != wholeInteriors.end())
      ids.push_back(it->second);
}

void InteriorOriginTracker::invalidateWholeInteriorsAbove(
    mlir::TypedAttr origin, TrackedAndInteriorLiveness &live,
    mlir::Operation *op) {
  if (wholeInteriors.empty() || !origin)
    return;
  llvm::SmallVector<uint64_t, 4> ids;
  if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(origin))
    origin = sugar.getCanonical();
  if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(origin))
    for (mlir::TypedAttr operand : originUnion.getOperands())
      collectWholeInteriorsAbove(operand, ids);
  else
    collectWholeInteriorsAbove(origin, ids);
  // Operands of a union may contribute the same id twice; the second time the entry is no longer
  // live and is skipped.
  for (uint64_t id : ids)
    if (id < live.interior.size() && live.interior[id].getInt()) {
      live.interior[id] = {op, false};
      noteInvalidation(id, op);
    }
}

/// Whether `origin` lies inside the interior `name` of `base`: below it,
/// through interiors and fields.
static bool liesWithinInterior(InteriorOriginAttr origin, mlir::Attribute base,
                               llvm::StringRef name) {
  // The test begins at the base of `origin`, so the named interior does not count as inside
  // itself. With base `x` and name "data", the interior "data" of `x` gives false, while an
  // interior of that one gives true.
  mlir::Attribute above = origin.getBase();
  while (above) {
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(above)) {
      above = field.getBase();
      continue;
    }
    auto interior = llvm::dyn_cast<InteriorOriginAttr>(above);
    if (!interior)
      return false;
    auto userName = llvm::dyn_cast<mlir::StringAttr>(interior.getUserName());
    mlir::TypedAttr outer = interior.getBase();
    if (userName && userName.getValue() == name &&
        (outer == base || Q::BROX::SugarAttr::strip(outer) == base))
      return true;
    above = outer;
  }
  return false;
}

void InteriorOriginTracker::invalidateWithinInterior(
    mlir::TypedAttr origin, llvm::StringRef name,
    TrackedAndInteriorLiveness &live, mlir::Operation *op) {
  if (invalidationMap.empty() || !origin)
    return;
  if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(origin))
    origin = sugar.getCanonical();
  if (llvm::isa<OriginUnionAttr>(origin)) {
    // A union does not tell which operand is meant, so the narrower rule is given up and
    // everything inside each operand ends.
    invalidateOnMutation(origin, live, op);
    return;
  }
  const llvm::BitVector *bits = getInvalidations(origin);
  if (!bits)
    return;
  // The map gives the interiors anywhere inside `origin`; the name test then narrows them to those
  // below interior `name`, leaving that interior and its siblings live.
  for (unsigned id : bits->set_bits())
    if (id < live.interior.size() && live.interior[id].getInt() &&
        liesWithinInterior(byID[id], origin, name)) {
      live.interior[id] = {op, false};
      noteInvalidation(id, op);
    }
}

void InteriorOriginTracker::noteHandout(uint64_t id, mlir::Operation *op) {
  llvm::SmallVectorImpl<mlir::Operation *> &ops = handouts[id];
  // A loop's body is scanned more than once.
  if (!llvm::is_contained(ops, op))
    ops.push_back(op);
}

/// Whether the reference `handout` produced may be used after `point`: it
/// is kept in memory (a `ref` variable), or a use of it or of a view of it
/// comes after `point`.
static bool mayBeUsedAfter(mlir::Operation *handout, mlir::Operation *point,
                           mlir::DominanceInfo &dom) {
  llvm::SmallVector<mlir::Value, 4> views(handout->getResults());
  // `views` grows during the loop, so it is walked by index. The inner loop runs over the uses of
  // a value, not over the vector, and is not disturbed when `append` reallocates.
  for (size_t i = 0; i < views.size(); ++i)
    for (mlir::OpOperand &use : views[i].getUses()) {
      mlir::Operation *user = use.getOwner();
      // Once the reference is stored, later reads go through the memory and do not show among its
      // uses, so it is assumed to be used again.
      if (llvm::isa<RefStoreOp>(user) && use.getOperandNumber() == 0)
        return true;
      if (dom.properlyDominates(point, user))
        return true;
      if (llvm::isa<RefStructGEROp, Q::BROX::RebindOp, RefImmutOp, RefUpcastOp>(
              user))
        views.append(user->result_begin(), user->result_end());
    }
  return false;
}

bool InteriorOriginTracker::isHandedOutBetween(uint64_t id,
                                               mlir::Operation *after,
                                               mlir::Operation *before,
                                               mlir::DominanceInfo &dom) const {
  auto it = handouts.find(id);
  if (it == handouts.end())
    return false;
  // Both ends are exclusive, and dominance is required on each side, so a handout made on only one
  // branch before `before` is not counted.
  return llvm::any_of(it->second, [&](mlir::Operation *handout) {
    return handout != after && dom.properlyDominates(after, handout) &&
           dom.properlyDominates(handout, before) &&
           mayBeUsedAfter(handout, before, dom);
  });
}

// Returns true only the first time for an id, and that call uses the claim up. Call it when the
// error is about to be emitted; an earlier call would silence the report.
bool InteriorOriginTracker::claimDiagnostic(uint64_t id) {
  if (diagnosedOrigins.test(id))
    return false;
  diagnosedOrigins.set(id);
  return true;
}

void InteriorOriginTracker::dump() const {
  // Shared by all trackers, so dumps made from several threads do not interleave with each other.
  static std::mutex dumpMutex;
  std::lock_guard<std::mutex> lock(dumpMutex);
  llvm::raw_ostream &os = llvm::errs();
  OriginPrinter printer;
  if (byID.empty())
    os << "Empty ";
  os << "InteriorOriginTracker\n";
  for (auto [id, origin] : llvm::enumerate(byID)) {
    os << "  #" << id << " => ";
    printer.print(os, origin, /*nested=*/false);
    os << '\n';
  }
  if (invalidationMap.empty())
    return;
  os << "Invalidation map (note: dumped order is unstable):\n";
  for (auto &[key, bits] : invalidationMap) {
    os << "  ";
    if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(key))
      printer.print(os, typed, /*nested=*/false);
    else
      os << key;
    os << " => {";
    for (unsigned id : bits.set_bits())
      os << " #" << id;
    os << " }\n";
  }
}
