//===- ParametricInterpreter.cpp - Interpreting parametric IR -------------===//
//
// Parametric IR changes between specialisations, so it is walked directly:
// the program counter is the operation last run, values live in per-frame
// maps, and hooks move control by setting the block and the operation after
// which the walk continues. Index arithmetic keeps its values unboxed, as
// in the bytecode interpreter.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/OpFolding.h"

#include "mlir/IR/Block.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <cstdlib>

using namespace Q;

ParametricInterpreterState::ParametricInterpreterState(uint32_t maxDepth,
                                                       TargetInfoAttr target)
    : ParametricInterpreterState(maxDepth, target.getContext(), target) {}

ParametricInterpreterState::ParametricInterpreterState(
    uint32_t maxDepth, mlir::MLIRContext *context, TargetInfoAttr target)
    : InterpreterState(context, target), maxDepth(maxDepth) {}

ParametricIRInterpreter::ParametricIRInterpreter(uint32_t maxDepth,
                                                 TargetInfoAttr target,
                                                 uint32_t outerDepth)
    : ParametricIRInterpreter(maxDepth, target.getContext(), target,
                              outerDepth) {}

ParametricIRInterpreter::ParametricIRInterpreter(uint32_t maxDepth,
                                                 mlir::MLIRContext *context,
                                                 TargetInfoAttr target,
                                                 uint32_t outerDepth)
    : ParametricInterpreterState(maxDepth, context, target),
      outerDepth(outerDepth) {
  unboxedMarker = mlir::DistinctAttr::create(mlir::UnitAttr::get(context));
}

ParametricIRInterpreter::~ParametricIRInterpreter() { std::free(payload); }

ParametricIRInterpreter::StackFrame &ParametricIRInterpreter::topFrame() {
  if (frames.empty())
    llvm::report_fatal_error("empty stack");
  return frames.back();
}

mlir::Attribute ParametricIRInterpreter::lookupValue(mlir::Value value) {
  StackFrame &frame = topFrame();
  auto it = frame.values.find(value);
  if (it == frame.values.end())
    return {};
  if (it->second.attr == unboxedMarker)
    it->second.attr = getIndexAttr(it->second.unboxed);
  return it->second.attr;
}

void ParametricIRInterpreter::pushFrame(mlir::Operation *origin,
                                        mlir::Operation *function) {
  StackFrame &frame = frames.push();
  // A reused frame must not show the values of its previous call.
  frame.values.clear();
  frame.sideEffects.clear();
  frame.message.clear();
  frame.origin = origin;
  frame.function = function;
  frame.numAllocations = 0;
  frame.evaluator = currentEvaluator();
  frame.evalDepth = numParamEvals();
  frame.paramOps = getParamOps(function, frame.message);
}

mlir::Operation *ParametricIRInterpreter::popFrame() {
  StackFrame &frame = topFrame();
  if (frame.numAllocations != 0)
    releaseLastStackBlobs(*this, frame.numAllocations);
  popEvalFrame(frame.evalDepth);
  popParamValues(true, frame.origin, nullptr);
  mlir::Operation *origin = frame.origin;
  frames.pop();
  return origin;
}

ErrorTreeOrSuccess ParametricIRInterpreter::callFunctionBody(
    mlir::Region &body, llvm::ArrayRef<mlir::Attribute> args) {
  if (uint64_t(frames.size()) + outerDepth > maxDepth)
    return ErrorTree(body.getLoc(),
                     Error("interpreter is " +
                           llvm::Twine(uint64_t(maxDepth) + 1) +
                           " levels deep - infinite recursion?"));
  if (body.empty())
    return ErrorTree(body.getLoc(),
                     Error("cannot call a function without a body; only "
                           "defined functions run at compile time"));
  pushFrame(pc, body.getParentOp());
  transferControlFlowTo(body, args);
  return SuccessType();
}

void ParametricIRInterpreter::returnFromFunction(
    llvm::ArrayRef<mlir::Attribute> values) {
  mlir::Operation *origin = popFrame();
  transferControlFlowTo(origin, values);
}

void ParametricIRInterpreter::transferControlFlowTo(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> values) {
  if (!op) {
    block = nullptr;
    pc = nullptr;
    results.clear();
    for (const mlir::Attribute &value : values)
      results.push_back(box(value));
    return;
  }
  block = op->getBlock();
  pc = op;
  mapResults(values);
}

void ParametricIRInterpreter::transferControlFlowTo(
    mlir::Region &region, llvm::ArrayRef<mlir::Attribute> args) {
  if (region.empty())
    llvm::report_fatal_error("control transfer into a region without a block");
  mlir::Block &entry = region.front();
  StackFrame &frame = topFrame();
  size_t count = std::min<size_t>(entry.getNumArguments(), args.size());
  for (size_t i = 0; i < count; ++i)
    frame.values[entry.getArgument(i)] = toFrameValue(args[i]);
  block = &entry;
  pc = nullptr;
}

void ParametricIRInterpreter::transferControlFlowToParent(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> values) {
  block = op->getBlock();
  pc = op;
  mapResults(values);
  pc = op->getPrevNode();
}

void ParametricIRInterpreter::mapResults(
    llvm::ArrayRef<mlir::Attribute> values) {
  if (!pc || pc->getNumResults() != values.size())
    llvm::report_fatal_error("pc->getNumResults() == results.size()");
  StackFrame &frame = topFrame();
  for (auto [result, value] : llvm::zip_equal(pc->getResults(), values))
    frame.values[result] = toFrameValue(value);
}

void ParametricIRInterpreter::mapIndexResult(int64_t value) {
  if (!pc || pc->getNumResults() != 1)
    llvm::report_fatal_error("pc->getNumResults() == 1");
  topFrame().values[pc->getResult(0)] = {unboxedMarker, value};
}

ErrorTreeOrSuccess ParametricIRInterpreter::interpretOpWithFolder(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operandValues) {
  llvm::SmallVector<mlir::OpFoldResult, 6> scratch;
  llvm::SmallVector<mlir::Attribute, 6> folded;
  // A hook that takes unboxed values falls back to the folder with them.
  llvm::SmallVector<mlir::Attribute, 6> boxed;
  for (const mlir::Attribute &operand : operandValues)
    boxed.push_back(box(operand));
  if (auto ran = foldToAttributes(
          op, boxed, scratch, folded,
          [&](mlir::Value value) { return lookupValue(value); });
      !ran)
    return ran.takeError();
  StackFrame &frame = topFrame();
  for (auto [result, value] : llvm::zip(op->getResults(), folded))
    frame.values[result] = {value, 0};
  return SuccessType();
}

ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
ParametricIRInterpreter::interpretFunction(
    mlir::Region &body, llvm::ArrayRef<mlir::Attribute> args) {
  if (auto called = callFunctionBody(body, args); !called)
    return called.takeError();

  numSteps = 0;
  while (block) {
    if (pc) {
      pc = pc->getNextNode();
    } else if (!block->empty()) {
      pc = &block->front();
    }
    // A block must end in an operation that moves control elsewhere.
    if (!pc)
      return ErrorTree(block->getParent()->getLoc(),
                       Error("compile-time evaluation ran past the end of a "
                             "block; its terminator must transfer control"));
    mlir::Operation *op = pc;
    if (++numSteps > stepBudget && stepBudget != 0)
      return ErrorTree(
          op->getLoc(),
          Error("compile-time evaluation ran more than " +
                llvm::Twine(stepBudget) +
                " operations; check for a loop that never ends, or raise "
                "the interpreter's step budget"));

    auto [known, isNew] = generators.try_emplace(op->getName());
    if (isNew)
      known->second = getBytecodeGenerator(op);
    OpBytecodeGenerator generator = known->second;
    // A payload is filled from attributes.
    bool takesUnboxed = generator.parametric_interpret &&
                        generator.takesUnboxedValues &&
                        !generator.parametric_compile;

    operands.clear();
    operandValues.clear();
    StackFrame &frame = topFrame();
    for (auto [index, operand] : llvm::enumerate(op->getOperands())) {
      auto found = frame.values.find(operand);
      if (found == frame.values.end() || !found->second.attr)
        return ErrorTree(op->getLoc(),
                         Error("operand #" + llvm::Twine(index) + " of '" +
                               op->getName().getStringRef() +
                               "' has no compile-time value; it is defined "
                               "outside the running function or its defining "
                               "operation produced none"));
      detail::ParametricValue &value = found->second;
      // Later readers of the value find the attribute made here.
      if (value.attr == unboxedMarker && !takesUnboxed)
        value.attr = getIndexAttr(value.unboxed);
      operands.push_back(value.attr);
      operandValues.push_back(value.unboxed);
    }
    unboxedOperandBase = operands.data();
    unboxedOperands = operandValues.data();
    numUnboxedOperands = operands.size();

    setIsCurrOpParam(op);

    if (!generator.parametric_interpret) {
      if (auto ran = interpretOpWithFolder(op, operands); !ran)
        return ran.takeError();
      continue;
    }

    if (generator.parametric_compile) {
      uint64_t wanted = llvm::NextPowerOf2(uint64_t(generator.payloadSize));
      if (payloadCapacity < wanted) {
        void *grown = std::realloc(payload, wanted);
        if (!grown)
          llvm::report_bad_alloc_error("out of memory growing a payload");
        payload = grown;
        payloadCapacity = static_cast<uint32_t>(wanted);
      }
      ErrorOrSuccess compiled = generator.parametric_compile(
          op, payload, getTargetInfo(), operands, *this);
      if (!compiled)
        return ErrorTree(op->getLoc(), compiled.takeError());
    }

    ErrorTreeOrSuccess ran =
        generator.parametric_interpret(op, operands, payload, *this);
    if (!ran) {
      // The report prints the operands.
      for (mlir::Attribute &operand : operands)
        operand = box(operand);
      return reportFoldError(op, operands, "failed to interpret operation ", "")
          .addCause(ran.takeError());
    }
  }

  if (!frames.empty())
    llvm::report_fatal_error(
        "exiting interpreter with remaining stack frames " +
        llvm::Twine(frames.size()));
  return llvm::SmallVector<mlir::Attribute, 6>(results);
}

ErrorTree ParametricIRInterpreter::addStackTrace(ErrorTree error) {
  ErrorTree trace = std::move(error);
  for (size_t index = frames.size(); index-- > 0;) {
    const StackFrame &frame = frames.storage()[index];
    trace = ErrorTree(frame.function->getLoc(),
                      Error("failed to interpret function @" +
                            getFunctionTraceName(frame.function)),
                      std::move(trace));
    if (frame.origin)
      trace = ErrorTree(frame.origin->getLoc(),
                        Error("failed to evaluate call"), std::move(trace));
  }
  return trace;
}

mlir::Operation *ParametricIRInterpreter::getOrigin(unsigned long depth) {
  if (depth >= frames.size())
    return nullptr;
  return frames.storage()[frames.size() - 1 - depth].origin;
}

void ParametricIRInterpreter::notifyAllocationOnFrame() {
  if (!frames.empty())
    ++frames.back().numAllocations;
}

void ParametricIRInterpreter::resetExecutor() {
  // Frames left by a failed run still hold evaluation scopes and parameter
  // values of the evaluator; closing them as a return would leaves the
  // evaluator as it was before the run.
  while (!frames.empty())
    popFrame();
  block = nullptr;
  pc = nullptr;
  results.clear();
  generators.clear();
}
