//===- CoroutineFrame.h - States and frame slots of a coroutine -*- C++ -*-===//
//
// An asynchronous function keeps what lives across its suspension points in
// a heap frame. `FrameData` numbers the stretches of code between
// suspensions (states) and decides which values, arguments and stack
// allocations need a frame slot; `COTypes` builds the frame's types. Every
// map keeps insertion order, so the same input always gets the same frame.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMS_COROUTINEFRAME_H
#define BROX_TRANSFORMS_COROUTINEFRAME_H

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/Dominance.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>

namespace Q::BROX {

/// How an asynchronous function is invoked.
enum class Temp : uint8_t {
  /// Only through `co.hot_invoke`: the first state runs in the caller.
  Hot = 0,
  /// Only through `co.invoke`: the coroutine starts when first resumed.
  Cold = 1,
  Both = 2,
};

/// The frame elements ahead of the slots.
enum class FrameElement : unsigned {
  ResumeIndex = 0,
  ResumeFunction = 1,
  Callback = 2,
  CallbackArgument = 3,
  ErrorSlot = 4,
  ResultSlot = 5,
  /// The bytes of this frame and of every frame waiting on it in turn,
  /// which bounds a chain of awaits as the stack bounds a chain of calls.
  ChainBytes = 6,
  Results = 7,
  FirstSlot = 8,
};

class FrameData {
public:
  struct ArgInFrame {
    uint32_t argNumber;
    uint32_t frameSlot;
  };
  using StateMap = llvm::MapVector<mlir::Operation *, int32_t>;
  /// Runs once the states are final and before any slot is chosen; it may
  /// rewrite operands of the function.
  using AfterStatesFn = llvm::function_ref<void(FuncOp, StateMap &)>;

  FrameData() = default;
  FrameData(FuncOp function, mlir::DominanceInfo &dominance,
            mlir::Value errorArg, mlir::Value resultArg,
            AfterStatesFn afterStates, bool argsDefinedInFirstState);

  /// Whether the rewrite onto the frame erases `op`: an allocation whose
  /// storage is in the frame, or a lifetime marker naming only such.
  bool isErasedWithFrameStorage(mlir::Operation *op) const;

  /// The state in which `value` becomes available.
  int32_t getDefinitionStateForValue(mlir::Value value,
                                     bool argsDefinedInFirstState) const;
  /// Raises the run of operations from `op` to the next control-flow node
  /// (included) to at least `state`.
  void updateVirtualBlock(mlir::Operation *op, int32_t state);

  /// The state of `op`, or `fallback` when it has none.
  int32_t getState(mlir::Operation *op, int32_t fallback) const {
    auto it = opToState.find(op);
    return it == opToState.end() ? fallback : it->second;
  }

  llvm::SmallVector<mlir::Type, 6> frameSlotTypes;
  llvm::MapVector<mlir::Value, uint32_t> valueToFrameSlot;
  llvm::MapVector<mlir::Operation *, uint32_t> opToFrameSlot;
  StateMap opToState;
  llvm::SmallVector<mlir::Operation *, 6> firstStateEntries;
  llvm::SmallVector<ArgInFrame, 6> argsInFrame;
  llvm::SetVector<mlir::Operation *> firstStateSuspends;
};

/// The slot type of a `pop.stack_allocation` whose storage is in the frame.
mlir::Type getAllocationSlotType(POP::StackAllocationOp allocation);

class COTypes {
public:
  /// `resultsType` may be null; the frame type is then null too.
  COTypes(mlir::MLIRContext *context, FrameData frameData,
          StructType resultsType);

  const FrameData &getFrameData() const { return frameData; }

  StructType frameType;
  FuncTypeGeneratorType resumeFnType;
  PointerType opaquePtrType;
  FuncTypeGeneratorType callbackFnType;
  StructType headerType;
  mlir::MLIRContext *context;
  FrameData frameData;
  StructType resultsType;
};

/// The error and result out-arguments of a function (the last `byref_error`
/// and `byref_result` ones of a raising function or one with a memory-only
/// result), each possibly null. They never get frame slots: the frame
/// reaches the caller's storage through header elements 4 and 5.
std::pair<mlir::Value, mlir::Value> getErrorAndMemoryValues(FuncOp function);

/// A pointer in address space 0 that may be null.
PointerType getPlainPointer(mlir::Type pointee);

} // namespace Q::BROX

#endif // BROX_TRANSFORMS_COROUTINEFRAME_H
