//===- LifetimeDiags.cpp - Messages about badly initialised values --------===//
//
// One message per value and function, worded after what went wrong and
// naming the value down to the first field that is missing.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Transforms/InitScan.h"
#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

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
    auto appendField = [&](uint32_t bit) -> bool {
      auto structType =
          llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(type));
      if (!structType)
        return false;
      FieldRange field = types.getFieldContaining(structType, bit);
      diag << "." << field.field.getName();
      type = field.field.getReboundType(structType, nullptr);
      g -= field.offset;
      o -= field.offset;
      return true;
    };
    while (g != 0) {
      if (g + 1 == types.getNumFieldsInType(type))
        break;
      if (!appendField(g))
        break;
    }
    if (g == 0)
      while (o < types.getNumFieldsInType(type))
        if (!appendField(0))
          break;
  }
  diag << "'";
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
  mlir::InFlightDiagnostic diag = mlir::emitError(op.getLoc());
  bool allFieldsButObject =
      ref.isIndirect && ref.endBit == entry.endBit &&
      ref.endBit - ref.startBit > 1 &&
      live.tracked.find_first_unset_in(ref.startBit, ref.endBit - 1) == -1;
  if (allFieldsButObject) {
    diag << "'" << name
         << "' used with all fields manually initialized but without calling "
            "an '__init__' method";
  } else if (llvm::isa<Q::BROX::ReturnOp>(op)) {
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
    diag << (wasMoved ? "use of moved value " : "use of uninitialized value ");
    addBadValueNameToDiag(ref, live.tracked, *valueSet, diag);
    if (wasMoved)
      diag.attachNote(entry.lastMove->getLoc()) << "value moved here";
  }
  diag.attachNote(entry.value.getLoc()) << "'" << name << "' declared here";
}
