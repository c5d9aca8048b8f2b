//===- DebugInfoInterfaces.cpp - Subprogram-scoped operations -------------===//
//
// Call locations on inlined-into operations and the check that a function's
// body is scoped in the function's subprogram.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"

#include <string>
#include <variant>

using namespace mlir;
using namespace Q::DebugInfo;

#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.cpp.inc"

namespace {

/// A fused location whose metadata is a debug scope, else null.
FusedLoc asScopeLoc(Location loc) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  return fused && llvm::isa_and_nonnull<DIScopeAttr>(fused.getMetadata())
             ? fused
             : FusedLoc();
}

/// A fused location whose metadata is a call location, else null; with
/// `requireLocation`, also null when it holds no location, since such a
/// location carries no call site.
FusedLoc asCallLoc(Location loc, bool requireLocation = true) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  if (!fused || !llvm::isa_and_nonnull<DICallLocAttr>(fused.getMetadata()))
    return {};
  if (requireLocation && fused.getLocations().empty())
    return {};
  return fused;
}

/// The call location that `loc` carries directly or inside its scope.
FusedLoc findCallLoc(Location loc) {
  if (FusedLoc call = asCallLoc(loc))
    return call;
  FusedLoc scope = asScopeLoc(loc);
  if (!scope || scope.getLocations().empty())
    return {};
  return asCallLoc(scope.getLocations().front());
}

/// Whether `loc` or a location nested in it through fused, call-site and
/// name locations carries a debug scope.
bool containsScopeLoc(Location loc) {
  if (asScopeLoc(loc))
    return true;
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc))
    return llvm::any_of(fused.getLocations(), containsScopeLoc);
  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(loc))
    return containsScopeLoc(callSite.getCallee()) ||
           containsScopeLoc(callSite.getCaller());
  if (auto name = llvm::dyn_cast<NameLoc>(loc))
    return containsScopeLoc(name.getChildLoc());
  return false;
}

/// The scope found in a location: none, a scope, or an error text.
using ScopeResult = std::variant<std::monostate, DIScopeAttr, std::string>;

ScopeResult getScopeIn(Location loc) {
  if (FusedLoc scope = asScopeLoc(loc))
    return llvm::cast<DIScopeAttr>(scope.getMetadata());
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc)) {
    ArrayRef<Location> parts = fused.getLocations();
    if (parts.empty())
      return std::monostate();
    ScopeResult last = getScopeIn(parts.back());
    if (std::holds_alternative<std::string>(last))
      return last;
    for (Location part : parts.drop_back()) {
      ScopeResult result = getScopeIn(part);
      if (std::holds_alternative<std::string>(result))
        return result;
      if (result != last)
        return std::string("contains inconsistent scopes in fused location");
    }
    return last;
  }
  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(loc))
    return getScopeIn(callSite.getCaller());
  return std::monostate();
}

/// Judges the scope found for `op` against the function's subprogram.
LogicalResult judgeScope(Operation *op, const ScopeResult &found,
                         DISubprogramAttr subprogram) {
  if (auto *error = std::get_if<std::string>(&found))
    return op->emitOpError(*error);
  // Constants may be shared or hoisted between scopes.
  if (op->hasTrait<OpTrait::ConstantLike>())
    return success();
  auto *scopePtr = std::get_if<DIScopeAttr>(&found);
  if (!scopePtr) {
    InFlightDiagnostic diag = op->emitOpError("missing source location scope");
    diag.attachNote() << "function scope: " << subprogram;
    return diag;
  }
  DIScopeAttr scope = *scopePtr;
  while (auto block = llvm::dyn_cast<DILexicalBlockAttr>(scope))
    scope = block.getScope();
  if (scope == subprogram)
    return success();
  InFlightDiagnostic diag = op->emitOpError(
      "location scope does not match scope of parent func location: ");
  diag << scope;
  diag.attachNote() << "function scope: " << subprogram;
  return diag;
}

LogicalResult verifyBody(SubprogramScoped function,
                         DISubprogramAttr subprogram) {
  WalkResult result = function.getBodyRegion().walk<WalkOrder::PreOrder>(
      [&](Operation *op) -> WalkResult {
        // An inlined-into operation is judged by its call site; its body is
        // its own to verify.
        if (llvm::isa<InlinedSubprogramScoped>(op)) {
          std::optional<Location> callLoc = Impl::getCallLocAttr(op);
          if (!callLoc) {
            op->emitOpError("must have callsite location");
            return WalkResult::interrupt();
          }
          if (llvm::isa<UnknownLoc>(*callLoc))
            return WalkResult::skip();
          if (failed(judgeScope(op, getScopeIn(*callLoc), subprogram)))
            return WalkResult::interrupt();
          return WalkResult::skip();
        }
        if (llvm::isa<SubprogramScoped>(op))
          return WalkResult::skip();
        if (llvm::isa<UnknownLoc>(op->getLoc()))
          return WalkResult::advance();
        if (failed(judgeScope(op, getScopeIn(op->getLoc()), subprogram)))
          return WalkResult::interrupt();
        return WalkResult::advance();
      });
  return failure(result.wasInterrupted());
}

} // namespace

bool Q::DebugInfo::shouldMaterializeConstantsInto(Region *region) {
  Operation *parent = region->getParentOp();
  if (!parent)
    return false;
  if (llvm::isa<SubprogramScoped>(parent) &&
      llvm::cast<ScopedLocation>(parent).getLocScope())
    return true;
  return llvm::isa<InlinedSubprogramScoped>(parent) &&
         Impl::getCallLocAttr(parent).has_value();
}

DIScopeAttr Impl::getOwnLocScope(Operation *op) {
  FusedLoc scopeLoc = asScopeLoc(op->getLoc());
  if (!scopeLoc)
    return {};
  auto scope = llvm::cast<DIScopeAttr>(scopeLoc.getMetadata());
  // A function-like operation's scope is its subprogram.
  if (llvm::isa<SubprogramScoped>(op) && !llvm::isa<DISubprogramAttr>(scope))
    return {};
  return scope;
}

LogicalResult Impl::verifySubprogramScoped(Operation *op) {
  auto function = llvm::cast<SubprogramScoped>(op);
  bool inlined = llvm::isa<InlinedSubprogramScoped>(op);
  Location loc = op->getLoc();

  if (FusedLoc scopeLoc = asScopeLoc(loc)) {
    DISubprogramAttr subprogram = function.getSubprogramScope();
    if (!subprogram)
      return op->emitOpError("must have subprogram scope in location, but got ")
             << scopeLoc.getMetadata();
    if (scopeLoc.getLocations().size() != 1)
      return op->emitOpError("must contain exactly one location");
    Location inner = scopeLoc.getLocations().front();
    if (FusedLoc call = asCallLoc(inner, /*requireLocation=*/false);
        inlined && call) {
      if (call.getLocations().size() != 1)
        return op->emitOpError("must contain exactly one location");
      inner = call.getLocations().front();
    }
    if (!llvm::isa<FileLineColRange>(inner))
      return op->emitOpError(
                 "must contain only file/line/col location, but got ")
             << inner;
    return verifyBody(function, subprogram);
  }

  if (containsScopeLoc(loc))
    return op->emitOpError("without debuginfo scope must contain only "
                           "file/line/col location but it is ")
           << loc;
  if (FusedLoc call = asCallLoc(loc, /*requireLocation=*/false);
      inlined && call && call.getLocations().size() != 1)
    return op->emitOpError("must contain exactly one location");
  return success();
}

std::optional<Location> Impl::getCallLocAttr(Operation *op) {
  FusedLoc call = findCallLoc(op->getLoc());
  if (!call)
    return std::nullopt;
  return Location(llvm::cast<DICallLocAttr>(call.getMetadata()).getCallLoc());
}

Location Impl::getLocNoInlined(Operation *op) {
  Location loc = op->getLoc();
  if (FusedLoc call = asCallLoc(loc))
    return call.getLocations().front();
  FusedLoc scope = asScopeLoc(loc);
  if (!scope || scope.getLocations().empty())
    return loc;
  FusedLoc call = asCallLoc(scope.getLocations().front());
  if (!call)
    return loc;
  return FusedLoc::get(op->getContext(), {call.getLocations().front()},
                       scope.getMetadata());
}

void Impl::setCallLocAttr(Operation *op, Location callLoc) {
  MLIRContext *context = op->getContext();
  Location base = getLocNoInlined(op);
  Attribute callSite = DICallLocAttr::get(context, callLoc);
  if (FusedLoc scope = asScopeLoc(base)) {
    // A scope location that holds nothing gets an unknown location to wrap.
    Location inner = scope.getLocations().empty()
                         ? Location(UnknownLoc::get(context))
                         : scope.getLocations().front();
    op->setLoc(FusedLoc::get(context,
                             {FusedLoc::get(context, {inner}, callSite)},
                             scope.getMetadata()));
    return;
  }
  op->setLoc(FusedLoc::get(context, {base}, callSite));
}
