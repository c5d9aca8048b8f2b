//===- BytecodeInterpreter.cpp - Running concrete functions at compile time
//-===//
//
// The dispatch loop does no allocation in the steady state: the operand
// buffer and every frame's slot array grow to powers of two and are reused,
// and a return only lowers the live frame count.
//
// Index arithmetic and address arithmetic keep their values unboxed: each
// new integer or address as an attribute would cost a trip through the
// context's uniquer, whose table grows with every value a loop counts
// through or every address it touches. A slot holding `unboxedMarker` has
// its value beside it, and for a pointer its type; hooks that forward values
// or compute on them take markers, every other hook gets attributes, made
// when it first reads the slot.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/BytecodeInterpreter.h"

#include "Dialect/Interp/IR/OpFolding.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <cstdlib>

using namespace Q;

namespace {

/// Grows a realloc'd array to at least `wanted` entries; attributes are
/// plain pointers, so moving them bytewise is sound.
template <typename T> void growArray(T *&array, uint64_t wanted) {
  void *grown = std::realloc(array, wanted * sizeof(T));
  if (!grown)
    llvm::report_bad_alloc_error("out of memory growing interpreter values");
  array = static_cast<T *>(grown);
}

} // namespace

BROX::InterpreterCache::~InterpreterCache() = default;

BytecodeInterpreter::BytecodeInterpreter(TargetInfoAttr target,
                                         BROX::InterpreterCache &cache,
                                         uint32_t maxDepth)
    : BytecodeInterpreter(target.getContext(), target, cache, maxDepth) {}

BytecodeInterpreter::BytecodeInterpreter(mlir::MLIRContext *context,
                                         TargetInfoAttr target,
                                         BROX::InterpreterCache &cache,
                                         uint32_t maxDepth)
    : InterpreterState(context, target), cache(&cache), maxDepth(maxDepth) {
  frames.reserve(256);
  foldResults.reserve(32);
  unboxedMarker = mlir::DistinctAttr::create(mlir::UnitAttr::get(context));
  trueAttr = mlir::BoolAttr::get(context, true);
  falseAttr = mlir::BoolAttr::get(context, false);
  growOperands(32);
}

BytecodeInterpreter::~BytecodeInterpreter() {
  for (StackFrame &frame : frames.storage()) {
    std::free(frame.slots);
    std::free(frame.unboxed);
    std::free(frame.unboxedTypes);
  }
  std::free(operandBuffer);
  std::free(operandValues);
  std::free(operandTypes);
}

void BytecodeInterpreter::growOperands(uint64_t wanted) {
  if (operandCapacity >= wanted)
    return;
  growArray(operandBuffer, wanted);
  growArray(operandValues, wanted);
  growArray(operandTypes, wanted);
  operandCapacity = static_cast<uint32_t>(wanted);
  unboxedOperandBase = operandBuffer;
  unboxedOperands = operandValues;
  unboxedOperandTypes = operandTypes;
  numUnboxedOperands = operandCapacity;
}

BytecodeInterpreter::StackFrame &BytecodeInterpreter::innermostFrame() {
  if (frames.empty())
    llvm::report_fatal_error("interpreter has no active frame");
  return frames.back();
}

void BytecodeInterpreter::writeSlots(const uint32_t *slotNumbers,
                                     llvm::ArrayRef<mlir::Attribute> values) {
  const mlir::Attribute *data = values.data();
  for (size_t index = 0, end = values.size(); index != end; ++index) {
    uint32_t slot = slotNumbers[index];
    mlir::Attribute value = data[index];
    slots[slot] = value;
    if (value != unboxedMarker)
      continue;
    // Hooks hand unboxed values on only inside the operand array.
    std::ptrdiff_t position = data + index - operandBuffer;
    if (position < 0 || uint64_t(position) >= operandCapacity)
      llvm::report_fatal_error("an unboxed value was passed on outside the "
                               "operand array it was handed in");
    unboxedSlots[slot] = operandValues[position];
    unboxedSlotTypes[slot] = operandTypes[position];
  }
}

uint32_t BytecodeInterpreter::getSingleResultSlot() {
  if (!bc)
    llvm::report_fatal_error("results mapped without an active function");
  const BytecodeOp &record = bc->getOpAt(pc);
  if (record.numResults != 1)
    llvm::report_fatal_error(llvm::Twine("'") +
                             record.op->getName().getStringRef() +
                             "' was given 1 value for " +
                             llvm::Twine(record.numResults) + " results");
  return record.resultSlots()[0];
}

void BytecodeInterpreter::mapIndexResult(int64_t value) {
  uint32_t slot = getSingleResultSlot();
  slots[slot] = unboxedMarker;
  unboxedSlots[slot] = value;
  unboxedSlotTypes[slot] = mlir::Type();
}

void BytecodeInterpreter::mapPointerResult(int64_t address, mlir::Type type) {
  uint32_t slot = getSingleResultSlot();
  slots[slot] = unboxedMarker;
  unboxedSlots[slot] = address;
  unboxedSlotTypes[slot] = type;
}

ErrorTreeOrSuccess
BytecodeInterpreter::callFunctionBody(mlir::Region &body,
                                      llvm::ArrayRef<mlir::Attribute> args) {
  if (frames.size() > maxDepth)
    return depthError(body);
  // A failed translation leaves a frame pushed, so that the stack trace
  // names the callee.
  auto compiled = plainBodies ? cache->compilePlainBytecode(body)
                              : cache->compileBytecode(body);
  if (compiled.template is<ErrorTree>()) {
    pushFrame(body);
    return compiled.template take<ErrorTree>();
  }
  return enterFunction(body, *compiled.template get<FunctionIRBytecode *>(),
                       args);
}

ErrorTreeOrSuccess
BytecodeInterpreter::callFunctionFrom(mlir::Operation *call,
                                      mlir::SymbolRefAttr symbol,
                                      llvm::ArrayRef<mlir::Attribute> args) {
  auto known = calleesByCall.find(call);
  if (known != calleesByCall.end()) {
    mlir::Region &body = *known->second.first;
    if (frames.size() > maxDepth)
      return depthError(body);
    return enterFunction(body, *known->second.second, args);
  }
  ErrorOr<mlir::Region &> body = lookupFunctionBody(symbol);
  if (!body)
    return ErrorTree(call->getLoc(), body.takeError());
  ErrorTreeOrSuccess called = callFunctionBody(*body, args);
  // Control is in the callee now, so `bc` is its bytecode.
  if (called)
    calleesByCall.try_emplace(call, &*body, bc);
  return called;
}

ErrorTree BytecodeInterpreter::depthError(mlir::Region &body) const {
  return ErrorTree(body.getLoc(), Error("interpreter is " +
                                        llvm::Twine(uint64_t(maxDepth) + 1) +
                                        " levels deep - infinite recursion?"));
}

BytecodeInterpreter::StackFrame &
BytecodeInterpreter::pushFrame(mlir::Region &body) {
  StackFrame &frame = frames.push();
  frame.function = body.getParentOp();
  frame.numAllocations = 0;
  frame.savedPc = pc;
  frame.savedBc = bc;
  return frame;
}

uint32_t BytecodeInterpreter::placeFrame(mlir::Region &body,
                                         const FunctionIRBytecode &code) {
  StackFrame &frame = pushFrame(body);
  uint32_t numSlots = code.getNumSlots();
  if (frame.slotCapacity < numSlots) {
    uint64_t capacity = llvm::NextPowerOf2(uint64_t(numSlots));
    growArray(frame.slots, capacity);
    growArray(frame.unboxed, capacity);
    growArray(frame.unboxedTypes, capacity);
    frame.slotCapacity = static_cast<uint32_t>(capacity);
  }
  // A reused frame still holds the values of its previous call. The body's
  // entry constants come with the fresh slots, counted as run, unless the
  // run's budget ends among them: they then run, and the budget stops the
  // run at the one where it ends.
  uint32_t numConstants = code.getNumEntryConstants();
  if (numConstants != 0 &&
      (stepBudget == 0 || numSteps + numConstants <= stepBudget)) {
    std::copy_n(code.getInitialSlots(), numSlots, frame.slots);
    numSteps += numConstants;
    return code.getAfterEntryConstants();
  }
  std::fill_n(frame.slots, numSlots, mlir::Attribute());
  return code.getBody().firstOpOffset;
}

void BytecodeInterpreter::activateFrame(const FunctionIRBytecode &code,
                                        uint32_t first) {
  StackFrame &frame = frames.back();
  bc = &code;
  slots = frame.slots;
  unboxedSlots = frame.unboxed;
  unboxedSlotTypes = frame.unboxedTypes;
  pc = first;
}

ErrorTreeOrSuccess
BytecodeInterpreter::enterFunction(mlir::Region &body,
                                   const FunctionIRBytecode &code,
                                   llvm::ArrayRef<mlir::Attribute> args) {
  uint32_t first = placeFrame(body, code);
  const BytecodeRegion &header = code.getBody();
  if (args.size() < header.numArgs)
    return ErrorTree(body.getLoc(),
                     Error("function takes " + llvm::Twine(header.numArgs) +
                           " arguments but was called with " +
                           llvm::Twine(args.size()) +
                           "; pass one value per argument"));
  activateFrame(code, first);
  writeSlots(header.argSlots(), args.take_front(header.numArgs));
  controlTransferred = true;
  return SuccessType();
}

void BytecodeInterpreter::returnFromFunction(
    llvm::ArrayRef<mlir::Attribute> results) {
  StackFrame &frame = innermostFrame();
  if (frame.numAllocations != 0)
    releaseLastStackBlobs(frame.numAllocations);
  pc = frame.savedPc;
  bc = frame.savedBc;
  controlTransferred = true;
  frames.pop();
  if (!bc) {
    pc = kNoPc;
    slots = nullptr;
    unboxedSlots = nullptr;
    unboxedSlotTypes = nullptr;
    returnedValues.clear();
    for (const mlir::Attribute &result : results)
      returnedValues.push_back(box(result));
    return;
  }
  slots = frames.back().slots;
  unboxedSlots = frames.back().unboxed;
  unboxedSlotTypes = frames.back().unboxedTypes;
  const BytecodeOp &call = bc->getOpAt(pc);
  if (results.size() < call.numResults)
    llvm::report_fatal_error(llvm::Twine("return from a call of '") +
                             call.op->getName().getStringRef() + "' gives " +
                             llvm::Twine(results.size()) + " values for " +
                             llvm::Twine(call.numResults) + " results");
  writeSlots(call.resultSlots(), results.take_front(call.numResults));
  pc = call.nextOffset;
}

void BytecodeInterpreter::transferControlFlowTo(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> results) {
  if (!bc)
    llvm::report_fatal_error("control transfer without an active function");
  std::optional<uint32_t> offset = bc->lookupOffset(op);
  if (!offset)
    llvm::report_fatal_error(llvm::Twine("control transfer to '") +
                             op->getName().getStringRef() +
                             "', which is not a structured operation of the "
                             "running function");
  const BytecodeOp &record = bc->getOpAt(*offset);
  if (record.numResults != results.size())
    llvm::report_fatal_error(llvm::Twine("control transfer to '") +
                             op->getName().getStringRef() + "' with " +
                             llvm::Twine(results.size()) + " values for " +
                             llvm::Twine(record.numResults) + " results");
  writeSlots(record.resultSlots(), results);
  pc = record.nextOffset;
  controlTransferred = true;
}

void BytecodeInterpreter::transferControlFlowTo(
    mlir::Region &region, llvm::ArrayRef<mlir::Attribute> args) {
  if (!bc)
    llvm::report_fatal_error("control transfer without an active function");
  std::optional<uint32_t> offset = bc->lookupOffset(&region);
  if (!offset)
    llvm::report_fatal_error(
        "control transfer into a region outside the running function");
  const BytecodeRegion &header = bc->getRegionAt(*offset);
  if (header.firstOpOffset == BytecodeRegion::kNoOffset)
    llvm::report_fatal_error("control transfer into a region without a block");
  if (header.numArgs != args.size())
    llvm::report_fatal_error("control transfer into a region of " +
                             llvm::Twine(header.numArgs) + " arguments with " +
                             llvm::Twine(args.size()) + " values");
  writeSlots(header.argSlots(), args);
  pc = header.firstOpOffset;
  controlTransferred = true;
}

void BytecodeInterpreter::mapResults(llvm::ArrayRef<mlir::Attribute> results) {
  if (!bc)
    llvm::report_fatal_error("results mapped without an active function");
  const BytecodeOp &record = bc->getOpAt(pc);
  if (record.numResults != results.size())
    llvm::report_fatal_error(
        llvm::Twine("'") + record.op->getName().getStringRef() +
        "' was given " + llvm::Twine(results.size()) + " values for " +
        llvm::Twine(record.numResults) + " results");
  writeSlots(record.resultSlots(), results);
}

ErrorTreeOrSuccess BytecodeInterpreter::interpretOpWithFolder(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands) {
  llvm::SmallVector<mlir::OpFoldResult, 6> scratch;
  llvm::SmallVector<mlir::Attribute, 6> results;
  // A hook that takes unboxed values falls back to the folder with them.
  llvm::SmallVector<mlir::Attribute, 6> boxed;
  for (const mlir::Attribute &operand : operands)
    boxed.push_back(box(operand));
  auto lookupOperand = [&](mlir::Value value) -> mlir::Attribute {
    for (auto [index, operand] : llvm::enumerate(op->getOperands()))
      if (operand == value && index < boxed.size())
        return boxed[index];
    return {};
  };
  if (auto folded =
          foldToAttributes(op, boxed, scratch, results, lookupOperand);
      !folded)
    return folded.takeError();
  mapResults(results);
  return SuccessType();
}

std::optional<int64_t> BytecodeInterpreter::readIndexSlot(uint32_t slot) {
  const mlir::Attribute &value = slots[slot];
  if (value == unboxedMarker) {
    if (unboxedSlotTypes[slot])
      return std::nullopt;
    return unboxedSlots[slot];
  }
  if (!value)
    return std::nullopt;
  return getIndexValue(value);
}

bool BytecodeInterpreter::runUnboxedBinary(const BytecodeOp &record) {
  // The hook computes at the target's index width; without a target it
  // folds instead.
  std::optional<unsigned> width = getIndexBitWidth();
  if (!width || !targetInfo)
    return false;
  const uint32_t *operandSlots = record.operandSlots();
  std::optional<int64_t> lhs = readIndexSlot(operandSlots[0]);
  if (!lhs)
    return false;
  std::optional<int64_t> rhs = readIndexSlot(operandSlots[1]);
  if (!rhs)
    return false;
  std::optional<int64_t> result =
      record.unboxedBinaryFn(record.op, *lhs, *rhs, *width);
  if (!result)
    return false;
  uint32_t slot = record.resultSlots()[0];
  if (record.unboxedBinaryGivesBool) {
    slots[slot] = *result ? trueAttr : falseAttr;
    return true;
  }
  slots[slot] = unboxedMarker;
  unboxedSlots[slot] = *result;
  unboxedSlotTypes[slot] = mlir::Type();
  return true;
}

/// Copies `count` values, boxed or unboxed, from the slots numbered
/// `sources` in one frame's arrays to the slots numbered `targets` in
/// another's (or the same frame's).
static void copySlotValues(const mlir::Attribute *fromSlots,
                           const int64_t *fromValues,
                           const mlir::Type *fromTypes,
                           mlir::Attribute *toSlots, int64_t *toValues,
                           mlir::Type *toTypes, const uint32_t *sources,
                           const uint32_t *targets, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t source = sources[i], target = targets[i];
    toSlots[target] = fromSlots[source];
    toValues[target] = fromValues[source];
    toTypes[target] = fromTypes[source];
  }
}

bool BytecodeInterpreter::runControl(const BytecodeOp &record) {
  const uint32_t *operandSlots = record.operandSlots();
  // An operand without a value is the hook's path to report.
  for (uint32_t i = 0, end = record.numOperands; i < end; ++i)
    if (!slots[operandSlots[i]])
      return false;
  switch (record.control) {
  case BytecodeControl::Kind::None:
    return false;
  case BytecodeControl::Kind::Branch: {
    mlir::Attribute value = slots[operandSlots[0]];
    if (value == unboxedMarker)
      return false;
    std::optional<bool> truth = knownConditions.read(record.conditionFn, value);
    if (!truth)
      return false;
    pc = bc->getRegionAt(record.controlTargets[*truth ? 0 : 1]).firstOpOffset;
    return true;
  }
  case BytecodeControl::Kind::YieldToParent: {
    const BytecodeOp &parent = bc->getOpAt(record.controlTargets[0]);
    copySlotValues(slots, unboxedSlots, unboxedSlotTypes, slots, unboxedSlots,
                   unboxedSlotTypes, operandSlots, parent.resultSlots(),
                   record.numOperands);
    pc = parent.nextOffset;
    return true;
  }
  case BytecodeControl::Kind::Return:
    return returnFromSlots(record);
  case BytecodeControl::Kind::DirectCall:
    return callFromSlots(record);
  case BytecodeControl::Kind::RememberedConversion: {
    mlir::Attribute input = slots[operandSlots[0]];
    if (input == unboxedMarker)
      return false;
    mlir::Attribute known =
        lookupConversion(input, record.op->getResult(0).getType());
    if (!known)
      return false;
    slots[record.resultSlots()[0]] = known;
    pc = record.nextOffset;
    return true;
  }
  }
  llvm_unreachable("unknown bytecode control");
}

bool BytecodeInterpreter::returnFromSlots(const BytecodeOp &record) {
  StackFrame &frame = frames.back();
  // The outermost return hands its values out boxed, through the hook.
  const FunctionIRBytecode *callerCode = frame.savedBc;
  if (!callerCode)
    return false;
  const BytecodeOp &call = callerCode->getOpAt(frame.savedPc);
  if (record.numOperands < call.numResults)
    return false;
  if (frame.numAllocations != 0)
    releaseLastStackBlobs(frame.numAllocations);
  // The popped frame keeps its slot arrays.
  const mlir::Attribute *from = slots;
  const int64_t *fromValues = unboxedSlots;
  const mlir::Type *fromTypes = unboxedSlotTypes;
  frames.pop();
  StackFrame &caller = frames.back();
  bc = callerCode;
  slots = caller.slots;
  unboxedSlots = caller.unboxed;
  unboxedSlotTypes = caller.unboxedTypes;
  copySlotValues(from, fromValues, fromTypes, slots, unboxedSlots,
                 unboxedSlotTypes, record.operandSlots(), call.resultSlots(),
                 call.numResults);
  pc = call.nextOffset;
  return true;
}

bool BytecodeInterpreter::callFromSlots(const BytecodeOp &record) {
  // The first call from a site resolves its callee through the hook.
  auto known = calleesByCall.find(record.op);
  if (known == calleesByCall.end() || frames.size() > maxDepth)
    return false;
  const FunctionIRBytecode &code = *known->second.second;
  const BytecodeRegion &header = code.getBody();
  if (record.numOperands < header.numArgs)
    return false;
  const mlir::Attribute *from = slots;
  const int64_t *fromValues = unboxedSlots;
  const mlir::Type *fromTypes = unboxedSlotTypes;
  uint32_t first = placeFrame(*known->second.first, code);
  activateFrame(code, first);
  copySlotValues(from, fromValues, fromTypes, slots, unboxedSlots,
                 unboxedSlotTypes, record.operandSlots(), header.argSlots(),
                 header.numArgs);
  return true;
}

ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
BytecodeInterpreter::interpretFunction(mlir::Region &body,
                                       llvm::ArrayRef<mlir::Attribute> args) {
  stoppedByBudget = false;
  // Set first: the call counts the entry constants it places.
  numSteps = 0;
  if (auto called = callFunctionBody(body, args); !called)
    return called.takeError();

  llvm::SmallVector<mlir::Attribute, 6> folded;
  while (true) {
    controlTransferred = false;
    if (!bc)
      break;
    const BytecodeOp &record = bc->getOpAt(pc);
    if (++numSteps > stepBudget && stepBudget != 0) {
      stoppedByBudget = true;
      return ErrorTree(
          record.op->getLoc(),
          Error("compile-time evaluation ran more than " +
                llvm::Twine(stepBudget) +
                " operations; check for a loop that never ends, or raise "
                "the interpreter's step budget"));
    }

    if (record.control != BytecodeControl::Kind::None && runControl(record))
      continue;

    if (record.unboxedBinaryFn && runUnboxedBinary(record)) {
      pc = record.nextOffset;
      continue;
    }

    uint32_t numOperands = record.numOperands;
    if (operandCapacity <= numOperands)
      growOperands(llvm::NextPowerOf2(uint64_t(numOperands)));
    const uint32_t *operandSlots = record.operandSlots();
    for (uint32_t i = 0; i < numOperands; ++i) {
      uint32_t slot = operandSlots[i];
      mlir::Attribute value = slots[slot];
      // A hook that succeeded without mapping its results leaves them
      // empty; no hook is handed an empty value.
      if (!value)
        return ErrorTree(record.op->getLoc(),
                         Error("operand #" + llvm::Twine(i) + " of '" +
                               record.op->getName().getStringRef() +
                               "' has no compile-time value; it is defined "
                               "outside the running function or its defining "
                               "operation produced none"));
      if (value == unboxedMarker) {
        if (record.takesUnboxedValues) {
          operandValues[i] = unboxedSlots[slot];
          operandTypes[i] = unboxedSlotTypes[slot];
        } else {
          // Later readers of the slot find the attribute made here.
          if (mlir::Type type = unboxedSlotTypes[slot])
            value = PointerAttr::get(context, unboxedSlots[slot], type);
          else
            value = getIndexAttr(unboxedSlots[slot]);
          slots[slot] = value;
        }
      }
      operandBuffer[i] = value;
    }
    llvm::ArrayRef<mlir::Attribute> operands(operandBuffer, numOperands);

    if (record.interpretFn) {
      ErrorTreeOrSuccess ran =
          record.interpretFn(record.op, operands, record.payload(), *this);
      if (!ran) {
        // The report prints the operands.
        for (uint32_t i = 0; i < numOperands; ++i)
          operandBuffer[i] = box(operandBuffer[i]);
        return reportFoldError(record.op, operands,
                               "failed to interpret operation ", "")
            .addCause(ran.takeError());
      }
    } else {
      // A folder may answer with one of the operation's operands.
      auto lookupOperand = [&](mlir::Value value) -> mlir::Attribute {
        for (auto [index, operand] : llvm::enumerate(record.op->getOperands()))
          if (operand == value)
            return operands[index];
        return {};
      };
      if (auto ran = foldToAttributes(record.op, operands, foldResults, folded,
                                      lookupOperand);
          !ran)
        return ran.takeError();
      writeSlots(record.resultSlots(), folded);
    }

    if (!controlTransferred)
      pc = record.nextOffset;
  }

  if (!frames.empty())
    llvm::report_fatal_error(
        "exiting interpreter with remaining stack frames " +
        llvm::Twine(frames.size()));
  return llvm::SmallVector<mlir::Attribute, 6>(returnedValues);
}

ErrorTree BytecodeInterpreter::addStackTrace(ErrorTree error) {
  ErrorTree trace = std::move(error);
  size_t live = std::min(frames.size(), frames.storage().size());
  for (size_t index = live; index-- > 0;) {
    const StackFrame &frame = frames.storage()[index];
    trace = ErrorTree(frame.function->getLoc(),
                      Error("failed to interpret function @" +
                            getFunctionTraceName(frame.function)),
                      std::move(trace));
    if (frame.savedBc) {
      mlir::Operation *call = frame.savedBc->getOpAt(frame.savedPc).op;
      trace = ErrorTree(call->getLoc(), Error("failed to evaluate call"),
                        std::move(trace));
    }
  }
  return trace;
}

mlir::Operation *BytecodeInterpreter::getOrigin(unsigned long depth) {
  if (depth >= frames.size())
    return nullptr;
  const StackFrame &frame = frames.storage()[frames.size() - 1 - depth];
  if (!frame.savedBc)
    return nullptr;
  return frame.savedBc->getOpAt(frame.savedPc).op;
}

bool BytecodeInterpreter::beginPlainRetry() {
  // A run out of budget is not repeated: the budget counts the operations
  // that ran, and the plain bodies would only run out of it again, later.
  if (plainBodies || stoppedByBudget || !cache->optimizesBodies())
    return false;
  plainBodies = true;
  return true;
}

void BytecodeInterpreter::endPlainRetry() { plainBodies = false; }

void BytecodeInterpreter::notifyAllocationOnFrame() {
  // Result slots and materialized constants are placed before any frame
  // exists; they belong to the run, not to a call.
  if (!frames.empty())
    ++frames.back().numAllocations;
}

void BytecodeInterpreter::resetExecutor() {
  frames.reset();
  pc = kNoPc;
  bc = nullptr;
  slots = nullptr;
  unboxedSlots = nullptr;
  unboxedSlotTypes = nullptr;
  controlTransferred = false;
  returnedValues.clear();
  calleesByCall.clear();
}
