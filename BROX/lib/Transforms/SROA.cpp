//===- SROA.cpp - Scalar replacement of stack aggregates ------------------===//
//
// A stack slot of several elements, of one struct or of one array becomes
// one slot per element (per field) when every use of it can be restated on
// the parts: loads and stores become one per part, element addresses the
// part's slot, debug values one per part. Parts that are aggregates again
// are split by the next sweep. A one-element slot of any other type only
// loses the pointer round trips that lead back to it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "StackSlots.h"

#include "BROX/Transforms/SROALeafReplacer.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/HLCF/Analysis/CFGAnalysis.h"

#include "mlir/IR/Matchers.h"

namespace Q::BROX {
#define GEN_PASS_DEF_SROA
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;

namespace {

using LeafReplacer = DebugInfo::DIExprParameterizedLeafReplacer<unsigned>;

/// The constant integer an index operand holds, if any.
std::optional<int64_t> constantIndex(Value index) {
  APInt value;
  if (!matchPattern(index, m_ConstantInt(&value)))
    return std::nullopt;
  return value.getSExtValue();
}

/// The integer of an index attribute, if it is one.
std::optional<uint64_t> integerIndex(Attribute index) {
  auto value = llvm::dyn_cast_if_present<IntegerAttr>(index);
  if (!value)
    return std::nullopt;
  return value.getValue().getZExtValue();
}

bool isLifetimeMarker(Operation *op) {
  return llvm::isa<StackAllocLifetimeStartOp, StackAllocLifetimeEndOp>(op);
}

/// A direct load or store of the slot that the parts can take: not
/// volatile, and for a store, not storing the slot's own address.
bool isSplittableAccess(Operation *user, Value slot) {
  if (auto load = llvm::dyn_cast<LoadOp>(user))
    return !isVolatileFlag(load.getIsVolatileAttr());
  if (auto store = llvm::dyn_cast<StoreOp>(user))
    return store.getValue() != slot && store.getPtr() == slot &&
           !isVolatileFlag(store.getIsVolatileAttr());
  return false;
}

/// What one sweep shares between the slots it splits.
struct Sweep {
  OpBuilder &builder;
  uint64_t maxElements;
  LeafReplacer &direct;
  LeafReplacer &indirect;
  llvm::SmallVectorImpl<Operation *> &eraseList;
  llvm::SmallVector<Value, 8> newAllocs;
  unsigned replaced = 0;

  void erase(Operation *op) { eraseList.push_back(op); }

  /// One slot of `type` and count 1 per part, before `slot`.
  void createAllocs(StackAllocationOp slot, llvm::ArrayRef<Type> types) {
    builder.setInsertionPoint(slot);
    for (Type type : types)
      newAllocs.push_back(StackAllocationOp::create(
          builder, slot.getLoc(), type, 1, slot.getAlignmentAttr(),
          slot.getMarkedLifetimes()));
  }

  /// The marker names the parts where it named the slot.
  void rewriteMarker(Operation *marker, Value slot) {
    for (OpOperand &operand : marker->getOpOperands()) {
      if (operand.get() != slot)
        continue;
      marker->eraseOperand(operand.getOperandNumber());
      break;
    }
    marker->insertOperands(marker->getNumOperands(), newAllocs);
  }

  /// One debug value per part of the slot, its expression restated for the
  /// part through `replacer`; a part whose expression does not restate is
  /// left without one.
  void splitDebugValue(DebugInfo::ValueOp value, LeafReplacer &replacer,
                       llvm::ArrayRef<Value> parts) {
    builder.setInsertionPoint(value);
    auto variable =
        llvm::cast<DebugInfo::DILocalVariableAttr>(value.getValueInfo());
    for (auto [i, part] : llvm::enumerate(parts)) {
      ErrorOr<DebugInfo::DIExprAttr> expr =
          replacer.apply(value.getConversionExpr(), i);
      if (expr)
        DebugInfo::ValueOp::create(builder, value.getLoc(), part, variable,
                                   *expr);
    }
    erase(value);
  }
};

//===----------------------------------------------------------------------===//
// Pointer round trips
//===----------------------------------------------------------------------===//

/// Whether every use of `value` is a load or store of the slot's type, or
/// leads there through bitcasts and zero-index element addresses.
bool isRoundTripAlias(Value value, Type slotType) {
  for (OpOperand &use : value.getUses()) {
    Operation *user = use.getOwner();
    if (auto store = llvm::dyn_cast<StoreOp>(user)) {
      if (store.getValue() == value || value.getType() != slotType)
        return false;
      continue;
    }
    if (llvm::isa<LoadOp>(user)) {
      if (value.getType() != slotType)
        return false;
      continue;
    }
    if (auto cast = llvm::dyn_cast<PointerBitcastOp>(user)) {
      if (!isRoundTripAlias(cast.getResult(), slotType))
        return false;
      continue;
    }
    if (auto gep = llvm::dyn_cast<StructGEPOp>(user)) {
      if (integerIndex(gep.getIndex()) != 0 ||
          !isRoundTripAlias(gep.getResult(), slotType))
        return false;
      continue;
    }
    if (auto gep = llvm::dyn_cast<ArrayGEPOp>(user)) {
      if (constantIndex(gep.getIndex()) != 0 ||
          !isRoundTripAlias(gep.getResult(), slotType))
        return false;
      continue;
    }
    return false;
  }
  return true;
}

void rewriteRoundTrip(Value value, Value replacement, Sweep &sweep) {
  for (Operation *user : llvm::make_early_inc_range(value.getUsers())) {
    if (!llvm::isa<PointerBitcastOp, StructGEPOp, ArrayGEPOp>(user))
      continue;
    rewriteRoundTrip(user->getResult(0), replacement, sweep);
    sweep.erase(user);
  }
  if (value.getType() == replacement.getType())
    value.replaceUsesWithIf(replacement, [&](OpOperand &use) {
      return llvm::isa<LoadOp, StoreOp>(use.getOwner());
    });
}

bool foldRoundTrips(StackAllocationOp slot, Sweep &sweep) {
  llvm::SmallVector<PointerBitcastOp> casts;
  for (Operation *user : slot->getUsers())
    if (auto cast = llvm::dyn_cast<PointerBitcastOp>(user))
      if (isRoundTripAlias(cast.getResult(), slot.getType()))
        casts.push_back(cast);
  for (PointerBitcastOp cast : casts) {
    rewriteRoundTrip(cast.getResult(), slot.getResult(), sweep);
    sweep.erase(cast);
  }
  return !casts.empty();
}

//===----------------------------------------------------------------------===//
// A slot of several elements
//===----------------------------------------------------------------------===//

/// Whether `offset` reaches element k < count, and is only loaded, stored
/// through and indexed further.
bool isSplittableOffset(OffsetOp offset, uint64_t count) {
  std::optional<int64_t> index = constantIndex(offset.getIndex());
  if (!index || *index < 0 || static_cast<uint64_t>(*index) >= count)
    return false;
  Value address = offset.getResult();
  return llvm::all_of(address.getUsers(), [&](Operation *user) {
    return isSplittableAccess(user, address) ||
           llvm::isa<ArrayGEPOp, StructGEPOp>(user);
  });
}

bool replaceStack(StackAllocationOp slot, uint64_t count, Sweep &sweep) {
  Value address = slot.getResult();
  for (OpOperand &use : address.getUses()) {
    Operation *user = use.getOwner();
    if (isSplittableAccess(user, address) || isLifetimeMarker(user) ||
        llvm::isa<ArrayGEPOp, StructGEPOp>(user))
      continue;
    if (auto offset = llvm::dyn_cast<OffsetOp>(user)) {
      if (isSplittableOffset(offset, count))
        continue;
      return false;
    }
    if (auto cast = llvm::dyn_cast<PointerBitcastOp>(user)) {
      if (isRoundTripAlias(cast.getResult(), slot.getType()))
        continue;
      return false;
    }
    return false;
  }

  llvm::SmallVector<Type> types(count, slot.getType());
  sweep.createAllocs(slot, types);
  Value first = sweep.newAllocs.front();
  OpBuilder &builder = sweep.builder;
  for (Operation *user : llvm::make_early_inc_range(address.getUsers())) {
    builder.setInsertionPoint(user);
    if (auto store = llvm::dyn_cast<StoreOp>(user)) {
      createPlainStore(builder, store.getLoc(), store.getValue(), first);
    } else if (auto load = llvm::dyn_cast<LoadOp>(user)) {
      load.replaceAllUsesWith(
          createPlainLoad(builder, load.getLoc(), first).getResult());
    } else if (auto gep = llvm::dyn_cast<ArrayGEPOp>(user)) {
      gep.replaceAllUsesWith(ArrayGEPOp::create(builder, gep.getLoc(),
                                                gep.getType(), first,
                                                gep.getIndex())
                                 .getResult());
    } else if (auto gep = llvm::dyn_cast<StructGEPOp>(user)) {
      gep.replaceAllUsesWith(StructGEPOp::create(builder, gep.getLoc(),
                                                 gep.getType(), first,
                                                 gep.getIndex())
                                 .getResult());
    } else if (auto offset = llvm::dyn_cast<OffsetOp>(user)) {
      offset.replaceAllUsesWith(
          sweep.newAllocs[*constantIndex(offset.getIndex())]);
    } else if (auto cast = llvm::dyn_cast<PointerBitcastOp>(user)) {
      rewriteRoundTrip(cast.getResult(), first, sweep);
    } else {
      sweep.rewriteMarker(user, address);
      continue;
    }
    sweep.erase(user);
  }
  sweep.erase(slot);
  return true;
}

//===----------------------------------------------------------------------===//
// A slot of one struct or one array
//===----------------------------------------------------------------------===//

/// The rewrite of a slot holding one struct (its fields are the parts) or
/// one array (its elements).
struct AggregateSplit {
  Sweep &sweep;
  StackAllocationOp slot;
  llvm::ArrayRef<Type> parts;
  bool isStruct;

  OpBuilder &builder() { return sweep.builder; }

  Value extract(Location loc, Value aggregate, unsigned i) {
    auto index = builder().getIndexAttr(i);
    if (isStruct)
      return StructExtractOp::create(builder(), loc, parts[i], aggregate,
                                     index);
    return ArrayGetOp::create(builder(), loc, parts[i], aggregate, index);
  }

  Value assemble(Location loc, Type type, llvm::ArrayRef<Value> values) {
    if (isStruct)
      return StructCreateOp::create(builder(), loc, type, values);
    return ArrayCreateOp::create(builder(), loc, type, values);
  }

  /// Whether `gep`'s result can become the slot of part `index`.
  bool isSplittablePart(Operation *gep, std::optional<int64_t> index) {
    if (!index || *index < 0 || static_cast<uint64_t>(*index) >= parts.size())
      return false;
    // The part's slot replaces the address, so it must have its type (a
    // non-null or other address-space element address keeps the slot).
    Value address = gep->getResult(0);
    if (address.getType() != partPointerType(*index))
      return false;
    if (isStruct)
      return true;
    return llvm::all_of(address.getUsers(), [&](Operation *user) {
      if (auto store = llvm::dyn_cast<StoreOp>(user))
        return store.getPtr() == address && store.getValue() != address;
      return llvm::isa<StructGEPOp, ArrayGEPOp, LoadOp, DebugInfo::ValueOp>(
          user);
    });
  }

  Type partPointerType(unsigned index) {
    return PointerType::get(parts[index], 0, false);
  }

  std::optional<int64_t> partIndex(Operation *user) {
    if (auto gep = llvm::dyn_cast<StructGEPOp>(user))
      return isStruct ? std::optional<int64_t>(integerIndex(gep.getIndex()))
                      : std::nullopt;
    if (auto gep = llvm::dyn_cast<ArrayGEPOp>(user))
      return isStruct ? std::nullopt : constantIndex(gep.getIndex());
    return std::nullopt;
  }

  bool qualifies() {
    Value address = slot.getResult();
    uint64_t debugValues = 0;
    for (Operation *user : address.getUsers()) {
      if (llvm::isa<DebugInfo::ValueOp>(user)) {
        ++debugValues;
        continue;
      }
      if (llvm::isa<LoadOp>(user))
        debugValues += llvm::count_if(user->getUsers(), [](Operation *use) {
          return llvm::isa<DebugInfo::ValueOp>(use);
        });
      if (isSplittableAccess(user, address) || isLifetimeMarker(user))
        continue;
      if (llvm::isa<StructGEPOp, ArrayGEPOp>(user) &&
          isSplittablePart(user, partIndex(user)))
        continue;
      return false;
    }
    return !restatesTooMuch(debugValues);
  }

  /// Each debug value of the slot is restated once per part. A slot that
  /// is described many times and has many parts, as a long tuple is by the
  /// receiver of each of its inlined element accessors, would multiply them
  /// to the square of the program's length: such a slot stays whole, and
  /// its debug values go on describing it whole.
  bool restatesTooMuch(uint64_t debugValues) {
    constexpr uint64_t kMostGrowth = 64;
    uint64_t count = parts.size();
    return debugValues * count > kMostGrowth * (debugValues + count);
  }

  void rewriteLoad(LoadOp load) {
    llvm::SmallVector<Value, 8> elements(parts.size());
    auto element = [&](unsigned i) {
      if (!elements[i]) {
        OpBuilder::InsertionGuard guard(builder());
        builder().setInsertionPoint(load);
        elements[i] =
            createPlainLoad(builder(), load.getLoc(), sweep.newAllocs[i]);
      }
      return elements[i];
    };
    auto allElements = [&] {
      for (unsigned i = 0; i != parts.size(); ++i)
        (void)element(i);
      return llvm::ArrayRef<Value>(elements);
    };
    Value whole;
    for (OpOperand &use : llvm::make_early_inc_range(load->getUses())) {
      Operation *user = use.getOwner();
      std::optional<uint64_t> index;
      if (auto extract = llvm::dyn_cast<StructExtractOp>(user);
          isStruct && extract)
        index = integerIndex(extract.getIndex());
      if (auto get = llvm::dyn_cast<ArrayGetOp>(user); !isStruct && get)
        index = integerIndex(get.getIndex());
      if (index && *index < parts.size()) {
        user->getResult(0).replaceAllUsesWith(element(*index));
        user->dropAllReferences();
        sweep.erase(user);
        continue;
      }
      if (auto value = llvm::dyn_cast<DebugInfo::ValueOp>(user);
          isStruct && value) {
        sweep.splitDebugValue(value, sweep.direct, allElements());
        continue;
      }
      if (!whole) {
        llvm::ArrayRef<Value> values = allElements();
        OpBuilder::InsertionGuard guard(builder());
        builder().setInsertionPoint(load);
        whole = assemble(load.getLoc(), load.getType(), values);
      }
      use.set(whole);
    }
    sweep.erase(load);
  }

  void run() {
    llvm::SmallVector<Type> types;
    for (unsigned i = 0; i != parts.size(); ++i)
      types.push_back(partPointerType(i));
    sweep.createAllocs(slot, types);
    Value address = slot.getResult();
    for (Operation *user : llvm::make_early_inc_range(address.getUsers())) {
      builder().setInsertionPoint(user);
      if (std::optional<int64_t> index = partIndex(user)) {
        user->getResult(0).replaceAllUsesWith(sweep.newAllocs[*index]);
      } else if (auto store = llvm::dyn_cast<StoreOp>(user)) {
        for (unsigned i = 0; i != parts.size(); ++i)
          createPlainStore(builder(), store.getLoc(),
                           extract(store.getLoc(), store.getValue(), i),
                           sweep.newAllocs[i]);
      } else if (auto load = llvm::dyn_cast<LoadOp>(user)) {
        rewriteLoad(load);
        continue;
      } else if (auto value = llvm::dyn_cast<DebugInfo::ValueOp>(user)) {
        sweep.splitDebugValue(value, sweep.indirect, sweep.newAllocs);
        continue;
      } else {
        sweep.rewriteMarker(user, address);
        continue;
      }
      sweep.erase(user);
    }
    sweep.erase(slot);
  }
};

/// Splits `slot` where its uses allow; whether anything changed.
bool processSlot(StackAllocationOp slot, Sweep &sweep) {
  std::optional<uint64_t> count = integerIndex(slot.getCountAttr());
  // A slot of no elements has no part to give its accesses.
  if (!count || *count == 0 || *count > sweep.maxElements)
    return false;
  if (*count != 1) {
    if (!replaceStack(slot, *count, sweep))
      return false;
    ++sweep.replaced;
    return true;
  }
  Type element = getAllocType(slot);
  llvm::SmallVector<Type, 8> parts;
  bool isStruct = false;
  if (auto structType = llvm::dyn_cast<StructType>(element)) {
    std::optional<llvm::SmallVector<Type>> fields =
        structType.getElementTypes();
    if (!fields || structType.getIsParamPack())
      return false;
    parts.assign(fields->begin(), fields->end());
    isStruct = true;
  } else if (auto arrayType = llvm::dyn_cast<POP::ArrayType>(element)) {
    std::optional<int64_t> size = arrayType.getResolvedSize();
    if (!size || *size <= 0 || static_cast<uint64_t>(*size) > sweep.maxElements)
      return false;
    parts.assign(*size, arrayType.getElementType());
  } else {
    return foldRoundTrips(slot, sweep);
  }
  if (parts.empty())
    return false;
  AggregateSplit split{sweep, slot, parts, isStruct};
  if (!split.qualifies())
    return false;
  split.run();
  ++sweep.replaced;
  return true;
}

struct SROAPass : Q::BROX::impl::SROABase<SROAPass> {
  using SROABase::SROABase;

  void runOnOperation() override {
    OpBuilder builder(&getContext());
    LeafReplacer direct(&SROALeafReplacer::directLeafConversion);
    LeafReplacer indirect(&SROALeafReplacer::indirectLeafConversion);
    llvm::SmallVector<Operation *> eraseList;
    // Statistics are only assigned: the MLIR library behind them is built
    // without statistics, so their counting operations read storage it never
    // set up.
    unsigned replaced = 0;
    bool changed = true;
    for (unsigned round = 0; changed && round != 10; ++round) {
      changed = false;
      eraseList.clear();
      Sweep sweep{builder, maxNumElements, direct, indirect, eraseList, {}};
      getOperation()->walk<WalkOrder::PostOrder>([&](StackAllocationOp slot) {
        changed |= processSlot(slot, sweep);
        sweep.newAllocs.clear();
      });
      replaced += sweep.replaced;
      for (Operation *op : eraseList)
        op->erase();
    }
    numReplacedAllocas = replaced;
    markAnalysesPreserved<HLCF::CFGAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createSROA() {
  return std::make_unique<SROAPass>();
}
