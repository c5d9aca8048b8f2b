//===- DebugInfoUtils.cpp - Locations, scopes and their rewrites ----------===//

#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"

#include "mlir/IR/OpDefinition.h"

using namespace mlir;
using namespace Q::DebugInfo;

WalkResult
Q::DebugInfo::walkLocation(Location location, LocWalkPolicy policy,
                           function_ref<WalkResult(Location)> visitor) {
  // The visitor sees a location before its parts. Interrupt ends the entire walk, skip leaves out
  // the parts of this location only, and advance goes on into them.
  WalkResult result = visitor(location);
  if (result.wasInterrupted())
    return result;
  // A skip concerns this subtree alone, so callers get back only advance or interrupt.
  if (result.wasSkipped())
    return WalkResult::advance();

  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(location)) {
    // The policy matters only at call sites. For a call site with callee A and caller B,
    // CalleeFirst visits the call site, A, B, and CallerFirst the call site, B, A.
    bool calleeFirst = policy == LocWalkPolicy::CalleeFirst;
    Location first = calleeFirst ? callSite.getCallee() : callSite.getCaller();
    Location second = calleeFirst ? callSite.getCaller() : callSite.getCallee();
    if (walkLocation(first, policy, visitor).wasInterrupted())
      return WalkResult::interrupt();
    return walkLocation(second, policy, visitor);
  }
  if (auto fused = llvm::dyn_cast<FusedLoc>(location)) {
    for (Location part : fused.getLocations())
      if (walkLocation(part, policy, visitor).wasInterrupted())
        return WalkResult::interrupt();
    return WalkResult::advance();
  }
  if (auto name = llvm::dyn_cast<NameLoc>(location))
    return walkLocation(name.getChildLoc(), policy, visitor);
  if (auto opaque = llvm::dyn_cast<OpaqueLoc>(location))
    return walkLocation(opaque.getFallbackLocation(), policy, visitor);
  return WalkResult::advance();
}

// Lists the frames from the outermost caller to the innermost callee: callsite(callsite(A at B) at
// C) gives C, B, A. The result has at least one entry.
SmallVector<Location> Q::DebugInfo::getFrames(Location location) {
  SmallVector<Location> frames;
  walkLocation(location, LocWalkPolicy::CallerFirst, [&](Location frame) {
    if (isa<CallSiteLoc>(frame))
      return WalkResult::advance();
    // Anything but a call site is one frame and is not opened, even if it is a fused or named
    // location with a call site inside.
    frames.push_back(frame);
    return WalkResult::skip();
  });
  return frames;
}

WalkResult
Q::DebugInfo::walkScope(Location location, LocWalkPolicy policy,
                        function_ref<WalkResult(DIScopeAttr)> visitor) {
  // Fused locations without a scope are walked through, and both sides of a call site are
  // searched. The visitor's skip has the same effect as its advance.
  return walkLocation(location, policy, [&](Location loc) {
    auto fused = llvm::dyn_cast<FusedLoc>(loc);
    auto scope = fused
                     ? llvm::dyn_cast_or_null<DIScopeAttr>(fused.getMetadata())
                     : DIScopeAttr();
    if (!scope)
      return WalkResult::advance();
    // A scope hides the scopes of the locations it wraps.
    if (visitor(scope).wasInterrupted())
      return WalkResult::interrupt();
    return WalkResult::skip();
  });
}

// Returns the first file range with callees searched first, so callsite(a.c:3 at b.c:9) gives
// a.c:3. The result is null if there is none.
FileLineColRange Q::DebugInfo::extractSourceLoc(Location location) {
  FileLineColRange found;
  walkLocation(location, LocWalkPolicy::CalleeFirst, [&](Location loc) {
    found = llvm::dyn_cast<FileLineColRange>(loc);
    return found ? WalkResult::interrupt() : WalkResult::advance();
  });
  return found;
}

DISubprogramAttr Q::DebugInfo::extractScope(Operation *function) {
  // Looks only at the outermost location. A subprogram below a call site or a name, or a scope of
  // another kind, gives null.
  auto fused = llvm::dyn_cast<FusedLoc>(function->getLoc());
  return fused ? llvm::dyn_cast_or_null<DISubprogramAttr>(fused.getMetadata())
               : DISubprogramAttr();
}

/// `location` without debug-info metadata at its top, however deeply such
/// fused locations are stacked there.
static Location stripTopDebugMetadata(FusedLoc location) {
  Location result = location;
  while (auto fused = llvm::dyn_cast<FusedLoc>(result)) {
    if (!llvm::isa_and_nonnull<DIAttr>(fused.getMetadata()))
      break;
    ArrayRef<Location> parts = fused.getLocations();
    // A single part replaces its wrapper; several parts are fused again without metadata. The loop
    // then examines the result, so stacked wrappers all come off.
    result = parts.size() == 1
                 ? parts.front()
                 : FusedLoc::get(parts, Attribute(), fused.getContext());
  }
  return result;
}

Location Q::DebugInfo::stripDebugScopesRecursively(Location location) {
  // A file range or an unknown place holds no scope: most constants of an
  // inlined body have one, and a replacer for each would cost more than the
  // copy of the constant.
  if (llvm::isa<FileLineColRange, UnknownLoc>(location))
    return location;
  AttrTypeReplacer replacer;
  replacer.addReplacement([](FusedLoc fused) -> std::optional<Attribute> {
    if (!llvm::isa_and_nonnull<DIAttr>(fused.getMetadata()))
      return std::nullopt;
    // The replacer goes on into the parts of what is returned here but does not offer the result
    // itself again. The whole stack at the top must therefore be removed at once.
    return LocationAttr(stripTopDebugMetadata(fused));
  });
  return llvm::cast<LocationAttr>(replacer.replace(LocationAttr(location)));
}

void Q::DebugInfo::updateSubprogram(Operation *function, StringAttr linkageName,
                                    SourceNameAttr sourceName) {
  DISubprogramAttr old = extractScope(function);
  if (!old)
    return;
  // A null `sourceName` keeps the old one, whereas `linkageName` is passed on as given.
  DISubprogramAttr renamed = old.cloneWith(
      sourceName ? sourceName : old.getSourceName(), linkageName, {});
  DIAttrTypeReplacer replacer;
  // Subprograms of inlined code keep theirs.
  replacer.addReplacement(
      [&](DISubprogramAttr subprogram) -> std::optional<Attribute> {
        if (subprogram == old)
          return Attribute(renamed);
        return std::nullopt;
      });
  // Covers the function's own location and all nested operations, so scopes that refer to the old
  // subprogram are rebuilt around the new one.
  replacer.recursivelyReplaceElementsIn(function);
}

void Q::DebugInfo::updateInlinedLoc(Operation *op, Location callLocation) {
  if (llvm::isa<InlinedSubprogramScoped>(op)) {
    // These operations keep their own location and record the call separately. If a call L1 is
    // already recorded, inlining at L2 yields callsite(L1 at L2), with the newest call outermost.
    std::optional<Location> existing = Impl::getCallLocAttr(op);
    Impl::setCallLocAttr(
        op, existing ? Location(CallSiteLoc::get(*existing, callLocation))
                     : callLocation);
    return;
  }
  if (llvm::isa<SubprogramScoped>(op))
    return;
  // Constants are shared freely; no scope or call site of theirs holds.
  if (op->hasTrait<OpTrait::ConstantLike>()) {
    op->setLoc(stripDebugScopesRecursively(op->getLoc()));
    return;
  }
  // Only this operation changes; operations in its regions need their own call.
  op->setLoc(CallSiteLoc::get(op->getLoc(), callLocation));
}

void DIAttrTypeReplacer::replaceElementsIn(Operation *op) {
  // An unregistered operation counts by the dialect prefix of its name.
  if (op->getName().getDialectNamespace() ==
      DebugInfoDialect::getDialectNamespace()) {
    // The dictionary also contains the inherent attributes kept in properties, and `setAttrs`
    // writes them back there. Operations of other dialects keep their attributes and have only
    // locations replaced.
    DictionaryAttr attrs = op->getAttrDictionary();
    auto replaced = llvm::dyn_cast_or_null<DictionaryAttr>(replace(attrs));
    if (replaced && replaced != attrs)
      op->setAttrs(replaced);
  }
  auto replaceLoc = [&](Location loc) -> std::optional<Location> {
    auto replaced =
        llvm::dyn_cast_or_null<LocationAttr>(replace(LocationAttr(loc)));
    // A failed or unchanged replacement counts as none, so the setters run only for real changes.
    if (!replaced || replaced == loc)
      return std::nullopt;
    return Location(replaced);
  };
  if (std::optional<Location> loc = replaceLoc(op->getLoc()))
    op->setLoc(*loc);
  // Block arguments carry locations of their own, which a walk over operations does not reach.
  // Nested operations are left to recursivelyReplaceElementsIn.
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument argument : block.getArguments())
        if (std::optional<Location> loc = replaceLoc(argument.getLoc()))
          argument.setLoc(*loc);
}

void DIAttrTypeReplacer::recursivelyReplaceElementsIn(Operation *op) {
  // The walk includes `op` itself.
  op->walk([&](Operation *nested) { replaceElementsIn(nested); });
}
