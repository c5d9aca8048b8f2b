//===- BytecodeInterpreter.h - Running concrete functions at compile time -*-
// C++ -*-===//
//
// Runs the bytecode of concrete functions: a stack of call frames, each with
// a flat array of value slots, a program counter that is a byte offset into
// the current function's bytecode, and a loop that runs one record at a time
// through the operation's hook or its folder. Operation hooks move control
// through the state's transfer, call and return operations.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_BYTECODEINTERPRETER_H
#define BROX_INTERPRETER_BYTECODEINTERPRETER_H

#include "Dialect/Interp/IR/BytecodeControlOpInterface.h"
#include "Dialect/Interp/IR/FunctionIRBytecode.h"
#include "Dialect/Interp/IR/InterpreterCache.h"
#include "Dialect/Interp/IR/InterpreterFrames.h"
#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/OperationSupport.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Q {

class BytecodeInterpreter : public InterpreterState {
public:
  /// The program counter when no function is active.
  static constexpr uint32_t kNoPc = 0xFFFFFFFF;
  /// Calls deeper than this many frames are refused: deep enough for real
  /// compile-time recursion, shallow enough to stop a runaway one early.
  static constexpr uint32_t kDefaultMaxDepth = 10000;
  /// Operations one run may execute before it is stopped as endless.
  static constexpr uint64_t kDefaultStepBudget = 100'000'000;

  /// One active call. Popped frames keep their slot array for the next call
  /// at the same depth.
  struct StackFrame {
    /// The operation that owns the called region; named in stack traces.
    mlir::Operation *function = nullptr;
    /// Stack blobs allocated while this frame was innermost.
    uint64_t numAllocations = 0;
    /// The caller's call record, or `kNoPc` for the outermost call.
    uint32_t savedPc = kNoPc;
    /// The caller's bytecode, null for the outermost call.
    const FunctionIRBytecode *savedBc = nullptr;
    mlir::Attribute *slots = nullptr;
    /// The values of the slots that hold `unboxedMarker`, and the pointer
    /// type of those that hold a pointer (null for an index value).
    int64_t *unboxed = nullptr;
    mlir::Type *unboxedTypes = nullptr;
    uint32_t slotCapacity = 0;
  };

  BytecodeInterpreter(TargetInfoAttr target, BROX::InterpreterCache &cache,
                      uint32_t maxDepth = kDefaultMaxDepth);
  /// For a state without target: memory operations then fail.
  BytecodeInterpreter(mlir::MLIRContext *context, TargetInfoAttr target,
                      BROX::InterpreterCache &cache,
                      uint32_t maxDepth = kDefaultMaxDepth);
  ~BytecodeInterpreter() override;
  BytecodeInterpreter(const BytecodeInterpreter &) = delete;
  BytecodeInterpreter &operator=(const BytecodeInterpreter &) = delete;

  void transferControlFlowTo(mlir::Operation *op,
                             llvm::ArrayRef<mlir::Attribute> results) override;
  void transferControlFlowTo(mlir::Region &region,
                             llvm::ArrayRef<mlir::Attribute> args) override;
  ErrorTreeOrSuccess
  callFunctionBody(mlir::Region &body,
                   llvm::ArrayRef<mlir::Attribute> args) override;
  ErrorTreeOrSuccess
  callFunctionFrom(mlir::Operation *call, mlir::SymbolRefAttr symbol,
                   llvm::ArrayRef<mlir::Attribute> args) override;
  void returnFromFunction(llvm::ArrayRef<mlir::Attribute> results) override;
  mlir::Operation *getOrigin(unsigned long depth) override;
  void mapResults(llvm::ArrayRef<mlir::Attribute> results) override;
  ErrorTreeOrSuccess
  interpretOpWithFolder(mlir::Operation *op,
                        llvm::ArrayRef<mlir::Attribute> operands) override;
  void notifyAllocationOnFrame() override;
  void resetExecutor() override;
  /// Runs `body` to completion. A failure leaves the frames for
  /// `addStackTrace`; the caller ends the run with the end-of-run reset, as
  /// the region entry points do.
  ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
  interpretFunction(mlir::Region &body,
                    llvm::ArrayRef<mlir::Attribute> args) override;
  ErrorTree addStackTrace(ErrorTree error) override;
  void mapIndexResult(int64_t value) override;
  void mapPointerResult(int64_t address, mlir::Type type) override;
  bool beginPlainRetry() override;
  void endPlainRetry() override;

  uint32_t getMaxDepth() const { return maxDepth; }
  void setMaxDepth(uint32_t depth) { maxDepth = depth; }
  uint64_t getStepBudget() const { return stepBudget; }
  /// Sets how many operations one run may execute; 0 means no limit.
  void setStepBudget(uint64_t budget) { stepBudget = budget; }
  /// Operations the last run executed.
  uint64_t getNumSteps() const { return numSteps; }

  /// Number of active frames.
  size_t getNumActiveFrames() const { return frames.size(); }
  uint32_t getPc() const { return pc; }
  const FunctionIRBytecode *getCurrentBytecode() const { return bc; }

private:
  StackFrame &innermostFrame();
  /// The one result slot of the running operation.
  uint32_t getSingleResultSlot();
  void writeSlots(const uint32_t *slotNumbers,
                  llvm::ArrayRef<mlir::Attribute> values);
  void growOperands(uint64_t wanted);
  /// The 64-bit value of an index slot, unboxed or a 64-bit integer
  /// attribute; none for anything else.
  std::optional<int64_t> readIndexSlot(uint32_t slot);
  /// Runs `record` through its unboxed computation; false, changing
  /// nothing, where its hook must run instead.
  bool runUnboxedBinary(const BytecodeOp &record);
  /// Runs `record` as its control says, on the values of its slots; false,
  /// changing nothing, where its hook must run instead.
  bool runControl(const BytecodeOp &record);
  /// A return or call of `record` from slot to slot, without the operand
  /// array; false, changing nothing, where the hook must run.
  bool returnFromSlots(const BytecodeOp &record);
  bool callFromSlots(const BytecodeOp &record);
  /// The error of a call beyond the depth limit.
  ErrorTree depthError(mlir::Region &body) const;
  /// Pushes a frame for a call of `body` from the running operation.
  StackFrame &pushFrame(mlir::Region &body);
  /// Pushes the frame of a call of `body`, whose bytecode is `code`, with
  /// its slots placed; the offset of the operation the call begins at.
  uint32_t placeFrame(mlir::Region &body, const FunctionIRBytecode &code);
  /// Makes the innermost frame, whose bytecode is `code`, the running one,
  /// at `first`.
  void activateFrame(const FunctionIRBytecode &code, uint32_t first);
  /// Pushes the frame of a call of `body`, whose bytecode is `code`, and
  /// moves control to its first operation.
  ErrorTreeOrSuccess enterFunction(mlir::Region &body,
                                   const FunctionIRBytecode &code,
                                   llvm::ArrayRef<mlir::Attribute> args);

  BROX::InterpreterCache *cache;
  SoftPopStack<StackFrame, 1> frames;
  uint32_t pc = kNoPc;
  const FunctionIRBytecode *bc = nullptr;
  mlir::Attribute *slots = nullptr;
  int64_t *unboxedSlots = nullptr;
  mlir::Type *unboxedSlotTypes = nullptr;
  bool controlTransferred = false;
  /// The operands of the running operation; unboxed index values and
  /// pointers are passed as `unboxedMarker` here, with their values at the
  /// same position in `operandValues` and `operandTypes`, and only to hooks
  /// that take them.
  mlir::Attribute trueAttr;
  mlir::Attribute falseAttr;
  mlir::Attribute *operandBuffer = nullptr;
  int64_t *operandValues = nullptr;
  mlir::Type *operandTypes = nullptr;
  uint32_t operandCapacity = 0;
  KnownConditions knownConditions;
  llvm::SmallVector<mlir::OpFoldResult, 6> foldResults;
  llvm::SmallVector<mlir::Attribute, 6> returnedValues;
  uint32_t maxDepth;
  uint64_t stepBudget = kDefaultStepBudget;
  uint64_t numSteps = 0;
  /// Set while a failed run is repeated on the bodies as written.
  bool plainBodies = false;
  /// The last run stopped at its step budget.
  bool stoppedByBudget = false;
  /// What each direct call site of the running run reached: its callee's
  /// body and bytecode, found once instead of by name on every call.
  /// Forgotten at the end of the run, as the bodies may change between
  /// runs.
  llvm::DenseMap<mlir::Operation *,
                 std::pair<mlir::Region *, const FunctionIRBytecode *>>
      calleesByCall;
};

} // namespace Q

#endif // BROX_INTERPRETER_BYTECODEINTERPRETER_H
