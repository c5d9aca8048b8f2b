//===- UpdateMaterialization.cpp - Self-pointers of materialised values ---===//
//
// A compile-time value built in interpreter memory may point into itself
// (a struct whose pointer field addresses its own buffer). Stored to its
// run-time home, such pointers must address the home: the constant gets
// null in each self-pointer slot, and code after each store writes the
// home's address plus the target offset into the slot.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "StackSlots.h"

#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/AttrTypeSubElements.h"

namespace Q::BROX {
#define GEN_PASS_DEF_UPDATEMATERIALIZATION
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;

namespace {

struct SelfReference {
  int64_t slotOffset;
  int64_t targetOffset;
};

bool isSelfReference(MemRefAttr memref) {
  return memref.getModel().getSelfBlobIndex() == memref.getIndex();
}

/// The one image of `value` that points into itself, or null when there is
/// none or there are several (which image a home would hold is unclear).
MemoryModelAttr getSelfImage(TypedAttr value) {
  MemoryModelAttr image;
  bool several = false;
  value.walk([&](MemRefAttr memref) {
    if (!isSelfReference(memref))
      return;
    if (image && image != memref.getModel())
      several = true;
    image = memref.getModel();
  });
  return several ? MemoryModelAttr() : image;
}

llvm::SmallVector<SelfReference> getSelfReferences(MemoryModelAttr image) {
  llvm::SmallVector<SelfReference> refs;
  int64_t self = *image.getSelfBlobIndex();
  ArrayRef<MemoryBlobAttr> blobs = image.getMemory().getValue();
  if (self < 0 || static_cast<uint64_t>(self) >= blobs.size())
    return refs;
  for (const PointerRegion &region : blobs[self].getPointerRegions())
    if (region.blobIndex == self)
      refs.push_back({region.offset, region.blobOffset});
  return refs;
}

/// `value` with the self-pointers of `image` null.
TypedAttr dropSelfReferences(TypedAttr value, MemoryModelAttr image) {
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](MemRefAttr memref)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        if (memref.getModel() != image || !isSelfReference(memref))
          return std::nullopt;
        return std::make_pair(PointerAttr::get(0, memref.getType()),
                              WalkResult::skip());
      });
  return llvm::cast<TypedAttr>(replacer.replace(value));
}

void resolveSelfReferentialMaterialize(ParamMaterializeOp op) {
  TypedAttr value = op.getValue();
  MemoryModelAttr image = getSelfImage(value);
  if (!image)
    return;
  llvm::SmallVector<StoreOp> stores;
  for (OpOperand &use : op->getUses()) {
    auto store = llvm::dyn_cast<StoreOp>(use.getOwner());
    if (!store || use.getOperandNumber() != 0 ||
        store.getPtr() == op.getResult())
      return;
    stores.push_back(store);
  }
  llvm::SmallVector<SelfReference> refs = getSelfReferences(image);
  if (stores.empty() || refs.empty())
    return;

  OpBuilder builder(op->getContext());
  for (StoreOp store : stores) {
    builder.setInsertionPointAfter(store);
    Location loc = store.getLoc();
    // The home keeps its address space, and so do the addresses into it.
    auto home = llvm::cast<PointerType>(store.getPtr().getType());
    TypedAttr space = home.getAddressSpace();
    auto bytePointer = PointerType::get(builder.getI8Type(), space, false);
    auto slotPointer = PointerType::get(bytePointer, space, false);
    Value base =
        PointerBitcastOp::create(builder, loc, bytePointer, store.getPtr());
    for (const SelfReference &ref : refs) {
      Value targetOffset =
          index::ConstantOp::create(builder, loc, ref.targetOffset);
      Value target = OffsetOp::create(builder, loc, base, targetOffset);
      Value slotOffset =
          index::ConstantOp::create(builder, loc, ref.slotOffset);
      Value slot = OffsetOp::create(builder, loc, base, slotOffset);
      Value typedSlot =
          PointerBitcastOp::create(builder, loc, slotPointer, slot);
      createPlainStore(builder, loc, target, typedSlot);
    }
  }
  op.setValueAttr(dropSelfReferences(value, image));
}

struct UpdateMaterializationPass
    : Q::BROX::impl::UpdateMaterializationBase<UpdateMaterializationPass> {
  void runOnOperation() override {
    getOperation()->walk<WalkOrder::PostOrder>(
        [](ParamMaterializeOp op) { resolveSelfReferentialMaterialize(op); });
  }
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createUpdateMaterialization() {
  return std::make_unique<UpdateMaterializationPass>();
}
