//===- StackReuse.cpp - Stack slots that repeat another slot's value ------===//
//
// A scan in program order tracks which value each stack slot holds. A load
// from a slot whose value a dominating slot of the same type already holds
// reads that slot instead; a slot left without loads disappears with its
// stores, address derivations and its names in lifetime markers. With a
// target, stack copies of large constant arrays that are only read become
// reads of one global constant.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "StackSlots.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/Transforms/PassOptions.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Dominance.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"

#include <functional>
#include <unordered_map>

namespace Q::BROX {
#define GEN_PASS_DEF_STACKREUSE
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;

static constexpr const char *kDebugType = "stack-reuse";

/// The debug stream with the line's prefix, or null when debug output of
/// this pass is off.
static llvm::raw_ostream *debugLine() {
  if (!isDebugOutputEnabled(kDebugType, 0))
    return nullptr;
  return &(llvm::dbgs() << kDebugType << ": ");
}

namespace {

struct FunctionRunInfo {
  DominanceInfo &dominance;
  TargetInfoAttr target;
  unsigned erasedOps = 0;
  unsigned elidedAllocs = 0;
};

/// What a slot holds at a point of the scan: the value last stored whole
/// into it (null before any store) or an opaque number for contents the scan
/// cannot name.
using PotentialValue = SmartVariant<Value, unsigned>;

struct PotentialValueHash {
  size_t operator()(const PotentialValue &pv) const {
    if (const unsigned *opaque = pv.getIf<unsigned>())
      return static_cast<size_t>(*opaque) * 37;
    return llvm::hash_value(pv.get<Value>().getAsOpaquePointer());
  }
};

struct PotentialValueEqual {
  bool operator()(const PotentialValue &lhs, const PotentialValue &rhs) const {
    if (lhs.is<unsigned>() != rhs.is<unsigned>())
      return false;
    if (lhs.is<unsigned>())
      return lhs.get<unsigned>() == rhs.get<unsigned>();
    return lhs.get<Value>() == rhs.get<Value>();
  }
};

using PointerTable = llvm::DenseMap<Value, StackAllocationOp>;
using StoreNesting =
    llvm::DenseMap<Operation *, llvm::SmallVector<StackAllocationOp, 2>>;
using HolderSet = llvm::SetVector<Operation *>;
using ReuseTable =
    llvm::MapVector<Operation *, llvm::SmallPtrSet<Operation *, 1>>;

/// The tables of one scan or processing walk of a region.
struct ScanState {
  ScanState(PointerTable &pointers, StoreNesting &storeNesting,
            ReuseTable &reuse, DominanceInfo &dominance)
      : pointers(pointers), storeNesting(storeNesting), reuse(reuse),
        dominance(dominance) {}

  PointerTable &pointers;
  StoreNesting &storeNesting;
  ReuseTable &reuse;
  DominanceInfo &dominance;
  llvm::DenseMap<Operation *, PotentialValue> contents;
  llvm::DenseMap<Operation *, PotentialValue> loads;
  std::unordered_map<PotentialValue, HolderSet, PotentialValueHash,
                     PotentialValueEqual>
      holders;
  unsigned opaqueCounter = 0;
  /// Set for the processing walk, which redirects loads.
  bool rewrite = false;

  /// Every candidate holds the null value.
  void reset(llvm::ArrayRef<StackAllocationOp> candidates) {
    contents.clear();
    loads.clear();
    holders.clear();
    opaqueCounter = 0;
    for (StackAllocationOp alloc : candidates) {
      contents.insert_or_assign(alloc, PotentialValue(Value()));
      holders[PotentialValue(Value())].insert(alloc);
    }
  }

  void setContents(Operation *alloc, PotentialValue pv) {
    auto it = contents.find(alloc);
    holders[it->second].remove(alloc);
    holders[pv].insert(alloc);
    it->second = std::move(pv);
  }

  void markOpaque(llvm::ArrayRef<StackAllocationOp> allocs) {
    for (StackAllocationOp alloc : allocs)
      setContents(alloc, PotentialValue(++opaqueCounter));
  }
};

} // namespace

static void runStackReuseOnRegion(Region &region, FunctionRunInfo &info);

static bool isAddressDerivation(Operation *op) {
  return llvm::isa<ArrayGEPOp, StructGEPOp, OffsetOp, PointerBitcastOp>(op);
}

static bool isLifetimeMarker(Operation *op) {
  return llvm::isa<StackAllocLifetimeStartOp, StackAllocLifetimeEndOp>(op);
}

static bool hasCountOne(StackAllocationOp alloc) {
  auto count = llvm::dyn_cast_if_present<IntegerAttr>(alloc.getCountAttr());
  return count && count.getValue() == 1;
}

/// Whether the scan sees `user` as it sees `alloc`: joined to the slot's
/// block through structured control flow only, and in the first block of
/// every region on the way, the only block the scan reads.
static bool isScannedUser(StackAllocationOp alloc, Operation *user) {
  Operation *scope = alloc->getParentOp();
  for (Block *block = user->getBlock();;) {
    Region *region = block->getParent();
    if (&region->front() != block)
      return false;
    Operation *parent = region->getParentOp();
    if (parent == scope)
      return true;
    if (!parent || !llvm::isa<HLCF::ControlFlowNode>(parent) ||
        !parent->getBlock())
      return false;
    block = parent->getBlock();
  }
}

/// Follows the addresses derived from `alloc`, entering each in `pointers`,
/// and tells whether every use is one that the scan understands. `stores`
/// receives the operations holding the blocks of the slot's stores and
/// lifetime markers.
static bool doesNotEscape(StackAllocationOp alloc, PointerTable &pointers,
                          llvm::SetVector<Operation *> &stores) {
  if (&alloc->getBlock()->getParent()->front() != alloc->getBlock()) {
    if (llvm::raw_ostream *os = debugLine())
      *os << alloc << ": escapes: not in the first block of its region\n";
    return false;
  }
  llvm::SmallVector<Operation *> work{alloc};
  while (!work.empty()) {
    Operation *address = work.pop_back_val();
    Value result = address->getResult(0);
    pointers.try_emplace(result, alloc);
    for (OpOperand &use : result.getUses()) {
      Operation *user = use.getOwner();
      bool accepted = false;
      if (isScannedUser(alloc, user)) {
        if (auto store = llvm::dyn_cast<StoreOp>(user)) {
          accepted = store.getValue() != result &&
                     !isVolatileFlag(store.getIsVolatileAttr());
          if (accepted)
            stores.insert(user->getParentOp());
        } else if (auto load = llvm::dyn_cast<LoadOp>(user)) {
          accepted = !isVolatileFlag(load.getIsVolatileAttr());
        } else if (isAddressDerivation(user) && use.getOperandNumber() == 0) {
          accepted = true;
          work.push_back(user);
        } else if (isLifetimeMarker(user)) {
          accepted = true;
          stores.insert(user->getParentOp());
        }
      }
      if (!accepted) {
        if (llvm::raw_ostream *os = debugLine())
          *os << alloc << ": escapes at " << *user << "\n";
        return false;
      }
    }
  }
  return true;
}

/// The escape analysis: the slots of `region` whose addresses stay where
/// the scan follows them, in walk order. Regions of operations that are not
/// structured control flow get a region run of their own.
static llvm::SmallVector<StackAllocationOp>
runAnalysis(Region &region, FunctionRunInfo &info, PointerTable &pointers,
            StoreNesting &storeNesting) {
  llvm::SmallVector<StackAllocationOp> candidates;
  region.walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (auto alloc = llvm::dyn_cast<StackAllocationOp>(op)) {
      llvm::SetVector<Operation *> stores;
      if (!doesNotEscape(alloc, pointers, stores))
        return WalkResult::advance();
      if (llvm::raw_ostream *os = debugLine())
        *os << alloc << " doesn't escape\n";
      candidates.push_back(alloc);
      Operation *scope = alloc->getParentOp();
      llvm::SetVector<Operation *> nesting;
      for (Operation *parent : stores)
        for (; parent && parent != scope; parent = parent->getParentOp())
          nesting.insert(parent);
      for (Operation *parent : nesting)
        storeNesting[parent].push_back(alloc);
      return WalkResult::advance();
    }
    if (op->getNumRegions() != 0 && !llvm::isa<HLCF::ControlFlowNode>(op)) {
      for (Region &nested : op->getRegions())
        runStackReuseOnRegion(nested, info);
      return WalkResult::skip();
    }
    return WalkResult::advance();
  });
  return candidates;
}

/// The slot that serves a load from `alloc` holding `pv`: the dominating
/// holder of the value that is still live, of the same type and of one
/// element as `alloc`; `alloc` itself when there is none.
static StackAllocationOp mostDominatingAlloc(DominanceInfo &dominance,
                                             StackAllocationOp alloc,
                                             const PotentialValue &pv,
                                             const HolderSet &holders) {
  // Never-stored slots hold nothing that another slot could repeat.
  if (const Value *value = pv.getIf<Value>(); value && !*value)
    return alloc;
  if (!hasCountOne(alloc))
    return alloc;
  StackAllocationOp candidate = alloc;
  for (Operation *op : holders) {
    auto holder = llvm::cast<StackAllocationOp>(op);
    if (holder.getType() != alloc.getType() || !hasCountOne(holder) ||
        !dominance.properlyDominates(holder.getOperation(),
                                     candidate.getOperation()))
      continue;
    Operation *end = nullptr;
    for (Operation *user : holder->getUsers())
      if (llvm::isa<StackAllocLifetimeEndOp>(user)) {
        end = user;
        break;
      }
    if (!end || !dominance.properlyDominates(end, candidate.getOperation()))
      candidate = holder;
  }
  return candidate;
}

/// Rebuilds the address of `load` on top of `reuse` in place of `alloc`,
/// cloning the derivations between them immediately before the load.
static void redirectLoad(LoadOp load, StackAllocationOp alloc,
                         StackAllocationOp reuse) {
  OpBuilder builder(load);
  OpOperand *operand = &load->getOpOperand(0);
  while (operand->get().getDefiningOp() != alloc.getOperation()) {
    Operation *clone = builder.clone(*operand->get().getDefiningOp());
    builder.setInsertionPoint(clone);
    operand->set(clone->getResult(0));
    operand = &clone->getOpOperand(0);
  }
  operand->set(reuse.getResult());
}

static StackAllocationOp lookupAlloc(ScanState &state, Value address) {
  auto it = state.pointers.find(address);
  if (it == state.pointers.end() || !state.contents.count(it->second))
    return {};
  return it->second;
}

static void scanLoad(ScanState &state, LoadOp load) {
  Value address = load.getPtr();
  StackAllocationOp alloc = lookupAlloc(state, address);
  if (!alloc)
    return;
  PotentialValue pv = state.contents.find(alloc)->second;
  const HolderSet &holders = state.holders[pv];
  auto entry = state.reuse.find(alloc);
  if (state.rewrite) {
    if (entry != state.reuse.end()) {
      StackAllocationOp reuse =
          mostDominatingAlloc(state.dominance, alloc, pv, holders);
      if (reuse == alloc)
        llvm::report_fatal_error("was supposed to be elidable");
      redirectLoad(load, alloc, reuse);
    }
  } else {
    StackAllocationOp serving =
        mostDominatingAlloc(state.dominance, alloc, pv, holders);
    if (serving != alloc && entry != state.reuse.end())
      entry->second.insert(serving);
    else if (entry != state.reuse.end())
      state.reuse.erase(entry);
  }
  if (address == alloc.getResult())
    state.loads.insert_or_assign(load, pv);
}

static void scanStore(ScanState &state, StoreOp store) {
  StackAllocationOp alloc = lookupAlloc(state, store.getPtr());
  if (!alloc)
    return;
  if (store.getPtr() != alloc.getResult()) {
    state.setContents(alloc, PotentialValue(++state.opaqueCounter));
    return;
  }
  Value stored = store.getValue();
  // A copy between slots holds what the source slot held.
  if (auto load = stored.getDefiningOp<LoadOp>())
    if (auto it = state.loads.find(load); it != state.loads.end()) {
      state.setContents(alloc, it->second);
      return;
    }
  state.setContents(alloc, PotentialValue(stored));
}

/// The scan (and, with `state.rewrite`, the processing walk) of the first
/// block of `region`.
static void scanRegion(Region &region, ScanState &state) {
  if (region.empty())
    return;
  for (Operation &op : llvm::make_early_inc_range(region.front())) {
    if (auto load = llvm::dyn_cast<LoadOp>(op)) {
      scanLoad(state, load);
    } else if (auto store = llvm::dyn_cast<StoreOp>(op)) {
      scanStore(state, store);
    } else if (isLifetimeMarker(&op)) {
      // A slot's contents do not outlive its lifetime.
      llvm::SmallVector<StackAllocationOp> marked;
      for (Value operand : op.getOperands())
        if (StackAllocationOp alloc = lookupAlloc(state, operand))
          marked.push_back(alloc);
      state.markOpaque(marked);
    } else if (op.getNumRegions() != 0 &&
               llvm::isa<HLCF::ControlFlowNode>(op)) {
      llvm::SmallVector<StackAllocationOp, 2> variant;
      if (auto it = state.storeNesting.find(&op);
          it != state.storeNesting.end())
        variant = it->second;
      for (Region &nested : op.getRegions()) {
        state.markOpaque(variant);
        scanRegion(nested, state);
      }
      state.markOpaque(variant);
    }
  }
}

/// Takes `alloc` out of `marker`; the marker goes when it names nothing.
static void dropFromMarker(Operation *marker, Value alloc, unsigned &erased) {
  for (OpOperand &operand : marker->getOpOperands())
    if (operand.get() == alloc) {
      marker->eraseOperand(operand.getOperandNumber());
      break;
    }
  if (marker->getNumOperands() == 0) {
    marker->erase();
    ++erased;
  }
}

/// Erases `alloc` and what uses its address: stores, derivations and its
/// names in lifetime markers.
static unsigned eraseAllocation(StackAllocationOp alloc) {
  unsigned erased = 0;
  llvm::SmallVector<Operation *> stack{alloc};
  while (!stack.empty()) {
    Operation *op = stack.pop_back_val();
    for (Value result : op->getResults())
      for (OpOperand &use : llvm::make_early_inc_range(result.getUses())) {
        if (isLifetimeMarker(use.getOwner()))
          dropFromMarker(use.getOwner(), result, erased);
        else
          stack.push_back(use.getOwner());
      }
    op->dropAllUses();
    op->erase();
    ++erased;
  }
  return erased;
}

static void
optimizeReadOnlyMemory(Region &region, FunctionRunInfo &info,
                       llvm::ArrayRef<StackAllocationOp> candidates);

static void runStackReuseOnRegion(Region &region, FunctionRunInfo &info) {
  PointerTable pointers;
  StoreNesting storeNesting;
  llvm::SmallVector<StackAllocationOp> candidates =
      runAnalysis(region, info, pointers, storeNesting);

  ReuseTable reuse;
  for (StackAllocationOp alloc : candidates) {
    pointers.try_emplace(alloc.getResult(), alloc);
    reuse[alloc];
  }
  ScanState state(pointers, storeNesting, reuse, info.dominance);
  state.reset(candidates);
  scanRegion(region, state);

  // A slot whose contents serve another stays.
  llvm::SmallPtrSet<Operation *, 8> serving;
  for (auto &entry : reuse)
    serving.insert(entry.second.begin(), entry.second.end());
  for (Operation *op : serving)
    reuse.erase(op);

  state.reset(candidates);
  state.rewrite = true;
  scanRegion(region, state);

  info.elidedAllocs += reuse.size();
  llvm::DenseSet<Operation *> elided;
  for (auto &entry : reuse) {
    elided.insert(entry.first);
    info.erasedOps +=
        eraseAllocation(llvm::cast<StackAllocationOp>(entry.first));
  }

  if (!info.target)
    return;
  llvm::SmallVector<StackAllocationOp> remaining;
  for (StackAllocationOp alloc : candidates)
    if (!elided.contains(alloc))
      remaining.push_back(alloc);
  optimizeReadOnlyMemory(region, info, remaining);
}

//===----------------------------------------------------------------------===//
// Constant arrays copied to the stack
//===----------------------------------------------------------------------===//

/// Element types whose constants a global can hold as they are.
static bool isSupportedElementType(Type type) {
  if (!type)
    return false;
  if (llvm::isa<IntegerType, FloatType>(type))
    return true;
  if (auto simd = llvm::dyn_cast<SIMDType>(type))
    return simd.getResolvedSize() == 1;
  if (auto structType = llvm::dyn_cast<StructType>(type)) {
    if (structType.getIsParamPack())
      return false;
    std::optional<llvm::SmallVector<Type>> elements =
        structType.getElementTypes();
    return elements && llvm::all_of(*elements, isSupportedElementType);
  }
  return false;
}

/// Whether a store other than `store` writes through `alloc`'s address or
/// one derived from it.
static bool hasOtherStores(StackAllocationOp alloc, StoreOp store) {
  llvm::SmallVector<Value> work{alloc.getResult()};
  while (!work.empty()) {
    Value address = work.pop_back_val();
    for (Operation *user : address.getUsers()) {
      if (auto other = llvm::dyn_cast<StoreOp>(user)) {
        if (other != store && other.getPtr() == address)
          return true;
      } else if (isAddressDerivation(user)) {
        work.push_back(user->getResult(0));
      }
    }
  }
  return false;
}

/// The slots of `constant`'s array that can read a global instead.
static llvm::SetVector<StackAllocationOp>
acceptedSlots(ParamConstantOp constant, FunctionRunInfo &info,
              const llvm::DenseSet<Operation *> &candidates) {
  llvm::SetVector<StackAllocationOp> accepted;
  auto arrayType = llvm::cast<POP::ArrayType>(constant.getType());
  std::optional<uint64_t> size = arrayType.getTypeSize(info.target);
  if (!size ||
      *size < BROXPassCLOptions::passOptions().globalConstantThreshold) {
    if (llvm::raw_ostream *os = debugLine())
      *os << constant
          << " constant is too small to be optimized to global constant\n";
    return accepted;
  }
  if (!isSupportedElementType(arrayType.getElementType())) {
    if (llvm::raw_ostream *os = debugLine())
      *os << constant
          << " constant's element type is not supported (size = " << *size
          << ")\n";
    return accepted;
  }
  Type globalType = PointerType::get(constant.getType(), 0, false);
  for (OpOperand &use : constant->getUses()) {
    auto store = llvm::dyn_cast<StoreOp>(use.getOwner());
    if (!store)
      continue;
    if (use.getOperandNumber() != 0)
      llvm::report_fatal_error("Unexpected use of a constant in StoreOp");
    auto slot = store.getPtr().getDefiningOp<StackAllocationOp>();
    if (!slot || !candidates.contains(slot)) {
      if (llvm::raw_ostream *os = debugLine()) {
        *os << constant << " constant is stored into escaping stack allocation";
        if (slot)
          *os << " " << slot;
        *os << "\n";
      }
      return accepted;
    }
    // The global replaces the slot's address, so it must be of one element
    // and of the global's type.
    if (!hasCountOne(slot) || slot.getType() != globalType) {
      if (llvm::raw_ostream *os = debugLine())
        *os << constant
            << " constant is stored into stack allocation of another shape: "
            << slot << "\n";
      return accepted;
    }
    if (hasOtherStores(slot, store)) {
      if (llvm::raw_ostream *os = debugLine())
        *os << constant
            << " constant is stored into stack allocation with other stores: "
            << slot << "\n";
      return accepted;
    }
    if (llvm::raw_ostream *os = debugLine())
      *os << constant << " constant can be optimized to global constant\n";
    accepted.insert(slot);
  }
  return accepted;
}

/// Constant arrays that `region`'s candidate slots only copy and read become
/// global constants. The walk stays out of regions that had runs of their
/// own.
static void
optimizeReadOnlyMemory(Region &region, FunctionRunInfo &info,
                       llvm::ArrayRef<StackAllocationOp> candidates) {
  llvm::DenseSet<Operation *> candidateSet;
  for (StackAllocationOp alloc : candidates)
    candidateSet.insert(alloc);

  llvm::MapVector<ParamConstantOp, llvm::SetVector<StackAllocationOp>>
      constants;
  region.walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (op->getNumRegions() != 0 && !llvm::isa<HLCF::ControlFlowNode>(op))
      return WalkResult::skip();
    auto constant = llvm::dyn_cast<ParamConstantOp>(op);
    if (!constant || !llvm::isa<POP::ArrayType>(constant.getType()))
      return WalkResult::advance();
    llvm::SetVector<StackAllocationOp> slots =
        acceptedSlots(constant, info, candidateSet);
    if (!slots.empty())
      constants.insert({constant, std::move(slots)});
    return WalkResult::advance();
  });

  for (auto &[constant, slots] : constants) {
    ImplicitLocOpBuilder builder(constant.getLoc(), constant->getBlock(),
                                 std::next(constant->getIterator()));
    auto global = GlobalConstantOp::create(
        builder, llvm::cast<TypedAttr>(constant.getValue()));
    for (StackAllocationOp slot : slots) {
      for (OpOperand &use :
           llvm::make_early_inc_range(slot.getResult().getUses())) {
        Operation *user = use.getOwner();
        if (isLifetimeMarker(user)) {
          dropFromMarker(user, slot.getResult(), info.erasedOps);
        } else if (auto store = llvm::dyn_cast<StoreOp>(user);
                   store && store.getValue() == constant.getResult()) {
          store->erase();
          ++info.erasedOps;
        }
      }
      slot.getResult().replaceAllUsesWith(global.getResult());
      slot->erase();
      ++info.erasedOps;
    }
    // Other users keep the constant.
    if (constant->use_empty()) {
      constant->erase();
      ++info.erasedOps;
    }
  }
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

namespace {

class StackReuse : public Q::BROX::impl::StackReuseBase<StackReuse> {
public:
  void runOnOperation() override {
    FuncOp func = getOperation();
    FunctionRunInfo info{getAnalysis<DominanceInfo>(), lookupTargetInfo(func)};
    runStackReuseOnRegion(func.getBodyRegion(), info);
    // Assigned, not counted: the MLIR library behind statistics is built
    // without them, so their counting operations read storage it never set
    // up.
    numErasedOps = info.erasedOps;
    numElidedVars = info.elidedAllocs;
  }
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createStackReuse() {
  return std::make_unique<StackReuse>();
}
