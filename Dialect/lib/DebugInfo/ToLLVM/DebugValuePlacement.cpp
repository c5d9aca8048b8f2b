//===- DebugValuePlacement.cpp - Where variable records end up ------------===//

#include "Dialect/DebugInfo/ToLLVM/DebugValuePlacement.h"

#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "mlir/Interfaces/DataLayoutInterfaces.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/BinaryFormat/Dwarf.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
namespace LLVMD = mlir::LLVM;

namespace Q::DebugInfo {

//===----------------------------------------------------------------------===//
// Kill sinking
//===----------------------------------------------------------------------===//

CallStack::CallStack(Location location) {
  walkLocation(location, LocWalkPolicy::CallerFirst, [&](Location loc) {
    auto fused = dyn_cast<FusedLoc>(loc);
    if (!fused || fused.getLocations().size() != 1)
      return WalkResult::advance();
    auto scope = dyn_cast_or_null<DIScopeAttr>(fused.getMetadata());
    auto file = dyn_cast<FileLineColRange>(fused.getLocations().front());
    if (scope && file)
      frames.push_back({scope, file.getStartLine()});
    return WalkResult::advance();
  });
}

SmallVector<CallStackWith::Entry>
CallStackWith::updateTo(const CallStack &stack) {
  ArrayRef<CallStack::Frame> frames = stack.getFrames();
  size_t common = 0;
  while (common < entries.size() && common < frames.size() &&
         entries[common].frame == frames[common])
    ++common;
  SmallVector<Entry> popped(std::make_move_iterator(entries.begin() + common),
                            std::make_move_iterator(entries.end()));
  entries.truncate(common);
  for (const CallStack::Frame &frame : frames.drop_front(common))
    entries.push_back({frame, {}});
  return popped;
}

namespace {

/// Moves the kills of the popped entries before `insertPoint`, or erases
/// those whose variable was bound again in the meantime.
void placeKills(ArrayRef<CallStackWith::Entry> popped,
                const llvm::DenseSet<DILocalVariableAttr> &rebound,
                Operation *insertPoint) {
  for (const CallStackWith::Entry &entry : popped) {
    for (KillOp kill : entry.kills) {
      if (rebound.contains(kill.getValueInfo()))
        kill->erase();
      else if (kill.getOperation() != insertPoint)
        kill->moveBefore(insertPoint);
    }
  }
}

void sinkDebugKillsInBlock(Block &block) {
  CallStackWith stack;
  llvm::DenseSet<DILocalVariableAttr> rebound;
  for (Operation &op : llvm::make_early_inc_range(block)) {
    if (auto value = dyn_cast<ValueOp>(op))
      rebound.insert(value.getValueInfo());
    CallStack callStack(op.getLoc());
    if (!callStack.empty())
      placeKills(stack.updateTo(callStack), rebound, &op);
    if (auto kill = dyn_cast<KillOp>(op)) {
      rebound.erase(kill.getValueInfo());
      if (!stack.empty())
        stack.top().kills.push_back(kill);
    }
    if (op.getNumRegions() != 0)
      sinkDebugKills(&op);
  }
  if (!stack.empty() && !block.empty())
    placeKills(stack.updateTo(CallStack()), rebound, &block.back());
}

} // namespace

void sinkDebugKills(Operation *op) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      sinkDebugKillsInBlock(block);
}

void sinkDebugKills(ModuleOp module) {
  for (Operation &op : *module.getBody()) {
    if (!isa<FunctionOpInterface>(op))
      continue;
    DISubprogramAttr subprogram = extractScope(&op);
    if (!subprogram || !subprogram.getCompileUnit() ||
        subprogram.getCompileUnit().getEmissionKind() != EmissionKind::Full)
      continue;
    sinkDebugKills(&op);
  }
}

//===----------------------------------------------------------------------===//
// Stack slots for variables
//===----------------------------------------------------------------------===//

DebugVariableSummary filterAndSummarizeDebugVariables(Operation *function) {
  DebugVariableSummary summary;
  function->walk<WalkOrder::PostOrder>([&](LLVMD::DbgValueOp record) {
    Value value = record.getValue();
    if (isa<LLVMD::LLVMTokenType>(value.getType())) {
      record->erase();
      return;
    }
    LLVMD::DILocalVariableAttr var = record.getVarInfo();
    bool isKill = value.getDefiningOp<LLVMD::UndefOp>() != nullptr;
    auto [it, inserted] = summary.variables.try_emplace(var);
    DebugVariableSummary::ProcessableVariable &entry = it->second;
    if (isKill) {
      if (inserted)
        entry.leadingKill = record;
      else
        entry.kills.push_back(record);
    } else {
      entry.values.push_back(record);
    }
  });
  return summary;
}

namespace {

using ProcessableVariable = DebugVariableSummary::ProcessableVariable;

/// Sorts a variable's value records into those whose expressions are some
/// dereferences followed by fragments, and those that are not.
void classify(ProcessableVariable &var) {
  std::optional<unsigned> firstDerefCount;
  for (LLVMD::DbgValueOp record : var.values) {
    if (var.unsupported)
      return;
    unsigned derefs = 0;
    bool previousWasDeref = true;
    for (LLVMD::DIExpressionElemAttr op :
         record.getLocationExpr().getOperations()) {
      if (op.getOpcode() == llvm::dwarf::DW_OP_deref) {
        var.hasDeref = true;
        if (!previousWasDeref)
          var.unsupported = true;
        ++derefs;
        continue;
      }
      previousWasDeref = false;
      // A fragment has an offset and a size; anything else is beyond what
      // slots can describe.
      if (op.getOpcode() == llvm::dwarf::DW_OP_LLVM_fragment &&
          op.getArguments().size() == 2)
        var.hasFragment = true;
      else
        var.unsupported = true;
    }
    if (!firstDerefCount)
      firstDerefCount = derefs;
    else if (*firstDerefCount != derefs)
      var.sameDerefCount = false;
  }
}

enum class SlotMode {
  PerExpression,
  Single,
  /// One slot of bytes into which fragments are stored at their offsets.
  SingleByteBuffer,
  /// Records bind pointers: the pointers describe the variable directly.
  SingleDirect,
  /// Every record binds its own disjoint fragment for the variable's whole
  /// life: a slot per fragment, or the fragment's stack pointer, declared
  /// once. Value records of memory would instead open a location-list entry
  /// per record, each repeating every fragment seen so far.
  DeclaredFragments,
};

bool isDeref(LLVMD::DIExpressionElemAttr op) {
  return op.getOpcode() == llvm::dwarf::DW_OP_deref;
}

/// A pointer the back end places in the frame, so that a declaration of it
/// holds for the whole function: an alloca of a constant count in the entry
/// block.
bool isStaticStackSlot(Value value) {
  auto alloca = value.getDefiningOp<LLVMD::AllocaOp>();
  if (!alloca || !alloca.getArraySize().getDefiningOp<LLVMD::ConstantOp>())
    return false;
  Region *body = alloca->getParentRegion();
  return isa<FunctionOpInterface>(alloca->getParentOp()) &&
         alloca->getBlock() == &body->front();
}

/// Whether each of the variable's records can be replaced by a declaration:
/// every expression is at most one dereference and then one fragment, a
/// dereferenced value is a stack slot of its own, a fragment is only ever
/// bound one way (stored values share the fragment's slot, a pointer is the
/// same each time), and the fragments do not overlap.
bool fragmentsCanBeDeclared(const ProcessableVariable &var) {
  // Fragment (offset, size) in bits -> the pointer it lives at, or null when
  // its values are stored into a slot.
  llvm::MapVector<std::pair<uint64_t, uint64_t>, Value> fragments;
  for (LLVMD::DbgValueOp record : var.values) {
    ArrayRef<LLVMD::DIExpressionElemAttr> ops =
        record.getLocationExpr().getOperations();
    Value pointer;
    if (!ops.empty() && isDeref(ops.front())) {
      pointer = record.getValue();
      if (!isStaticStackSlot(pointer))
        return false;
      ops = ops.drop_front();
    }
    if (ops.size() != 1 ||
        ops.front().getOpcode() != llvm::dwarf::DW_OP_LLVM_fragment)
      return false;
    ArrayRef<uint64_t> args = ops.front().getArguments();
    auto [it, inserted] = fragments.try_emplace({args[0], args[1]}, pointer);
    if (!inserted && it->second != pointer)
      return false;
  }
  SmallVector<std::pair<uint64_t, uint64_t>> ranges;
  for (auto &entry : fragments)
    ranges.push_back(entry.first);
  llvm::sort(ranges);
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i - 1].first + ranges[i - 1].second > ranges[i].first)
      return false;
  return true;
}

SlotMode chooseMode(const ProcessableVariable &var) {
  bool kills = !var.kills.empty();
  if (!var.hasDeref) {
    if (kills)
      return SlotMode::PerExpression;
    return var.hasFragment ? SlotMode::SingleByteBuffer : SlotMode::Single;
  }
  if (var.hasFragment && !kills && fragmentsCanBeDeclared(var))
    return SlotMode::DeclaredFragments;
  if (var.hasFragment || !var.sameDerefCount || kills)
    return SlotMode::PerExpression;
  return SlotMode::SingleDirect;
}

/// The byte offset of the fragment an expression describes: the sum of its
/// fragments' offsets. None when that is no whole number of bytes, or too
/// large for the index of the address computation.
std::optional<uint64_t> fragmentOffsetInBytes(LLVMD::DIExpressionAttr expr) {
  uint64_t bits = 0;
  for (LLVMD::DIExpressionElemAttr op : expr.getOperations())
    if (op.getOpcode() == llvm::dwarf::DW_OP_LLVM_fragment)
      bits += op.getArguments()[0];
  if (bits % 8 != 0 || bits / 8 >= (uint64_t(1) << 28))
    return std::nullopt;
  return bits / 8;
}

uint64_t debugTypeSizeInBits(LLVMD::DITypeAttr type) {
  if (auto basic = dyn_cast_or_null<LLVMD::DIBasicTypeAttr>(type))
    return basic.getSizeInBits();
  if (auto composite = dyn_cast_or_null<LLVMD::DICompositeTypeAttr>(type))
    return composite.getSizeInBits();
  if (auto derived = dyn_cast_or_null<LLVMD::DIDerivedTypeAttr>(type))
    return derived.getSizeInBits();
  return 0;
}

bool isConstantScalar(Value value) {
  auto constant = value.getDefiningOp<LLVMD::ConstantOp>();
  return constant && isa<IntegerType, FloatType>(constant.getType());
}

/// The position of every operation of a function in its block, taken once:
/// asking the blocks instead would renumber them after every move.
/// Operations made later have none; erased ones leave the map.
class OperationOrder {
public:
  explicit OperationOrder(Operation *function) {
    function->walk([&](Block *block) {
      unsigned index = 0;
      for (Operation &op : *block)
        positions[&op] = index++;
    });
  }
  std::optional<unsigned> lookup(Operation *op) const {
    auto it = positions.find(op);
    if (it == positions.end())
      return std::nullopt;
    return it->second;
  }
  void erase(Operation *op) {
    positions.erase(op);
    op->erase();
  }

private:
  llvm::DenseMap<Operation *, unsigned> positions;
};

/// Moves one variable into stack slots.
class SlotPlacer {
public:
  SlotPlacer(FunctionOpInterface function, const DataLayout &layout,
             OperationOrder &order, ProcessableVariable &var,
             LLVMD::DILocalVariableAttr varInfo)
      : function(function), layout(layout), order(order), var(var),
        varInfo(varInfo), mode(chooseMode(var)) {}

  void run();

private:
  bool isSingle() const {
    return mode != SlotMode::PerExpression &&
           mode != SlotMode::DeclaredFragments;
  }
  uint64_t storeSize(Type type) const {
    return layout.getTypeSize(type).getKnownMinValue();
  }
  uint64_t byteOffset(LLVMD::DbgValueOp record) const {
    return mode == SlotMode::SingleByteBuffer
               ? *fragmentOffsetInBytes(record.getLocationExpr())
               : 0;
  }
  void computeSlotSizes();
  LLVMD::AllocaOp getOrCreateSlot(LLVMD::DbgValueOp record, bool create);
  void store(LLVMD::DbgValueOp record, Value value, LLVMD::AllocaOp slot);
  void gatherFragmentRecords();

  FunctionOpInterface function;
  const DataLayout &layout;
  OperationOrder &order;
  ProcessableVariable &var;
  LLVMD::DILocalVariableAttr varInfo;
  SlotMode mode;

  LLVMD::AllocaOp singleSlot;
  llvm::DenseMap<Operation *, LLVMD::AllocaOp> recordSlots;
  llvm::DenseMap<Attribute, LLVMD::AllocaOp> expressionSlots;
  llvm::DenseMap<Operation *, Value> oldValues;
  llvm::DenseMap<Operation *, LLVMD::DIExpressionAttr> oldExpressions;
  /// Bytes each slot must hold: the largest offset plus store size of the
  /// values stored into it, by location expression (one entry, keyed by
  /// null, for a single slot).
  llvm::DenseMap<Attribute, uint64_t> slotBytes;
};

void SlotPlacer::computeSlotSizes() {
  for (LLVMD::DbgValueOp record : var.values) {
    Attribute key = isSingle() ? Attribute() : record.getLocationExpr();
    uint64_t end = byteOffset(record) + storeSize(record.getValue().getType());
    uint64_t &bytes = slotBytes[key];
    bytes = std::max(bytes, end);
  }
}

LLVMD::AllocaOp SlotPlacer::getOrCreateSlot(LLVMD::DbgValueOp record,
                                            bool create) {
  if (isSingle() && singleSlot)
    return singleSlot;
  if (auto it = recordSlots.find(record); it != recordSlots.end())
    return it->second;
  if (!create)
    return {};
  LLVMD::DIExpressionAttr expr = record.getLocationExpr();
  if (auto old = oldExpressions.find(record); old != oldExpressions.end())
    expr = old->second;
  if (!isSingle()) {
    if (auto it = expressionSlots.find(expr); it != expressionSlots.end())
      return recordSlots[record] = it->second;
  }

  MLIRContext *context = function->getContext();
  Type elementType = record.getValue().getType();
  uint64_t count = 1;
  uint64_t needed = slotBytes.lookup(isSingle() ? Attribute() : expr);
  if (mode == SlotMode::SingleByteBuffer) {
    elementType = IntegerType::get(context, 8);
    count = std::max<uint64_t>(
        llvm::divideCeil(debugTypeSizeInBits(varInfo.getType()), 8), needed);
  } else if (storeSize(elementType) < needed) {
    // Values of different widths share the slot: it must hold the widest.
    elementType = IntegerType::get(context, 8);
    count = needed;
  }

  Block &entry = function.getFunctionBody().front();
  OpBuilder builder = OpBuilder::atBlockBegin(&entry);
  Location unknown = UnknownLoc::get(context);
  Value size = LLVMD::ConstantOp::create(
      builder, unknown, IntegerType::get(context, 32),
      builder.getI32IntegerAttr(static_cast<int32_t>(count)));
  auto slot = LLVMD::AllocaOp::create(builder, unknown,
                                      LLVMD::LLVMPointerType::get(context),
                                      elementType, size, /*alignment=*/1);
  if (isSingle()) {
    singleSlot = slot;
  } else {
    recordSlots[record] = slot;
    expressionSlots[expr] = slot;
  }
  return slot;
}

void SlotPlacer::store(LLVMD::DbgValueOp record, Value value,
                       LLVMD::AllocaOp slot) {
  MLIRContext *context = function->getContext();
  Location unknown = UnknownLoc::get(context);
  OpBuilder builder(context);
  Location storeLoc = unknown;
  if (value.getDefiningOp()) {
    builder.setInsertionPoint(record);
    storeLoc = value.getLoc();
  } else {
    Block *block = cast<BlockArgument>(value).getOwner();
    auto first = llvm::find_if(*block, [](Operation &op) {
      return !isa<LLVMD::DbgValueOp, LLVMD::DbgDeclareOp, LLVMD::AllocaOp,
                  LLVMD::ConstantOp>(op);
    });
    if (first == block->end())
      builder.setInsertionPointToEnd(block);
    else
      builder.setInsertionPoint(&*first);
  }

  Value address = slot.getResult();
  uint64_t offset = byteOffset(record);
  if (offset != 0) {
    address = LLVMD::GEPOp::create(
        builder, unknown, LLVMD::LLVMPointerType::get(context),
        IntegerType::get(context, 8), address,
        ArrayRef<LLVMD::GEPArg>{static_cast<int32_t>(offset)});
  }
  LLVMD::StoreOp::create(builder, storeLoc, value, address, /*alignment=*/1,
                         /*isVolatile=*/true);
}

void SlotPlacer::run() {
  computeSlotSizes();
  MLIRContext *context = function->getContext();
  auto deref =
      LLVMD::DIExpressionElemAttr::get(context, llvm::dwarf::DW_OP_deref, {});
  bool declared = false;

  for (LLVMD::DbgValueOp record : var.values) {
    ArrayRef<LLVMD::DIExpressionElemAttr> ops =
        record.getLocationExpr().getOperations();
    if (mode == SlotMode::PerExpression) {
      if (!ops.empty() && ops.front() == deref &&
          isa<OpResult>(record.getValue()))
        continue;
      Value old = record.getValue();
      LLVMD::AllocaOp slot = getOrCreateSlot(record, /*create=*/true);
      oldValues[record] = old;
      oldExpressions[record] = record.getLocationExpr();
      SmallVector<LLVMD::DIExpressionElemAttr> newOps{deref};
      newOps.append(ops.begin(), ops.end());
      record.getValueMutable().assign(slot.getResult());
      record.setLocationExprAttr(LLVMD::DIExpressionAttr::get(context, newOps));
      continue;
    }
    Value address;
    if (mode == SlotMode::SingleDirect && isa<OpResult>(record.getValue())) {
      address = record.getValue();
      ops = ops.drop_front();
    } else if (mode == SlotMode::DeclaredFragments && !ops.empty() &&
               ops.front() == deref) {
      address = record.getValue();
      ops = ops.drop_front();
    } else {
      address = getOrCreateSlot(record, /*create=*/true).getResult();
    }
    SmallVector<LLVMD::DIExpressionElemAttr> declaredOps;
    // A fragment lives in the byte buffer at its own offset, where its value
    // is stored; without the offset the debugger would read every fragment
    // from the start of the buffer.
    if (uint64_t offset = byteOffset(record))
      declaredOps.push_back(LLVMD::DIExpressionElemAttr::get(
          context, llvm::dwarf::DW_OP_plus_uconst, {offset}));
    declaredOps.append(ops.begin(), ops.end());
    OpBuilder builder(record);
    builder.setInsertionPointAfter(record);
    LLVMD::DbgDeclareOp::create(
        builder, record.getLoc(), address, record.getVarInfo(),
        LLVMD::DIExpressionAttr::get(context, declaredOps));
    declared = true;
  }

  for (LLVMD::DbgValueOp record : var.values) {
    bool needsStore =
        (isSingle() && singleSlot) || recordSlots.contains(record);
    if (!needsStore)
      continue;
    Value value = mode == SlotMode::PerExpression ? oldValues.lookup(record)
                                                  : record.getValue();
    store(record, value, getOrCreateSlot(record, /*create=*/false));
  }

  if (mode == SlotMode::PerExpression && var.hasFragment)
    gatherFragmentRecords();
  if (!declared)
    return;
  if (var.leadingKill)
    order.erase(*var.leadingKill);
  for (LLVMD::DbgValueOp kill : var.kills)
    order.erase(kill);
  for (LLVMD::DbgValueOp record : var.values)
    order.erase(record);
}

/// Moves the records of a variable built fragment by fragment on one line
/// (a struct or tuple made from its fields) next to the first of them. The
/// records now describe memory, so they hold before the stores into it;
/// together they open one location-list entry instead of one per record,
/// each of which would repeat every fragment bound before it.
void SlotPlacer::gatherFragmentRecords() {
  if (var.values.size() < 2)
    return;
  // The records were collected in the order of their block.
  LLVMD::DbgValueOp first = var.values.front();
  Block *block = first->getBlock();
  Location line = first.getLoc();
  std::optional<unsigned> firstAt = order.lookup(first);
  std::optional<unsigned> lastAt = order.lookup(var.values.back());
  if (!firstAt || !lastAt)
    return;
  Block &entry = function.getFunctionBody().front();
  llvm::SmallDenseSet<std::pair<uint64_t, uint64_t>> seen;
  for (LLVMD::DbgValueOp record : var.values) {
    if (record->getBlock() != block || record.getLoc() != line)
      return;
    ArrayRef<LLVMD::DIExpressionElemAttr> ops =
        record.getLocationExpr().getOperations();
    if (ops.empty() ||
        ops.back().getOpcode() != llvm::dwarf::DW_OP_LLVM_fragment ||
        llvm::any_of(ops.drop_back(), [](LLVMD::DIExpressionElemAttr op) {
          return !isDeref(op);
        }))
      return;
    // One binding per fragment: a later value of the same fragment must
    // stay after the earlier one.
    if (!seen.insert(
                 {ops.back().getArguments()[0], ops.back().getArguments()[1]})
             .second)
      return;
    // The described address must exist where the records gather: defined
    // before the first record, or a slot made at the start of the function.
    Value value = record.getValue();
    if (Operation *def = value.getDefiningOp()) {
      std::optional<unsigned> defAt = order.lookup(def);
      bool before = def->getBlock() == block
                        ? (defAt ? *defAt < *firstAt
                                 : isa<LLVMD::AllocaOp>(def) && block == &entry)
                        : def->getBlock() == &entry;
      if (!before)
        return;
    } else if (cast<BlockArgument>(value).getOwner() != block) {
      return;
    }
  }
  // A kill among the records would end the fragments bound before it.
  for (LLVMD::DbgValueOp kill : var.kills) {
    Operation *inBlock = block->findAncestorOpInBlock(*kill);
    if (!inBlock)
      continue;
    std::optional<unsigned> at = order.lookup(inBlock);
    if (!at || (*at > *firstAt && *at < *lastAt))
      return;
  }
  SmallVector<std::pair<uint64_t, uint64_t>> ranges(seen.begin(), seen.end());
  llvm::sort(ranges);
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i - 1].first + ranges[i - 1].second > ranges[i].first)
      return;
  Operation *after = first;
  for (LLVMD::DbgValueOp record : llvm::drop_begin(var.values)) {
    record->moveAfter(after);
    after = record;
  }
}

void convertFunction(FunctionOpInterface function) {
  DebugVariableSummary summary = filterAndSummarizeDebugVariables(function);
  if (summary.variables.empty())
    return;
  DataLayout layout = DataLayout::closest(function);
  OperationOrder order(function);
  for (auto &[varInfo, var] : summary.variables) {
    classify(var);
    if (var.unsupported || var.values.empty())
      continue;
    if (var.values.size() == 1 &&
        isConstantScalar(var.values.front().getValue()))
      continue;
    // Fragments that start inside a byte stay where they are.
    if (chooseMode(var) == SlotMode::SingleByteBuffer &&
        llvm::any_of(var.values, [](LLVMD::DbgValueOp record) {
          return !fragmentOffsetInBytes(record.getLocationExpr());
        }))
      continue;
    SlotPlacer(function, layout, order, var, varInfo).run();
  }
}

} // namespace

void convertDbgValueToDeclare(ModuleOp module) {
  for (Operation &op : *module.getBody())
    if (auto function = dyn_cast<FunctionOpInterface>(op))
      convertFunction(function);
}

} // namespace Q::DebugInfo
