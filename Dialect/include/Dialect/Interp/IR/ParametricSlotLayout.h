//===- ParametricSlotLayout.h - Value slots of walked functions -*- C++ -*-===//
//
// The parametric interpreter walks IR instead of translating it, but looking
// every operand and result up by its `mlir::Value` in a hash map costs more
// than running most operations. A layout numbers the values of one function
// once per run, region by region as the run first enters them, and keeps one
// record per operation with its hooks and the slots it reads and writes; a
// call then keeps its values in a flat array indexed by slot.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_PARAMETRICSLOTLAYOUT_H
#define BROX_INTERPRETER_PARAMETRICSLOTLAYOUT_H

#include "Dialect/Interp/IR/BytecodeControlOpInterface.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Region.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Q::detail {

/// One operation of a laid-out region.
struct ParametricOpRecord {
  mlir::Operation *op;
  OpBytecodeGenerator generator;
  /// Where the operand slots start in the layout's operand list.
  uint32_t firstOperand;
  uint32_t numOperands;
  /// Result i lives in slot `firstResult` + i.
  uint32_t firstResult;
  /// The record of the first operation of `op`'s block; the records of a
  /// block follow each other in the block's order.
  uint32_t blockStart;
  /// The record of the operation that owns `op`'s region, where a yield
  /// goes; `kNoSlot` when that is the function.
  uint32_t parentRecord;
  /// The hook takes unboxed index values: it has no payload, which is
  /// filled from attributes.
  bool takesUnboxed;
  /// What the interpreter may run itself instead of the hook, found to fit
  /// the operation when its region was laid out; `None` otherwise.
  BytecodeControl::Kind control;
  /// A branch's truth value of a constant.
  BytecodeControl::ConditionFn conditionFn;
  /// The value of a constant whose hook only maps it, read when the region
  /// was laid out; null for any other operation. An index constant is kept
  /// as its integer, which index arithmetic reads without a lookup.
  mlir::Attribute constant;
  int64_t constantIndex;
  bool constantIsIndex;
};

/// Where control enters a laid-out region: its entry block's arguments live
/// in `numArgs` slots from `firstArg`.
struct ParametricRegionEntry {
  uint32_t firstArg;
  uint32_t numArgs;
  /// The record of the entry block's first operation.
  uint32_t blockStart;
};

class ParametricSlotLayout {
public:
  /// The slot of an operand defined outside every laid-out region: it has
  /// no value in the running call.
  static constexpr uint32_t kNoSlot = 0xFFFFFFFF;

  /// The layout of the regions of `function` (and of any region a run
  /// enters while a call of it is innermost).
  explicit ParametricSlotLayout(mlir::Operation *function)
      : function(function) {}

  /// The entry of `region`, which is laid out first unless it was. A region
  /// without a block has none.
  std::optional<ParametricRegionEntry> enterRegion(mlir::Region &region);
  /// The record of `op`; its region is laid out first unless it was.
  /// `kNoSlot` for an operation outside every region.
  uint32_t getRecordIndex(mlir::Operation *op);
  /// The slot of `value`, or `kNoSlot` when its region is not laid out.
  uint32_t lookupSlot(mlir::Value value) const;
  /// Finds the operand slots of a record again: a folder may rewrite its
  /// operation's operands in place.
  void refreshOperands(uint32_t index);

  // Unchecked: the interpreter asks for these on every operation.
  const ParametricOpRecord &getRecord(uint32_t index) const {
    return records.data()[index];
  }
  const uint32_t *getOperandSlots(const ParametricOpRecord &record) const {
    return operandSlots.data() + record.firstOperand;
  }
  uint32_t getNumSlots() const { return numSlots; }
  size_t getNumRecords() const { return records.size(); }

private:
  void layOutRegion(mlir::Region &region);
  void resolveOperands(ParametricOpRecord &record);

  mlir::Operation *function;
  std::vector<ParametricOpRecord> records;
  std::vector<uint32_t> operandSlots;
  llvm::DenseMap<mlir::Operation *, uint32_t> recordOf;
  llvm::DenseMap<mlir::Region *, ParametricRegionEntry> regions;
  /// The slot of each laid-out block's first argument.
  llvm::DenseMap<mlir::Block *, uint32_t> blockArgs;
  uint32_t numSlots = 0;
  /// The regions entered last: a call enters its body and then one of the
  /// branches of an `if` or a loop body, over and over; room for two would
  /// let the branches push the body out.
  std::array<std::pair<mlir::Region *, ParametricRegionEntry>, 4> recent{};
  unsigned nextRecent = 0;
};

} // namespace Q::detail

#endif // BROX_INTERPRETER_PARAMETRICSLOTLAYOUT_H
