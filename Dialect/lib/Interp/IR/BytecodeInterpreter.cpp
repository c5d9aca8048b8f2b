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
#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "Dialect/Interp/IR/OpFolding.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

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
  // The elaborator makes an interpreter for every iteration it unrolls,
  // and many of them never call a function.
  frames.reserveOnFirstPush(256);
  foldResults.reserve(32);
  unboxedMarker = acquireUnboxedMarker(context);
  trueAttr = mlir::BoolAttr::get(context, true);
  falseAttr = mlir::BoolAttr::get(context, false);
  growOperands(32);
}

BytecodeInterpreter::~BytecodeInterpreter() {
  releaseUnboxedMarker(context, unboxedMarker);
  for (StackFrame &frame : frames.storage())
    std::free(frame.slots);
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
    Slot &slot = slots[slotNumbers[index]];
    mlir::Attribute value = data[index];
    slot.value = value;
    if (value != unboxedMarker)
      continue;
    // Hooks hand unboxed values on only inside the operand array.
    std::ptrdiff_t position = data + index - operandBuffer;
    if (position < 0 || uint64_t(position) >= operandCapacity)
      llvm::report_fatal_error("an unboxed value was passed on outside the "
                               "operand array it was handed in");
    slot.unboxed = operandValues[position];
    slot.unboxedType = operandTypes[position];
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
  slots[getSingleResultSlot()] = {unboxedMarker, value, mlir::Type()};
}

void BytecodeInterpreter::mapPointerResult(int64_t address, mlir::Type type) {
  slots[getSingleResultSlot()] = {unboxedMarker, address, type};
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
    mlir::Region &body = *known->second.body;
    if (frames.size() > maxDepth)
      return depthError(body);
    return enterFunction(body, *known->second.code, args);
  }
  ErrorOr<mlir::Region &> body = lookupFunctionBody(symbol);
  if (!body)
    return ErrorTree(call->getLoc(), body.takeError());
  ErrorTreeOrSuccess called = callFunctionBody(*body, args);
  // Control is in the callee now, so `bc` is its bytecode.
  if (called)
    calleesByCall.try_emplace(call, Callee{&*body, bc, body->getParentOp()});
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

LLVM_ATTRIBUTE_ALWAYS_INLINE uint32_t BytecodeInterpreter::fillFrame(
    StackFrame &frame, const FunctionIRBytecode &code, uint64_t &steps) const {
  uint32_t numSlots = code.getNumSlots();
  if (LLVM_UNLIKELY(frame.slotCapacity < numSlots)) {
    uint64_t capacity = llvm::NextPowerOf2(uint64_t(numSlots));
    growArray(frame.slots, capacity);
    std::fill(frame.slots + frame.slotCapacity, frame.slots + capacity,
              Slot{mlir::Attribute(), 0, mlir::Type()});
    frame.slotCapacity = static_cast<uint32_t>(capacity);
  }
  // The body's entry constants come with the frame, counted as run, unless
  // the run's budget ends among them: they then run, and the budget stops
  // the run at the one where it ends. Index constants are placed unboxed,
  // as the index arithmetic they feed keeps its values.
  uint32_t numConstants = code.getNumEntryConstants();
  if (numConstants != 0 && steps + numConstants <= stepLimit) {
    if (frame.placedConstants != &code) {
      const FunctionIRBytecode::EntryConstant *constants =
          code.getEntryConstants();
      Slot *placed = frame.slots + code.getFirstEntryConstantSlot();
      for (uint32_t i = 0; i < numConstants; ++i) {
        const FunctionIRBytecode::EntryConstant &constant = constants[i];
        if (constant.index)
          placed[i] = {unboxedMarker, *constant.index, mlir::Type()};
        else
          placed[i].value = constant.value;
      }
      frame.placedConstants = &code;
    }
    steps += numConstants;
    return code.getAfterEntryConstants();
  }
  // The constants run, and their hooks answer for their slots.
  frame.placedConstants = nullptr;
  return code.getBody().firstOpOffset;
}

uint32_t BytecodeInterpreter::placeFrame(mlir::Region &body,
                                         const FunctionIRBytecode &code) {
  return fillFrame(pushFrame(body), code, numSteps);
}

void BytecodeInterpreter::activateFrame(const FunctionIRBytecode &code,
                                        uint32_t first) {
  bc = &code;
  slots = frames.back().slots;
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
    returnedValues.clear();
    for (const mlir::Attribute &result : results)
      returnedValues.push_back(box(result));
    return;
  }
  slots = frames.back().slots;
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

/// The record at `offset` of the bytecode whose bytes are `data`. The
/// offsets the loop follows are the translation's own, so they are not
/// checked again at every step.
static const BytecodeOp &recordAt(const char *data, uint32_t offset) {
  return *reinterpret_cast<const BytecodeOp *>(data + offset);
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
BytecodeInterpreter::readIndexSlot(const Slot &slot, int64_t &value) const {
  if (slot.value == unboxedMarker) {
    if (slot.unboxedType)
      return false;
    value = slot.unboxed;
    return true;
  }
  if (!slot.value)
    return false;
  std::optional<int64_t> read = getIndexValue(slot.value);
  if (!read)
    return false;
  value = *read;
  return true;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
BytecodeInterpreter::runUnboxedBinary(const BytecodeOp &record, Cursor &at,
                                      bool givesTruth) {
  // The hook computes at the target's index width; without one it folds
  // instead.
  if (unboxedIndexWidth == 0)
    return false;
  const uint32_t *operandSlots = record.operandSlots();
  int64_t lhs, rhs;
  if (!readIndexSlot(at.slots[operandSlots[0]], lhs) ||
      !readIndexSlot(at.slots[operandSlots[1]], rhs))
    return false;
  std::optional<int64_t> result =
      record.unboxedBinaryFn(record.op, lhs, rhs, unboxedIndexWidth);
  if (!result)
    return false;
  // The one result slot follows the two operand slots.
  Slot &target = at.slots[operandSlots[2]];
  if (givesTruth)
    target.value = *result ? trueAttr : falseAttr;
  else
    target = {unboxedMarker, *result, mlir::Type()};
  at.pc = record.nextOffset;
  return true;
}

/// Copies the values of `count` slots numbered `sources` of `from` to the
/// slots numbered `targets` of `to`, boxed or unboxed, then checks that the
/// `numChecked` slots numbered `sources` all have values. False when one has
/// none: that is the hook's to report, and its report ends the run, so the
/// values copied until then are never read.
LLVM_ATTRIBUTE_ALWAYS_INLINE static bool
copyDefinedValues(const BytecodeInterpreter::Slot *from,
                  BytecodeInterpreter::Slot *to, const uint32_t *sources,
                  const uint32_t *targets, uint32_t count,
                  uint32_t numChecked) {
  uint32_t i = 0;
  for (; i < count; ++i) {
    const BytecodeInterpreter::Slot &value = from[sources[i]];
    if (!value.value)
      return false;
    to[targets[i]] = value;
  }
  for (; i < numChecked; ++i)
    if (!from[sources[i]].value)
      return false;
  return true;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
BytecodeInterpreter::branchFromSlots(const BytecodeOp &record, Cursor &at) {
  mlir::Attribute value = at.slots[record.operandSlots()[0]].value;
  if (!value || value == unboxedMarker)
    return false;
  std::optional<bool> truth = knownConditions.read(record.conditionFn, value);
  if (!truth)
    return false;
  at.pc = record.controlTargets[*truth ? 0 : 1];
  return true;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
BytecodeInterpreter::yieldFromSlots(const BytecodeOp &record, Cursor &at) {
  const BytecodeOp &parent = recordAt(at.data, record.controlTargets[0]);
  if (!copyDefinedValues(at.slots, at.slots, record.operandSlots(),
                         parent.resultSlots(), record.numOperands,
                         record.numOperands))
    return false;
  at.pc = parent.nextOffset;
  return true;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
BytecodeInterpreter::convertFromSlots(const BytecodeOp &record, Cursor &at) {
  const uint32_t *operandSlots = record.operandSlots();
  mlir::Attribute input = at.slots[operandSlots[0]].value;
  if (!input || input == unboxedMarker)
    return false;
  mlir::Attribute known = lookupConversion(
      input, mlir::Type::getFromOpaquePointer(record.conversionType));
  if (!known)
    return false;
  // The one result slot follows the one operand slot.
  at.slots[operandSlots[1]].value = known;
  at.pc = record.nextOffset;
  return true;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
BytecodeInterpreter::returnFromSlots(const BytecodeOp &record, Cursor &at) {
  StackFrame &frame = *at.frame;
  // The outermost return hands its values out boxed, through the hook.
  const FunctionIRBytecode *callerCode = frame.savedBc;
  if (!callerCode)
    return false;
  const BytecodeOp &call = recordAt(callerCode->getData(), frame.savedPc);
  // The popped frame keeps its slot array; the caller's is below it.
  StackFrame &caller = at.frame[-1];
  if (record.numOperands < call.numResults ||
      !copyDefinedValues(at.slots, caller.slots, record.operandSlots(),
                         call.resultSlots(), call.numResults,
                         record.numOperands))
    return false;
  if (frame.numAllocations != 0)
    releaseLastStackBlobs(frame.numAllocations);
  frames.pop();
  at.frame = &caller;
  at.code = callerCode;
  at.data = callerCode->getData();
  at.slots = caller.slots;
  at.pc = call.nextOffset;
  return true;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE const BytecodeInterpreter::Callee *
BytecodeInterpreter::findKnownCallee(mlir::Operation *call) {
  auto key = reinterpret_cast<uintptr_t>(call);
  // Operations lie at least 64 bytes apart.
  KnownCallee &entry =
      knownCallees[(key >> 6) & ((1u << kKnownCalleeBits) - 1)];
  if (entry.call == call && entry.run == runNumber)
    return &entry.callee;
  auto found = calleesByCall.find(call);
  if (found == calleesByCall.end())
    return nullptr;
  entry = {call, runNumber, found->second};
  return &entry.callee;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
BytecodeInterpreter::callFromSlots(const BytecodeOp &record, Cursor &at) {
  // The first call from a site resolves its callee through the hook.
  const Callee *callee = findKnownCallee(record.op);
  if (!callee || frames.size() > maxDepth)
    return false;
  const FunctionIRBytecode &code = *callee->code;
  const char *data = code.getData();
  // The body's header begins the bytecode.
  const auto &header = *reinterpret_cast<const BytecodeRegion *>(data);
  if (record.numOperands < header.numArgs)
    return false;
  uint64_t stepsBefore = at.numSteps;
  StackFrame &frame = frames.push();
  uint32_t first = fillFrame(frame, code, at.numSteps);
  if (!copyDefinedValues(at.slots, frame.slots, record.operandSlots(),
                         header.argSlots(), header.numArgs,
                         record.numOperands)) {
    // Nothing of the frame is live: its slots are written before they are
    // read, and its entry constants stay what they are.
    frames.pop();
    at.numSteps = stepsBefore;
    return false;
  }
  frame.function = callee->function;
  frame.numAllocations = 0;
  frame.savedPc = at.pc;
  frame.savedBc = at.code;
  at.code = &code;
  at.data = data;
  at.slots = frame.slots;
  at.frame = &frame;
  at.pc = first;
  return true;
}

ErrorTreeOrSuccess BytecodeInterpreter::runHook(const BytecodeOp &record) {
  controlTransferred = false;
  uint32_t numOperands = record.numOperands;
  if (operandCapacity <= numOperands)
    growOperands(llvm::NextPowerOf2(uint64_t(numOperands)));
  const uint32_t *operandSlots = record.operandSlots();
  for (uint32_t i = 0; i < numOperands; ++i) {
    Slot &slot = slots[operandSlots[i]];
    mlir::Attribute value = slot.value;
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
        operandValues[i] = slot.unboxed;
        operandTypes[i] = slot.unboxedType;
      } else {
        // Later readers of the slot find the attribute made here.
        if (mlir::Type type = slot.unboxedType)
          value = PointerAttr::get(context, slot.unboxed, type);
        else
          value = getIndexAttr(slot.unboxed);
        slot.value = value;
      }
    }
    operandBuffer[i] = value;
  }
  llvm::ArrayRef<mlir::Attribute> operands(operandBuffer, numOperands);
  // What an earlier run of the operation, or of an earlier call at this
  // depth, left in its results must not outlive a hook that maps none.
  const uint32_t *resultSlots = record.resultSlots();
  for (uint32_t i = 0, end = record.numResults; i < end; ++i)
    slots[resultSlots[i]].value = mlir::Attribute();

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
    llvm::SmallVector<mlir::Attribute, 6> folded;
    if (auto ran = foldToAttributes(record.op, operands, foldResults, folded,
                                    lookupOperand);
        !ran)
      return ran.takeError();
    writeSlots(resultSlots, folded);
  }

  if (!controlTransferred)
    pc = record.nextOffset;
  return SuccessType();
}

ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
BytecodeInterpreter::interpretFunction(mlir::Region &body,
                                       llvm::ArrayRef<mlir::Attribute> args) {
  stoppedByBudget = false;
  // Set first: the call counts the entry constants it places.
  numSteps = 0;
  std::optional<unsigned> width = getIndexBitWidth();
  unboxedIndexWidth = targetInfo && width ? *width : 0;
  uint64_t limit = stepLimit;
  if (auto called = callFunctionBody(body, args); !called)
    return called.takeError();

  Cursor at = saveCursor();
  while (true) {
    const BytecodeOp &record = recordAt(at.data, at.pc);
    // The count never passes the budget but one step at a time: entry
    // constants are placed only when they fit.
    if (LLVM_UNLIKELY(at.numSteps++ == limit)) {
      restoreCursor(at);
      stoppedByBudget = true;
      return ErrorTree(
          record.op->getLoc(),
          Error("compile-time evaluation ran more than " +
                llvm::Twine(stepBudget) +
                " operations; check for a loop that never ends, or raise "
                "the interpreter's step budget"));
    }
    using Step = BytecodeOp::Step;
    switch (record.step) {
    case Step::IndexBinary:
      if (runUnboxedBinary(record, at, /*givesTruth=*/false))
        continue;
      break;
    case Step::IndexComparison:
      if (runUnboxedBinary(record, at, /*givesTruth=*/true))
        continue;
      break;
    case Step::Branch:
      if (branchFromSlots(record, at))
        continue;
      break;
    case Step::YieldToParent:
      if (yieldFromSlots(record, at))
        continue;
      break;
    case Step::Return:
      if (returnFromSlots(record, at))
        continue;
      break;
    case Step::DirectCall:
      if (callFromSlots(record, at))
        continue;
      break;
    case Step::RememberedConversion:
      if (convertFromSlots(record, at))
        continue;
      break;
    case Step::Hook:
    case Step::Fold:
      break;
    }
    restoreCursor(at);
    if (auto ran = runHook(record); !ran)
      return ran.takeError();
    // Only a hook ends the outermost call.
    if (!bc)
      break;
    at = saveCursor();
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
  controlTransferred = false;
  returnedValues.clear();
  calleesByCall.clear();
  ++runNumber;
}
