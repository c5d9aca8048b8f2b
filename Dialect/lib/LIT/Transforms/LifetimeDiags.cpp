//===- LifetimeDiags.cpp - Messages about badly initialised values --------===//
//
// One message per value and function, worded after what went wrong and
// naming the value down to the first field that is missing.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/Transforms/InitScan.h"
#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <algorithm>

using namespace Q::BROX::LIT;

void Q::BROX::LIT::addBadValueNameToDiag(const ValueRef &ref,
                                         const llvm::BitVector &live,
                                         ValueSet &set,
                                         mlir::InFlightDiagnostic &diag) {
  const ValueInfo &entry = set.getEntry(ref.entry);
  diag << "'" << entry.getName().getValue();
  uint32_t width = entry.endBit - entry.startBit;
  bool anySet = width && live.find_first_in(entry.startBit, entry.endBit) != -1;
  // The value's own full-object bit is not a field: a reference to that
  // bit alone names the value without a path.
  uint32_t limit = std::min(entry.endBit - 1, ref.endBit);
  if (width > 1 && anySet && ref.startBit < limit) {
    int first = live.find_first_unset_in(ref.startBit, limit);
    uint32_t firstClear = first == -1 ? limit - 1 : uint32_t(first);
    int next =
        firstClear + 1 < limit ? live.find_first_in(firstClear + 1, limit) : -1;
    uint32_t runEnd = next == -1 ? limit : uint32_t(next);

    const TypeDeclInfo &types = set.getTypeInfo();
    uint32_t g = firstClear - entry.startBit;
    uint32_t o = runEnd - entry.startBit;
    mlir::Type type =
        ValueRef::getDereferencedType(entry.value.getType(), ref.isIndirect);
    // The bits of the part named so far; a part followed as one piece has
    // no fields to name.
    uint32_t partWidth = width;
    auto appendField = [&](uint32_t bit) -> bool {
      auto structType =
          llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(type));
      if (!structType || types.getSplitWidth(structType) != partWidth)
        return false;
      FieldRange field = types.getFieldContaining(structType, bit);
      diag << "." << field.field.getName();
      type = field.field.getReboundType(structType, nullptr);
      g -= field.offset;
      o -= field.offset;
      partWidth = types.getNumFieldsInType(type);
      return true;
    };
    while (g != 0) {
      if (g + 1 == partWidth)
        break;
      if (!appendField(g))
        break;
    }
    if (g == 0)
      while (o < partWidth)
        if (!appendField(0))
          break;
  }
  diag << "'";
}

mlir::Operation *Q::BROX::LIT::getTransferSite(mlir::Value moved,
                                               mlir::Operation &consumer) {
  // The value as the program named it, through the views made of it for
  // the consumer.
  llvm::SmallVector<mlir::Value, 4> chain{moved};
  while (mlir::Operation *def = chain.back().getDefiningOp()) {
    if (!llvm::isa<RefUpcastOp, RefImmutOp, Q::BROX::RebindOp>(def) ||
        chain.size() > 8)
      break;
    chain.push_back(def->getOperand(0));
  }
  // The marker stands a few operations before the consumer, which emits
  // the rest of the call's operands in between; views and aggregates of the
  // value handing it on change nothing of it, anything else that touches
  // it is another use.
  unsigned steps = 0;
  for (mlir::Operation *prev = consumer.getPrevNode(); prev && steps < 256;
       prev = prev->getPrevNode(), ++steps) {
    if (prev->getNumRegions())
      break;
    if (llvm::none_of(prev->getOperands(), [&](mlir::Value operand) {
          return llvm::is_contained(chain, operand);
        }))
      continue;
    if (auto marker = llvm::dyn_cast<OwnershipUseOp>(prev))
      return llvm::is_contained(chain, marker.getValue()) ? prev : &consumer;
    if (!mlir::isPure(prev) && !llvm::isa<RefImmutOp>(prev))
      break;
  }
  return &consumer;
}

/// Where `op` reads `tracked`: the view of it that one of the operands was
/// made from in the same block, which sits where the program names the
/// value; else `op` itself.
static mlir::Location getUseLoc(mlir::Value tracked, mlir::Operation &op) {
  // A transfer marker stands where the transfer is written.
  if (!tracked || llvm::isa<OwnershipUseOp>(op) ||
      llvm::is_contained(op.getOperands(), tracked))
    return op.getLoc();
  llvm::SmallVector<mlir::Value, 8> worklist(op.getOperands());
  llvm::SmallPtrSet<mlir::Operation *, 8> seen;
  for (size_t i = 0; i < worklist.size() && i < 64; ++i) {
    mlir::Operation *def = worklist[i].getDefiningOp();
    if (!def || def->getBlock() != op.getBlock() || !seen.insert(def).second ||
        !llvm::isa<RefImmutOp, RefUpcastOp, RefPackCreateOp, RefStructGEROp,
                   RefLoadOp, Q::BROX::RebindOp>(def))
      continue;
    if (llvm::is_contained(def->getOperands(), tracked))
      return def->getLoc();
    worklist.append(def->operand_begin(), def->operand_end());
  }
  return op.getLoc();
}

/// Whether the move `move` reaches `use` only around a loop: both lie in a
/// loop's body and the use comes first, or is the move itself.
static bool isMoveFromEarlierIteration(mlir::Operation *move,
                                       mlir::Operation *use) {
  mlir::Region *common = move->getParentRegion();
  while (common && !common->isAncestor(use->getParentRegion()))
    common = common->getParentRegion();
  if (!common)
    return false;
  mlir::Operation *moveAt = common->findAncestorOpInRegion(*move);
  mlir::Operation *useAt = common->findAncestorOpInRegion(*use);
  if (!moveAt || !useAt || moveAt->getBlock() != useAt->getBlock())
    return false;
  // Two regions of one operation may both run in one iteration (an elif's
  // condition and a later body): only the move itself, or a use before it
  // in the body, says that the move came around the loop.
  if (moveAt == useAt ? move != use : !useAt->isBeforeInBlock(moveAt))
    return false;
  for (mlir::Operation *parent = common->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (llvm::isa<Q::HLCF::LoopOp, Q::BROX::ParamForOp>(parent))
      return true;
    if (llvm::isa<FnOp>(parent))
      return false;
  }
  return false;
}

void UninitializedValueScan::diagnoseUsageError(const ValueRef &ref,
                                                mlir::Operation &op) {
  // Code that no path reaches starts from a state with nothing initialised;
  // what it does is never a use.
  if (!live.isReachable())
    return;
  ValueInfo &entry = valueSet->getEntry(ref.entry);
  // Session variables are checked where the session defines them.
  if (entry.value && entry.value.getDefiningOp<RefFromPointerREPLOp>())
    return;
  if (entry.hadErrorDiag)
    return;
  entry.hadErrorDiag = true;
  if (!entry.value)
    return;

  llvm::StringRef name = entry.getName().getValue();
  bool atReturn = llvm::isa<Q::BROX::ReturnOp>(op);
  mlir::InFlightDiagnostic diag =
      mlir::emitError(atReturn ? op.getLoc() : getUseLoc(entry.value, op));
  bool allFieldsButObject =
      ref.isIndirect && ref.endBit == entry.endBit &&
      ref.endBit - ref.startBit > 1 &&
      live.tracked.find_first_unset_in(ref.startBit, ref.endBit - 1) == -1;
  if (allFieldsButObject) {
    diag << "'" << name
         << "' used with all fields manually initialized but without calling "
            "an '__init__' method";
  } else if (atReturn) {
    addBadValueNameToDiag(ref, live.tracked, *valueSet, diag);
    diag << " is uninitialized at ";
    if (op.getLoc() == valueSet->getFunction()->getLoc())
      diag << "the implicit ";
    diag << "return from this function";
  } else {
    // A missing bit that a move cleared on some path: the value was moved,
    // not left uninitialised.
    bool wasMoved = false;
    for (uint32_t bit = ref.startBit; entry.lastMove && !wasMoved &&
                                      bit < std::min(ref.endBit, entry.endBit);
         ++bit)
      wasMoved = !live.tracked.test(bit) && live.moved.test(bit);
    diag << "use of uninitialized value ";
    addBadValueNameToDiag(ref, live.tracked, *valueSet, diag);
    if (wasMoved) {
      diag << "; it was moved before this use";
      mlir::Diagnostic &note = diag.attachNote(entry.lastMove->getLoc());
      note << "value moved here";
      if (isMoveFromEarlierIteration(entry.lastMove, &op))
        note << " in an earlier iteration of the loop";
    }
  }
  diag.attachNote(entry.value.getLoc()) << "'" << name << "' declared here";
}
