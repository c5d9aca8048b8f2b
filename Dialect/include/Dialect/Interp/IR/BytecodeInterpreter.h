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

#include <array>
#include <cstdint>
#include <limits>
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

  /// The value of one slot: an attribute, or `unboxedMarker` with the value
  /// beside it and, for a pointer, its type (null for an index value).
  struct Slot {
    mlir::Attribute value;
    int64_t unboxed;
    mlir::Type unboxedType;
  };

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
    /// A slot holds what the running call last gave it: the slots the body
    /// reads are defined before they are read, and a hook's results are
    /// cleared before it runs, so nothing of an earlier call is seen.
    Slot *slots = nullptr;
    uint32_t slotCapacity = 0;
    /// The bytecode whose entry constants the slots hold: a call of the
    /// same function at this depth finds them in place, as nothing else
    /// writes their slots.
    const FunctionIRBytecode *placedConstants = nullptr;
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
  void setStepBudget(uint64_t budget) {
    stepBudget = budget;
    stepLimit = budget == 0 ? std::numeric_limits<uint64_t>::max() : budget;
  }
  /// Operations the last run executed.
  uint64_t getNumSteps() const { return numSteps; }

  /// Number of active frames.
  size_t getNumActiveFrames() const { return frames.size(); }
  uint32_t getPc() const { return pc; }
  const FunctionIRBytecode *getCurrentBytecode() const { return bc; }

private:
  /// What a direct call site reached in the running run.
  struct Callee {
    mlir::Region *body;
    const FunctionIRBytecode *code;
    /// The operation that owns `body`.
    mlir::Operation *function;
  };
  /// The callees of the call sites run last, by call operation: a call from
  /// a site seen before finds its callee without hashing. Entries of an
  /// earlier run are told apart by the run they were made in.
  struct KnownCallee {
    mlir::Operation *call = nullptr;
    uint64_t run = 0;
    Callee callee;
  };
  static constexpr unsigned kKnownCalleeBits = 6;

  StackFrame &innermostFrame();
  /// The one result slot of the running operation.
  uint32_t getSingleResultSlot();
  void writeSlots(const uint32_t *slotNumbers,
                  llvm::ArrayRef<mlir::Attribute> values);
  void growOperands(uint64_t wanted);
  /// Where the running call is while the interpreter runs records itself:
  /// held apart from the members, which hooks read and change, so that the
  /// loop keeps it in registers. The members hold it again while a hook
  /// runs.
  struct Cursor {
    const FunctionIRBytecode *code;
    /// The bytes of `code`.
    const char *data;
    uint32_t pc;
    Slot *slots;
    /// The innermost frame.
    StackFrame *frame;
    uint64_t numSteps;
  };
  Cursor saveCursor() {
    return {bc,
            bc ? bc->getData() : nullptr,
            pc,
            slots,
            frames.empty() ? nullptr : &frames.back(),
            numSteps};
  }
  void restoreCursor(const Cursor &cursor) {
    bc = cursor.code;
    pc = cursor.pc;
    slots = cursor.slots;
    numSteps = cursor.numSteps;
  }

  /// The 64-bit value of an index slot, unboxed or a 64-bit integer
  /// attribute, in `value`; false for anything else.
  bool readIndexSlot(const Slot &slot, int64_t &value) const;
  /// Each runs `record` at `at` as its step says, on the values of its
  /// slots; false, changing nothing, where its hook must run instead.
  bool runUnboxedBinary(const BytecodeOp &record, Cursor &at, bool givesTruth);
  bool branchFromSlots(const BytecodeOp &record, Cursor &at);
  bool yieldFromSlots(const BytecodeOp &record, Cursor &at);
  bool returnFromSlots(const BytecodeOp &record, Cursor &at);
  bool callFromSlots(const BytecodeOp &record, Cursor &at);
  bool convertFromSlots(const BytecodeOp &record, Cursor &at);
  /// The callee `call` reached earlier in this run, or null.
  const Callee *findKnownCallee(mlir::Operation *call);
  /// Runs `record` through its hook or folder with its operand array.
  ErrorTreeOrSuccess runHook(const BytecodeOp &record);
  /// Readies `frame`, just pushed, for a call of `code`: room for its slots
  /// and its entry constants placed, counted in `numSteps`. The offset of
  /// the operation the call begins at.
  uint32_t fillFrame(StackFrame &frame, const FunctionIRBytecode &code,
                     uint64_t &numSteps) const;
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
  Slot *slots = nullptr;
  bool controlTransferred = false;
  /// The index width unboxed arithmetic computes at in the running run, 0
  /// when it folds instead (no target, or a target without index width).
  unsigned unboxedIndexWidth = 0;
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
  /// The step budget as a count no run passes: the largest count for none.
  uint64_t stepLimit = kDefaultStepBudget;
  uint64_t numSteps = 0;
  /// Set while a failed run is repeated on the bodies as written.
  bool plainBodies = false;
  /// The last run stopped at its step budget.
  bool stoppedByBudget = false;
  /// What each direct call site of the running run reached: its callee's
  /// body and bytecode, found once instead of by name on every call.
  /// Forgotten at the end of the run, as the bodies may change between
  /// runs.
  llvm::DenseMap<mlir::Operation *, Callee> calleesByCall;
  /// Counts the runs, so that `knownCallees` needs no clearing between
  /// them; starts at 1, which no fresh entry holds.
  uint64_t runNumber = 1;
  std::array<KnownCallee, 1u << kKnownCalleeBits> knownCallees;
};

} // namespace Q

#endif // BROX_INTERPRETER_BYTECODEINTERPRETER_H
