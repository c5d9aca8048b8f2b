//===- LowerAsyncFunctions.cpp - Coroutines over heap frames --------------===//
//
// Every asynchronous function becomes ordinary functions over a heap frame:
// a resume function that continues the coroutine from the frame, a hot
// ramp that allocates the frame and runs the first state in its caller's
// call, and a cold ramp that only allocates and fills the frame. Values
// that cross a suspension live in frame slots; the coroutine operations at
// their users become calls, loads, stores and frees. A body that owns values
// with destructors starts with a `co.discarded` test: a destroy of its frame
// before the start enters the frame once, and the test sends the body to the
// return that destroys them. A synchronous function has no frame to
// suspend: an await left in one starts the coroutine on the CPU device and
// blocks until it has ended.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/CoroutineFrame.h"
#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/CO/IR/COTypes.h"
#include "Dialect/HLCF/IR/HLCFInterfaces.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "IR/Support/OpAttributes.h"
#include "Support/ADT/Shared.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/Support/ErrorHandling.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERASYNCFUNCTIONS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

using SharedSymbols = Shared<SymbolTable &>;
using TempMap = llvm::MapVector<StringAttr, Temp>;

constexpr unsigned slotElement(uint32_t slot) {
  return static_cast<unsigned>(FrameElement::FirstSlot) + slot;
}
constexpr unsigned element(FrameElement e) { return static_cast<unsigned>(e); }

// A coroutine whose body tests `co.discarded` owns values that a destroy
// before its start must release. Its cold ramp leaves this resume index,
// which the resume's dispatch takes as the start, and the test clears it.
constexpr uint32_t kUnstartedIndex = 0xffffffffu;
// A destroy enters such a frame once with this index: the test holds and
// the body releases what it owns and returns.
constexpr uint32_t kDiscardedIndex = 0xfffffffeu;
// The most bytes of frames that may wait on one another: awaits nested
// deeper overflow as calls nested deeper than the stack do, rather than
// taking all memory, since a coroutine awaiting another suspends in a frame
// of the heap where a call would take stack.
constexpr uint64_t kMaxChainBytes = uint64_t(256) << 20;

Value createIndexConstant(ImplicitLocOpBuilder &b, uint32_t index) {
  return ParamConstantOp::create(
      b, b.getI32IntegerAttr(static_cast<int32_t>(index)));
}

Value createFalse(ImplicitLocOpBuilder &b) {
  return ParamConstantOp::create(
      b, SIMDAttr::getScalarBool(b.getContext(), false));
}

/// Leaves `entry` with its first argument only; what still names a dropped
/// one (code control never reaches) reads a poison value instead.
void dropArgumentsAfterFirst(Block &entry, ImplicitLocOpBuilder &builder) {
  for (unsigned i = entry.getNumArguments(); i-- > 1;) {
    BlockArgument argument = entry.getArgument(i);
    if (!argument.use_empty()) {
      OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPointToStart(&entry);
      argument.replaceAllUsesWith(
          ub::PoisonOp::create(builder, argument.getType()));
    }
    entry.eraseArgument(i);
  }
}

bool isAsync(FuncOp function) {
  return bitEnumContainsAll(
      function.getFuncTypeGenerator().getBody().getFnEffects(),
      FnEffects::async);
}

StringAttr getCalleeName(Attribute callee) {
  auto symbol = dyn_cast<SymbolConstantAttr>(callee);
  if (!symbol)
    return {};
  return symbol.getSymbol().getRootReference();
}

SymbolConstantAttr getSymbolConstant(FuncOp function) {
  return SymbolConstantAttr::get(
      FlatSymbolRefAttr::get(function.getSymNameAttr()),
      function.getFuncTypeGenerator(), /*paramValues=*/{});
}

void noteInvoke(TempMap &temps, StringAttr callee, bool hot) {
  if (!callee)
    return;
  auto [it, inserted] = temps.insert({callee, hot ? Temp::Hot : Temp::Cold});
  if (!inserted && it->second != (hot ? Temp::Hot : Temp::Cold))
    it->second = Temp::Both;
}

POP::LoadOp createLoad(ImplicitLocOpBuilder &b, Value pointer) {
  return POP::LoadOp::create(b, pointer, /*alignment=*/std::nullopt,
                             /*isVolatile=*/false, /*isInvariant=*/false,
                             /*isNonTemporal=*/false,
                             POP::AtomicOrdering::not_atomic, StringAttr());
}

void createStore(ImplicitLocOpBuilder &b, Value value, Value pointer) {
  POP::StoreOp::create(b, value, pointer, /*alignment=*/std::nullopt,
                       /*isVolatile=*/false, /*isNonTemporal=*/false,
                       POP::AtomicOrdering::not_atomic, StringAttr());
}

Value createBitcast(ImplicitLocOpBuilder &b, Value value, Type type) {
  return POP::PointerBitcastOp::create(b, type, value);
}

Value createGEP(ImplicitLocOpBuilder &b, Value base, unsigned index) {
  return StructGEPOp::create(b, base, index);
}

/// The resume index at `address`, read as a number.
Value loadResumeIndex(ImplicitLocOpBuilder &b, Value address) {
  auto number = SIMDType::get(b.getContext(), 1, DType::UI32);
  return createLoad(b, createBitcast(b, address, getPlainPointer(number)));
}

/// Whether `stored`, a resume index `loadResumeIndex` read, is `index`.
Value isResumeIndex(ImplicitLocOpBuilder &b, Value stored, uint32_t index) {
  return POP::CmpOp::create(
      b, CmpPredicate::eq, stored,
      ParamConstantOp::create(
          b, SIMDAttr::get(uint64_t(index), cast<SIMDType>(stored.getType()))));
}

/// Where a hot ramp stores the handle of its coroutine: a pointer to a
/// lowered coroutine handle.
Type getHandleSlotType(const COTypes &types) {
  return getPlainPointer(getPlainPointer(types.headerType));
}

/// The load cache of one function being rewritten onto its frame.
struct FrameVariables {
  ImplicitLocOpBuilder &builder;
  const FrameData &frame;
  Value errorArg;
  Value resultArg;
  llvm::DenseMap<Value, llvm::SmallDenseMap<int32_t, Value>> loadCache{};

  Value getFrameValueForOperand(Value framePtr, Value value, Operation *user,
                                int32_t state);
  void overwriteValue(int32_t state, Value value) {
    loadCache[value][state] = value;
  }
};

Value FrameVariables::getFrameValueForOperand(Value framePtr, Value value,
                                              Operation *user, int32_t state) {
  std::optional<uint32_t> slot;
  auto allocation = value.getDefiningOp<POP::StackAllocationOp>();
  if (auto it = frame.valueToFrameSlot.find(value);
      it != frame.valueToFrameSlot.end())
    slot = it->second;
  else if (allocation)
    if (auto it = frame.opToFrameSlot.find(allocation);
        it != frame.opToFrameSlot.end())
      slot = it->second;
  if (!slot && value != errorArg && value != resultArg)
    return {};

  auto &cached = loadCache[value];
  if (auto it = cached.find(state);
      it != cached.end() &&
      it->second.getParentRegion() == user->getParentRegion())
    return it->second;

  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPoint(user);
  Value result;
  if (value == errorArg || value == resultArg) {
    FrameElement e =
        value == errorArg ? FrameElement::ErrorSlot : FrameElement::ResultSlot;
    Value address = createGEP(builder, framePtr, element(e));
    result =
        createBitcast(builder, createLoad(builder, address), value.getType());
  } else {
    Value address = createGEP(builder, framePtr, slotElement(*slot));
    if (allocation && !frame.valueToFrameSlot.contains(value) &&
        !isa<POP::ArrayType>(getAllocationSlotType(allocation)))
      result = address;
    else if (allocation)
      result = createBitcast(builder, address, value.getType());
    else
      result = createLoad(builder, address);
  }
  cached[state] = result;
  return result;
}

/// Whether `op` is the marker-free allocation behind a frame slot.
bool isFrameAllocation(const FrameData &frame, Operation *op) {
  return isa<POP::StackAllocationOp>(op) && frame.opToFrameSlot.contains(op);
}

/// The working state of the coroutine construction of one pass run.
class LowerAsyncBuildContext {
public:
  LowerAsyncBuildContext(SharedSymbols &symbols, ImplicitLocOpBuilder &builder,
                         TargetInfoAttr target, DominanceInfo &dominance)
      : symbols(symbols), builder(builder), target(target),
        dominance(dominance) {}

  struct CoroutineFunctions {
    FuncOp resume;
    FuncOp hotRamp;
    FuncOp coldRamp;
    StructType frameType;
  };

  LogicalResult preprocessAsyncFunction(FuncOp function, TempMap &temps);
  CoroutineFunctions createCoroutine(FuncOp function, Temp temp);
  /// The completion callback of a frame entered only to release what it
  /// owns: nobody waits for it.
  FuncOp createDiscardCallback(ModuleOp module, const COTypes &types);
  /// A synchronous function that starts a coroutine on the CPU device and
  /// blocks until it has ended, as the task library's `run` does; it takes
  /// the coroutine before its type is lowered.
  FuncOp createBlockingRun(ModuleOp module, const COTypes &types);

private:
  COTypes calculateFrame(FuncOp function, bool cold);
  FuncOp createFunction(Location loc, StringRef name, FuncType type,
                        Operation *before);
  FuncOp createResume(StringRef name, FuncOp function, StructType frameType);
  /// The resume takes the body of `function`, which then reads every value
  /// of another state, the arguments included, from the frame.
  void populateColdResumeFrom(FuncOp function, FuncOp resume, COTypes &types);
  void populateHotResumeFrom(FuncOp function, FuncOp resume, COTypes &types);
  FuncOp createHotRamp(StringRef name, FuncOp function, COTypes &types,
                       FuncOp resume);
  FuncOp createColdRamp(StringRef name, FuncType type, COTypes &types,
                        FuncOp resume, bool discardable);
  Value initializeContinuation(FuncOp resume, COTypes &types,
                               uint32_t initialIndex = 0);
  /// The frame's size, as the target lays it out.
  Value frameSize(COTypes &types);
  /// Counts the frame `awaiter` into the chain of the frame `awaited` that
  /// it waits on, `own` being the bytes already counted there, and ends the
  /// program as a stack overflow when the chain is too long.
  void chainAwait(const COTypes &types, Value awaited, Value awaiter,
                  Value own);
  /// Replaces each `co.discarded` of `function`: by the frame's test in a
  /// resume that starts the coroutine (`framePtr` set), by false elsewhere.
  void lowerDiscardedTests(FuncOp function, Value framePtr);
  /// Copies the first state of `function` into the empty `ramp` and
  /// returns the analysis `frame` carried over to the copies.
  FrameData cloneFrameAndFirstStateTo(FuncOp function, FuncOp ramp,
                                      COTypes &types);

  void insertFrameLoadsStores(FuncOp function, COTypes &types, Value errorArg,
                              Value resultArg, Temp temp,
                              bool loadAcrossStates);
  void storeOpInFrameIfNeeded(const FrameData &frame, Operation *op,
                              Value framePtr,
                              SmallVectorImpl<Operation *> &toErase);
  void storeBlockArgumentsInFrame(Block *block, Operation *first,
                                  const FrameData &frame, Value framePtr,
                                  FrameVariables &variables);
  void lowerReturn(ReturnOp ret, Value framePtr);
  void lowerSuspensionPoint(CO::SuspendOp suspend, Value framePtr,
                            COTypes &types);
  /// Stores each suspension's resume index into element 0 before it.
  void storeResumeIndices(FuncOp function, Value framePtr);
  void cloneFrameArgs(FuncOp function, FrameData::StateMap &states,
                      DominanceInfo &functionDominance);

  SharedSymbols &symbols;
  ImplicitLocOpBuilder &builder;
  TargetInfoAttr target;
  DominanceInfo &dominance;
};

//===----------------------------------------------------------------------===//
// Preprocessing
//===----------------------------------------------------------------------===//

LogicalResult LowerAsyncBuildContext::preprocessAsyncFunction(FuncOp function,
                                                              TempMap &temps) {
  SmallVector<POP::StackAllocationOp, 6> allocations;
  SmallVector<CO::HotInvokeOp> hotInvokes;
  uint32_t maxIndex = 0;
  function.walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (auto allocation = dyn_cast<POP::StackAllocationOp>(op))
      allocations.push_back(allocation);
    else if (auto hot = dyn_cast<CO::HotInvokeOp>(op))
      hotInvokes.push_back(hot);
    else if (auto invoke = dyn_cast<CO::InvokeOp>(op))
      noteInvoke(temps, getCalleeName(invoke.getCallee()), /*hot=*/false);
    else if (auto suspend = dyn_cast<CO::SuspendOp>(op))
      maxIndex = std::max(maxIndex, suspend.getResumeIndex().value_or(0));
  });

  // A hot invocation completes by resuming this coroutine, so it is a
  // suspension point of its own.
  auto coroutineType = CO::CoroutineType::get(function.getContext());
  for (CO::HotInvokeOp hot : hotInvokes) {
    builder.setInsertionPoint(hot);
    auto suspend = CO::SuspendOp::create(builder);
    suspend.setResumeIndex(++maxIndex);
    {
      OpBuilder::InsertionGuard guard(builder);
      builder.createBlock(&suspend.getBody());
      auto inner = CO::HotInvokeOp::create(builder, TypeRange{coroutineType},
                                           hot.getCallee(), hot.getArguments());
      CO::SuspendEndOp::create(builder);
      builder.setInsertionPointAfter(suspend);
      auto results = CO::GetResultsOp::create(builder, hot.getResultTypes(),
                                              inner->getResult(0));
      hot.replaceAllUsesWith(results.getResults());
      // Its frame is this coroutine's to free once the results are read,
      // as after an await.
      CO::DestroyOp::create(builder, inner->getResult(0));
    }
    noteInvoke(temps, getCalleeName(hot.getCallee()), /*hot=*/true);
    hot.erase();
  }

  // Each allocation moves next to its users, so that its storage goes into
  // the frame only when a user is in another state.
  for (POP::StackAllocationOp allocation : allocations) {
    Operation *chosen = nullptr;
    for (Operation *user : allocation->getUsers()) {
      if (!chosen || user == chosen ||
          dominance.properlyDominates(chosen, user))
        chosen = chosen ? chosen : user;
      else if (dominance.properlyDominates(user, chosen))
        chosen = user;
      else {
        auto liftTo = [](Operation *op, Region *region) {
          while (op && !op->getParentRegion()->isAncestor(region))
            op = op->getParentOp();
          return op;
        };
        Operation *liftedChosen = liftTo(chosen, user->getParentRegion());
        Operation *liftedUser = liftTo(user, chosen->getParentRegion());
        chosen = liftedChosen == liftedUser ||
                         dominance.properlyDominates(liftedChosen, liftedUser)
                     ? liftedChosen
                     : liftedUser;
      }
    }
    if (!chosen)
      continue;
    // Storage moved into a loop body would be allocated once per
    // iteration: stop at the outermost loop that the allocation was not
    // already in.
    for (Operation *parent = chosen->getParentOp();
         parent && parent != function.getOperation();
         parent = parent->getParentOp())
      if (isa<HLCF::LoopOp, HLCF::ForOp>(parent) &&
          !parent->isAncestor(allocation))
        chosen = parent;
    allocation->moveBefore(chosen);
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Frame loads and stores
//===----------------------------------------------------------------------===//

void LowerAsyncBuildContext::storeOpInFrameIfNeeded(
    const FrameData &frame, Operation *op, Value framePtr,
    SmallVectorImpl<Operation *> &toErase) {
  if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(op)) {
    // Storage in the frame has no stack lifetime.
    for (unsigned i = op->getNumOperands(); i-- > 0;) {
      Operation *definition = op->getOperand(i).getDefiningOp();
      if (definition && frame.opToFrameSlot.contains(definition))
        op->eraseOperand(i);
    }
    if (op->getNumOperands() == 0)
      toErase.push_back(op);
    return;
  }
  // A hot invocation's handle is stored by the invoked ramp itself; after
  // the call this frame may already have been resumed to its end and freed.
  if (!frame.opToFrameSlot.contains(op) || isa<CO::HotInvokeOp>(op))
    return;
  if (isa<POP::StackAllocationOp>(op)) {
    toErase.push_back(op);
    return;
  }
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointAfter(op);
  for (Value result : op->getResults()) {
    auto slot = frame.valueToFrameSlot.find(result);
    if (slot == frame.valueToFrameSlot.end())
      continue;
    if (frame.frameSlotTypes[slot->second] != result.getType())
      llvm::report_fatal_error("The frame type slot does not match the value");
    createStore(builder, result,
                createGEP(builder, framePtr, slotElement(slot->second)));
  }
}

void LowerAsyncBuildContext::storeBlockArgumentsInFrame(
    Block *block, Operation *first, const FrameData &frame, Value framePtr,
    FrameVariables &variables) {
  // A block none of whose arguments has a slot may be one that control
  // never reaches here, as a region the hot ramp emptied.
  if (llvm::none_of(block->getArguments(), [&](BlockArgument argument) {
        return frame.valueToFrameSlot.contains(argument);
      }))
    return;
  auto state = frame.opToState.find(first);
  if (state == frame.opToState.end())
    llvm::report_fatal_error("a block whose arguments live in the frame is "
                             "never reached");
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToStart(block);
  for (BlockArgument argument : block->getArguments()) {
    auto slot = frame.valueToFrameSlot.find(argument);
    if (slot == frame.valueToFrameSlot.end())
      continue;
    createStore(builder, argument,
                createGEP(builder, framePtr, slotElement(slot->second)));
    variables.overwriteValue(state->second, argument);
  }
}

void LowerAsyncBuildContext::lowerReturn(ReturnOp ret, Value framePtr) {
  if (ret->getNumOperands() == 0)
    return;
  OpBuilder::InsertionGuard guard(builder);
  // The results must be in the frame before the waiting coroutine runs.
  Operation *before = ret;
  if (auto call = dyn_cast_or_null<CallIndirectOp>(ret->getPrevNode());
      call && call.getTailKind() == TailKind::musttail)
    before = call;
  builder.setInsertionPoint(before);
  Value results = createGEP(builder, framePtr, element(FrameElement::Results));
  for (auto [index, operand] : llvm::enumerate(ret->getOperands()))
    createStore(builder, operand, createGEP(builder, results, index));
  // The return itself stays: the analysis may name it as a state's entry.
  ret->eraseOperands(0, ret->getNumOperands());
}

void LowerAsyncBuildContext::lowerSuspensionPoint(CO::SuspendOp suspend,
                                                  Value framePtr,
                                                  COTypes &types) {
  for (Block &block : suspend.getBody()) {
    if (block.getNumArguments() == 0)
      continue;
    BlockArgument handle = block.getArgument(0);
    if (!handle.use_empty()) {
      OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPointToStart(&block);
      handle.replaceAllUsesWith(
          createBitcast(builder, framePtr, getPlainPointer(types.headerType)));
    }
    block.eraseArgument(0);
    break;
  }
  // An await tells the awaited coroutine what to resume when it ends: this
  // frame waits on it from then on.
  suspend.walk([&](CO::GetCallbackPtrOp record) {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointAfter(record);
    Value awaited = record->getOperand(0);
    Value own =
        createLoad(builder, createGEP(builder, awaited,
                                      element(FrameElement::ChainBytes)));
    chainAwait(types, awaited, framePtr, own);
  });
}

void LowerAsyncBuildContext::insertFrameLoadsStores(FuncOp function,
                                                    COTypes &types,
                                                    Value errorArg,
                                                    Value resultArg, Temp temp,
                                                    bool loadAcrossStates) {
  const FrameData &frame = types.getFrameData();
  Block &entry = function.getBodyRegion().front();
  Value framePtr = entry.insertArgument(0u, getPlainPointer(types.frameType),
                                        function.getLoc());
  FrameVariables variables{builder, frame, errorArg, resultArg};
  int32_t defaultState = temp == Temp::Hot ? 0 : -1;

  SmallVector<Operation *, 6> toErase;
  SmallVector<std::pair<Region *, Operation *>, 3> worklist;
  if (!entry.empty())
    worklist.push_back({&function.getBodyRegion(), &entry.front()});
  while (!worklist.empty()) {
    Operation *op = worklist.pop_back_val().second;
    while (op) {
      Operation *next = op->getNextNode();
      storeOpInFrameIfNeeded(frame, op, framePtr, toErase);
      auto known = frame.opToState.find(op);
      if (known != frame.opToState.end()) {
        int32_t state = known->second;
        for (OpOperand &use : op->getOpOperands()) {
          Value value = use.get();
          bool replace = false;
          if (Operation *definition = value.getDefiningOp();
              definition && isFrameAllocation(frame, definition)) {
            replace = true;
          } else if (frame.valueToFrameSlot.contains(value) ||
                     value == errorArg || value == resultArg) {
            int32_t defined = defaultState;
            if (Operation *definition = value.getDefiningOp()) {
              auto it = frame.opToState.find(definition);
              if (it == frame.opToState.end())
                llvm::report_fatal_error("an operand of a coroutine is "
                                         "defined by an unreached operation");
              defined = it->second;
            }
            replace = loadAcrossStates && defined != state;
          }
          if (replace)
            if (Value frameValue = variables.getFrameValueForOperand(
                    framePtr, value, op, state))
              use.set(frameValue);
        }
        for (Region &region : op->getRegions()) {
          if (region.empty() || region.front().empty())
            continue;
          Operation *first = &region.front().front();
          worklist.push_back({&region, first});
          storeBlockArgumentsInFrame(&region.front(), first, frame, framePtr,
                                     variables);
        }
      }
      op = next;
    }
  }

  if (temp == Temp::Cold) {
    // Whatever control never reaches still names the arguments.
    dropArgumentsAfterFirst(entry, builder);
  }

  function.walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (auto ret = dyn_cast<ReturnOp>(op)) {
      lowerReturn(ret, framePtr);
    } else if (auto suspend = dyn_cast<CO::SuspendOp>(op)) {
      lowerSuspensionPoint(suspend, framePtr, types);
    } else if (auto hot = dyn_cast<CO::HotInvokeOp>(op)) {
      // The invoked coroutine completes by resuming this one.
      OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPoint(hot);
      Value resume =
          createLoad(builder, createGEP(builder, framePtr,
                                        element(FrameElement::ResumeFunction)));
      Value callback = createBitcast(builder, resume, types.resumeFnType);
      Value argument = createBitcast(builder, framePtr, types.opaquePtrType);
      // The invoked coroutine may complete, and so resume this one, before
      // its ramp returns: it stores its handle into this frame first.
      auto slot = frame.valueToFrameSlot.find(hot->getResult(0));
      if (slot == frame.valueToFrameSlot.end())
        llvm::report_fatal_error("the handle of a hot invocation must live "
                                 "in the frame");
      Value handleSlot =
          createGEP(builder, framePtr, slotElement(slot->second));
      hot->insertOperands(0, ValueRange{callback, argument, handleSlot});
    }
  });

  for (Operation *op : toErase) {
    if (op->use_empty())
      op->erase();
  }
}

void LowerAsyncBuildContext::storeResumeIndices(FuncOp function,
                                                Value framePtr) {
  function.walk<WalkOrder::PostOrder>([&](CO::SuspendOp suspend) {
    std::optional<uint32_t> index = suspend.getResumeIndex();
    if (!index)
      llvm::report_fatal_error("a suspension point lost its resume index");
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPoint(suspend);
    Value number = ParamConstantOp::create(
        builder, builder.getI32IntegerAttr(static_cast<int32_t>(*index)));
    createStore(
        builder, number,
        createGEP(builder, framePtr, element(FrameElement::ResumeIndex)));
  });
}

/// Gives each state its own copy of cheap values, so that they never need
/// a frame slot.
struct CloneFrameArgs {
  ImplicitLocOpBuilder &builder;
  FrameData::StateMap &opToState;
  DominanceInfo &dominance;
  llvm::DenseMap<Operation *, llvm::SmallDenseMap<int32_t, Operation *>>
      clonesByState{};

  void cloneFrameArgsOf(Operation *user);
};

/// The point of the nearest region enclosing both `op` and `user` before
/// which `op` dominates both `user` and its own earlier users.
Operation *getHoistPoint(Operation *op, Operation *user) {
  Region *common = op->getParentRegion();
  while (!common->isAncestor(user->getParentRegion()))
    common = common->getParentOp()->getParentRegion();
  Operation *opAnchor = common->findAncestorOpInRegion(*op);
  Operation *userAnchor = common->findAncestorOpInRegion(*user);
  return opAnchor->getBlock() == userAnchor->getBlock() &&
                 userAnchor->isBeforeInBlock(opAnchor)
             ? userAnchor
             : opAnchor;
}

bool isCheap(Operation *op) {
  return op->hasTrait<OpTrait::ConstantLike>() ||
         isa<StructGEPOp, POP::OffsetOp>(op);
}

void CloneFrameArgs::cloneFrameArgsOf(Operation *user) {
  int32_t state = opToState.insert({user, 0}).first->second;
  for (OpOperand &use : user->getOpOperands()) {
    Operation *definition = use.get().getDefiningOp();
    if (!definition || !isCheap(definition))
      continue;
    auto known = opToState.find(definition);
    int32_t defined = known == opToState.end() ? 0 : known->second;
    if (defined == state)
      continue;
    unsigned resultNumber = cast<OpResult>(use.get()).getResultNumber();
    Operation *copy = clonesByState[definition].lookup(state);
    if (copy && copy != user && !dominance.properlyDominates(copy, user)) {
      // A copy with operands might not reach a point above both users, and
      // a point above both may run in an earlier state (before a `lit.try`
      // whose regions suspend), which a resume skips: a new copy before
      // this user has what it needs.
      Operation *point =
          copy->getNumOperands() == 0 ? getHoistPoint(copy, user) : nullptr;
      auto pointState = point ? opToState.find(point) : opToState.end();
      if (pointState != opToState.end() && pointState->second == state)
        copy->moveBefore(point);
      else
        copy = nullptr;
    }
    if (!copy) {
      OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPoint(user);
      copy = builder.clone(*definition);
      opToState[copy] = state;
      clonesByState[definition][state] = copy;
      if (copy->getNumOperands() != 0)
        cloneFrameArgsOf(copy);
    }
    use.set(copy->getResult(resultNumber));
  }
}

void LowerAsyncBuildContext::cloneFrameArgs(FuncOp function,
                                            FrameData::StateMap &states,
                                            DominanceInfo &functionDominance) {
  OpBuilder::InsertionGuard guard(builder);
  CloneFrameArgs cloner{builder, states, functionDominance};
  SmallVector<Operation *> users;
  function.walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (op->getNumOperands() != 0)
      users.push_back(op);
  });
  for (Operation *op : users)
    cloner.cloneFrameArgsOf(op);
}

//===----------------------------------------------------------------------===//
// Ramps and resumes
//===----------------------------------------------------------------------===//

COTypes LowerAsyncBuildContext::calculateFrame(FuncOp function, bool cold) {
  auto [errorArg, resultArg] = getErrorAndMemoryValues(function);
  // The body may have moved since the pass began: its dominance is asked
  // afresh.
  DominanceInfo local(function);
  FrameData frame(
      function, local, errorArg, resultArg,
      [&](FuncOp f, FrameData::StateMap &states) {
        cloneFrameArgs(f, states, local);
      },
      /*argsDefinedInFirstState=*/!cold);
  auto results =
      StructType::get(function.getContext(), function.getResultTypes(),
                      /*isMemoryOnly=*/false, TypedAttr());
  return COTypes(function.getContext(), std::move(frame), results);
}

FuncOp LowerAsyncBuildContext::createFunction(Location loc, StringRef name,
                                              FuncType type,
                                              Operation *before) {
  OpBuilder::InsertionGuard guard(builder);
  // The symbol table places the function.
  builder.clearInsertionPoint();
  auto function = FuncOp::create(
      builder, loc, builder.getStringAttr(name), type, InlineLevel::Default,
      ExportKind::not_exported, /*external=*/false, /*convergent=*/false,
      LinkageNameAttr(), /*decorators=*/{});
  symbols.modify([&](SymbolTable &table) {
    return table.insert(function, Block::iterator(before));
  });
  return function;
}

FuncOp LowerAsyncBuildContext::createResume(StringRef name, FuncOp function,
                                            StructType frameType) {
  auto type = FuncType::get(function.getContext(),
                            TypeRange{getPlainPointer(frameType)}, TypeRange());
  FuncOp resume = createFunction(builder.getLoc(), (name + "_resume").str(),
                                 type, function);
  resume.setCoroutineTypeAttr(TypeAttr::get(frameType));
  return resume;
}

void LowerAsyncBuildContext::populateColdResumeFrom(FuncOp function,
                                                    FuncOp resume,
                                                    COTypes &types) {
  auto [errorArg, resultArg] = getErrorAndMemoryValues(function);
  resume.getBodyRegion().takeBody(function.getBodyRegion());
  insertFrameLoadsStores(resume, types, errorArg, resultArg, Temp::Cold,
                         /*loadAcrossStates=*/true);
  storeResumeIndices(resume, resume.getBodyRegion().front().getArgument(0));
}

/// Whether control enters region `index` of `node` only by a branch from
/// inside the node.
bool isEnteredByBranchOnly(Operation *node, unsigned index) {
  auto cfNode = dyn_cast<HLCF::ControlFlowNode>(node);
  if (!cfNode)
    return false;
  SmallVector<Attribute> unknown(node->getNumOperands());
  SmallVector<HLCF::ControlFlowTarget, 4> entries;
  cfNode.getEntryTargets(unknown, entries);
  return llvm::none_of(entries, [&](const HLCF::ControlFlowTarget &entry) {
    return entry.target == index;
  });
}

void LowerAsyncBuildContext::populateHotResumeFrom(FuncOp function,
                                                   FuncOp resume,
                                                   COTypes &types) {
  const FrameData &frame = types.getFrameData();
  auto [errorArg, resultArg] = getErrorAndMemoryValues(function);
  resume.getBodyRegion().takeBody(function.getBodyRegion());
  insertFrameLoadsStores(resume, types, errorArg, resultArg, Temp::Hot,
                         /*loadAcrossStates=*/true);
  Block &entry = resume.getBodyRegion().front();
  Value framePtr = entry.getArgument(0);

  auto uninit = [&](Operation *op) {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPoint(op);
    for (OpOperand &use : op->getOpOperands())
      use.set(ParamConstantOp::create(builder,
                                      UninitMemAttr::get(use.get().getType())));
  };

  // The first state ran in the hot ramp: its straight-line code goes.
  SmallVector<Operation *> toErase;
  llvm::SmallPtrSet<Operation *, 16> scheduled;
  for (Operation *start : frame.firstStateEntries) {
    while (start->getPrevNode() &&
           !isa<HLCF::ControlFlowNode>(start->getPrevNode()))
      start = start->getPrevNode();
    for (Operation *op = start; op; op = op->getNextNode()) {
      bool ends = isa<CO::SuspendOp, CO::SuspendEndOp, ReturnOp,
                      HLCF::ControlFlowNode, HLCF::ControlFlowTerminator>(op);
      if (isa<HLCF::ControlFlowTerminator, ReturnOp>(op))
        uninit(op);
      else if (!isa<CO::SuspendOp, CO::SuspendEndOp>(op) &&
               scheduled.insert(op).second)
        toErase.push_back(op);
      if (ends)
        break;
    }
  }

  // Control flow around a first-state suspension stays: later states
  // continue inside it.
  llvm::SmallPtrSet<Operation *, 8> retained;
  auto retainAround = [&](Operation *op) {
    bool grew = false;
    for (Operation *parent = op->getParentOp();
         parent && parent != resume.getOperation() &&
         !retained.contains(parent);
         parent = parent->getParentOp()) {
      retained.insert(parent);
      grew = true;
      auto state = frame.opToState.find(parent);
      if (state == frame.opToState.end())
        llvm::report_fatal_error(
            "The function should not be augmented with control flow ops");
      if (state->second <= 0)
        uninit(parent);
    }
    return grew;
  };
  for (Operation *suspend : frame.firstStateSuspends)
    retainAround(suspend);
  // The lowering of control flow drops a region that nothing branches to,
  // with the resume points inside: a branch of the first state into a
  // region its node does not enter itself (a raise into the except region
  // of a `lit.try`) stays with the control flow around it when the region
  // holds a first-state suspension.
  SmallVector<HLCF::ControlFlowTerminator> branches;
  resume.walk([&](HLCF::ControlFlowTerminator terminator) {
    if (frame.getState(terminator, 0) <= 0)
      branches.push_back(terminator);
  });
  auto holdsRetained = [&](Region &region) {
    auto inside = [&](Operation *op) {
      return region.isAncestor(op->getParentRegion());
    };
    return llvm::any_of(frame.firstStateSuspends, inside) ||
           llvm::any_of(retained, inside);
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (HLCF::ControlFlowTerminator terminator : branches) {
      Operation *node = HLCF::getParentNode(terminator);
      if (!node || !retained.contains(node))
        continue;
      SmallVector<Attribute> unknown(terminator->getNumOperands());
      SmallVector<HLCF::ControlFlowTarget, 4> targets;
      terminator.getBranchTargets(unknown, targets);
      for (const HLCF::ControlFlowTarget &target : targets)
        if (!target.isExit() && isEnteredByBranchOnly(node, *target.target) &&
            holdsRetained(node->getRegion(*target.target)))
          grew |= retainAround(terminator);
    }
  }
  for (Operation *op : llvm::reverse(toErase)) {
    if (retained.contains(op))
      continue;
    // A constant that later code still names (one hoisted above the first
    // suspension) is made again before each such use.
    if (op->hasTrait<OpTrait::ConstantLike>()) {
      for (OpOperand &use : llvm::make_early_inc_range(op->getUses())) {
        OpBuilder::InsertionGuard guard(builder);
        builder.setInsertionPoint(use.getOwner());
        Operation *copy = builder.clone(*op);
        use.set(copy->getResult(cast<OpResult>(use.get()).getResultNumber()));
      }
    }
    // Any other value of the first state that later code still names is one
    // that never crosses a state: nothing later reads it.
    for (Value result : op->getResults())
      if (!result.use_empty()) {
        OpBuilder::InsertionGuard guard(builder);
        builder.setInsertionPoint(op);
        result.replaceAllUsesWith(
            ub::PoisonOp::create(builder, result.getType()));
      }
    op->erase();
  }
  dropArgumentsAfterFirst(entry, builder);
  storeResumeIndices(resume, framePtr);
}

/// The call by which a finished coroutine resumes whoever waits for it.
CallIndirectOp insertCoroutineEnd(ImplicitLocOpBuilder &builder, Value callback,
                                  Value argument) {
  auto type = dyn_cast<FuncTypeGeneratorType>(callback.getType());
  if (!type)
    llvm::report_fatal_error("a coroutine callback must be a function");
  return CallIndirectOp::create(builder, type.getBody().getResults(), callback,
                                ValueRange{argument}, TailKind::musttail);
}

/// Carries an analysis of a function over to a copy of its body.
FrameData mapFrameData(const FrameData &frame, IRMapping &mapping) {
  FrameData mapped;
  mapped.frameSlotTypes = frame.frameSlotTypes;
  for (auto &[value, slot] : frame.valueToFrameSlot)
    mapped.valueToFrameSlot[mapping.lookupOrDefault(value)] = slot;
  for (auto &[op, slot] : frame.opToFrameSlot)
    mapped.opToFrameSlot[mapping.lookupOrDefault(op)] = slot;
  for (auto &[op, state] : frame.opToState)
    mapped.opToState[mapping.lookupOrDefault(op)] = state;
  mapped.argsInFrame = frame.argsInFrame;
  return mapped;
}

FrameData LowerAsyncBuildContext::cloneFrameAndFirstStateTo(FuncOp function,
                                                            FuncOp ramp,
                                                            COTypes &types) {
  FuncType type = function.getFuncTypeGenerator().getBody();
  Type handleSlotType = getHandleSlotType(types);
  SmallVector<Type> inputs{types.callbackFnType, types.opaquePtrType,
                           handleSlotType};
  llvm::append_range(inputs, type.getArguments());
  SmallVector<ArgConvention> conventions{
      ArgConvention::read, ArgConvention::read, ArgConvention::read};
  llvm::append_range(conventions, type.getArgConventions());
  auto signature = FuncType::get(
      FunctionType::get(function.getContext(), inputs, type.getResults()),
      conventions, type.getFnEffects(), type.getMetadata(), Attribute());
  ramp.setFuncTypeGeneratorAttr(
      TypeAttr::get(FuncTypeGeneratorType::get({}, signature, {})));
  // The body is copied whole and everything the first state does not
  // reach is dropped again: the copies keep the states and slots of their
  // originals.
  IRMapping mapping;
  function.getBodyRegion().cloneInto(&ramp.getBodyRegion(), mapping);
  FrameData rampFrame = mapFrameData(types.getFrameData(), mapping);
  Block &entry = ramp.getBodyRegion().front();
  Value callback =
      entry.insertArgument(0u, types.callbackFnType, ramp.getLoc());
  Value argument = entry.insertArgument(1u, types.opaquePtrType, ramp.getLoc());
  entry.insertArgument(2u, handleSlotType, ramp.getLoc());

  // Mark what the first state reaches.
  llvm::SmallPtrSet<Operation *, 32> retained;
  llvm::DenseSet<std::pair<Operation *, unsigned>> visited;
  llvm::SmallPtrSet<Operation *, 4> endedReturns;
  SmallVector<std::pair<Operation *, bool>, 3> worklist{{&entry.front(), true}};
  while (!worklist.empty()) {
    auto [start, firstState] = worklist.pop_back_val();
    if (!start || !visited.insert({start, firstState ? 1u : 0u}).second)
      continue;
    for (Operation *op = start; op; op = op->getNextNode()) {
      if (firstState)
        retained.insert(op);
      if (auto suspend = dyn_cast<CO::SuspendOp>(op)) {
        if (!firstState)
          break;
        for (Block &block : suspend.getBody())
          for (Operation &inner : block)
            retained.insert(&inner);
        OpBuilder::InsertionGuard guard(builder);
        builder.setInsertionPointAfter(suspend);
        retained.insert(ReturnOp::create(builder));
        worklist.push_back({suspend->getNextNode()->getNextNode(), false});
        break;
      }
      if (isa<ReturnOp>(op)) {
        // Several paths of the first state may lead to one return; the
        // waiting coroutine is resumed once.
        if (firstState && endedReturns.insert(op).second) {
          OpBuilder::InsertionGuard guard(builder);
          builder.setInsertionPoint(op);
          retained.insert(insertCoroutineEnd(builder, callback, argument));
        }
        break;
      }
      if (isa<UnreachableOp, CO::SuspendEndOp>(op))
        break;
      if (isa<HLCF::ControlFlowNode, HLCF::ControlFlowTerminator>(op)) {
        SmallVector<Attribute> unknown(op->getNumOperands());
        SmallVector<HLCF::ControlFlowTarget, 4> targets;
        Operation *parent = op;
        if (auto node = dyn_cast<HLCF::ControlFlowNode>(op)) {
          node.getEntryTargets(unknown, targets);
        } else {
          auto terminator = cast<HLCF::ControlFlowTerminator>(op);
          parent = HLCF::getParentNode(terminator);
          terminator.getBranchTargets(unknown, targets);
        }
        for (const HLCF::ControlFlowTarget &target : targets) {
          Operation *to = nullptr;
          if (target.isExit())
            to = parent ? parent->getNextNode() : nullptr;
          else if (Region &r = parent->getRegion(*target.target);
                   !r.empty() && !r.front().empty())
            to = &r.front().front();
          worklist.push_back({to, firstState});
        }
        break;
      }
    }
  }

  // Erase the rest, innermost regions first, each block from its end.
  SmallVector<Region *> regions{&ramp.getBodyRegion()};
  for (size_t i = 0; i < regions.size(); ++i)
    for (Block &block : *regions[i])
      for (Operation &op : block)
        for (Region &nested : op.getRegions())
          regions.push_back(&nested);
  llvm::SmallPtrSet<Block *, 8> shortened;
  for (Region *region : llvm::reverse(regions))
    for (Block &block : *region) {
      // A block the first state never enters (the except region of a
      // `lit.try` whose raise follows a suspension) runs only in the
      // resume, which stores its arguments there.
      if (!block.empty() && !retained.contains(&block.front()))
        for (BlockArgument argument : block.getArguments())
          rampFrame.valueToFrameSlot.erase(argument);
      for (Operation &op : llvm::make_early_inc_range(llvm::reverse(block)))
        if (!retained.contains(&op)) {
          rampFrame.opToState.erase(&op);
          rampFrame.opToFrameSlot.erase(&op);
          for (Value result : op.getResults())
            rampFrame.valueToFrameSlot.erase(result);
          for (Region &nested : op.getRegions())
            for (Block &inner : nested)
              shortened.erase(&inner);
          op.dropAllUses();
          op.erase();
          shortened.insert(&block);
        }
    }
  // A region the first state never enters, or one it leaves for good from
  // a nested operation, may have lost its terminator: control never
  // reaches its end.
  for (Block *block : shortened)
    if (block->empty() || !block->back().hasTrait<OpTrait::IsTerminator>()) {
      OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPointToEnd(block);
      UnreachableOp::create(builder, /*isAfterUnreachableCall=*/false);
    }
  return rampFrame;
}

FuncOp LowerAsyncBuildContext::createHotRamp(StringRef name, FuncOp function,
                                             COTypes &types, FuncOp resume) {
  MLIRContext *context = function.getContext();
  FuncOp ramp = createFunction(function.getLoc(), (name + "_hot_ramp").str(),
                               FuncType::get(context, {}, {}), resume);
  COTypes rampTypes(context, cloneFrameAndFirstStateTo(function, ramp, types),
                    types.resultsType);
  auto [errorArg, resultArg] = getErrorAndMemoryValues(ramp);
  insertFrameLoadsStores(ramp, rampTypes, errorArg, resultArg, Temp::Hot,
                         /*loadAcrossStates=*/false);

  Block &entry = ramp.getBodyRegion().front();
  if (entry.empty() || !entry.back().hasTrait<OpTrait::IsTerminator>()) {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(&entry);
    UnreachableOp::create(builder, /*isAfterUnreachableCall=*/false);
  }
  builder.setInsertionPointToStart(&entry);
  Value frame = initializeContinuation(resume, types);
  entry.getArgument(0).replaceAllUsesWith(frame);
  entry.eraseArgument(0);
  if (entry.getNumArguments() < 3)
    llvm::report_fatal_error("a hot ramp takes a callback, its argument and "
                             "the place of its handle");

  createStore(
      builder, entry.getArgument(1),
      createGEP(builder, frame, element(FrameElement::CallbackArgument)));
  createStore(builder, entry.getArgument(0),
              createGEP(builder, frame, element(FrameElement::Callback)));
  // The argument is the frame of the coroutine that waits on this one.
  chainAwait(types, frame, entry.getArgument(1), frameSize(types));
  for (FrameData::ArgInFrame arg : types.getFrameData().argsInFrame)
    createStore(builder, entry.getArgument(arg.argNumber + 3),
                createGEP(builder, frame, slotElement(arg.frameSlot)));
  auto storeSlotPointer = [&](Value pointer, FrameElement e) {
    if (!pointer)
      return;
    Value address =
        createBitcast(builder, createGEP(builder, frame, element(e)),
                      getPlainPointer(pointer.getType()));
    createStore(builder, pointer, address);
  };
  storeSlotPointer(errorArg, FrameElement::ErrorSlot);
  storeSlotPointer(resultArg, FrameElement::ResultSlot);
  Value header =
      createBitcast(builder, frame, getPlainPointer(types.headerType));
  // The waiting coroutine knows this one before the first state runs, so
  // it can read the results when it is resumed from within this call.
  createStore(builder, header, entry.getArgument(2));

  auto signature = FuncType::get(context, entry.getArgumentTypes(),
                                 TypeRange{header.getType()});
  ramp.setFuncTypeGeneratorAttr(
      TypeAttr::get(FuncTypeGeneratorType::get({}, signature, {})));

  storeResumeIndices(ramp, frame);
  ramp.walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (auto ret = dyn_cast<ReturnOp>(op)) {
      ret->insertOperands(0, header);
      // The ramp hands the header back after the completion call, so that
      // call cannot be a must-tail one: their results differ.
      if (auto call = dyn_cast_or_null<CallIndirectOp>(ret->getPrevNode());
          call && call.getTailKind() == TailKind::musttail)
        call.setTailKind(TailKind::none);
    } else if (auto suspend = dyn_cast<CO::SuspendOp>(op)) {
      for (Block &block : suspend.getBody())
        for (Operation &inner : llvm::make_early_inc_range(block))
          if (!isa<CO::SuspendEndOp>(inner))
            inner.moveBefore(suspend);
      suspend.erase();
    }
  });
  return ramp;
}

FuncOp LowerAsyncBuildContext::createColdRamp(StringRef name, FuncType type,
                                              COTypes &types, FuncOp resume,
                                              bool discardable) {
  size_t count = type.getArguments().size();
  if (bitEnumContainsAll(type.getFnEffects(), FnEffects::throws))
    --count;
  if (type.hasMemoryOnlyResult())
    --count;
  ArrayRef<Type> inputs = type.getArguments().take_front(count);
  auto signature = FuncType::get(type.getContext(), inputs,
                                 TypeRange{getPlainPointer(types.headerType)});
  FuncOp ramp = createFunction(builder.getLoc(), (name + "_ramp").str(),
                               signature, resume);
  OpBuilder::InsertionGuard guard(builder);
  Block *entry =
      builder.createBlock(&ramp.getBodyRegion(), {}, inputs,
                          SmallVector<Location>(inputs.size(), ramp.getLoc()));
  Value frame =
      initializeContinuation(resume, types, discardable ? kUnstartedIndex : 0);
  for (FrameData::ArgInFrame arg : types.getFrameData().argsInFrame)
    createStore(builder, entry->getArgument(arg.argNumber),
                createGEP(builder, frame, slotElement(arg.frameSlot)));
  ReturnOp::create(
      builder, ValueRange{createBitcast(builder, frame,
                                        getPlainPointer(types.headerType))});
  return ramp;
}

Value LowerAsyncBuildContext::frameSize(COTypes &types) {
  std::optional<uint64_t> size =
      DataLayoutInterface::getTypeStoreSize(target, types.frameType);
  if (!size)
    llvm::report_fatal_error("the target's data layout cannot size a "
                             "coroutine frame");
  return index::ConstantOp::create(builder, *size);
}

Value LowerAsyncBuildContext::initializeContinuation(FuncOp resume,
                                                     COTypes &types,
                                                     uint32_t initialIndex) {
  std::optional<uint64_t> align =
      DataLayoutInterface::getTypeABIAlign(target, types.frameType);
  if (!align)
    llvm::report_fatal_error("the target's data layout cannot size a "
                             "coroutine frame");
  Value sizeValue = frameSize(types);
  Value alignValue = index::ConstantOp::create(builder, *align);
  Value frame = POP::AlignedAllocOp::create(
      builder, getPlainPointer(types.frameType), alignValue, sizeValue);
  createStore(builder, createIndexConstant(builder, initialIndex),
              createGEP(builder, frame, element(FrameElement::ResumeIndex)));
  // Until something waits on it, the frame is a chain of its own.
  createStore(builder, sizeValue,
              createGEP(builder, frame, element(FrameElement::ChainBytes)));
  Value closure = CreateClosureOp::create(builder, getSymbolConstant(resume));
  if (!isa<FuncTypeGeneratorType>(closure.getType()))
    llvm::report_fatal_error("a resume closure must be a function");
  createStore(builder, createBitcast(builder, closure, types.opaquePtrType),
              createGEP(builder, frame, element(FrameElement::ResumeFunction)));
  return frame;
}

FuncOp LowerAsyncBuildContext::createDiscardCallback(ModuleOp module,
                                                     const COTypes &types) {
  auto type = FuncType::get(module.getContext(), TypeRange{types.opaquePtrType},
                            TypeRange());
  Block &body = module.getBodyRegion().front();
  FuncOp callback = createFunction(builder.getLoc(), "co_discarded_callback",
                                   type, body.empty() ? nullptr : &body.back());
  OpBuilder::InsertionGuard guard(builder);
  builder.createBlock(&callback.getBodyRegion(), {}, {types.opaquePtrType},
                      {builder.getLoc()});
  ReturnOp::create(builder, ValueRange());
  return callback;
}

Value createExternalCall(ImplicitLocOpBuilder &b, StringRef name,
                         TypeRange results, ValueRange operands) {
  auto callee = StringAttr::get(name, StringType::get(b.getContext()));
  auto call = POP::ExternalCallOp::create(
      b, results, callee, /*numFixedArgs=*/nullptr, /*funcAttrs=*/nullptr,
      /*argAttrs=*/nullptr, /*resAttrs=*/nullptr, /*memory=*/nullptr, operands);
  return results.empty() ? Value() : call->getResult(0);
}

void LowerAsyncBuildContext::chainAwait(const COTypes &types, Value awaited,
                                        Value awaiter, Value own) {
  MLIRContext *context = builder.getContext();
  Value awaiterHeader =
      createBitcast(builder, awaiter, getPlainPointer(types.headerType));
  Value before =
      createLoad(builder, createGEP(builder, awaiterHeader,
                                    element(FrameElement::ChainBytes)));
  Value total = index::AddOp::create(builder, before, own);
  createStore(builder, total,
              createGEP(builder, awaited, element(FrameElement::ChainBytes)));
  Value tooLong =
      index::CmpOp::create(builder, index::IndexCmpPredicate::UGT, total,
                           index::ConstantOp::create(builder, kMaxChainBytes));
  auto test = HLCF::IfOp::create(
      builder, TypeRange(),
      POP::CastFromBuiltinOp::create(
          builder, SIMDType::getScalarBoolType(context), tooLong));
  OpBuilder::InsertionGuard guard(builder);
  builder.createBlock(&test.getThenRegion());
  createExternalCall(builder, "BROX_CompilerRT_AsyncStackOverflow", TypeRange(),
                     {});
  HLCF::YieldOp::create(builder);
  builder.createBlock(&test.getElseRegion());
  HLCF::YieldOp::create(builder);
}

FuncOp LowerAsyncBuildContext::createBlockingRun(ModuleOp module,
                                                 const COTypes &types) {
  MLIRContext *context = module.getContext();
  Type opaque = types.opaquePtrType;
  Block &body = module.getBodyRegion().front();
  Operation *end = body.empty() ? nullptr : &body.back();
  OpBuilder::InsertionGuard guard(builder);

  Type coroutine = CO::CoroutineType::get(context);
  auto runType = FuncType::get(context, TypeRange{coroutine}, TypeRange());
  FuncOp run =
      createFunction(builder.getLoc(), "co_blocking_run", runType, end);
  Block *entry = builder.createBlock(&run.getBodyRegion(), {}, {coroutine},
                                     {builder.getLoc()});
  Value handle = entry->getArgument(0);
  // The chain's slot lives here until the wait returns.
  Value chain = createBitcast(
      builder,
      POP::StackAllocationOp::create(builder, getPlainPointer(opaque), 1,
                                     TypedAttr(), /*markedLifetimes=*/false),
      opaque);

  // Inside a session the device exists already; a program makes its own.
  // Off the device's workers the run holds a reference until it has
  // waited: a task that the coroutine awaits on a worker gives its own back
  // there, never the last one.
  Value current = createExternalCall(
      builder, "BROX_CompilerRT_Korvo_GetCurrentCPUDevice", opaque, {});
  Value isNull =
      index::CmpOp::create(builder, index::IndexCmpPredicate::EQ,
                           POP::PointerToIndexOp::create(builder, current),
                           index::ConstantOp::create(builder, 0));
  Value owned = POP::CastFromBuiltinOp::create(
      builder, SIMDType::getScalarBoolType(context), isNull);
  Value device = createExternalCall(
      builder, "BROX_CompilerRT_Korvo_HoldCPUDevice", opaque, {});

  createExternalCall(builder, "BROX_CompilerRT_Korvo_InitializeChain",
                     TypeRange(), chain);

  // The coroutine calls its record's function with the record's argument
  // when it ends.
  auto recordType =
      getPlainPointer(StructType::get(context, {types.callbackFnType, opaque},
                                      /*isMemoryOnly=*/false, TypedAttr()));
  Value record = CO::GetCallbackPtrOp::create(builder, recordType, handle);
  // The runtime's completion of the slot, by which a session tells the
  // run's end from an awaiting coroutine's resumption.
  Value callback = createBitcast(
      builder,
      createExternalCall(builder, "BROX_CompilerRT_Korvo_CompletionCallback",
                         opaque, {}),
      types.callbackFnType);
  createStore(builder, callback, createGEP(builder, record, 0));
  createStore(builder, chain, createGEP(builder, record, 1));

  auto resumeType = FuncTypeGeneratorType::get(
      {}, FuncType::get(context, TypeRange{coroutine}, TypeRange()), {});
  Value resume = CO::ResumeOp::create(builder, resumeType, handle);
  // A thread of the device (a session's, or a worker) takes the first steps
  // itself, as its wait would most often: what they do, overflowing
  // included, happens on the caller's thread, whatever the other workers
  // are doing.
  auto start = HLCF::IfOp::create(builder, TypeRange(), owned);
  {
    OpBuilder::InsertionGuard inner(builder);
    builder.createBlock(&start.getThenRegion());
    Value anyWorker = ParamConstantOp::create(
        builder,
        SIMDAttr::get(uint64_t(-1), SIMDType::get(context, 1, DType::SI64)));
    createExternalCall(builder, "BROX_CompilerRT_Korvo_Execute", TypeRange(),
                       {resume, handle, anyWorker});
    HLCF::YieldOp::create(builder);
    builder.createBlock(&start.getElseRegion());
    CallIndirectOp::create(builder, TypeRange(), resume, ValueRange{handle},
                           TailKind::none);
    HLCF::YieldOp::create(builder);
  }
  createExternalCall(builder, "BROX_CompilerRT_Korvo_Wait", TypeRange(), chain);
  createExternalCall(builder, "BROX_CompilerRT_Korvo_DestroyChain", TypeRange(),
                     chain);

  createExternalCall(builder, "BROX_CompilerRT_Korvo_ReleaseCPUDevice",
                     TypeRange(), device);
  ReturnOp::create(builder, ValueRange());
  return run;
}

void LowerAsyncBuildContext::lowerDiscardedTests(FuncOp function,
                                                 Value framePtr) {
  SmallVector<CO::DiscardedOp> tests;
  function.walk([&](CO::DiscardedOp test) { tests.push_back(test); });
  for (CO::DiscardedOp test : tests) {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPoint(test);
    Value discarded;
    if (framePtr) {
      // The index is read and left at 0: a coroutine that ends before it
      // suspends is then known to have started.
      Value address =
          createGEP(builder, framePtr, element(FrameElement::ResumeIndex));
      Value index = loadResumeIndex(builder, address);
      createStore(builder, createIndexConstant(builder, 0), address);
      discarded = isResumeIndex(builder, index, kDiscardedIndex);
    } else {
      discarded = createFalse(builder);
    }
    test.replaceAllUsesWith(discarded);
    test.erase();
  }
}

LowerAsyncBuildContext::CoroutineFunctions
LowerAsyncBuildContext::createCoroutine(FuncOp function, Temp temp) {
  std::string name = function.getSymName().str();
  FuncType bodyType = function.getFuncTypeGenerator().getBody();
  CoroutineFunctions result{};
  if (temp != Temp::Hot && temp != Temp::Cold && temp != Temp::Both)
    llvm::report_fatal_error("temperature must be hot, cold, or both");

  // Only the test that starts the body can hold: before it come at most
  // the places of the arguments, no call and no control flow. One that
  // came with an inlined body is false.
  Operation *top = nullptr;
  if (!function.getBodyRegion().empty())
    for (Operation &op : function.getBodyRegion().front()) {
      if (isa<CO::DiscardedOp>(op))
        top = &op;
      if (top || op.getNumRegions() != 0 ||
          isa<BROXCallOpInterface, CallIndirectOp, POP::ExternalCallOp>(op) ||
          isa_and_present<CO::CODialect>(op.getDialect()))
        break;
    }
  bool discardable = false;
  function.walk([&](CO::DiscardedOp test) {
    if (test.getOperation() == top) {
      discardable = true;
      return;
    }
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPoint(test);
    test.replaceAllUsesWith(createFalse(builder));
    test.erase();
  });

  // Hot and cold ramps share the layout of one analysis: for `Both` the
  // cold one, so that the shared resume can start a coroutine as well as
  // continue one.
  COTypes types = calculateFrame(function, /*cold=*/temp != Temp::Hot);
  result.frameType = types.frameType;

  // The hot ramp copies the first state before the resume takes the body.
  result.resume = createResume(name, function, types.frameType);
  // A hot ramp runs the first state for its caller: it has started.
  if (temp != Temp::Cold) {
    result.hotRamp = createHotRamp(name, function, types, result.resume);
    lowerDiscardedTests(result.hotRamp, Value());
  }
  if (temp == Temp::Hot) {
    populateHotResumeFrom(function, result.resume, types);
    lowerDiscardedTests(result.resume, Value());
  } else {
    populateColdResumeFrom(function, result.resume, types);
    lowerDiscardedTests(result.resume,
                        result.resume.getBodyRegion().front().getArgument(0));
    result.coldRamp =
        createColdRamp(name, bodyType, types, result.resume, discardable);
  }
  function.erase();
  return result;
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct LowerAsyncFunctionsPass
    : BROX::impl::LowerAsyncFunctionsBase<LowerAsyncFunctionsPass> {
  void runOnOperation() override;

  /// Problems the user can cause, found before anything changes; the
  /// awaits and hot invocations of synchronous functions into `blocking`,
  /// and whether any op of a function is a coroutine op into `anyCoOp`.
  LogicalResult checkModule(ModuleOp module, SymbolTable &table,
                            SmallVectorImpl<Operation *> &blocking,
                            bool &anyCoOp);
};

/// The ramps that replace the asynchronous functions of one run, by the
/// function's name.
using RampMap = llvm::DenseMap<StringAttr, SymbolConstantAttr>;

LogicalResult
LowerAsyncFunctionsPass::checkModule(ModuleOp module, SymbolTable &table,
                                     SmallVectorImpl<Operation *> &blocking,
                                     bool &anyCoOp) {
  bool failed = false;
  for (FuncOp function : module.getOps<FuncOp>()) {
    bool async = isAsync(function);
    function.walk([&](Operation *op) {
      anyCoOp |= isa_and_present<CO::CODialect>(op->getDialect());
      if (!async && isa<CO::HotInvokeOp, CO::AwaitOp>(op))
        blocking.push_back(op);
      if (auto suspend = dyn_cast<CO::SuspendOp>(op);
          suspend && async && !suspend.getResumeIndex()) {
        op->emitError("suspension point without a 'co.resume_index'");
        failed = true;
      }
      if (isa<CO::InvokeOp, CO::HotInvokeOp>(op)) {
        StringAttr callee = getCalleeName(op->getAttr("callee"));
        auto target = callee ? table.lookup<FuncOp>(callee) : FuncOp();
        if (target && isAsync(target) && target.getBodyRegion().empty()) {
          op->emitError("cannot lower invocation of external async function ")
              << callee;
          failed = true;
        }
      }
    });
  }
  return failure(failed);
}

/// An await in a synchronous function cannot suspend it: the awaited
/// coroutine starts on the CPU device and `run`, the function made by
/// `createBlockingRun`, blocks until it has ended. Its results, and its
/// result and error slots, are those of the await or the hot invocation it
/// replaces.
void lowerBlockingAwait(Operation *await, FuncOp run,
                        ImplicitLocOpBuilder &builder) {
  MLIRContext *context = await->getContext();
  builder.setLoc(await->getLoc());
  builder.setInsertionPoint(await);
  Value handle;
  // The result slot first, then the error slot, as an await lists them.
  SmallVector<Value, 2> slots;
  if (auto hot = dyn_cast<CO::HotInvokeOp>(await)) {
    TypedAttr callee = hot.getCallee();
    FuncType type = cast<FuncTypeGeneratorType>(callee.getType()).getBody();
    ValueRange operands = hot->getOperands();
    size_t count = operands.size() - type.getNumAsyncReturnSlots();
    handle = CO::InvokeOp::create(builder, CO::CoroutineType::get(context),
                                  callee, operands.take_front(count));
    Value error, result;
    ArrayRef<ArgConvention> conventions = type.getArgConventions();
    for (size_t i = count; i < operands.size(); ++i)
      (conventions[i] == ArgConvention::byref_error ? error : result) =
          operands[i];
    // A pointer to none says that there is no result slot.
    if (error && !result)
      result = ub::PoisonOp::create(
          builder, getPlainPointer(BROX::NoneType::get(context)));
    for (Value slot : {result, error})
      if (slot)
        slots.push_back(slot);
  } else {
    auto wait = cast<CO::AwaitOp>(await);
    handle = wait.getCoroutine();
    llvm::append_range(slots, wait->getOperands().drop_front());
  }
  if (!slots.empty()) {
    SmallVector<Value, 3> operands{handle};
    llvm::append_range(operands, slots);
    CO::SetByRefErrorAndResultOp::create(builder, TypeRange(), operands);
  }
  CallOp::create(builder, getSymbolConstant(run), ValueRange{handle});
  // Reading the results, even none, tells the destroy that the coroutine
  // has ended.
  auto results =
      CO::GetResultsOp::create(builder, await->getResultTypes(), handle);
  await->replaceAllUsesWith(results.getResults());
  CO::DestroyOp::create(builder, handle);
  await->erase();
}

/// Rewrites one coroutine operation at its user.
void lowerUser(Operation *op, ImplicitLocOpBuilder &builder, COTypes &passTypes,
               const RampMap &coldMap, const RampMap &hotMap,
               FuncOp discardCallback,
               const llvm::DenseSet<Operation *> &ended) {
  builder.setLoc(op->getLoc());
  builder.setInsertionPoint(op);
  if (auto invoke = dyn_cast<CO::InvokeOp>(op)) {
    auto ramp = coldMap.find(getCalleeName(invoke.getCallee()));
    if (ramp == coldMap.end())
      llvm::report_fatal_error(
          "every callee of an invoke operation should have been lowered");
    auto call = CallOp::create(builder, ramp->second, invoke.getArguments());
    invoke->replaceAllUsesWith(call);
    invoke.erase();
  } else if (auto hot = dyn_cast<CO::HotInvokeOp>(op)) {
    auto ramp = hotMap.find(getCalleeName(hot.getCallee()));
    if (ramp == hotMap.end())
      return;
    auto call = CallOp::create(builder, ramp->second, hot->getOperands());
    hot->replaceAllUsesWith(call);
    hot.erase();
  } else if (auto set = dyn_cast<CO::SetByRefErrorAndResultOp>(op)) {
    Value handle = set->getOperand(0);
    auto storeSlot = [&](Value pointer, FrameElement e) {
      Value address =
          createBitcast(builder, createGEP(builder, handle, element(e)),
                        getPlainPointer(pointer.getType()));
      createStore(builder, pointer, address);
    };
    if (Value error = set.getError())
      storeSlot(error, FrameElement::ErrorSlot);
    auto resultType = cast<PointerType>(set.getResult().getType());
    if (!isa<BROX::NoneType>(resultType.getElementType()))
      storeSlot(set.getResult(), FrameElement::ResultSlot);
    set.erase();
  } else if (auto resume = dyn_cast<CO::ResumeOp>(op)) {
    Value address =
        createBitcast(builder,
                      createGEP(builder, resume->getOperand(0),
                                element(FrameElement::ResumeFunction)),
                      getPlainPointer(resume.getType()));
    Value function = createLoad(builder, address);
    resume.replaceAllUsesWith(function);
    resume.erase();
  } else if (auto callback = dyn_cast<CO::GetCallbackPtrOp>(op)) {
    Value cast = createBitcast(builder,
                               createGEP(builder, callback->getOperand(0),
                                         element(FrameElement::Callback)),
                               callback.getType());
    callback.replaceAllUsesWith(cast);
    callback.erase();
  } else if (auto destroy = dyn_cast<CO::DestroyOp>(op)) {
    Value handle = destroy->getOperand(0);
    if (ended.contains(destroy)) {
      POP::AlignedFreeOp::create(builder, handle);
      destroy.erase();
      return;
    }
    // A frame that never started and owns values is entered once, with
    // nobody to call back, so that its body releases them.
    Value address =
        createGEP(builder, handle, element(FrameElement::ResumeIndex));
    Value unstarted = isResumeIndex(builder, loadResumeIndex(builder, address),
                                    kUnstartedIndex);
    auto test = HLCF::IfOp::create(builder, unstarted);
    {
      OpBuilder::InsertionGuard guard(builder);
      builder.createBlock(&test.getThenRegion());
      createStore(builder, createIndexConstant(builder, kDiscardedIndex),
                  address);
      Value callback =
          CreateClosureOp::create(builder, getSymbolConstant(discardCallback));
      if (callback.getType() != passTypes.callbackFnType)
        callback = createBitcast(
            builder, createBitcast(builder, callback, passTypes.opaquePtrType),
            passTypes.callbackFnType);
      createStore(builder, callback,
                  createGEP(builder, handle, element(FrameElement::Callback)));
      Value resume = createLoad(
          builder,
          createBitcast(
              builder,
              createGEP(builder, handle, element(FrameElement::ResumeFunction)),
              getPlainPointer(passTypes.resumeFnType)));
      CallIndirectOp::create(
          builder, TypeRange(), resume,
          ValueRange{createBitcast(builder, handle, passTypes.opaquePtrType)},
          TailKind::none);
      HLCF::YieldOp::create(builder);
      builder.createBlock(&test.getElseRegion());
      HLCF::YieldOp::create(builder);
    }
    POP::AlignedFreeOp::create(builder, handle);
    destroy.erase();
  } else if (auto get = dyn_cast<CO::GetResultsOp>(op)) {
    SmallVector<Type> elements;
    if (std::optional<SmallVector<Type>> header =
            passTypes.headerType.getElementTypes())
      elements = *header;
    elements.push_back(StructType::get(op->getContext(),
                                       llvm::to_vector(get.getResultTypes()),
                                       /*isMemoryOnly=*/false, TypedAttr()));
    auto withResults = StructType::get(op->getContext(), elements,
                                       /*isMemoryOnly=*/false, TypedAttr());
    Value frame = createBitcast(builder, get->getOperand(0),
                                getPlainPointer(withResults));
    Value results = createGEP(builder, frame, element(FrameElement::Results));
    for (OpResult result : get->getResults())
      result.replaceAllUsesWith(createLoad(
          builder, createGEP(builder, results, result.getResultNumber())));
    get.erase();
  }
}

void LowerAsyncFunctionsPass::runOnOperation() {
  ModuleOp module = getOperation();
  TargetInfoAttr target = lookupTargetInfo(module);
  if (!target) {
    module.emitError("could not find an enclosing target specification");
    return signalPassFailure();
  }
  SymbolTable &table =
      getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
  SmallVector<Operation *> blocking;
  bool anyCoOp = false;
  if (failed(checkModule(module, table, blocking, anyCoOp)))
    return signalPassFailure();
  // The users lowered below are coroutine ops: outside functions too.
  for (Operation &op : module.getBody()->getOperations())
    if (!isa<FuncOp>(op) && !anyCoOp)
      anyCoOp = op.walk([](Operation *nested) {
                    return isa_and_present<CO::CODialect>(nested->getDialect())
                               ? WalkResult::interrupt()
                               : WalkResult::advance();
                  }).wasInterrupted();

  SharedSymbols symbols(table);
  DominanceInfo &dominance = getAnalysis<DominanceInfo>();
  ImplicitLocOpBuilder builder(module.getLoc(), &getContext());
  LowerAsyncBuildContext context(symbols, builder, target, dominance);
  COTypes passTypes(&getContext(), FrameData(), StructType());
  Type loweredCoroutine = getPlainPointer(passTypes.headerType);
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](CO::CoroutineType) -> Type { return loweredCoroutine; });

  if (!blocking.empty()) {
    FuncOp run = context.createBlockingRun(module, passTypes);
    for (Operation *await : blocking)
      lowerBlockingAwait(await, run, builder);
    // The functions made below (resumes, ramps, the discard callback) are
    // the module's: with debug information the last await's location would
    // put them in the scope of the function that awaited.
    builder.setLoc(module.getLoc());
  }

  TempMap temps;
  RampMap coldMap, hotMap;
  SmallVector<FuncOp, 6> asyncFunctions;
  // Most ops of synchronous functions repeat one that holds no coroutine.
  Q::UnchangedOps unchanged;
  for (FuncOp function : llvm::make_early_inc_range(module.getOps<FuncOp>())) {
    if (!isAsync(function)) {
      function.walk([&](Operation *op) {
        // A file range holds no coroutine type: most ops' own locations
        // are not looked up.
        bool locs = op->getNumRegions() || !isa<FileLineColRange>(op->getLoc());
        Q::replaceElementsIn(replacer, op, /*replaceAttrs=*/true, locs,
                             /*replaceTypes=*/true, &unchanged);
        if (auto invoke = dyn_cast<CO::InvokeOp>(op))
          noteInvoke(temps, getCalleeName(invoke.getCallee()), /*hot=*/false);
      });
      continue;
    }
    if (failed(context.preprocessAsyncFunction(function, temps)))
      return signalPassFailure();
    Q::recursivelyReplaceElementsIn(replacer, function, /*replaceAttrs=*/true,
                                    /*replaceLocs=*/true,
                                    /*replaceTypes=*/true);
    asyncFunctions.push_back(function);
  }
  // Without an asynchronous function or a coroutine op there is no user to
  // lower, and none was made.
  if (asyncFunctions.empty() && !anyCoOp)
    return;

  for (FuncOp function : asyncFunctions) {
    StringAttr name = function.getSymNameAttr();
    auto temp = temps.find(name);
    if (temp == temps.end()) {
      symbols.modify([&](SymbolTable &t) {
        t.erase(function);
        return 0;
      });
      continue;
    }
    Temp kind = temp->second;
    auto made = context.createCoroutine(function, kind);
    if (made.hotRamp)
      hotMap[name] = getSymbolConstant(made.hotRamp);
    if (made.coldRamp)
      coldMap[name] = getSymbolConstant(made.coldRamp);
  }

  // A coroutine whose results were read before it is destroyed has ended:
  // its destroy only frees the frame.
  llvm::DenseSet<Operation *> ended;
  bool mayDiscard = false;
  module.walk([&](CO::DestroyOp destroy) {
    for (Operation *before = destroy->getPrevNode(); before;
         before = before->getPrevNode())
      if (auto get = dyn_cast<CO::GetResultsOp>(before);
          get && get->getOperand(0) == destroy->getOperand(0)) {
        ended.insert(destroy);
        return;
      }
    mayDiscard = true;
  });
  FuncOp discardCallback;
  if (mayDiscard)
    discardCallback = context.createDiscardCallback(module, passTypes);
  module.walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (isa<CO::InvokeOp, CO::HotInvokeOp, CO::SetByRefErrorAndResultOp,
            CO::ResumeOp, CO::GetCallbackPtrOp, CO::DestroyOp,
            CO::GetResultsOp>(op))
      lowerUser(op, builder, passTypes, coldMap, hotMap, discardCallback,
                ended);
  });
}

} // namespace

std::unique_ptr<Pass> BROX::createLowerAsyncFunctions() {
  return std::make_unique<LowerAsyncFunctionsPass>();
}
