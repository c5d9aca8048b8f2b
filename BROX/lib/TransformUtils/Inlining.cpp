//===- Inlining.cpp - Region inlining and inlined debug scopes ------------===//

#include "BROX/TransformUtils/Inlining.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;

namespace Q::BROX {

/// A call of the inlined body that merely may be a tail call stops being one,
/// since it no longer ends the caller; every other kind ("musttail",
/// "notail") is a promise or a ban that inlining keeps.
template <typename CallT>
static void dropTailMarking(RewriterBase &rewriter, CallT call) {
  if (call.getTailKind() != TailKind::tail)
    return;
  rewriter.modifyOpInPlace(call, [&] { call.setTailKind(TailKind::none); });
}

/// What an op of an inlined body, other than a return, takes from its new
/// place.
/// Whether `processInlinedOp` may change `op` or leave out what it holds:
/// any other op is copied into place as it is.
static bool isUpdatedWhenInlined(Operation *op) {
  return isa<FunctionLike, SourceLocOp, CallOp, CallParamOp, CallIndirectOp>(
             op) ||
         POP::isLibraryFailure(op) || POP::isGuardedDivision(op);
}

static WalkResult processInlinedOp(Operation *op, Location callLocation,
                                   RewriterBase &rewriter) {
  if (!isUpdatedWhenInlined(op))
    return WalkResult::advance();
  // Nested function bodies keep their returns and source locations.
  if (isa<FunctionLike>(op))
    return WalkResult::skip();
  if (processInlinedPlace(op, callLocation, rewriter))
    return WalkResult::advance();
  if (auto call = dyn_cast<CallOp>(op))
    dropTailMarking(rewriter, call);
  else if (auto call = dyn_cast<CallParamOp>(op))
    dropTailMarking(rewriter, call);
  else if (auto call = dyn_cast<CallIndirectOp>(op))
    dropTailMarking(rewriter, call);
  return WalkResult::advance();
}

FailureOr<InlineResult> inlineRegion(IRMapping &mapping,
                                     BROXCallOpInterface call, Region &body,
                                     bool moveRegion) {
  IRRewriter rewriter(call->getContext());
  rewriter.setInsertionPoint(call);
  return inlineRegion(rewriter, mapping, call, call.getArguments(), body,
                      moveRegion);
}

FailureOr<InlineResult> inlineRegion(RewriterBase &rewriter, IRMapping &mapping,
                                     Operation *op, ValueRange arguments,
                                     Region &body, bool moveRegion) {
  // Checked before anything is created, so that a refusal leaves the IR as
  // it was: a function body is one block that takes every argument.
  if (body.empty())
    return failure();
  Block &entry = body.front();
  if (!moveRegion &&
      (!body.hasOneBlock() || entry.getNumArguments() < arguments.size()))
    return failure();

  std::pair<Operation *, std::function<void(Operation *)>> prepared;
  if (auto call = dyn_cast<BROXCallOpInterface>(op)) {
    // A call whose callee is not known yet has no body to take.
    InlinePreparation preparation = call.prepInline(rewriter);
    if (!preparation)
      return failure();
    prepared = std::move(*preparation);
  } else {
    // Any other op gets the same scope as a call.
    prepared = createInlinedScope(rewriter, op->getLoc(), op->getResultTypes());
  }
  auto [container, handleReturn] = std::move(prepared);
  if (!container || container->getNumRegions() == 0)
    llvm::report_fatal_error("an inlining container must have a region");

  if (isa<DebugInfo::InlinedSubprogramScoped>(container)) {
    if (Operation *callee = body.getParentOp())
      container->setLoc(callee->getLoc());
    DebugInfo::Impl::setCallLocAttr(container, op->getLoc());
  }

  Region &destination = container->getRegion(0);
  bool endsInReturn =
      entry.mightHaveTerminator() && isa<ReturnOp>(entry.back());

  if (moveRegion) {
    Block *moved = &entry;
    rewriter.inlineRegionBefore(body, destination, destination.end());
    unsigned replaced =
        std::min<unsigned>(arguments.size(), moved->getNumArguments());
    for (unsigned i = 0; i < replaced; ++i)
      rewriter.replaceAllUsesWith(moved->getArgument(i), arguments[i]);
    moved->eraseArguments(0, replaced);
  } else {
    Block *block = rewriter.createBlock(&destination, destination.end());
    for (auto [i, argument] : llvm::enumerate(entry.getArguments())) {
      if (i < arguments.size())
        mapping.map(argument, arguments[i]);
      else
        mapping.map(argument,
                    block->addArgument(argument.getType(), argument.getLoc()));
    }
    for (Operation &nested : entry)
      rewriter.clone(nested, mapping);
  }

  unsigned returns = 0;
  Location callLocation = op->getLoc();
  for (Block &block : destination) {
    for (Operation &top : llvm::make_early_inc_range(block)) {
      top.walk<WalkOrder::PreOrder>([&](Operation *nested) -> WalkResult {
        if (isa<ReturnOp>(nested)) {
          rewriter.setInsertionPoint(nested);
          handleReturn(nested);
          ++returns;
          return WalkResult::skip();
        }
        return processInlinedOp(nested, callLocation, rewriter);
      });
    }
  }

  rewriter.replaceOp(op, container);
  return InlineResult{container, endsInReturn && returns == 1};
}

bool hasTrivialBody(Region &body) {
  if (!body.hasOneBlock())
    return false;
  Block &entry = body.front();
  if (!entry.mightHaveTerminator() || !isa<ReturnOp>(entry.back()))
    return false;
  // Counted as `inlineRegion` counts them: not inside nested functions.
  unsigned returns = 0;
  for (Operation &top : entry)
    top.walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (isa<ReturnOp>(op))
        ++returns;
      return isa<ReturnOp, FunctionLike>(op) ? WalkResult::skip()
                                             : WalkResult::advance();
    });
  return returns == 1;
}

TrivialBodyCopies collectTrivialBodyCopies(Region &body) {
  TrivialBodyCopies copies;
  for (Operation &nested : body.front().without_terminator()) {
    // A constant left unused in the body (a None no longer returned) would
    // be copied only to be erased again.
    if (nested.hasTrait<OpTrait::ConstantLike>() && nested.use_empty() &&
        isOpTriviallyDead(&nested))
      continue;
    copies.ops.push_back(&nested);
    if (!copies.updatePlaces)
      copies.updatePlaces = nested
                                .walk([](Operation *op) {
                                  return isUpdatedWhenInlined(op)
                                             ? WalkResult::interrupt()
                                             : WalkResult::advance();
                                })
                                .wasInterrupted();
  }
  return copies;
}

LogicalResult inlineTrivialBody(IRMapping &mapping, CallOp call, Region &body) {
  return inlineTrivialBody(mapping, call, body, collectTrivialBodyCopies(body));
}

LogicalResult inlineTrivialBody(IRMapping &mapping, CallOp call, Region &body,
                                const TrivialBodyCopies &copies) {
  Block &entry = body.front();
  Operation *terminator = &entry.back();
  ValueRange arguments = call.getArguments();
  if (entry.getNumArguments() != arguments.size() ||
      terminator->getNumOperands() != call->getNumResults())
    return failure();

  IRRewriter rewriter(call->getContext());
  for (auto [argument, operand] :
       llvm::zip_equal(entry.getArguments(), arguments))
    mapping.map(argument, operand);
  Location callLocation = call->getLoc();
  for (Operation *nested : copies.ops) {
    rewriter.setInsertionPoint(call);
    Operation *copy = rewriter.clone(*nested, mapping);
    if (!copies.updatePlaces)
      continue;
    copy->walk<WalkOrder::PreOrder>([&](Operation *op) {
      return processInlinedOp(op, callLocation, rewriter);
    });
  }

  // The container would take each result's uses and give them on to the
  // returned value: two moves, each of which reverses the order of the uses.
  // They are moved here so that they keep their order ahead of the value's
  // own uses, as they would have.
  for (auto [result, returned] :
       llvm::zip_equal(call->getResults(), terminator->getOperands())) {
    Value value = mapping.lookupOrDefault(returned);
    llvm::SmallVector<OpOperand *> uses;
    for (OpOperand &use : result.getUses())
      uses.push_back(&use);
    for (OpOperand *use : llvm::reverse(uses))
      use->set(value);
  }
  // A returned copy the caller leaves unused (the None of a procedure) is
  // dropped here rather than made and then erased by every later cleanup.
  llvm::SmallPtrSet<Operation *, 2> unused;
  for (Value returned : terminator->getOperands())
    if (Operation *definition = returned.getDefiningOp();
        definition && definition->getBlock() == &entry)
      if (Operation *copy = mapping.lookup(returned).getDefiningOp();
          copy && isOpTriviallyDead(copy))
        unused.insert(copy);
  for (Operation *copy : unused)
    rewriter.eraseOp(copy);
  rewriter.eraseOp(call);
  return success();
}

bool processInlinedPlace(Operation *op, Location callLocation,
                         RewriterBase &rewriter) {
  if (auto sourceLoc = dyn_cast<SourceLocOp>(op)) {
    processSourceLocOp(sourceLoc, callLocation, rewriter);
    return true;
  }
  if (!POP::isLibraryFailure(op) && !POP::isGuardedDivision(op))
    return false;
  rewriter.modifyOpInPlace(
      op, [&] { POP::recordLibraryFailureSite(op, callLocation); });
  return true;
}

void processSourceLocOp(SourceLocOp op, Location callLocation,
                        RewriterBase &rewriter) {
  // Every frame of the call location is one more call site recorded on the
  // op.
  auto frames = static_cast<int64_t>(DebugInfo::getFrames(callLocation).size());
  MLIRContext *context = op.getContext();
  Type indexType = IndexType::get(context);
  TypedAttr shift = IntegerAttr::get(indexType, -frames);
  TypedAttr count = getParamOperator(context, POC::add,
                                     {op.getInlineCount(), shift}, indexType);
  rewriter.startOpModification(op);
  op.getProperties().setInlineCount(count);
  DebugInfo::updateInlinedLoc(op, callLocation);
  rewriter.finalizeOpModification(op);
}

void foldTrivialLoop(RewriterBase &rewriter, Operation *op) {
  auto loop = dyn_cast<HLCF::LoopOp>(op);
  if (!loop)
    return;
  // The triviality is the caller's knowledge; what is checked here only
  // keeps a wrong claim from producing ops without a block.
  Region &region = loop->getRegion(0);
  if (!region.hasOneBlock())
    return;
  Block &block = region.front();
  if (block.getNumArguments() != 0 || !block.mightHaveTerminator())
    return;
  Operation *terminator = &block.back();
  if (!isa<HLCF::BreakOp>(terminator) ||
      terminator->getNumOperands() != loop->getNumResults())
    return;
  SmallVector<Value> results(terminator->getOperands());
  rewriter.inlineBlockBefore(&block, loop);
  rewriter.replaceOp(loop, results);
  rewriter.eraseOp(terminator);
}

/// The flag of a container: bit 0 says it is trivial.
static IntegerAttr getMarkerFlag(MLIRContext *context, bool trivial) {
  return IntegerAttr::get(IntegerType::get(context, 8), trivial ? 1 : 0);
}

void maybeUpdateDebugInfo(Operation *container,
                          std::optional<StringAttr> markerName, bool trivial) {
  if (markerName) {
    IntegerAttr flag = getMarkerFlag(container->getContext(), trivial);
    if (*markerName)
      container->setAttr(*markerName, flag);
    else
      updateScopeDebugInfoFrom(container, flag, nullptr);
    return;
  }
  if (!trivial)
    return;
  IRRewriter rewriter(container->getContext());
  rewriter.setInsertionPoint(container);
  foldTrivialLoop(rewriter, container);
}

/// Removes the marker from `op` and gives its value when it is an integer; a
/// marker of another kind is dropped.
static IntegerAttr takeMarker(Operation *op, StringAttr markerName) {
  if (!markerName)
    return nullptr;
  return dyn_cast_if_present<IntegerAttr>(op->removeAttr(markerName));
}

void updateScopeDebugInfo(FuncOp function, StringAttr markerName) {
  if (!markerName)
    return;
  Region &body = function->getRegion(0);
  // A declaration has nothing inlined into it.
  if (body.empty())
    return;
  for (Operation &top : llvm::make_early_inc_range(body.front())) {
    top.walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (!isa<HLCF::LoopOp, FunctionLike>(op))
        return WalkResult::advance();
      IntegerAttr flag = takeMarker(op, markerName);
      if (!flag)
        return WalkResult::advance();
      updateScopeDebugInfoFrom(op, flag, markerName);
      return WalkResult::skip();
    });
  }
}

static void updateBlockDebugInfo(Block &block, StringAttr markerName,
                                 bool insideInlinedSubprogram,
                                 Location scopeLocation) {
  for (BlockArgument argument : block.getArguments())
    argument.setLoc(CallSiteLoc::get(argument.getLoc(), scopeLocation));
  for (Operation &op : llvm::make_early_inc_range(block)) {
    if (!insideInlinedSubprogram && !isa<SourceLocOp>(op))
      DebugInfo::updateInlinedLoc(&op, scopeLocation);
    if (isa<FuncInterface>(op))
      continue;
    if (isa<DebugInfo::InlinedSubprogramScoped>(op)) {
      // An unmarked inlined subprogram keeps its inner locations.
      if (IntegerAttr flag = takeMarker(&op, markerName))
        updateScopeDebugInfoFrom(&op, flag, markerName);
      continue;
    }
    if (isa<HLCF::LoopOp>(op)) {
      // The loop's own location was updated above, so the call sites of a
      // nested container compose with this one.
      if (IntegerAttr flag = takeMarker(&op, markerName)) {
        updateScopeDebugInfoFrom(&op, flag, markerName);
        continue;
      }
    }
    for (Region &region : op.getRegions())
      for (Block &nested : region)
        updateBlockDebugInfo(nested, markerName, insideInlinedSubprogram,
                             scopeLocation);
  }
}

void updateScopeDebugInfoFrom(Operation *container, IntegerAttr flag,
                              StringAttr markerName) {
  bool trivial = flag && flag.getValue()[0];
  if (container->getNumRegions() != 0) {
    Location scopeLocation = container->getLoc();
    bool inlinedSubprogram = isa<DebugInfo::InlinedSubprogramScoped>(container);
    for (Block &block : container->getRegion(0))
      updateBlockDebugInfo(block, markerName, inlinedSubprogram, scopeLocation);
  }
  if (!trivial)
    return;
  IRRewriter rewriter(container->getContext());
  rewriter.setInsertionPoint(container);
  foldTrivialLoop(rewriter, container);
}

bool userCrossesFunctionCFG(Operation *definition, Operation *user) {
  Operation *definingScope = definition->getParentOp();
  Operation *scope = user->getParentOp();
  while (scope != definingScope) {
    // Above the definition's block without meeting it: no structured
    // control flow joins the two.
    if (!scope || !isa<HLCF::ControlFlowNode>(scope))
      return true;
    scope = scope->getParentOp();
  }
  return false;
}

} // namespace Q::BROX
