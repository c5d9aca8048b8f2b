//===- FunctionIRBytecode.h - Functions translated for the interpreter -*- C++
//-*-===//
//
// A concrete function that runs at compile time is translated once into one
// flat buffer: a header per region and a fixed record per operation, holding
// the operation, its hooks, the value slots it reads and writes, its payload
// and the offset of the record that runs next. The bytecode interpreter walks
// the records by offset and keeps values in a flat array of slots, so running
// a function touches neither use lists nor heap objects per operation.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_FUNCTIONIRBYTECODE_H
#define BROX_INTERPRETER_FUNCTIONIRBYTECODE_H

#include "Dialect/Interp/IR/BytecodeControlOpInterface.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Operation.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/DenseMap.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace Q {

/// The header of a translated region: its block's arguments and where its
/// first operation's record starts (`kNoOffset` for a region without a
/// block). `numArgs` slot numbers follow it.
struct BytecodeRegion {
  static constexpr uint32_t kNoOffset = 0xFFFFFFFF;

  uint32_t numArgs;
  uint32_t firstOpOffset;

  const uint32_t *argSlots() const {
    return reinterpret_cast<const uint32_t *>(this + 1);
  }
  uint32_t *argSlots() { return reinterpret_cast<uint32_t *>(this + 1); }
};
static_assert(sizeof(BytecodeRegion) == 8);

/// The record of one operation. The operand slots, then the result slots
/// follow it; the payload starts `payloadOffset` bytes from its start.
struct BytecodeOp {
  mlir::Operation *op;
  OpBytecodeGenerator::InterpretFn interpretFn;
  OpBytecodeGenerator::ParametricInterpretFn parametricInterpretFn;
  uint32_t numOperands;
  uint32_t numResults;
  uint32_t payloadOffset;
  uint32_t nextOffset;
  /// The generator's `unboxedBinary`, for two operands and one result.
  OpBytecodeGenerator::UnboxedBinaryFn unboxedBinaryFn;
  /// The generator's `takesUnboxedValues`.
  bool takesUnboxedValues;
  /// The generator's `unboxedBinaryGivesBool`.
  bool unboxedBinaryGivesBool;
  /// What the interpreter may run itself instead of the hook, found to fit
  /// the record when the function was translated; `None` otherwise.
  BytecodeControl::Kind control;
  /// How the interpreter runs the record first: one choice made when the
  /// function was translated instead of a test per hook at every step. Each
  /// step but `Hook` and `Fold` falls back to the hook where it does not
  /// apply to the values at hand.
  enum class Step : uint8_t {
    /// `unboxedBinaryFn` on two index values, giving an index value.
    IndexBinary,
    /// `unboxedBinaryFn` on two index values, giving a truth value.
    IndexComparison,
    /// As `control` says.
    Branch,
    YieldToParent,
    Return,
    DirectCall,
    RememberedConversion,
    /// Through the hook.
    Hook,
    /// Through the folder: the operation has no hook.
    Fold,
  };
  Step step;
  /// A branch's first records of its two regions; a yield's parent record.
  uint32_t controlTargets[2];
  union {
    /// A branch's truth value of a constant.
    BytecodeControl::ConditionFn conditionFn;
    /// A remembered conversion's result type, as an opaque pointer.
    const void *conversionType;
  };

  const uint32_t *operandSlots() const {
    return reinterpret_cast<const uint32_t *>(this + 1);
  }
  uint32_t *operandSlots() { return reinterpret_cast<uint32_t *>(this + 1); }
  const uint32_t *resultSlots() const { return operandSlots() + numOperands; }
  uint32_t *resultSlots() { return operandSlots() + numOperands; }
  const void *payload() const {
    return reinterpret_cast<const char *>(this) + payloadOffset;
  }
};
static_assert(sizeof(BytecodeOp) == 72);

/// The bytecode of one function. Read-only once made: interpreters on any
/// thread may run it at the same time.
class FunctionIRBytecode {
public:
  /// Translates the function whose body is `body`. The first failure is
  /// returned as an error tree at the operation that caused it.
  static ErrorTreeOr<FunctionIRBytecode> compile(mlir::Region &body,
                                                 TargetInfoAttr target);

  FunctionIRBytecode(FunctionIRBytecode &&other) noexcept
      : numSlots(other.numSlots), data(other.data), size(other.size),
        cfgIndices(std::move(other.cfgIndices)),
        initialSlots(std::move(other.initialSlots)),
        entryConstants(std::move(other.entryConstants)),
        numEntryConstants(other.numEntryConstants),
        afterEntryConstants(other.afterEntryConstants),
        firstEntryConstantSlot(other.firstEntryConstantSlot) {
    other.data = nullptr;
    other.size = 0;
    other.numSlots = 0;
    other.numEntryConstants = 0;
  }
  FunctionIRBytecode &operator=(FunctionIRBytecode &&other) noexcept;
  FunctionIRBytecode(const FunctionIRBytecode &) = delete;
  FunctionIRBytecode &operator=(const FunctionIRBytecode &) = delete;
  ~FunctionIRBytecode() { std::free(data); }

  uint32_t getNumSlots() const { return numSlots; }
  const char *getData() const { return data; }
  /// Bytes written; the buffer may be larger.
  uint64_t getSize() const { return size; }

  /// The header of the function body.
  const BytecodeRegion &getBody() const { return getRegionAt(0); }
  const BytecodeRegion &getRegionAt(uint32_t offset) const {
    assert(offset % 8 == 0 && offset + sizeof(BytecodeRegion) <= size &&
           "region header outside the bytecode");
    return *reinterpret_cast<const BytecodeRegion *>(data + offset);
  }
  const BytecodeOp &getOpAt(uint32_t offset) const {
    assert(offset % 8 == 0 && offset + sizeof(BytecodeOp) <= size &&
           "operation record outside the bytecode");
    return *reinterpret_cast<const BytecodeOp *>(data + offset);
  }

  /// The offset of the header of `region` or of the record of `op` (an
  /// operation that owns regions); none for anything else.
  std::optional<uint32_t> lookupOffset(const void *regionOrOp) const {
    auto it = cfgIndices.find(regionOrOp);
    if (it == cfgIndices.end())
      return std::nullopt;
    return it->second;
  }
  const llvm::DenseMap<const void *, uint32_t> &getCfgIndices() const {
    return cfgIndices;
  }

  /// The constants the body's block begins with, whose operations only map
  /// a value known when the body was translated: a call may place them
  /// with its slots and begin at `getAfterEntryConstants()`, counting them
  /// as run. `getInitialSlots()` holds `getNumSlots()` values, null but for
  /// those constants' results.
  uint32_t getNumEntryConstants() const { return numEntryConstants; }
  uint32_t getAfterEntryConstants() const { return afterEntryConstants; }
  const mlir::Attribute *getInitialSlots() const { return initialSlots.data(); }
  /// The entry constants' results fill the slots from this one on, in
  /// order: they are the first values the body's block defines.
  uint32_t getFirstEntryConstantSlot() const { return firstEntryConstantSlot; }
  /// One entry constant's value, and for an index constant the value an
  /// interpreter may hold unboxed in its place.
  struct EntryConstant {
    mlir::Attribute value;
    std::optional<int64_t> index;
  };
  const EntryConstant *getEntryConstants() const {
    return entryConstants.data();
  }

private:
  FunctionIRBytecode(uint32_t numSlots, char *data, uint64_t size,
                     llvm::DenseMap<const void *, uint32_t> cfgIndices)
      : numSlots(numSlots), data(data), size(size),
        cfgIndices(std::move(cfgIndices)) {}
  /// Finds the entry constants of the translated body.
  void collectEntryConstants();

  uint32_t numSlots;
  /// 8-aligned, from `alignedAlloc`.
  char *data;
  uint64_t size;
  llvm::DenseMap<const void *, uint32_t> cfgIndices;
  std::vector<mlir::Attribute> initialSlots;
  std::vector<EntryConstant> entryConstants;
  uint32_t numEntryConstants = 0;
  uint32_t afterEntryConstants = 0;
  uint32_t firstEntryConstantSlot = 0;
};

} // namespace Q

#endif // BROX_INTERPRETER_FUNCTIONIRBYTECODE_H
