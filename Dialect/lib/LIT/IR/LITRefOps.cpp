//===- LITRefOps.cpp - References of lit ----------------------------------===//
//
// The effects of a move, the folding of immutable views, the walk back
// through retyped references, and the checks of upcasts and of the
// conversions between references and core pointers.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::PointerType;
using Q::BROX::SugarAttr;

//===----------------------------------------------------------------------===//
// Access
//===----------------------------------------------------------------------===//

// A move leaves the reference without a value: the write keeps an unused
// move from being erased as dead before the lifetime checker sees it.
void LoadConsumeOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  effects.emplace_back(MemoryEffects::Read::get(), &getRefMutable(),
                       SideEffects::DefaultResource::get());
  effects.emplace_back(MemoryEffects::Write::get(), &getRefMutable(),
                       SideEffects::DefaultResource::get());
}

OpFoldResult RefImmutOp::fold(FoldAdaptor) {
  if (getRef().getType().isMutableKnown(false))
    return getRef();
  return {};
}

Value RefImmutOp::stripRebinds(Value value) {
  while (Operation *def = value.getDefiningOp()) {
    if (!isa<Q::BROX::RebindOp, RefImmutOp, RefUpcastOp>(def))
      break;
    value = def->getOperand(0);
  }
  return value;
}

/// The origin that `origin`, an element or a field of it, lies in; null for
/// any other origin.
static TypedAttr getEnclosingOrigin(TypedAttr origin) {
  TypedAttr stripped = OriginMutCastAttr::strip(SugarAttr::strip(origin));
  if (auto interior = dyn_cast<InteriorOriginAttr>(stripped))
    return interior.getBase();
  if (auto field = dyn_cast<OriginFieldAttr>(stripped))
    return field.getBase();
  return {};
}

LogicalResult RefUpcastOp::verify() {
  RefType source = getRef().getType();
  RefType result = getResult().getType();
  if (!Q::BROX::isEqualCanon(source.getElementType(), result.getElementType()))
    return emitOpError("element type mismatch: source has ")
           << source.getElementType() << " but result has "
           << result.getElementType();
  if (source.getAddressSpace() != result.getAddressSpace())
    return emitOpError("address space mismatch: source has ")
           << source.getAddressSpace() << " but result has "
           << result.getAddressSpace();

  TypedAttr sourceOrigin = Q::BROX::getCanonicalAttr(source.getOrigin());
  TypedAttr resultOrigin = Q::BROX::getCanonicalAttr(result.getOrigin());
  // The reference type holds an origin, but its canonical form is not
  // bound to stay one; that is an error of this operation, not a stop.
  auto originType =
      resultOrigin
          ? dyn_cast<OriginType>(SugarAttr::strip(resultOrigin.getType()))
          : OriginType();
  if (!sourceOrigin || !originType)
    return emitOpError("result origin ")
           << result.getOrigin() << " is not an origin in canonical form";
  // A reference of the any-origin, such as one an unsafe pointer hands out,
  // may be given any origin that adds no mutability, as the conversions
  // retype it: no origin needs to cover it.
  if (isa<AnyOriginAttr>(SugarAttr::strip(sourceOrigin))) {
    auto sourceType =
        dyn_cast<OriginType>(SugarAttr::strip(sourceOrigin.getType()));
    if (sourceType &&
        (sourceType.isMutableKnown(true) || originType.isMutableKnown(false) ||
         Q::BROX::isEqualCanon(sourceType.getIsMutable(),
                               originType.getIsMutable())))
      return success();
  }
  // The result covers the source when adding the source, seen with the
  // result's mutability, changes nothing; what lies inside an origin, an
  // element or a field, is covered by that origin.
  auto covers = [&](TypedAttr origin) {
    TypedAttr cast = OriginMutCastAttr::get(origin, Type(originType));
    return OriginUnionAttr::get({resultOrigin, cast}, originType) ==
           resultOrigin;
  };
  for (TypedAttr origin = sourceOrigin; origin;
       origin = getEnclosingOrigin(origin))
    if (covers(origin))
      return success();
  return emitOpError("result origin is not an upcast of the source origin: ")
         << sourceOrigin << " is not covered by " << resultOrigin;
}

//===----------------------------------------------------------------------===//
// Conversions
//===----------------------------------------------------------------------===//

void RefFromPointerOp::build(OpBuilder &builder, OperationState &state,
                             Value ptr, TypedAttr origin, bool startUninit,
                             bool endUninit) {
  auto pointerType = cast<PointerType>(ptr.getType());
  state.addOperands(ptr);
  state.addTypes(RefType::get(pointerType.getElementType(), origin,
                              pointerType.getAddressSpace()));
  Properties &properties = state.getOrAddProperties<Properties>();
  if (startUninit)
    properties.startUninit = builder.getUnitAttr();
  if (endUninit)
    properties.endUninit = builder.getUnitAttr();
}

LogicalResult RefFromBroxPtrOp::verify() {
  TypedAttr pointerSpace = getPointer().getType().getAddressSpace();
  TypedAttr refSpace = getResult().getType().getAddressSpace();
  if (pointerSpace != refSpace)
    return emitOpError("address space mismatch: pointer has address space ")
           << pointerSpace << " but result has " << refSpace;
  return success();
}

LogicalResult RefToBroxPtrOp::verify() {
  TypedAttr refSpace = getRef().getType().getAddressSpace();
  TypedAttr pointerSpace = getResult().getType().getAddressSpace();
  if (refSpace != pointerSpace)
    return emitOpError("address space mismatch: ref has address space ")
           << refSpace << " but result has " << pointerSpace;
  return success();
}
