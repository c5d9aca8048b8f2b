//===- LowerArgConventions.cpp - Arguments by their lowered conventions ---===//
//
// Small arguments passed through memory become values, result and error
// slots become direct results, packs are flattened and error slots that
// nothing can write disappear, consistently in a function's signature, its
// body, its calls and every function type inside it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "ConventionTransforms.h"

#include "IR/Support/OpAttributes.h"

#include "BROX/TransformUtils/Walkers.h"

#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/OperationSupport.h"

#include "llvm/ADT/MapVector.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERARGCONVENTIONS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::conv;

namespace {

/// A declaration has no body: its signature is lowered as a bare type, and
/// its argument metadata follows the arguments.
class DeclarationTransform : public SignatureTransform {
public:
  DeclarationTransform(TargetInfoAttr target, DebugInfo::DISubprogramAttr scope,
                       uint32_t sizeLimit, FuncOp function)
      : SignatureTransform(target, scope, sizeLimit,
                           function.getFuncTypeGenerator().getBody()),
        function(function) {
    llvm::append_range(argMetadata, function.getLLVMArgMetadata().getValue());
  }

  void performResultTransform(unsigned position, Type type,
                              ArgConvention convention) override {
    SignatureTransform::performResultTransform(position, type, convention);
    eraseArgMetadata(argMetadata, position);
  }
  void performThrowNeverElimination(unsigned position) override {
    SignatureTransform::performThrowNeverElimination(position);
    eraseArgMetadata(argMetadata, position);
  }
  void applyPackTransform(unsigned position, ArrayRef<Type> types,
                          StructType pack) override {
    SignatureTransform::applyPackTransform(position, types, pack);
    if (!expandArgMetadataForPack(argMetadata, position, types.size(),
                                  function))
      failed = true;
  }

  FuncOp function;
  SmallVector<Attribute, 6> argMetadata;
  bool failed = false;
};

Value loadFrom(OpBuilder &builder, Location loc, Value slot) {
  return POP::LoadOp::create(builder, loc, slot, std::nullopt,
                             /*isVolatile=*/false, /*isInvariant=*/false,
                             /*isNonTemporal=*/false,
                             POP::AtomicOrdering::not_atomic, StringAttr());
}

/// The raise flag as a constant, when it is one.
std::optional<bool> getConstantFlag(Value flag) {
  Attribute value;
  if (!matchPattern(flag, m_Constant(&value)))
    return std::nullopt;
  auto simd = dyn_cast<SIMDAttr>(value);
  if (!simd)
    return std::nullopt;
  return simd.getAsBool();
}

/// The variant of the error (index 0) or the result (index 1) slot.
Value createVariantFromSlot(OpBuilder &builder, Location loc, VariantType type,
                            Value slot, unsigned index) {
  return VariantCreateOp::create(builder, loc, type,
                                 loadFrom(builder, loc, slot), index);
}

/// Returns hand the slots' contents back as results, since the slots are
/// now the function's own stack memory.
void rewriteReturns(FuncOp function, const TransformResult &result,
                    const FuncTransform &transform, bool throws) {
  uint32_t flags = result.slotFlags;
  SmallVector<ReturnOp> returns;
  function.walk([&](ReturnOp ret) {
    // Returns of closures and other bodies nested in the function are
    // theirs.
    if (ret->getParentOfType<FunctionLike>() == function.getOperation())
      returns.push_back(ret);
  });
  for (ReturnOp ret : returns) {
    OpBuilder builder(ret);
    Location loc = ret.getLoc();
    SmallVector<Value> operands(ret.getOperands());
    if (flags == ErrorSlotRemoved) {
      if (!operands.empty())
        operands.erase(operands.begin());
    } else if (throws && flags == (ResultSlotToResult | ErrorSlotToResult)) {
      auto type = cast<VariantType>(result.resultTypes.front());
      Value flag = operands.front();
      Value variant;
      if (std::optional<bool> raised = getConstantFlag(flag)) {
        variant = *raised ? createVariantFromSlot(builder, loc, type,
                                                  transform.errorSlot, 0)
                          : createVariantFromSlot(builder, loc, type,
                                                  transform.resultSlot, 1);
      } else {
        auto ifOp = HLCF::IfOp::create(builder, loc, TypeRange(type), flag);
        for (auto [region, slot, index] :
             {std::tuple(&ifOp.getThenRegion(), transform.errorSlot, 0u),
              std::tuple(&ifOp.getElseRegion(), transform.resultSlot, 1u)}) {
          OpBuilder inner(builder.getContext());
          inner.createBlock(region);
          HLCF::YieldOp::create(
              inner, loc,
              ValueRange(createVariantFromSlot(inner, loc, type, slot, index)));
        }
        variant = ifOp.getResult(0);
      }
      operands.front() = variant;
    } else if (throws &&
               (flags == ResultSlotToResult || flags == ErrorSlotToResult)) {
      Value slot = flags == ErrorSlotToResult ? transform.errorSlot
                                              : transform.resultSlot;
      operands.insert(operands.begin() + std::min<size_t>(1, operands.size()),
                      loadFrom(builder, loc, slot));
    } else {
      // A result slot alone, of a function that cannot raise or whose error
      // slot went away: the result takes the flag's place.
      Value value = loadFrom(builder, loc, transform.resultSlot);
      if (operands.empty())
        operands.push_back(value);
      else
        operands.front() = value;
    }
    ret->setOperands(operands);
  }
}

/// Reads the elements of a pack that stays behind its pointer one by one:
/// a load of the whole pack copies every element wherever one is read, which
/// for a pack of n elements read n times is n * n copies.
void splitPackLoads(FuncOp function, TargetInfoAttr target,
                    uint32_t sizeLimit) {
  SmallVector<POP::LoadOp> loads;
  // Whether a pack's pointer stays, by pointer type: the answer lays the
  // pack out, which costs its element count, and a callee reading n
  // elements of one pack holds n loads of it.
  llvm::SmallDenseMap<Type, bool, 4> staysBehindPointer;
  function.walk([&](POP::LoadOp load) {
    auto pointer = cast<PointerType>(load.getPtr().getType());
    if (!getIfParamPack(pointer.getElementType()))
      return;
    auto [known, inserted] = staysBehindPointer.try_emplace(pointer);
    if (inserted)
      known->second =
          !lowerPointerType(pointer, target, sizeLimit, /*isCABI=*/false);
    if (!known->second)
      return;
    auto plain = [](Attribute flag) {
      auto value = dyn_cast_if_present<BoolAttr>(flag);
      return value && !value.getValue();
    };
    if (!plain(load.getIsVolatileAttr()) ||
        !plain(load.getIsNonTemporalAttr()) || load.getAlignmentAttr() ||
        load.getOrdering() != POP::AtomicOrdering::not_atomic ||
        load.getResult().use_empty())
      return;
    bool onlyElements = llvm::all_of(load->getUsers(), [](Operation *user) {
      auto extract = dyn_cast<StructExtractOp>(user);
      return extract && isa<IntegerAttr>(extract.getIndexAttr());
    });
    if (onlyElements)
      loads.push_back(load);
  });
  for (POP::LoadOp load : loads) {
    OpBuilder builder(load);
    Location loc = load.getLoc();
    // One read per element read, at the place of the load, so that no
    // store between the load and the extraction changes what is read.
    llvm::SmallDenseMap<uint64_t, Value> elements;
    for (Operation *user : llvm::make_early_inc_range(load->getUsers())) {
      auto extract = cast<StructExtractOp>(user);
      uint64_t index = cast<IntegerAttr>(extract.getIndexAttr()).getInt();
      Value &element = elements[index];
      if (!element) {
        Value address = StructGEPOp::create(builder, loc, load.getPtr(), index);
        element = loadFrom(builder, loc, address);
      }
      extract.getResult().replaceAllUsesWith(element);
      extract->erase();
    }
    load->erase();
  }
}

/// Slots of a pack's elements that become the elements of one allocation.
struct GatheredArray {
  /// The pointer type of the allocation's elements.
  Type slotType;
  /// The pack position of each element, ascending.
  SmallVector<unsigned> positions;
  /// Whether the allocation has an element for each pack position, element
  /// `i` being position `i`'s, so that no table of positions is needed.
  bool coversAll = false;
};

/// The allocations that the slots `gathered` (`slots` by pack position,
/// null where an element is no slot) become, or none when they are not
/// worth a loop. Slots of similar sizes share one allocation of the widest
/// of them, one element per position, wasting at most as much room as they
/// take; otherwise each type of slot frequent enough has an allocation of
/// its own, and the others stay.
SmallVector<GatheredArray>
layOutGatheredSlots(ArrayRef<POP::StackAllocationOp> slots,
                    ArrayRef<POP::StackAllocationOp> gathered,
                    TargetInfoAttr target, unsigned minElements) {
  // Fewer slots of one type than this keep their own stores.
  constexpr unsigned kMinOfType = 8;
  auto sameKind = [](POP::StackAllocationOp a, POP::StackAllocationOp b) {
    return a.getAlignmentAttr() == b.getAlignmentAttr() &&
           a.getMarkedLifetimes() == b.getMarkedLifetimes();
  };
  POP::StackAllocationOp first = gathered.front();
  bool oneKind = llvm::all_of(gathered, [&](POP::StackAllocationOp slot) {
    return sameKind(slot, first);
  });
  Type widest;
  uint64_t slotSize = 0, slotAlign = 0, total = 0;
  bool laidOut = true;
  SmallVector<uint64_t> aligns;
  for (POP::StackAllocationOp slot : gathered) {
    Type element = cast<PointerType>(slot.getType()).getElementType();
    std::optional<uint64_t> bytes =
        DataLayoutInterface::getTypeAllocSize(target, element);
    std::optional<uint64_t> align =
        DataLayoutInterface::getTypeABIAlign(target, element);
    if (!bytes || !align || *bytes == 0) {
      laidOut = false;
      break;
    }
    total += *bytes;
    aligns.push_back(*align);
    if (*bytes > slotSize || (*bytes == slotSize && *align > slotAlign)) {
      widest = slot.getType();
      slotSize = *bytes;
      slotAlign = *align;
    }
  }
  if (!laidOut)
    return {};
  if (oneKind && slots.size() * slotSize <= 2 * total &&
      llvm::all_of(aligns,
                   [&](uint64_t align) { return align <= slotAlign; })) {
    GatheredArray array{widest, {}, /*coversAll=*/true};
    for (auto [position, slot] : llvm::enumerate(slots))
      if (slot)
        array.positions.push_back(position);
    return {std::move(array)};
  }

  llvm::MapVector<Type, SmallVector<unsigned>> byType;
  for (auto [position, slot] : llvm::enumerate(slots))
    if (POP::StackAllocationOp some = slot)
      byType[some.getType()].push_back(position);
  SmallVector<GatheredArray> arrays;
  size_t count = 0;
  for (auto &[type, positions] : byType) {
    POP::StackAllocationOp some = slots[positions.front()];
    if (positions.size() < kMinOfType ||
        llvm::any_of(positions, [&](unsigned position) {
          return !sameKind(slots[position], some);
        }))
      continue;
    count += positions.size();
    arrays.push_back({type, std::move(positions), /*coversAll=*/false});
  }
  if (count < minElements)
    return {};
  return arrays;
}

/// The allocation of `array`, at the builder, its lifetime marked from
/// there to the last end of its slots' lifetimes, whose own marks go.
Value allocateGatheredArray(OpBuilder &builder, Location loc,
                            const GatheredArray &array,
                            ArrayRef<POP::StackAllocationOp> slots) {
  POP::StackAllocationOp first = slots[array.positions.front()];
  bool marked = first.getMarkedLifetimes();
  uint64_t count = array.coversAll ? slots.size() : array.positions.size();
  auto allocation = POP::StackAllocationOp::create(
      builder, loc, array.slotType, count, first.getAlignmentAttr(), marked);
  Operation *lastEnd = nullptr;
  SmallVector<Operation *> markers;
  for (unsigned position : array.positions)
    for (Operation *user : slots[position]->getUsers())
      if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
              user)) {
        markers.push_back(user);
        if (isa<POP::StackAllocLifetimeEndOp>(user) &&
            (!lastEnd || lastEnd->isBeforeInBlock(user)))
          lastEnd = user;
      }
  if (marked) {
    POP::StackAllocLifetimeStartOp::create(builder, loc,
                                           ValueRange{allocation});
    if (lastEnd) {
      OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPointAfter(lastEnd);
      POP::StackAllocLifetimeEndOp::create(builder, loc,
                                           ValueRange{allocation});
    }
  }
  for (Operation *marker : markers)
    marker->erase();
  return allocation;
}

/// The most elements built by code of their own that the caller of a large
/// pack writes with nothing between them that LLVM may not move stores
/// across: its schedulers order each store into an allocation after every
/// store into it since the last such instruction, so a longer run would
/// cost them the square of its length.
constexpr unsigned kElementGroup = 32;

/// An empty assembly statement at the builder, which emits nothing and
/// touches no memory of the program's own, but which nothing is moved
/// across.
void createBarrier(OpBuilder &builder, Location loc) {
  auto text = [&](StringRef value) {
    return mlir::StringAttr::get(value, StringType::get(builder.getContext()));
  };
  POP::InlineAsmOp::create(
      builder, loc, TypeRange(), text(""), text(""), builder.getBoolAttr(true),
      builder.getBoolAttr(false), ArrayAttr(), ValueRange());
}

/// The store that writes `slot` and the constant it writes, when that store
/// is the slot's only use but `packStore`, which gives the slot to a pack,
/// and the marks of its lifetime.
std::pair<POP::StoreOp, Attribute>
soleConstantStore(POP::StackAllocationOp slot, POP::StoreOp packStore) {
  auto plain = [](Attribute flag) {
    auto value = dyn_cast_if_present<BoolAttr>(flag);
    return value && !value.getValue();
  };
  POP::StoreOp write;
  bool alone = llvm::all_of(slot->getUses(), [&](OpOperand &use) {
    if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
            use.getOwner()))
      return true;
    auto store = dyn_cast<POP::StoreOp>(use.getOwner());
    if (store && store == packStore)
      return true;
    if (!store || write || store.getPtr() != slot.getResult() ||
        store->getBlock() != slot->getBlock() ||
        !plain(store.getIsVolatileAttr()) ||
        !plain(store.getIsNonTemporalAttr()) || store.getAlignmentAttr() ||
        store.getOrdering() != POP::AtomicOrdering::not_atomic)
      return false;
    write = store;
    return true;
  });
  Attribute value;
  if (!alone || !write || !matchPattern(write.getValue(), m_Constant(&value)))
    return {};
  return {write, value};
}

/// Writes the elements of `allocation` that are each written once, by a
/// store of a constant, by one copy from a constant table at the builder,
/// and erases their stores: a store per element leaves as many stores into
/// one allocation in one block, which LLVM's schedulers order pairwise.
/// Slots of another type than the allocation's, or used otherwise than by
/// their store and the pack's, keep their stores, which follow the copy.
/// Marks the positions copied in `copiedPositions`.
void copyConstantElements(OpBuilder &builder, Location loc,
                          const GatheredArray &array, Value allocation,
                          ArrayRef<POP::StackAllocationOp> slots,
                          ArrayRef<POP::StoreOp> packStores,
                          TargetInfoAttr target,
                          MutableArrayRef<bool> copiedPositions) {
  // Fewer constants than this keep their own stores.
  constexpr unsigned kMinConstants = 8;
  Type element = cast<PointerType>(array.slotType).getElementType();
  // A table of a builtin index holds the same words as scalars of index.
  SIMDType word = dyn_cast<SIMDType>(element);
  if (isa<IndexType>(element))
    word = SIMDType::get(builder.getContext(), 1, BROXDType::getIndex());
  if (!word || !word.getResolvedDType())
    return;
  std::optional<uint64_t> bytes =
      DataLayoutInterface::getTypeAllocSize(target, element);
  std::optional<uint64_t> wordBytes =
      DataLayoutInterface::getTypeAllocSize(target, word);
  if (!bytes || bytes != wordBytes || word.getResolvedSize() != 1)
    return;
  SIMDAttr zero = SIMDAttr::get(uint64_t(0), word);
  size_t count = array.coversAll ? slots.size() : array.positions.size();
  SmallVector<TypedAttr> words(count, zero);
  SmallVector<POP::StoreOp> copied;
  SmallVector<unsigned> positions;
  for (auto [rank, position] : llvm::enumerate(array.positions)) {
    POP::StackAllocationOp slot = slots[position];
    if (slot.getType() != array.slotType)
      continue;
    auto [write, value] = soleConstantStore(slot, packStores[position]);
    if (!write)
      continue;
    TypedAttr entry;
    if (auto simd = dyn_cast<SIMDAttr>(value); simd && simd.getType() == word)
      entry = simd;
    else if (auto integer = dyn_cast<IntegerAttr>(value);
             integer && isa<IndexType>(integer.getType()) &&
             isa<IndexType>(element))
      entry = SIMDAttr::get(static_cast<uint64_t>(integer.getInt()), word);
    if (!entry)
      continue;
    words[array.coversAll ? position : rank] = entry;
    copied.push_back(write);
    positions.push_back(position);
  }
  if (copied.size() < kMinConstants)
    return;
  for (unsigned position : positions)
    copiedPositions[position] = true;
  auto table = POP::GlobalConstantOp::create(
      builder, loc,
      POP::ArrayAttr::get(
          words, POP::ArrayType::get(static_cast<int64_t>(count), word)));
  Value source = POP::PointerBitcastOp::create(
      builder, loc, cast<PointerType>(allocation.getType()), table);
  Value length = index::ConstantOp::create(builder, loc, count * *bytes);
  POP::MemcpyOp::create(builder, loc, allocation, source, length,
                        /*isVolatile=*/false);
  for (POP::StoreOp store : copied)
    store->erase();
}

/// A loop at the builder over the indices from 0 up to `end`, carrying its
/// counter alone; `round` builds each round's work from the index.
HLCF::ForOp buildIndexLoop(OpBuilder &builder, Location loc, Value end,
                           function_ref<void(Value)> round) {
  Value zero = index::ConstantOp::create(builder, loc, 0);
  Value one = index::ConstantOp::create(builder, loc, 1);
  auto loop = HLCF::ForOp::create(
      builder, loc, TypeRange{}, zero, end, one, ValueRange{zero},
      HLCF::UnrollLevelAttr::kNone, HLCF::ForLoopBoundCmpPredicate::slt,
      HLCF::ForLoopIndVarCompute::add);
  OpBuilder::InsertionGuard guard(builder);
  Block *body = builder.createBlock(&loop.getBody());
  Value counter = body->addArgument(builder.getIndexType(), loc);
  round(counter);
  Value next = index::AddOp::create(builder, loc, counter, one);
  HLCF::ForYieldOp::create(builder, loc, next, ValueRange{}, ValueRange{});
  return loop;
}

/// A loop at the builder writing the address of each element of
/// `allocation` into the pack at its position, read from a constant table
/// unless element `i` is position `i`'s; returns the loop.
Operation *writeGatheredAddresses(OpBuilder &builder, Location loc,
                                  const GatheredArray &array, Value allocation,
                                  POP::StackAllocationOp pack, size_t size) {
  auto packPointer = cast<PointerType>(pack.getType());
  Value addresses = POP::PointerBitcastOp::create(
      builder, loc,
      PointerType::get(array.slotType, packPointer.getAddressSpace(),
                       /*isNonNull=*/false),
      pack.getResult());
  Value table;
  SIMDType word;
  if (!array.coversAll) {
    word = SIMDType::get(builder.getContext(), 1, BROXDType::getIndex());
    SmallVector<TypedAttr> words;
    words.reserve(array.positions.size());
    for (unsigned position : array.positions)
      words.push_back(SIMDAttr::get(position, word));
    auto constant = POP::GlobalConstantOp::create(
        builder, loc,
        POP::ArrayAttr::get(
            words, POP::ArrayType::get(
                       static_cast<int64_t>(array.positions.size()), word)));
    table = POP::PointerBitcastOp::create(
        builder, loc, PointerType::get(word, 0, /*isNonNull=*/false), constant);
  }
  Value end = index::ConstantOp::create(
      builder, loc, array.coversAll ? size : array.positions.size());
  return buildIndexLoop(builder, loc, end, [&](Value rank) {
    Value position = rank;
    if (table) {
      Value entry = POP::OffsetOp::create(builder, loc, table, rank);
      position = POP::CastToBuiltinOp::create(
          builder, loc, builder.getIndexType(), loadFrom(builder, loc, entry));
    }
    Value element = POP::OffsetOp::create(builder, loc, allocation, rank);
    Value address = POP::OffsetOp::create(builder, loc, addresses, position);
    POP::StoreOp::create(builder, loc, element, address, std::nullopt,
                         /*isVolatile=*/false, /*isNonTemporal=*/false,
                         POP::AtomicOrdering::not_atomic, StringAttr());
  });
}

/// The calls that end the values of `elements` (the elements of
/// `allocation`, by index), each element's last use and one call of one
/// function on each, become one loop calling it on each in the same order,
/// where they are one after another in `block` with nothing between them
/// but ends of lifetimes, which move after the loop: a call per element
/// would be as many blocks once each is inlined.
void loopDestructors(Block *block, Value allocation, ArrayRef<Value> elements) {
  SmallVector<CallOp> calls;
  for (Value element : elements) {
    // The element's last use, which ends it.
    Operation *lastUse = nullptr;
    for (Operation *user : element.getUsers()) {
      if (user->getBlock() != block)
        return;
      if (!lastUse || lastUse->isBeforeInBlock(user))
        lastUse = user;
    }
    auto found = dyn_cast_if_present<CallOp>(lastUse);
    if (!found || found->getNumOperands() != 1 || found->getNumRegions() != 0 ||
        llvm::any_of(found->getResults(),
                     [](Value result) { return !result.use_empty(); }) ||
        found.getOperand(0).getType() != allocation.getType() ||
        (!calls.empty() &&
         !OperationEquivalence::isEquivalentTo(
             found, calls.front(), OperationEquivalence::ignoreValueEquivalence,
             /*markEquivalent=*/nullptr,
             OperationEquivalence::IgnoreLocations)))
      return;
    calls.push_back(found);
  }
  if (calls.size() < 2)
    return;
  // The calls in the block's order, by element index: ascending or
  // descending.
  bool descending = calls.back()->isBeforeInBlock(calls.front());
  Operation *first = descending ? calls.back() : calls.front();
  Operation *last = descending ? calls.front() : calls.back();
  llvm::SmallPtrSet<Operation *, 32> chain(llvm::from_range, calls);
  SmallVector<Operation *> between;
  size_t next = descending ? calls.size() - 1 : 0;
  for (Operation *op = first;; op = op->getNextNode()) {
    if (chain.contains(op)) {
      if (op != calls[next].getOperation())
        return;
      next = descending ? next - 1 : next + 1;
    } else if (isa<POP::StackAllocLifetimeEndOp>(op)) {
      between.push_back(op);
    } else {
      return;
    }
    if (op == last)
      break;
  }

  Location loc = first->getLoc();
  OpBuilder builder(last->getNextNode());
  Value end = index::ConstantOp::create(builder, loc, calls.size());
  Operation *loop = buildIndexLoop(builder, loc, end, [&](Value turn) {
    Value index = turn;
    if (descending) {
      Value top = index::ConstantOp::create(builder, loc, calls.size() - 1);
      index = index::SubOp::create(builder, loc, top, turn);
    }
    IRMapping mapping;
    mapping.map(calls.front().getOperand(0),
                POP::OffsetOp::create(builder, loc, allocation, index));
    builder.clone(*calls.front(), mapping);
  });
  Operation *after = loop;
  for (Operation *op : between) {
    op->moveAfter(after);
    after = op;
  }
  for (CallOp call : calls)
    call->erase();
}

/// Puts a barrier before every `kElementGroup`-th element written by code
/// of its own rather than by a table, in the block's order.
void separateElementGroups(ArrayRef<GatheredArray> arrays,
                           ArrayRef<Operation *> elementOps,
                           ArrayRef<bool> copied) {
  SmallVector<Operation *> written;
  for (const GatheredArray &array : arrays)
    for (unsigned position : array.positions)
      if (!copied[position] && elementOps[position])
        written.push_back(elementOps[position]);
  if (written.size() < 2 * kElementGroup)
    return;
  llvm::sort(written,
             [](Operation *a, Operation *b) { return a->isBeforeInBlock(b); });
  OpBuilder builder(written.front()->getContext());
  for (size_t at = kElementGroup; at < written.size(); at += kElementGroup) {
    builder.setInsertionPoint(written[at]);
    createBarrier(builder, written[at]->getLoc());
  }
}

/// Splits each array holding at least two groups of elements built by code
/// of their own into arrays of one group each, in the order of their
/// positions: InstCombine walks every user of an allocation whenever one of
/// them goes, so one allocation of n such elements, each leaving an address
/// of its own behind, costs it the square of n. Returns whether it split
/// one.
bool splitWrittenArrays(SmallVectorImpl<GatheredArray> &arrays,
                        ArrayRef<POP::StackAllocationOp> slots,
                        ArrayRef<POP::StoreOp> packStores) {
  SmallVector<GatheredArray> split;
  bool any = false;
  for (GatheredArray &array : arrays) {
    size_t written = llvm::count_if(array.positions, [&](unsigned position) {
      return !soleConstantStore(slots[position], packStores[position]).first;
    });
    if (written < 2 * kElementGroup) {
      split.push_back(std::move(array));
      continue;
    }
    any = true;
    ArrayRef<unsigned> positions(array.positions);
    for (size_t at = 0; at < positions.size(); at += kElementGroup)
      split.push_back(
          {array.slotType,
           SmallVector<unsigned>(positions.slice(
               at, std::min<size_t>(kElementGroup, positions.size() - at))),
           /*coversAll=*/false});
  }
  arrays = std::move(split);
  return any;
}

/// The stack slots of a large pack's elements, built at a call one slot
/// each, become one allocation, and the pack's pointers to them are written
/// by a loop: an address written per element is n stores in one block,
/// whose scheduling LLVM costs n * n, where the loop leaves one store per
/// element, the element's own.
void gatherPackElements(FuncOp function, TargetInfoAttr target,
                        uint32_t sizeLimit) {
  // Fewer elements than this are not worth a loop.
  constexpr unsigned kMinElements = 32;
  // The barriers only keep a CPU's schedulers from ordering each store after
  // every one before it; accelerator back ends may not take assembly.
  bool barriers = !target || !target.getTriple().isGPU();
  SmallVector<POP::StackAllocationOp> packs;
  function.walk([&](POP::StackAllocationOp allocation) {
    auto pointer = cast<PointerType>(allocation.getType());
    StructType pack = getIfParamPack(pointer.getElementType());
    auto count = dyn_cast_if_present<IntegerAttr>(allocation.getCountAttr());
    if (pack && pack.getNumElements() &&
        *pack.getNumElements() >= kMinElements && count &&
        count.getValue() == 1 &&
        !lowerPointerType(pointer, target, sizeLimit, /*isCABI=*/false))
      packs.push_back(allocation);
  });
  auto plain = [](Attribute flag) {
    auto value = dyn_cast_if_present<BoolAttr>(flag);
    return value && !value.getValue();
  };
  for (POP::StackAllocationOp pack : packs) {
    Block *block = pack->getBlock();
    auto packPointer = cast<PointerType>(pack.getType());
    size_t size =
        *getIfParamPack(packPointer.getElementType()).getNumElements();
    // The store of each element's address and the element's slot, by
    // position.
    SmallVector<POP::StoreOp> stores(size);
    SmallVector<POP::StackAllocationOp> slots(size);
    bool matched = true;
    for (Operation *user : pack->getUsers()) {
      auto gep = dyn_cast<StructGEPOp>(user);
      if (!gep)
        continue;
      auto index = dyn_cast_if_present<IntegerAttr>(gep.getIndexAttr());
      auto store = gep->hasOneUse()
                       ? dyn_cast<POP::StoreOp>(*gep->getUsers().begin())
                       : POP::StoreOp();
      if (!index || !store || store.getPtr() != gep.getResult() ||
          index.getValue().getZExtValue() >= size ||
          store->getBlock() != block || !plain(store.getIsVolatileAttr()) ||
          !plain(store.getIsNonTemporalAttr()) ||
          store.getOrdering() != POP::AtomicOrdering::not_atomic) {
        matched = false;
        break;
      }
      uint64_t position = index.getValue().getZExtValue();
      auto slot = store.getValue().getDefiningOp<POP::StackAllocationOp>();
      if (stores[position] || (slot && slot->getBlock() != block)) {
        matched = false;
        break;
      }
      stores[position] = store;
      slots[position] = slot;
    }
    // An element that is no slot of its own here (a constant's address)
    // keeps its store.
    SmallVector<POP::StackAllocationOp> gathered(
        llvm::make_filter_range(slots, [](POP::StackAllocationOp slot) {
          return static_cast<bool>(slot);
        }));
    if (!matched || llvm::is_contained(stores, POP::StoreOp()) ||
        gathered.size() < kMinElements)
      continue;
    // Each slot given to the pack once, of one element, its lifetime
    // marked in this block alone.
    llvm::SmallPtrSet<Operation *, 32> seen;
    for (POP::StackAllocationOp slot : gathered) {
      auto count = dyn_cast_if_present<IntegerAttr>(slot.getCountAttr());
      if (!seen.insert(slot).second || !count || count.getValue() != 1 ||
          llvm::any_of(slot->getUsers(), [&](Operation *user) {
            return isa<POP::StackAllocLifetimeStartOp,
                       POP::StackAllocLifetimeEndOp>(user) &&
                   (user->getNumOperands() != 1 || user->getBlock() != block);
          })) {
        matched = false;
        break;
      }
    }
    if (!matched)
      continue;
    SmallVector<GatheredArray> arrays =
        layOutGatheredSlots(slots, gathered, target, kMinElements);
    if (arrays.empty())
      continue;
    bool split = splitWrittenArrays(arrays, slots, stores);

    Operation *firstSlot = nullptr, *lastStore = stores.front();
    for (const GatheredArray &array : arrays)
      for (unsigned position : array.positions)
        if (!firstSlot || slots[position]->isBeforeInBlock(firstSlot))
          firstSlot = slots[position];
    for (POP::StoreOp store : stores)
      if (lastStore->isBeforeInBlock(store))
        lastStore = store;
    // The pack is read only once its addresses are all written.
    if (llvm::any_of(pack->getUsers(), [&](Operation *user) {
          if (isa<StructGEPOp, POP::StackAllocLifetimeStartOp>(user))
            return false;
          Operation *here = block->findAncestorOpInBlock(*user);
          return !here || here->isBeforeInBlock(lastStore);
        }))
      continue;

    Location loc = pack.getLoc();
    OpBuilder builder(firstSlot);
    SmallVector<Value> elements;
    SmallVector<bool> copied(size, false);
    for (const GatheredArray &array : arrays) {
      elements.push_back(allocateGatheredArray(builder, loc, array, slots));
      copyConstantElements(builder, loc, array, elements.back(), slots, stores,
                           target, copied);
    }

    builder.setInsertionPointAfter(lastStore);
    Operation *after = nullptr;
    for (auto [array, allocation] : llvm::zip_equal(arrays, elements)) {
      // The loops of one group each, unrolled, would be one run of stores
      // into the pack.
      if (split && barriers)
        createBarrier(builder, loc);
      after =
          writeGatheredAddresses(builder, loc, array, allocation, pack, size);
    }
    SmallVector<bool> isGathered(size, false);
    for (const GatheredArray &array : arrays)
      for (unsigned position : array.positions)
        isGathered[position] = true;
    // A loop over every position writes each one first: the elements that
    // are no gathered slot write theirs again after it.
    bool coversAll = arrays.size() == 1 && arrays.front().coversAll;
    for (auto [store, gatheredHere] : llvm::zip_equal(stores, isGathered)) {
      Operation *gep = store.getPtr().getDefiningOp();
      if (!gatheredHere) {
        if (coversAll) {
          gep->moveAfter(after);
          store->moveAfter(gep);
          after = store;
        }
        continue;
      }
      store->erase();
      gep->erase();
    }
    // Where each gathered element's slot was, by position.
    SmallVector<Operation *> elementOps(size, nullptr);
    for (auto [array, allocation] : llvm::zip_equal(arrays, elements)) {
      SmallVector<Value> replaced;
      for (auto [rank, position] : llvm::enumerate(array.positions)) {
        POP::StackAllocationOp slot = slots[position];
        builder.setInsertionPoint(slot);
        Value index = index::ConstantOp::create(
            builder, slot.getLoc(), array.coversAll ? position : rank);
        Value element =
            POP::OffsetOp::create(builder, slot.getLoc(), allocation, index);
        if (slot.getType() != array.slotType)
          element = POP::PointerBitcastOp::create(builder, slot.getLoc(),
                                                  slot.getType(), element);
        slot.getResult().replaceAllUsesWith(element);
        slot->erase();
        replaced.push_back(element);
        elementOps[position] = element.getDefiningOp();
      }
      if (replaced.size() == (array.coversAll ? size : array.positions.size()))
        loopDestructors(block, allocation, replaced);
    }
    if (barriers)
      separateElementGroups(arrays, elementOps, copied);
  }
}

struct LowerArgConventionsPass
    : BROX::impl::LowerArgConventionsBase<LowerArgConventionsPass> {
  using LowerArgConventionsBase::LowerArgConventionsBase;

  void runOnOperation() override {
    if (failed(lowerFuncOp(getOperation(), memToRegSizeLimit)))
      signalPassFailure();
  }

  static LogicalResult lowerFuncOp(FuncOp function, uint32_t sizeLimit);
};

LogicalResult LowerArgConventionsPass::lowerFuncOp(FuncOp function,
                                                   uint32_t sizeLimit) {
  MLIRContext *context = function.getContext();
  FuncType oldType = function.getFuncTypeGenerator().getBody();
  TargetInfoAttr target = lookupTargetInfo(function);
  DebugInfo::DISubprogramAttr scope = DebugInfo::extractScope(function);
  auto setSignature = [&](FuncType type, ArrayRef<Attribute> metadata) {
    function.setFuncTypeGenerator(
        FuncTypeGeneratorType::get({}, type, Attribute()));
    function.setLLVMArgMetadataAttr(ArrayAttr::get(context, metadata));
  };

  if (function.getBodyRegion().empty()) {
    DeclarationTransform transform(target, scope, sizeLimit, function);
    TransformResult result = lowerSignature(oldType, 0, transform);
    setSignature(buildLoweredType(oldType, transform.argumentTypes, result),
                 transform.argMetadata);
    return failure(transform.failed);
  }

  Block *entry = &function.getBodyRegion().front();
  FuncTransform transform(target, scope, sizeLimit, function, entry,
                          function.getLLVMArgMetadata().getValue());
  TransformResult result = lowerSignature(oldType, 0, transform);
  setSignature(buildLoweredType(oldType, entry->getArgumentTypes(), result),
               transform.argMetadata);
  if (result.slotFlags != 0)
    rewriteReturns(
        function, result, transform,
        bitEnumContainsAll(oldType.getFnEffects(), FnEffects::throws));
  if (transform.failed)
    return failure();

  SmallVector<Operation *> calls;
  function.walk([&](Operation *op) {
    if (isa<CallOp, CallIndirectOp, POP::ExternalCallOp, CO::InvokeOp,
            CO::HotInvokeOp>(op))
      calls.push_back(op);
  });
  // The calls' target is the function's.
  LoweredCallees lowered(target);
  for (Operation *call : calls) {
    if (auto direct = dyn_cast<CallOp>(call))
      lowerCallOpImpl(call, direct.getCalleeType().getInstantiatedBody(), scope,
                      sizeLimit, &lowered);
    // A coroutine is started with the arguments its callee now takes; the
    // callee's own type follows with the replacement below.
    else if (isa<CO::InvokeOp, CO::HotInvokeOp>(call))
      lowerCallOpImpl(call,
                      cast<FuncTypeGeneratorType>(
                          cast<TypedAttr>(call->getAttr("callee")).getType())
                          .getInstantiatedBody(),
                      scope, sizeLimit);
    else if (auto indirect = dyn_cast<CallIndirectOp>(call))
      lowerCallOpImpl(
          call,
          cast<FuncTypeGeneratorType>(indirect.getCallee().getType()).getBody(),
          scope, sizeLimit);
    else
      flattenExternalCallPacks(call);
  }

  splitPackLoads(function, target, sizeLimit);
  gatherPackElements(function, target, sizeLimit);

  AttrTypeReplacer replacer;
  replacer.addReplacement([&](FuncType type) -> std::optional<Type> {
    return lowerFuncType(type, target, scope, sizeLimit);
  });
  replacer.addReplacement([&](TypeParamAttr attr) -> std::optional<Attribute> {
    Type representation = attr.getMlirType();
    return TypeParamAttr::get(context, representation, representation,
                              TypeType::get(context));
  });
  // Both replacements depend on the value alone (the target, scope and size
  // limit are the function's), and this walk erases nothing: an op holding
  // what one left unchanged holds nothing to lower.
  Q::UnchangedOps unchanged;
  function->walk([&](Operation *op) {
    Q::replaceElementsIn(replacer, op, /*replaceAttrs=*/true,
                         /*replaceLocs=*/false, /*replaceTypes=*/true,
                         &unchanged);
    Q::replaceNonSourceLocationsIn(replacer, op);
  });
  return success();
}

} // namespace

std::unique_ptr<Pass> BROX::createLowerArgConventions() {
  return std::make_unique<LowerArgConventionsPass>();
}
