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
#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/Interp/IR/OpFolding.h"

#include "mlir/IR/Block.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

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
  unboxedMarker = acquireUnboxedMarker(context);
  trueAttr = mlir::BoolAttr::get(context, true);
  falseAttr = mlir::BoolAttr::get(context, false);
}

ParametricIRInterpreter::~ParametricIRInterpreter() {
  releaseUnboxedMarker(context, unboxedMarker);
  std::free(payload);
}

mlir::Attribute ParametricIRInterpreter::lookupValue(mlir::Value value) {
  StackFrame &frame = topFrame();
  uint32_t slot = frame.layout->lookupSlot(value);
  if (slot >= frame.values.size())
    return {};
  detail::ParametricValue &found = frame.values[slot];
  if (found.attr == unboxedMarker)
    found.attr = getIndexAttr(found.unboxed);
  return found.attr;
}

detail::ParametricSlotLayout *
ParametricIRInterpreter::getLayout(mlir::Operation *function) {
  // Recursion and loops of calls call the same function over and over.
  if (function != lastFunction || !lastLayout) {
    std::unique_ptr<detail::ParametricSlotLayout> &layout = layouts[function];
    if (!layout)
      layout = std::make_unique<detail::ParametricSlotLayout>(function);
    lastFunction = function;
    lastLayout = layout.get();
  }
  return lastLayout;
}

void ParametricIRInterpreter::pushFrame(mlir::Operation *origin,
                                        mlir::Operation *function) {
  pushFrame(origin, function, getLayout(function));
}

void ParametricIRInterpreter::pushFrame(mlir::Operation *origin,
                                        mlir::Operation *function,
                                        detail::ParametricSlotLayout *layout) {
  StackFrame &frame = frames.push();
  // A reused frame must not show the values of its previous call, not even
  // in slots beyond this function's: its layout may grow into them.
  frame.values.resize(layout->getNumSlots());
  static_assert(std::is_trivially_copyable_v<detail::ParametricValue>,
                "frame values are cleared as bytes");
  // A function without slots has no array to clear.
  if (!frame.values.empty())
    std::memset(static_cast<void *>(frame.values.data()), 0,
                frame.values.size() * sizeof(detail::ParametricValue));
  frame.layout = layout;
  frame.originRecord = origin ? record : detail::ParametricSlotLayout::kNoSlot;
  if (!frame.sideEffects.empty())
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
    releaseLastStackBlobs(frame.numAllocations);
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
  uint32_t callRecord = topFrame().originRecord;
  mlir::Operation *origin = popFrame();
  returnRecord = callRecord;
  transferControlFlowTo(origin, values);
}

uint32_t ParametricIRInterpreter::getTransferHint() {
  uint32_t hint = returnRecord;
  returnRecord = detail::ParametricSlotLayout::kNoSlot;
  if (hint != detail::ParametricSlotLayout::kNoSlot || !pc || frames.empty())
    return hint;
  const detail::ParametricSlotLayout &layout = *topFrame().layout;
  if (record >= layout.getNumRecords())
    return detail::ParametricSlotLayout::kNoSlot;
  return layout.getRecord(record).parentRecord;
}

void ParametricIRInterpreter::setPc(mlir::Operation *op, uint32_t hint) {
  detail::ParametricSlotLayout &layout = *topFrame().layout;
  uint32_t index =
      hint < layout.getNumRecords() && layout.getRecord(hint).op == op
          ? hint
          : layout.getRecordIndex(op);
  if (index == detail::ParametricSlotLayout::kNoSlot)
    llvm::report_fatal_error(llvm::Twine("control transfer to '") +
                             op->getName().getStringRef() +
                             "', which lies in no region");
  block = op->getBlock();
  pc = op;
  record = index;
  blockStart = layout.getRecord(index).blockStart;
}

void ParametricIRInterpreter::writeResults(
    StackFrame &frame, uint32_t index, llvm::ArrayRef<mlir::Attribute> values) {
  uint32_t first = frame.layout->getRecord(index).firstResult;
  // Regions laid out by another call of the function since this one began
  // gave out slots beyond this frame's values.
  if (frame.values.size() < frame.layout->getNumSlots())
    frame.values.resize(frame.layout->getNumSlots());
  detail::ParametricValue *slots = frame.values.data() + first;
  for (size_t i = 0, e = values.size(); i != e; ++i)
    slots[i] = toFrameValue(values.data()[i]);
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
  setPc(op, getTransferHint());
  mapResults(values);
}

void ParametricIRInterpreter::transferControlFlowTo(
    mlir::Region &region, llvm::ArrayRef<mlir::Attribute> args) {
  StackFrame &frame = topFrame();
  std::optional<detail::ParametricRegionEntry> entry =
      frame.layout->enterRegion(region);
  if (!entry)
    llvm::report_fatal_error("control transfer into a region without a block");
  if (frame.values.size() < frame.layout->getNumSlots())
    frame.values.resize(frame.layout->getNumSlots());
  size_t count = std::min<size_t>(entry->numArgs, args.size());
  detail::ParametricValue *slots = frame.values.data() + entry->firstArg;
  for (size_t i = 0; i < count; ++i)
    slots[i] = toFrameValue(args.data()[i]);
  block = &region.front();
  pc = nullptr;
  blockStart = entry->blockStart;
}

void ParametricIRInterpreter::transferControlFlowToParent(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> values) {
  setPc(op, getTransferHint());
  mapResults(values);
  pc = op->getPrevNode();
  --record;
}

void ParametricIRInterpreter::mapResults(
    llvm::ArrayRef<mlir::Attribute> values) {
  if (!pc || pc->getNumResults() != values.size())
    llvm::report_fatal_error("pc->getNumResults() == results.size()");
  writeResults(topFrame(), record, values);
}

void ParametricIRInterpreter::mapIndexResult(int64_t value) {
  if (!pc || pc->getNumResults() != 1)
    llvm::report_fatal_error("pc->getNumResults() == 1");
  StackFrame &frame = topFrame();
  uint32_t slot = frame.layout->getRecord(record).firstResult;
  if (frame.values.size() <= slot)
    frame.values.resize(frame.layout->getNumSlots());
  frame.values[slot] = {unboxedMarker, value};
}

ErrorTreeOrSuccess ParametricIRInterpreter::interpretOpWithFolder(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operandValues) {
  // A hook that takes unboxed values falls back to the folder with them.
  llvm::SmallVector<mlir::Attribute, 6> boxed;
  llvm::ArrayRef<mlir::Attribute> foldOperands = operandValues;
  if (llvm::is_contained(operandValues, unboxedMarker)) {
    for (const mlir::Attribute &operand : operandValues)
      boxed.push_back(box(operand));
    foldOperands = boxed;
  }
  if (auto ran = foldToAttributes(
          op, foldOperands, foldScratch, folded,
          [&](mlir::Value value) { return lookupValue(value); });
      !ran)
    return ran.takeError();
  StackFrame &frame = topFrame();
  uint32_t index = op == pc ? record : frame.layout->getRecordIndex(op);
  if (index == detail::ParametricSlotLayout::kNoSlot)
    return SuccessType();
  // Without results, a fold that succeeds rewrote the operation in place,
  // perhaps its operands too.
  if (op->getNumResults() == 0)
    frame.layout->refreshOperands(index);
  writeResults(frame, index,
               llvm::ArrayRef(folded).take_front(op->getNumResults()));
  return SuccessType();
}

// Inlined into the walk, as `runControl` is: index arithmetic and control
// are most of what a run executes.
LLVM_ATTRIBUTE_ALWAYS_INLINE bool ParametricIRInterpreter::runUnboxedBinary(
    StackFrame &frame, const detail::ParametricOpRecord &current) {
  // The hooks compute at the target's index width; without a target they
  // fold instead.
  std::optional<unsigned> width = getIndexBitWidth();
  if (!width || !getTargetInfo())
    return false;
  const uint32_t *operandSlots = frame.layout->getOperandSlots(current);
  detail::ParametricValue *values = frame.values.data();
  size_t numValues = frame.values.size();
  auto read = [&](uint32_t slot) -> std::optional<int64_t> {
    if (slot >= numValues)
      return std::nullopt;
    const detail::ParametricValue &value = values[slot];
    if (value.attr == unboxedMarker)
      return value.unboxed;
    if (!value.attr)
      return std::nullopt;
    return getIndexValue(value.attr);
  };
  std::optional<int64_t> lhs = read(operandSlots[0]);
  if (!lhs)
    return false;
  std::optional<int64_t> rhs = read(operandSlots[1]);
  if (!rhs)
    return false;
  std::optional<int64_t> result =
      current.generator.unboxedBinary(current.op, *lhs, *rhs, *width);
  if (!result)
    return false;
  uint32_t slot = current.firstResult;
  if (numValues <= slot) {
    frame.values.resize(frame.layout->getNumSlots());
    values = frame.values.data();
  }
  if (current.generator.unboxedBinaryGivesBool)
    values[slot] = {*result ? trueAttr : falseAttr, 0};
  else
    values[slot] = {unboxedMarker, *result};
  return true;
}

LLVM_ATTRIBUTE_ALWAYS_INLINE bool
ParametricIRInterpreter::runControl(StackFrame &frame,
                                    const detail::ParametricOpRecord &current) {
  const uint32_t *operandSlots = frame.layout->getOperandSlots(current);
  detail::ParametricValue *values = frame.values.data();
  size_t numValues = frame.values.size();
  // An operand without a value is the hook's path to report.
  for (uint32_t i = 0, end = current.numOperands; i < end; ++i)
    if (operandSlots[i] >= numValues || !values[operandSlots[i]].attr)
      return false;
  switch (current.control) {
  case BytecodeControl::Kind::Branch: {
    mlir::Attribute value = values[operandSlots[0]].attr;
    if (value == unboxedMarker)
      return false;
    std::optional<bool> truth =
        knownConditions.read(current.conditionFn, value);
    if (!truth)
      return false;
    unsigned taken = *truth ? 0 : 1;
    mlir::Region &region = current.op->getRegion(taken);
    detail::ParametricSlotLayout &layout = *frame.layout;
    // Laying the region out may move the records and the branch sites.
    uint32_t siteIndex = current.site;
    detail::ParametricBranchSite *site = &layout.getBranchSite(siteIndex);
    detail::ParametricRegionEntry entry = site->entries[taken];
    if (site->generations[taken] != layout.getGeneration()) {
      std::optional<detail::ParametricRegionEntry> entered =
          layout.enterRegion(region);
      if (!entered)
        return false;
      site = &layout.getBranchSite(siteIndex);
      site->entries[taken] = entry = *entered;
      site->generations[taken] = layout.getGeneration();
    }
    if (frame.values.size() < layout.getNumSlots())
      frame.values.resize(layout.getNumSlots());
    block = &region.front();
    pc = nullptr;
    blockStart = entry.blockStart;
    return true;
  }
  case BytecodeControl::Kind::YieldToParent: {
    mlir::Operation *parent = current.op->getParentOp();
    detail::ParametricSlotLayout &layout = *frame.layout;
    uint32_t target = current.parentRecord;
    // The hook reports a parent whose results the operands do not match,
    // and finds a parent whose region was laid out again.
    if (parent->getNumResults() != current.numOperands ||
        returnRecord != detail::ParametricSlotLayout::kNoSlot ||
        target >= layout.getNumRecords() ||
        layout.getRecord(target).op != parent)
      return false;
    const detail::ParametricOpRecord &parentRecord = layout.getRecord(target);
    if (numValues < layout.getNumSlots()) {
      frame.values.resize(layout.getNumSlots());
      values = frame.values.data();
    }
    detail::ParametricValue *results = values + parentRecord.firstResult;
    for (uint32_t i = 0, end = current.numOperands; i < end; ++i)
      results[i] = readForHook(values[operandSlots[i]], current.takesUnboxed);
    block = parent->getBlock();
    pc = parent;
    record = target;
    blockStart = parentRecord.blockStart;
    return true;
  }
  case BytecodeControl::Kind::Return:
    return returnFromSlots(frame, current);
  case BytecodeControl::Kind::DirectCall:
    return callFromSlots(current);
  case BytecodeControl::Kind::None:
  case BytecodeControl::Kind::RememberedConversion:
    return false;
  }
  llvm_unreachable("unknown bytecode control");
}

bool ParametricIRInterpreter::callFromSlots(
    const detail::ParametricOpRecord &current) {
  // The hook reports the depth limit, and whatever the lookup finds wrong.
  if (uint64_t(frames.size()) + outerDepth > maxDepth)
    return false;
  // Laying the callee out may move the caller's records and call sites
  // when it is the caller's own function: they are read by index.
  mlir::Operation *call = current.op;
  uint32_t callRecord = record;
  uint32_t siteIndex = current.site;
  uint32_t numOperands = current.numOperands;
  int scopeTag = current.scopeTag;
  detail::ParametricSlotLayout &callerLayout = *topFrame().layout;
  detail::ParametricCallSite *site = &callerLayout.getCallSite(siteIndex);
  if (!site->body) {
    if (site->needsHook)
      return false;
    mlir::SymbolRefAttr symbol = current.unboundCallee(call);
    if (!symbol) {
      site->needsHook = true;
      return false;
    }
    ErrorOr<std::pair<mlir::Region *, mlir::Operation *>> found =
        lookupParametricFunctionBody(symbol);
    if (!found || !found->first || found->first->empty())
      return false;
    mlir::Region *body = found->first;
    mlir::Operation *function = body->getParentOp();
    *site = {body, found->second ? found->second : function,
             getLayout(function)};
  }
  detail::ParametricSlotLayout *layout = site->layout;
  if (site->generation != layout->getGeneration()) {
    std::optional<detail::ParametricRegionEntry> entry =
        layout->enterRegion(*site->body);
    site = &callerLayout.getCallSite(siteIndex);
    if (!entry)
      return false;
    site->entry = *entry;
    site->generation = layout->getGeneration();
  }
  mlir::Region *body = site->body;
  mlir::Operation *owner = site->owner;
  detail::ParametricRegionEntry entry = site->entry;

  // The hook's order: the callee's scopes exist before its frame, and its
  // declarations are bound once control is in its body.
  pushParamValues({}, /*newFrame=*/true, /*scope=*/nullptr);
  pushEvalFrame(owner, body, {}, scopeTag);
  pushFrame(call, body->getParentOp(), layout);
  StackFrame &callee = topFrame();
  StackFrame &caller = frames.storage()[frames.size() - 2];
  if (callee.values.size() < layout->getNumSlots())
    callee.values.resize(layout->getNumSlots());
  const uint32_t *from =
      callerLayout.getOperandSlots(callerLayout.getRecord(callRecord));
  const detail::ParametricValue *values = caller.values.data();
  detail::ParametricValue *args = callee.values.data() + entry.firstArg;
  for (uint32_t i = 0, end = std::min(entry.numArgs, numOperands); i < end; ++i)
    args[i] = values[from[i]];
  block = &body->front();
  pc = nullptr;
  blockStart = entry.blockStart;
  setDeclBindings(owner, {});
  return true;
}

bool ParametricIRInterpreter::returnFromSlots(
    StackFrame &frame, const detail::ParametricOpRecord &current) {
  // The outermost return hands its values out boxed, through the hook.
  mlir::Operation *origin = frame.origin;
  if (!origin || frames.size() < 2)
    return false;
  StackFrame &caller = frames.storage()[frames.size() - 2];
  detail::ParametricSlotLayout &callerLayout = *caller.layout;
  uint32_t target = frame.originRecord;
  if (origin->getNumResults() != current.numOperands ||
      target >= callerLayout.getNumRecords() ||
      callerLayout.getRecord(target).op != origin)
    return false;
  // Operands handed to a hook that does not take unboxed values are boxed
  // in their slots first, as the hook's path boxes them.
  const uint32_t *operandSlots = frame.layout->getOperandSlots(current);
  if (!current.takesUnboxed)
    for (uint32_t i = 0, end = current.numOperands; i < end; ++i)
      readForHook(frame.values[operandSlots[i]], /*takesUnboxed=*/false);
  // The popped frame keeps its values until a call at its depth reuses it.
  popFrame();
  if (caller.values.size() < callerLayout.getNumSlots())
    caller.values.resize(callerLayout.getNumSlots());
  const detail::ParametricOpRecord &call = callerLayout.getRecord(target);
  const detail::ParametricValue *from = frame.values.data();
  detail::ParametricValue *results = caller.values.data() + call.firstResult;
  for (uint32_t i = 0, end = current.numOperands; i < end; ++i)
    results[i] = from[operandSlots[i]];
  block = origin->getBlock();
  pc = origin;
  record = target;
  blockStart = call.blockStart;
  returnRecord = detail::ParametricSlotLayout::kNoSlot;
  return true;
}

ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
ParametricIRInterpreter::interpretFunction(
    mlir::Region &body, llvm::ArrayRef<mlir::Attribute> args) {
  // The IR may have changed since the last run.
  if (frames.empty()) {
    layouts.clear();
    lastLayout = nullptr;
  }
  if (auto called = callFunctionBody(body, args); !called)
    return called.takeError();

  // Counted in a local: hooks run between steps, so a member would be
  // loaded and stored again around every one.
  uint64_t steps = 0;
  // A step fails when more than `lastStep` steps came before it: one
  // comparison a step, as no budget wraps round to no limit.
  uint64_t lastStep = stepBudget - 1;
  llvm::scope_exit countSteps([&] { numSteps = steps; });
  while (block) {
    if (pc) {
      pc = pc->getNextNode();
      ++record;
    } else if (!block->empty()) {
      pc = &block->front();
      record = blockStart;
    }
    // A block must end in an operation that moves control elsewhere.
    if (!pc)
      return ErrorTree(block->getParent()->getLoc(),
                       Error("compile-time evaluation ran past the end of a "
                             "block; its terminator must transfer control"));
    mlir::Operation *op = pc;
    if (steps++ > lastStep)
      return ErrorTree(
          op->getLoc(),
          Error("compile-time evaluation ran more than " +
                llvm::Twine(stepBudget) +
                " operations; check for a loop that never ends, or raise "
                "the interpreter's step budget"));

    StackFrame &frame = topFrame();
    detail::ParametricSlotLayout &layout = *frame.layout;
    // The records of a block follow the block's order unless the block
    // changed during the run.
    if (record >= layout.getNumRecords() || layout.getRecord(record).op != op)
      setPc(op, detail::ParametricSlotLayout::kNoSlot);
    // Hooks may lay out regions and so move the records: copy what is
    // needed.
    const detail::ParametricOpRecord &current = layout.getRecord(record);
    if (current.control != BytecodeControl::Kind::None &&
        runControl(frame, current))
      continue;
    if (current.runsUnboxed && runUnboxedBinary(frame, current))
      continue;
    if (current.constant && current.numOperands == 0) {
      uint32_t slot = current.firstResult;
      if (frame.values.size() <= slot)
        frame.values.resize(layout.getNumSlots());
      frame.values[slot] =
          current.constantIsIndex
              ? detail::ParametricValue{unboxedMarker, current.constantIndex}
              : detail::ParametricValue{current.constant, 0};
      continue;
    }
    OpBytecodeGenerator::ParametricInterpretFn interpretFn =
        current.generator.parametric_interpret;
    OpBytecodeGenerator::ParametricCompileFn compileFn =
        current.generator.parametric_compile;
    uint32_t payloadSize = current.generator.payloadSize;
    bool takesUnboxed = current.takesUnboxed;

    // The operand arrays only grow: the running operation's operands are
    // their first `numOperands` entries.
    uint32_t numOperands = current.numOperands;
    if (operands.size() < numOperands) {
      operands.resize(numOperands);
      operandValues.resize(numOperands);
      unboxedOperandBase = operands.data();
      unboxedOperands = operandValues.data();
      numUnboxedOperands = operands.size();
    }
    mlir::Attribute *operandAttrs = operands.data();
    int64_t *operandInts = operandValues.data();
    const uint32_t *slots = layout.getOperandSlots(current);
    detail::ParametricValue *values = frame.values.data();
    size_t numValues = frame.values.size();
    for (uint32_t index = 0; index < numOperands; ++index) {
      uint32_t slot = slots[index];
      if (slot >= numValues || !values[slot].attr)
        return ErrorTree(op->getLoc(),
                         Error("operand #" + llvm::Twine(index) + " of '" +
                               op->getName().getStringRef() +
                               "' has no compile-time value; it is defined "
                               "outside the running function or its defining "
                               "operation produced none"));
      detail::ParametricValue &value = values[slot];
      // Later readers of the value find the attribute made here.
      if (value.attr == unboxedMarker && !takesUnboxed)
        value.attr = getIndexAttr(value.unboxed);
      operandAttrs[index] = value.attr;
      operandInts[index] = value.unboxed;
    }
    llvm::MutableArrayRef<mlir::Attribute> opOperands(operandAttrs,
                                                      numOperands);

    setIsCurrOpParam(op);

    if (!interpretFn) {
      if (auto ran = interpretOpWithFolder(op, opOperands); !ran)
        return ran.takeError();
      continue;
    }

    if (compileFn) {
      uint64_t wanted = llvm::NextPowerOf2(uint64_t(payloadSize));
      if (payloadCapacity < wanted) {
        void *grown = std::realloc(payload, wanted);
        if (!grown)
          llvm::report_bad_alloc_error("out of memory growing a payload");
        payload = grown;
        payloadCapacity = static_cast<uint32_t>(wanted);
      }
      ErrorOrSuccess compiled =
          compileFn(op, payload, getTargetInfo(), opOperands, *this);
      if (!compiled)
        return ErrorTree(op->getLoc(), compiled.takeError());
    }

    ErrorTreeOrSuccess ran = interpretFn(op, opOperands, payload, *this);
    if (!ran) {
      // The report prints the operands.
      for (mlir::Attribute &operand : opOperands)
        operand = box(operand);
      return reportFoldError(op, opOperands, "failed to interpret operation ",
                             "")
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
  returnRecord = detail::ParametricSlotLayout::kNoSlot;
  results.clear();
  layouts.clear();
  lastLayout = nullptr;
}
