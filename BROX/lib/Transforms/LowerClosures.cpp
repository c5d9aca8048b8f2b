//===- LowerClosures.cpp - Inline bodies as functions of their own --------===//
//
// Staged closures and `co.execute` bodies still sit inside the functions
// that use them. Each becomes a function placed before the function it came
// from, taking the values it uses from outside as leading `read` arguments;
// a `co.await` becomes an explicit suspension. Functions are lowered on the
// context's thread pool, each on its own: only the insertions into the
// module's symbol table are shared, under its write lock.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/POP/IR/POPOps.h"
#include "IR/Diagnostics/MLIRUtils.h"
#include "Support/ADT/Shared.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/Threading.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Transforms/RegionUtils.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <string>

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERCLOSURES
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

using SharedSymbols = Shared<SymbolTable &>;

/// Whether the definition of a value used in a lifted region is copied into
/// it rather than passed in. A closure that may not capture copies every
/// definition that has no memory effects, since copying one that reads or
/// writes memory would move the access; any other closure copies only
/// constants. A definition with regions is passed in: what its regions use
/// would have to come along.
bool isCopiedInto(Operation *definition, bool rematerialize) {
  if (rematerialize)
    return definition->getNumRegions() == 0 && isMemoryEffectFree(definition);
  return definition->hasTrait<OpTrait::ConstantLike>();
}

/// A stable merge sort. Unlike the library's sorts it stays within bounds
/// for an order that is not a strict weak one, such as the dominance order
/// below, in which a block argument is unordered against everything.
template <typename LessT>
void mergeSortStably(SmallVectorImpl<Value> &values, LessT less) {
  size_t size = values.size();
  SmallVector<Value> buffer(size);
  for (size_t width = 1; width < size; width *= 2) {
    for (size_t start = 0; start < size; start += 2 * width) {
      size_t middle = std::min(start + width, size);
      size_t end = std::min(start + 2 * width, size);
      size_t left = start, right = middle, out = start;
      while (left < middle && right < end)
        buffer[out++] = less(values[right], values[left]) ? values[right++]
                                                          : values[left++];
      while (left < middle)
        buffer[out++] = values[left++];
      while (right < end)
        buffer[out++] = values[right++];
    }
    std::swap(values, buffer);
  }
}

/// Makes `region` ready to be a function body: copies into it what it may
/// copy, and gives it a leading argument for every other value it uses from
/// outside, appending those values to `captured` in argument order.
void liftClosureRegion(Region &region, SmallVectorImpl<Value> &captured,
                       DominanceInfo &dominance, bool rematerialize) {
  llvm::SetVector<Value> used;
  getUsedValuesDefinedAbove(region, used);
  if (used.empty())
    return;

  if (rematerialize) {
    // The copies need their own operands; `used` grows while it is read.
    bool reorder = false;
    for (size_t index = 0; index < used.size(); ++index) {
      Operation *definition = used[index].getDefiningOp();
      if (!definition || !isCopiedInto(definition, rematerialize))
        continue;
      for (Value operand : definition->getOperands())
        if (!used.insert(operand))
          reorder = true;
    }
    if (reorder) {
      // Each copy goes in front of the earlier ones, so a definition must
      // come after every value defined later than it.
      SmallVector<Value> order = used.takeVector();
      mergeSortStably(order, [&](Value x, Value y) {
        Operation *definition = y.getDefiningOp();
        return definition && x.getDefiningOp() != definition &&
               !dominance.properlyDominates(x, definition);
      });
      used.insert(order.begin(), order.end());
    }
  }

  Block &entry = region.front();
  Location parentLoc = region.getParentOp()->getLoc();
  llvm::SmallDenseMap<Operation *, Operation *> copies;
  unsigned numCaptured = 0;
  for (Value value : used) {
    Operation *definition = value.getDefiningOp();
    if (definition && isCopiedInto(definition, rematerialize)) {
      // Several results of one operation share one copy.
      if (copies.contains(definition))
        continue;
      OpBuilder builder = OpBuilder::atBlockBegin(&entry);
      Operation *copy = builder.clone(*definition);
      copy->setLoc(CallSiteLoc::get(definition->getLoc(), parentLoc));
      copies[definition] = copy;
      for (auto [original, replacement] :
           llvm::zip_equal(definition->getResults(), copy->getResults()))
        replaceAllUsesInRegionWith(original, replacement, region);
      continue;
    }
    // Inserting at the end of the captured arguments keeps them in capture
    // order ahead of the region's own arguments, each numbered by its
    // place.
    BlockArgument argument =
        entry.insertArgument(numCaptured++, value.getType(), value.getLoc());
    replaceAllUsesInRegionWith(value, argument, region);
    captured.push_back(value);
  }
}

/// The lowering of the functions of one module; one per pass run.
class ClosureLowering {
public:
  explicit ClosureLowering(SharedSymbols &symbols) : symbols(symbols) {}

  LogicalResult lowerClosures(FuncOp function);

private:
  void lowerStageClosure(FuncOp parent, StageClosureOp op, uint64_t &counter,
                         DominanceInfo &dominance);
  void lowerExecute(FuncOp parent, CO::ExecuteOp op, uint64_t &counter,
                    DominanceInfo &dominance);
  void lowerAwait(CO::AwaitOp op, uint32_t resumeIndex);
  /// `resumeIndex` is 0 where the owner is synchronous and blocks.
  void lowerAwaitChain(CO::AwaitChainOp op, uint32_t resumeIndex);

  /// Makes a function of `body` before `parent` and returns the value that
  /// names it.
  SymbolConstantAttr liftFunction(FuncOp parent, Region &body, StringRef name,
                                  FuncType type, Location loc, FuncOp &lifted);

  SharedSymbols &symbols;
};

/// Whether `op` becomes a function of its own, whose suspension points are
/// numbered apart from those of the code around it.
bool isLiftedBody(Operation *op) {
  return isa<CO::ExecuteOp, StageClosureOp, FuncOp>(op);
}

/// The function that a suspension made at `op` ends up in: the innermost
/// body around it that gets lifted, or the function itself.
Operation *getSuspensionOwner(Operation *op) {
  Operation *owner = op->getParentOp();
  while (owner && !isLiftedBody(owner))
    owner = owner->getParentOp();
  return owner;
}

/// Whether `owner`, what `getSuspensionOwner` answers, becomes a function
/// that is not asynchronous. An async block always becomes an async one.
bool isSynchronous(Operation *owner) {
  FuncType type;
  if (auto function = dyn_cast_or_null<FuncOp>(owner))
    type = function.getFuncTypeGenerator().getBody();
  else if (auto closure = dyn_cast_or_null<StageClosureOp>(owner))
    type = closure.getType().getBody();
  return type && !bitEnumContainsAll(type.getFnEffects(), FnEffects::async);
}

/// Whether `op` runs only in the branch of its body's `co.discarded` test:
/// there the destroy of a coroutine that never started has entered the
/// frame, and frees it as soon as the body returns, so nothing may suspend.
bool isInDiscardedPath(Operation *op, Operation *owner) {
  for (Operation *parent = op->getParentOp(); parent && parent != owner;
       op = parent, parent = parent->getParentOp())
    if (auto test = dyn_cast<HLCF::IfOp>(parent))
      if (test.getCond().getDefiningOp<CO::DiscardedOp>() &&
          op->getParentRegion() == &test.getThenRegion())
        return true;
  return false;
}

/// The highest resume index among the suspension points already in
/// `owner` (outside the bodies nested in it that get lifted), 0 when none.
uint32_t getLastResumeIndex(Operation *owner) {
  uint32_t last = 0;
  owner->walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (op != owner && isLiftedBody(op))
      return WalkResult::skip();
    if (auto suspend = dyn_cast<CO::SuspendOp>(op))
      last = std::max(last, suspend.getResumeIndex().value_or(0));
    return WalkResult::advance();
  });
  return last;
}

LogicalResult ClosureLowering::lowerClosures(FuncOp function) {
  // Dominance is computed per region on first query: sharing one analysis
  // between the tasks would race on it.
  DominanceInfo dominance(function);
  uint64_t counter = 0;
  // Suspension points are numbered from 1 in each function they end up in,
  // in the order they are made; the resumes dispatch on these numbers.
  llvm::DenseMap<Operation *, uint32_t> lastResumeIndex;
  WalkResult result = function.walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (auto execute = dyn_cast<CO::ExecuteOp>(op)) {
      // The body's numbers leave with it; the key may be reused once the
      // operation is gone.
      lastResumeIndex.erase(op);
      lowerExecute(function, execute, counter, dominance);
    } else if (isa<CO::AwaitOp, CO::AwaitChainOp>(op)) {
      Operation *owner = getSuspensionOwner(op);
      auto awaitChain = dyn_cast<CO::AwaitChainOp>(op);
      // A synchronous function has no coroutine to suspend: its awaits
      // block, which the lowering of asynchronous functions builds for
      // `co.await`. Nor may a coroutine's discarded path suspend.
      if (isSynchronous(owner) ||
          (awaitChain && isInDiscardedPath(op, owner))) {
        if (awaitChain)
          lowerAwaitChain(awaitChain, /*resumeIndex=*/0);
        return WalkResult::advance();
      }
      auto [it, inserted] = lastResumeIndex.try_emplace(owner, 0);
      if (inserted)
        it->second = getLastResumeIndex(owner);
      if (awaitChain)
        lowerAwaitChain(awaitChain, ++it->second);
      else
        lowerAwait(cast<CO::AwaitOp>(op), ++it->second);
    } else if (auto closure = dyn_cast<StageClosureOp>(op)) {
      lastResumeIndex.erase(op);
      lowerStageClosure(function, closure, counter, dominance);
    }
    return WalkResult::advance();
  });
  return failure(result.wasInterrupted());
}

SymbolConstantAttr ClosureLowering::liftFunction(FuncOp parent, Region &body,
                                                 StringRef name, FuncType type,
                                                 Location loc, FuncOp &lifted) {
  OpBuilder builder(parent.getContext());
  lifted = FuncOp::create(builder, loc, builder.getStringAttr(name), type,
                          InlineLevel::Default, ExportKind::not_exported,
                          /*external=*/false, /*convergent=*/false,
                          LinkageNameAttr(), /*decorators=*/{});
  lifted.getBodyRegion().takeBody(body);
  // A taken name gets the first free suffix from 0 on. The table's own
  // renaming counts across all insertions, which would make the names
  // depend on the order in which the threads get here.
  StringAttr unique = symbols.modify([&](SymbolTable &table) {
    unsigned counter = 0;
    lifted.setSymName(getUniqueSymbolName(name.str(), table, counter));
    return table.insert(lifted, Block::iterator(parent));
  });
  return SymbolConstantAttr::get(FlatSymbolRefAttr::get(unique),
                                 FuncTypeGeneratorType::get({}, type, {}),
                                 /*paramValues=*/{});
}

/// Names the lifted function's subprogram after the function and gives it
/// `sourceName` under the source name it had.
void renameSubprogram(FuncOp lifted, StringRef sourceName) {
  DebugInfo::DISubprogramAttr subprogram = lifted.getSubprogramScope();
  if (!subprogram)
    return;
  DebugInfo::updateSubprogram(
      lifted, lifted.getSymNameAttr(),
      DebugInfo::SourceNameAttr::get(sourceName, subprogram.getSourceName()));
}

/// The location that a lowered operation's replacement gets: its call site
/// when it was inlined, else its own location without the inlining record,
/// which `op` then keeps.
Location takeReplacementLoc(Operation *op) {
  std::optional<Location> callLoc = DebugInfo::Impl::getCallLocAttr(op);
  op->setLoc(DebugInfo::Impl::getLocNoInlined(op));
  return callLoc ? *callLoc : op->getLoc();
}

unsigned getNumOwnArguments(Region &region) {
  return region.empty() ? 0 : region.front().getNumArguments();
}

void ClosureLowering::lowerStageClosure(FuncOp parent, StageClosureOp op,
                                        uint64_t &counter,
                                        DominanceInfo &dominance) {
  Location replacementLoc = takeReplacementLoc(op);
  Region &body = op.getBodyRegion();
  FuncTypeGeneratorType closureType = op.getType();
  FuncType signature = closureType.getBody();
  unsigned numOwn = getNumOwnArguments(body);
  if (numOwn != signature.getArgConventions().size())
    llvm::report_fatal_error("a staged closure's body must take one argument "
                             "per argument of its signature");

  bool rematerialize =
      !bitEnumContainsAll(signature.getFnEffects(), FnEffects::capturing);
  SmallVector<Value> captured;
  liftClosureRegion(body, captured, dominance, rematerialize);

  SmallVector<ArgConvention> conventions(captured.size(), ArgConvention::read);
  llvm::append_range(conventions, signature.getArgConventions());
  SmallVector<Type> inputs = llvm::map_to_vector(
      captured, [](Value value) { return value.getType(); });
  llvm::append_range(inputs, signature.getArguments());
  auto type = FuncType::get(
      FunctionType::get(op.getContext(), inputs, signature.getResults()),
      conventions, signature.getFnEffects(), Attribute(), Attribute());

  std::string name, sourceName;
  if (auto given = op->getAttrOfType<StringAttr>("name")) {
    name = given.getValue().str();
    sourceName = name;
  } else {
    std::string number = std::to_string(counter++);
    name = (parent.getSymName() + "_closure_" + number).str();
    sourceName = "closure." + number;
  }

  FuncOp lifted;
  SymbolConstantAttr callee =
      liftFunction(parent, body, name, type, op.getLoc(), lifted);
  OpBuilder builder(op);
  auto closure =
      CreateClosureOp::create(builder, replacementLoc, callee, captured);
  // A closure that may not capture but still had to capture values that it
  // could not copy carries them, and so is `capturing` now: its type says
  // so, since its value is no plain function any more.
  op.getResult().replaceAllUsesWith(closure.getResult());
  dominance.invalidate(&body);
  op.erase();
  renameSubprogram(lifted, sourceName);
}

void ClosureLowering::lowerExecute(FuncOp parent, CO::ExecuteOp op,
                                   uint64_t &counter,
                                   DominanceInfo &dominance) {
  Location replacementLoc = takeReplacementLoc(op);
  Region &body = op.getBodyRegion();
  unsigned numSlots = getNumOwnArguments(body);
  if (numSlots > 2)
    llvm::report_fatal_error("a 'co.execute' body takes at most an error and "
                             "a result slot");

  SmallVector<Value> captured;
  liftClosureRegion(body, captured, dominance, /*rematerialize=*/false);

  SmallVector<ArgConvention> conventions(captured.size(), ArgConvention::read);
  if (numSlots == 2)
    conventions.push_back(ArgConvention::byref_error);
  if (numSlots >= 1)
    conventions.push_back(ArgConvention::byref_result);
  FnEffects effects =
      numSlots == 2 ? FnEffects::async | FnEffects::throws : FnEffects::async;
  SmallVector<Type> inputs;
  if (!body.empty())
    llvm::append_range(inputs, body.front().getArgumentTypes());
  auto type = FuncType::get(
      FunctionType::get(op.getContext(), inputs, op.getTypes().getValue()),
      conventions, effects, Attribute(), Attribute());

  std::string number = std::to_string(counter++);
  std::string name = (parent.getSymName() + "_async_closure_" + number).str();

  FuncOp lifted;
  SymbolConstantAttr callee =
      liftFunction(parent, body, name, type, op.getLoc(), lifted);
  OpBuilder builder(op);
  auto invoke = CO::InvokeOp::create(builder, replacementLoc, op.getType(),
                                     callee, captured);
  op.getResult().replaceAllUsesWith(invoke.getResult());
  dominance.invalidate(&body);
  op.erase();
  renameSubprogram(lifted, "async_closure." + number);
}

/// The type of a coroutine's resume function.
FuncTypeGeneratorType getResumeType(MLIRContext *context) {
  Type coroutineType = CO::CoroutineType::get(context);
  return FuncTypeGeneratorType::get(
      {}, FuncType::get(context, TypeRange{coroutineType}, TypeRange()), {});
}

/// Makes a suspension point numbered `resumeIndex` at the builder's place,
/// whose body `fill` writes given the current coroutine; the builder is
/// left after the suspension.
void createSuspension(OpBuilder &builder, Location loc, uint32_t resumeIndex,
                      llvm::function_ref<void(Value self)> fill) {
  auto suspend = CO::SuspendOp::create(builder, loc);
  suspend.setResumeIndex(resumeIndex);
  OpBuilder::InsertionGuard guard(builder);
  Block *block = builder.createBlock(
      &suspend.getBody(), {},
      TypeRange{CO::CoroutineType::get(builder.getContext())}, {loc});
  fill(block->getArgument(0));
  CO::SuspendEndOp::create(builder, loc);
}

void ClosureLowering::lowerAwait(CO::AwaitOp op, uint32_t resumeIndex) {
  Location loc = op.getLoc();
  MLIRContext *context = op.getContext();
  Value awaited = op.getCoroutine();
  Type coroutineType = awaited.getType();
  OpBuilder builder(op);

  if (op->getNumOperands() > 1)
    CO::SetByRefErrorAndResultOp::create(builder, loc, TypeRange(),
                                         op->getOperands());

  // The awaited coroutine calls the record's function with the record's
  // coroutine when it completes: that resumes this one.
  FuncTypeGeneratorType resumeType = getResumeType(context);
  auto recordType = PointerType::get(
      StructType::get({resumeType, coroutineType}, /*isMemoryOnly=*/false),
      /*addressSpace=*/0u, /*isNonNull=*/false);

  createSuspension(builder, loc, resumeIndex, [&](Value self) {
    Value record =
        CO::GetCallbackPtrOp::create(builder, loc, recordType, awaited);
    Value function = StructGEPOp::create(builder, loc, record, 0);
    Value argument = StructGEPOp::create(builder, loc, record, 1);
    Value resumeSelf = CO::ResumeOp::create(builder, loc, resumeType, self);
    POP::StoreOp::create(builder, loc, resumeSelf, function,
                         /*alignment=*/std::nullopt, /*isVolatile=*/false,
                         /*isNonTemporal=*/false,
                         POP::AtomicOrdering::not_atomic, StringAttr());
    POP::StoreOp::create(builder, loc, self, argument,
                         /*alignment=*/std::nullopt, /*isVolatile=*/false,
                         /*isNonTemporal=*/false,
                         POP::AtomicOrdering::not_atomic, StringAttr());
    Value resumeAwaited =
        CO::ResumeOp::create(builder, loc, resumeType, awaited);
    CallIndirectOp::create(builder, loc, TypeRange(), resumeAwaited,
                           ValueRange{awaited}, TailKind::none);
  });

  if (op->getNumResults() != 0) {
    auto results =
        CO::GetResultsOp::create(builder, loc, op.getResultTypes(), awaited);
    op.replaceAllUsesWith(results.getResults());
  }
  CO::DestroyOp::create(builder, loc, awaited);
  op.erase();
}

void ClosureLowering::lowerAwaitChain(CO::AwaitChainOp op,
                                      uint32_t resumeIndex) {
  Location loc = op.getLoc();
  MLIRContext *context = op.getContext();
  OpBuilder builder(op);
  auto callee = [&](StringRef name) {
    return StringAttr::get(name, StringType::get(context));
  };
  auto call = [&](StringRef name, ValueRange operands) {
    POP::ExternalCallOp::create(builder, loc, TypeRange(), callee(name),
                                /*numFixedArgs=*/nullptr, /*funcAttrs=*/nullptr,
                                /*argAttrs=*/nullptr, /*resAttrs=*/nullptr,
                                /*memory=*/nullptr, operands);
  };
  if (resumeIndex == 0) {
    call("BROX_CompilerRT_Korvo_Wait", op.getChain());
    op.erase();
    return;
  }
  // The chain's completion queues this coroutine's resumption, on the
  // worker that completes it; nothing here may touch the frame after the
  // registration, as that worker may already be running it.
  createSuspension(builder, loc, resumeIndex, [&](Value self) {
    Value resumeSelf =
        CO::ResumeOp::create(builder, loc, getResumeType(context), self);
    call("BROX_CompilerRT_Korvo_AndThen", {resumeSelf, op.getChain(), self});
  });
  op.erase();
}

struct LowerClosuresPass : BROX::impl::LowerClosuresBase<LowerClosuresPass> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTable &table =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    SharedSymbols symbols(table);
    // Functions made during the run are not in the list.
    SmallVector<FuncOp> functions = llvm::to_vector(module.getOps<FuncOp>());
    if (functions.empty())
      return;
    ClosureLowering lowering(symbols);
    if (failed(failableParallelForEach(
            &getContext(), functions,
            [&](FuncOp function) { return lowering.lowerClosures(function); })))
      return signalPassFailure();
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createLowerClosures() {
  return std::make_unique<LowerClosuresPass>();
}
