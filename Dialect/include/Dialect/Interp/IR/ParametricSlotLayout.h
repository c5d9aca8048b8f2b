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

/// Where control enters a laid-out region: its entry block's arguments live
/// in `numArgs` slots from `firstArg`.
struct ParametricRegionEntry {
  uint32_t firstArg;
  uint32_t numArgs;
  /// The record of the entry block's first operation.
  uint32_t blockStart;
};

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
  /// An index operation of two operands and one result whose unboxed
  /// computation the interpreter may run instead of the hook.
  bool runsUnboxed;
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
  /// For a call the interpreter runs itself: the callee's symbol, if the
  /// call has no parameter values to rebind, and the scope tag its hook
  /// opens.
  BytecodeControl::UnboundCalleeFn unboundCallee;
  int scopeTag;
  /// The index of a call's call site, or of a branch's branch site, in the
  /// layout.
  uint32_t site;
};

class ParametricSlotLayout;

/// What a call site reached the first time it ran in a run, so that a
/// repeat call neither reads nor looks up its callee, nor finds the callee's
/// layout. Like a layout's constants, the callee is read once per run.
struct ParametricCallSite {
  /// The callee's body; null until the site's first call.
  mlir::Region *body = nullptr;
  /// The operation the callee's scope is opened for.
  mlir::Operation *owner = nullptr;
  ParametricSlotLayout *layout = nullptr;
  /// The body's entry in `layout`, as of the layout's `generation`.
  ParametricRegionEntry entry{};
  static constexpr uint64_t kNoGeneration = UINT64_MAX;
  uint64_t generation = kNoGeneration;
  /// The call has parameter values to rebind: its hook runs every time.
  bool needsHook = false;
};

/// The entries of a branch's two regions, each as of the layout's
/// `generation` in which it was found.
struct ParametricBranchSite {
  ParametricRegionEntry entries[2] = {};
  uint64_t generations[2] = {ParametricCallSite::kNoGeneration,
                             ParametricCallSite::kNoGeneration};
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
  /// Kept beside the records: their size is asked for on every operation,
  /// and a record's size is no power of two.
  size_t getNumRecords() const { return numRecords; }
  ParametricCallSite &getCallSite(uint32_t index) {
    return callSites.data()[index];
  }
  ParametricBranchSite &getBranchSite(uint32_t index) {
    return branchSites.data()[index];
  }
  /// Counts the regions laid out: an entry found before is still the
  /// region's while the count is the same.
  uint64_t getGeneration() const { return generation; }

private:
  void layOutRegion(mlir::Region &region);
  void resolveOperands(ParametricOpRecord &record);

  mlir::Operation *function;
  std::vector<ParametricOpRecord> records;
  std::vector<uint32_t> operandSlots;
  std::vector<ParametricCallSite> callSites;
  std::vector<ParametricBranchSite> branchSites;
  uint32_t numRecords = 0;
  uint64_t generation = 0;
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
