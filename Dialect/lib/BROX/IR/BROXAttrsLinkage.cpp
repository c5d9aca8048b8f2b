//===- BROXAttrsLinkage.cpp - Rebuilds of linkage and deferred values -----===//
//
// Parameter substitution rebuilds these attributes from replaced parts. A
// substitution may put a typed value into a deferred attribute, an integer
// where a bitcode library's path belongs or a non-string piece into an
// attribute text under construction; such a rebuild gives no attribute,
// which the rewriters report as a failed rewrite, instead of an attribute
// no reader could use or a stop of the process.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;

namespace Q::BROX {

// The rebuilds test the verifiers' conditions themselves: a failed rebuild
// is answered by null and must not report anything.

DeferredAttr DeferredAttr::rebuild(DeferredAttr, ArrayRef<Attribute> attrs) {
  if (attrs.size() != 1 || !attrs.front())
    return {};
  Attribute held = attrs.front();
  if (isa<TypedAttr>(held))
    return {};
  return get(held.getContext(), held);
}

AttrCtorDeferredAttr
AttrCtorDeferredAttr::rebuild(AttrCtorDeferredAttr instance,
                              ArrayRef<Attribute> attrs) {
  if (attrs.empty())
    return instance;
  SmallVector<TypedAttr> pieces;
  pieces.reserve(attrs.size());
  for (Attribute attr : attrs) {
    if (!isa_and_present<StringAttr, ToStringDeferredAttr>(attr))
      return {};
    pieces.push_back(cast<TypedAttr>(attr));
  }
  return get(pieces);
}

ToStringDeferredAttr
ToStringDeferredAttr::rebuild(ToStringDeferredAttr instance,
                              ArrayRef<Attribute> attrs) {
  size_t expected = instance.getNeedElideType() ? 2 : 1;
  if (attrs.size() != expected || !attrs.front())
    return {};
  UnitAttr elide;
  if (expected == 2) {
    elide = dyn_cast_if_present<UnitAttr>(attrs[1]);
    if (!elide)
      return {};
  }
  return get(instance.getContext(), attrs.front(), elide);
}

LLVMBitcodeLibAttr LLVMBitcodeLibAttr::rebuild(LLVMBitcodeLibAttr instance,
                                               ArrayRef<Attribute> attrs) {
  if (attrs.size() != 2)
    return {};
  auto used = dyn_cast_if_present<BoolAttr>(attrs[0]);
  if (!used)
    return {};
  if (!isa_and_present<StringAttr, DenseResourceElementsAttr>(attrs[1]))
    return {};
  return get(instance.getContext(), used, attrs[1]);
}

} // namespace Q::BROX
