//===- ParametricInterpreterState.h - Interpreting parametric IR -*- C++
//-*-===//
//
// IR that still holds parameter operations (a generator being specialised)
// cannot be translated once and run many times: it is walked operation by
// operation, with values in per-frame maps, while the elaborator's parametric
// evaluator rebinds parameters through the hooks declared here.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_PARAMETRICINTERPRETERSTATE_H
#define BROX_INTERPRETER_PARAMETRICINTERPRETERSTATE_H

#include "Dialect/Interp/IR/BytecodeControlOpInterface.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/InterpreterFrames.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricSlotLayout.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Q::BROX {
class ParameterEvaluator;
} // namespace Q::BROX

namespace Q {

namespace detail {
struct ParametricStackFrame;
} // namespace detail

class ParametricInterpreterState : public InterpreterState {
public:
  /// What an operation keeps across its executions within one call; a
  /// compile-time loop keeps its progress here.
  struct OpSideEffectState {
    /// The iterator value to test on the next execution; null starts from
    /// the initial value.
    mlir::Attribute currentIter;
    llvm::SmallVector<mlir::Attribute, 6> loopValues;
    mlir::Attribute nextIter;
  };
  using OpSideEffectMap = llvm::DenseMap<mlir::Operation *, OpSideEffectState>;
  using ParamOpSet = llvm::DenseSet<mlir::Operation *>;
  using RewrittenMap =
      llvm::DenseMap<std::pair<unsigned long, const void *>, const void *>;

  ParametricInterpreterState(uint32_t maxDepth, TargetInfoAttr target);
  /// For a state without target: memory operations then fail.
  ParametricInterpreterState(uint32_t maxDepth, mlir::MLIRContext *context,
                             TargetInfoAttr target);

  /// Reads through an externalized pointer without resetting: the memory of
  /// the running parametric evaluation stays as it is.
  ErrorOr<mlir::TypedAttr> loadAttributeFromMemRef(MemRefAttr memref,
                                                   mlir::Type type) override;

  /// Runs `region` with a pointer of type `slotPointerType` to a fresh result
  /// slot appended to `args`, and returns the value the region left there.
  /// `result` is the slot's element type, or an initial value for it.
  ErrorTreeOr<mlir::TypedAttr>
  executeRegionWithResultSlot(mlir::Region &region,
                              llvm::ArrayRef<mlir::Attribute> args,
                              SmartVariant<mlir::Type, mlir::TypedAttr> result,
                              mlir::Type slotPointerType);
  using InterpreterState::executeRegionWithResultSlot;

  // Hooks of the parametric evaluator.
  virtual ErrorOr<std::pair<mlir::Region *, mlir::Operation *>>
  lookupParametricFunctionBody(mlir::SymbolRefAttr symbol) = 0;
  virtual ErrorOr<mlir::Type>
  lookupFuncTypeGenerator(mlir::SymbolRefAttr symbol) = 0;
  /// Binds `op`'s results and runs `op` again (loop terminators).
  virtual void
  transferControlFlowToParent(mlir::Operation *op,
                              llvm::ArrayRef<mlir::Attribute> results) = 0;
  virtual mlir::Type getReboundType(mlir::Type type) = 0;
  virtual mlir::Type getReboundTypeAlways(mlir::Type type) = 0;
  virtual mlir::Attribute getReboundAttribute(mlir::Attribute attr) = 0;
  virtual mlir::TypedAttr getReboundAttribute(mlir::TypedAttr attr) = 0;
  virtual mlir::TypedAttr getFailableReboundAttribute(mlir::TypedAttr attr) = 0;
  virtual void setDeclBinding(mlir::Attribute decl, mlir::TypedAttr value,
                              bool overwrite) = 0;
  virtual bool overwriteDeclBinding(mlir::Attribute decl,
                                    mlir::TypedAttr value) = 0;
  virtual ErrorTreeOr<mlir::TypedAttr> interpretGenerator(
      mlir::Attribute callee, llvm::ArrayRef<mlir::TypedAttr> params,
      llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc) = 0;
  virtual ErrorTreeOr<mlir::TypedAttr> interpretGeneratorWithResultSlot(
      mlir::Attribute callee, llvm::ArrayRef<mlir::TypedAttr> params,
      llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc) = 0;
  virtual void setDeclBindings(
      const llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> &bindings) = 0;
  virtual void setDeclBindings(mlir::Operation *op,
                               llvm::ArrayRef<mlir::TypedAttr> values) = 0;
  virtual void clearParameterCache() = 0;
  virtual void pushEvalFrame(mlir::Operation *op, mlir::Region *region,
                             llvm::ArrayRef<mlir::TypedAttr> values,
                             int kind) = 0;
  virtual void popEvalFrame() = 0;
  /// Closes the `count`-th scope (from 1) and every scope opened after it.
  virtual void popEvalFrame(unsigned long count) = 0;
  virtual void pushParamValues(llvm::ArrayRef<mlir::TypedAttr> values,
                               bool newFrame, mlir::Operation *scope) = 0;
  virtual void appendParamValues(llvm::ArrayRef<mlir::TypedAttr> values,
                                 int count, mlir::Operation *scope) = 0;
  virtual void popParamValues(bool popFrame, mlir::Operation *op,
                              mlir::Operation *until) = 0;
  virtual void dumpParams() = 0;
  virtual BROX::ParameterEvaluator *currentEvaluator() = 0;
  virtual detail::ParametricStackFrame &currentFrame() = 0;
  virtual unsigned long numParamEvals() = 0;
  virtual void setRewritten(const RewrittenMap &rewritten) = 0;
  virtual OpSideEffectMap &currOpSideEffectState() = 0;
  virtual const ParamOpSet *getParamOps(mlir::Operation *function,
                                        std::string &message) = 0;
  virtual void setIsCurrOpParam(mlir::Operation *op) = 0;

  uint32_t getMaxDepth() const { return maxDepth; }

protected:
  uint32_t maxDepth;
  /// While false, the rebinding hooks return their argument unchanged.
  bool isCurrOpParam = true;
};

namespace detail {

/// The value of an SSA value in a parametric frame: its attribute, or the
/// interpreter's unboxed marker with the index value beside it.
struct ParametricValue {
  mlir::Attribute attr;
  int64_t unboxed = 0;
};

/// One active call of the parametric interpreter.
struct ParametricStackFrame {
  /// The call operation in the caller; null for the outermost call.
  mlir::Operation *origin = nullptr;
  /// The operation that owns the called region.
  mlir::Operation *function = nullptr;
  uint64_t numAllocations = 0;
  /// The values computed so far in this call, indexed by the slots that
  /// `layout` gives the function's values; unset slots are null.
  std::vector<ParametricValue> values;
  ParametricSlotLayout *layout = nullptr;
  /// The record of `origin` in the caller's layout.
  uint32_t originRecord = ParametricSlotLayout::kNoSlot;
  BROX::ParameterEvaluator *evaluator = nullptr;
  unsigned long evalDepth = 0;
  ParametricInterpreterState::OpSideEffectMap sideEffects;
  const ParametricInterpreterState::ParamOpSet *paramOps = nullptr;
  std::string message;

  /// How many values this call has computed so far.
  size_t getNumValues() const {
    return llvm::count_if(
        values, [](const ParametricValue &value) { return bool(value.attr); });
  }
};

} // namespace detail

/// Walks parametric IR op by op. The parametric evaluator derives from it
/// and supplies the parameter hooks and the callee lookup.
class ParametricIRInterpreter : public ParametricInterpreterState {
public:
  using StackFrame = detail::ParametricStackFrame;
  /// Operations one run may execute before it is stopped as endless.
  static constexpr uint64_t kDefaultStepBudget = 10'000'000;

  /// `outerDepth` counts the frames of the interpreters this one is nested
  /// in; they count against the same depth limit.
  ParametricIRInterpreter(uint32_t maxDepth, TargetInfoAttr target,
                          uint32_t outerDepth = 0);
  ParametricIRInterpreter(uint32_t maxDepth, mlir::MLIRContext *context,
                          TargetInfoAttr target, uint32_t outerDepth = 0);
  ~ParametricIRInterpreter() override;
  ParametricIRInterpreter(const ParametricIRInterpreter &) = delete;
  ParametricIRInterpreter &operator=(const ParametricIRInterpreter &) = delete;

  void transferControlFlowTo(mlir::Operation *op,
                             llvm::ArrayRef<mlir::Attribute> results) override;
  void transferControlFlowTo(mlir::Region &region,
                             llvm::ArrayRef<mlir::Attribute> args) override;
  ErrorTreeOrSuccess
  callFunctionBody(mlir::Region &body,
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
  void
  transferControlFlowToParent(mlir::Operation *op,
                              llvm::ArrayRef<mlir::Attribute> results) override;
  void mapIndexResult(int64_t value) override;

  void pushFrame(mlir::Operation *origin, mlir::Operation *function);
  /// The same, with `layout` as the layout of `function`.
  void pushFrame(mlir::Operation *origin, mlir::Operation *function,
                 detail::ParametricSlotLayout *layout);
  /// Pops the innermost frame and returns its call operation.
  mlir::Operation *popFrame();
  /// The value of `value` in the innermost frame.
  mlir::Attribute lookupValue(mlir::Value value);

  uint32_t getOuterDepth() const { return outerDepth; }
  size_t getNumActiveFrames() const { return frames.size(); }
  uint64_t getStepBudget() const { return stepBudget; }
  /// Sets how many operations one run may execute; 0 means no limit.
  void setStepBudget(uint64_t budget) { stepBudget = budget; }
  /// Operations the last run executed.
  uint64_t getNumSteps() const { return numSteps; }

protected:
  /// The innermost frame; stops the process when there is none.
  StackFrame &topFrame() {
    if (frames.empty())
      llvm::report_fatal_error("empty stack");
    return frames.storage().data()[frames.size() - 1];
  }
  /// `value` as the frame stores it: an unboxed marker, which must lie in
  /// the operand array, with its value.
  detail::ParametricValue toFrameValue(const mlir::Attribute &value) const {
    return {value, value == unboxedMarker ? getUnboxedValue(value) : 0};
  }

  mlir::Block *block = nullptr;
  /// The operation last run in `block`; null before its first operation.
  mlir::Operation *pc = nullptr;
  SoftPopStack<StackFrame, 1> frames;
  uint32_t outerDepth;
  /// The operands of the running operation, in their first entries (the
  /// arrays only grow); unboxed index values are passed as `unboxedMarker`
  /// here, with their values at the same position in `operandValues`, and
  /// only to hooks that take them.
  llvm::SmallVector<mlir::Attribute, 6> operands;
  llvm::SmallVector<int64_t, 6> operandValues;
  void *payload = nullptr;
  uint32_t payloadCapacity = 0;
  llvm::SmallVector<mlir::Attribute, 6> results;
  uint64_t stepBudget = kDefaultStepBudget;
  uint64_t numSteps = 0;
  /// The slot layout of each function called in this run. Forgotten at the
  /// end of a run: the IR may change in between, and a model attached in
  /// between must be seen.
  llvm::DenseMap<mlir::Operation *,
                 std::unique_ptr<detail::ParametricSlotLayout>>
      layouts;
  /// What folding an operation gives, kept for the next fold.
  llvm::SmallVector<mlir::OpFoldResult, 6> foldScratch;
  llvm::SmallVector<mlir::Attribute, 6> folded;
  /// The function called last and its layout.
  mlir::Operation *lastFunction = nullptr;
  detail::ParametricSlotLayout *lastLayout = nullptr;
  /// The record of `pc` in the innermost frame's layout, and of the first
  /// operation of `block`, where the walk starts while `pc` is null.
  uint32_t record = 0;
  uint32_t blockStart = 0;
  /// The record of the call a return goes back to, for the transfer that
  /// follows the return.
  uint32_t returnRecord = detail::ParametricSlotLayout::kNoSlot;

private:
  /// Makes `op`, which must lie in a region of the innermost frame's
  /// function or be one entered there, the running operation. `hint` is
  /// the record `op` likely has.
  void setPc(mlir::Operation *op, uint32_t hint);
  /// The record a transfer to `op` likely goes to: the call a return goes
  /// back to, else the operation that owns the running one's region.
  uint32_t getTransferHint();
  /// Stores `values` as the results of the record `index` in `frame`.
  void writeResults(StackFrame &frame, uint32_t index,
                    llvm::ArrayRef<mlir::Attribute> values);
  /// Runs the operation of `current`, the running record of `frame`,
  /// through its unboxed computation; false, changing nothing, where its
  /// hook must run instead.
  bool runUnboxedBinary(StackFrame &frame,
                        const detail::ParametricOpRecord &current);
  /// Runs `current`, the running record of `frame`, as its control says,
  /// from slot to slot; false, changing nothing, where its hook must run
  /// instead.
  bool runControl(StackFrame &frame, const detail::ParametricOpRecord &current);
  bool returnFromSlots(StackFrame &frame,
                       const detail::ParametricOpRecord &current);
  /// Calls the callee of `current`, the running record, from slot to slot,
  /// doing what its hook would: see `BytecodeControl::unboundCallee`.
  bool callFromSlots(const detail::ParametricOpRecord &current);
  /// The slot layout of `function` in this run, made on first use.
  detail::ParametricSlotLayout *getLayout(mlir::Operation *function);
  /// `value` as a hook that takes unboxed values or not is handed it.
  detail::ParametricValue readForHook(detail::ParametricValue &value,
                                      bool takesUnboxed) {
    if (value.attr == unboxedMarker && !takesUnboxed)
      value.attr = getIndexAttr(value.unboxed);
    return value;
  }

  mlir::Attribute trueAttr;
  mlir::Attribute falseAttr;
  KnownConditions knownConditions;
};

} // namespace Q

#endif // BROX_INTERPRETER_PARAMETRICINTERPRETERSTATE_H
