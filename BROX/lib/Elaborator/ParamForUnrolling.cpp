//===- ParamForUnrolling.cpp - Unrolling compile-time loops ---------------===//

#include "BROX/Elaborator/ParamForUnrolling.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/Twine.h"

#include <optional>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

std::optional<llvm::StringLiteral>
Q::BROX::checkParamForIteratorTypes(FuncType hasNext, FuncType next) {
  if (hasNext.hasMemoryOnlyResult())
    return llvm::StringLiteral(
        "INTERNAL ERROR: paramfor_has_next should return a bool");
  if (!next.hasMemoryOnlyResult())
    return llvm::StringLiteral(
        "INTERNAL ERROR: iterator should have memory-only result");
  if (hasNext.getArguments().empty())
    return llvm::StringLiteral(
        "'brox.param.for' has_next takes no iterator value");
  return std::nullopt;
}

TypedAttr Q::BROX::paramForHasNextArgument(FuncType hasNext, Type argType,
                                           TypedAttr value) {
  ArgConvention convention = hasNext.getArgConvention(0);
  if (convention == ArgConvention::read || convention == ArgConvention::owned)
    return value;
  return StoreToMemAttr::get(value, argType);
}

TypedAttr Q::BROX::paramForNextArgument(TypedAttr value) {
  return StoreToMemAttr::get(value, PointerType::get(value.getType(), 0));
}

ErrorTreeOrSuccess Q::BROX::runParamForIterator(
    Location loc, TypedAttr first, uint32_t warnThreshold, ParamForCall hasNext,
    ParamForCall next, SmallVectorImpl<TypedAttr> &values) {
  auto fail = [&](const llvm::Twine &message) {
    return ErrorTree(loc, Error(message));
  };
  TypedAttr value = first;
  uint64_t count = 0;
  for (;; ++count) {
    if (value.getType() != first.getType())
      return fail("an iterator value of 'brox.param.for' changed its type");
    values.push_back(value);
    ErrorTreeOr<TypedAttr> more = hasNext(value);
    if (!more)
      return takeError(more);
    std::optional<bool> answer;
    if (auto flag = dyn_cast<SIMDAttr>(*more))
      answer = flag.getAsBool();
    else if (auto bit = dyn_cast<IntegerAttr>(*more);
             bit && bit.getType().isInteger(1))
      answer = bit.getValue().getBoolValue();
    if (!answer)
      return fail("'brox.param.for' has_next answered no boolean");
    if (!*answer)
      break;
    // This answer makes the count cross the threshold: the warning comes
    // now, so a loop that fails later still gives it.
    if (warnThreshold != 0 && count == warnThreshold)
      emitWarning(loc) << "comptime for unrolling loop more than "
                       << warnThreshold
                       << " times may cause long compilation time and large "
                          "code size. (use '--loop-unrolling-warn-threshold' "
                          "to increase the threshold or set to `0` to "
                          "disable this warning)";
    if (count + 1 >= kParamForMaxHasNextCalls)
      return fail("comptime for exceeded " +
                  llvm::Twine(kParamForMaxHasNextCalls) + " iterations");
    ErrorTreeOr<TypedAttr> following = next(value);
    if (!following)
      return takeError(following);
    value = *following;
  }
  return SuccessType();
}

FailureOr<SmallVector<Operation *>>
Q::BROX::collectParamForDeclOps(ParamForOp op,
                                const ParameterUseDefGraph &uses) {
  SmallVector<Operation *> declOps;
  op.getBody().walk<WalkOrder::PostOrder>([&](Operation *nested) {
    if (isa<DeclInterface>(nested) && nested->getNumRegions() != 0)
      declOps.push_back(nested);
  });
  for (Operation *declOp : declOps)
    for (Region &region : declOp->getRegions())
      if (!uses.getNestedGraph(&region))
        return failure();
  return declOps;
}

HLCF::LoopOp Q::BROX::cloneParamForIteration(
    ParamForOp op, OpBuilder &builder, TypeRange resultTypes,
    SmallVectorImpl<Value> &carried, ArrayRef<Operation *> bodyOps,
    ArrayRef<Operation *> declOps, ParameterUseDefGraph &uses,
    SmallVectorImpl<Operation *> &ops) {
  auto loop =
      HLCF::LoopOp::create(builder, op.getLoc(), resultTypes, StringAttr());
  IRMapping mapping;
  op.getBody().cloneInto(&loop.getBody(), mapping);
  Block &entry = loop.getBody().front();
  for (auto [arg, init] : llvm::zip(entry.getArguments(), carried))
    arg.replaceAllUsesWith(init);
  entry.eraseArguments(0, entry.getNumArguments());
  carried.assign(loop.getResults().begin(), loop.getResults().end());

  ops.reserve(ops.size() + bodyOps.size());
  for (Operation *bodyOp : bodyOps) {
    Operation *copy = mapping.lookupOrNull(bodyOp);
    if (!copy)
      llvm::report_fatal_error("an op of a compile-time loop has no copy");
    ops.push_back(copy);
  }
  for (Operation *declOp : declOps) {
    Operation *copy = mapping.lookup(declOp);
    for (auto [region, copied] :
         llvm::zip(declOp->getRegions(), copy->getRegions()))
      uses.setNestedScope(&copied,
                          std::make_unique<ParameterUseDefGraph>(
                              uses.getNestedGraph(&region)->copy(mapping)));
  }
  return loop;
}

void Q::BROX::lowerParamForExits(Region &iterationBody, StringAttr outerLabel) {
  SmallVector<Operation *> exits;
  for (Block &block : iterationBody)
    block.walk<WalkOrder::PreOrder>([&](Operation *nested) {
      if (isa<ParamForOp>(nested))
        return WalkResult::skip();
      if (isa<ParamForBreakOp, ParamForContinueOp>(nested))
        exits.push_back(nested);
      return WalkResult::advance();
    });
  for (Operation *exit : exits) {
    OpBuilder builder(exit);
    StringAttr label = isa<ParamForBreakOp>(exit) ? outerLabel : StringAttr();
    HLCF::BreakOp::create(builder, exit->getLoc(), exit->getOperands(), label);
    exit->erase();
  }
}

/// Whether `op` is a break that leaves `loop`: its label is the loop's.
static bool breaksOut(Operation *op, HLCF::LoopOp loop) {
  auto exit = dyn_cast<HLCF::BreakOp>(op);
  return exit && exit.getLabelAttr() == loop.getLabelAttr();
}

bool Q::BROX::simplifyParamForLoop(HLCF::LoopOp loop, HLCF::LoopOp outer) {
  Block &body = loop.getBody().front();
  SmallVector<Operation *> breaks;
  body.walk([&](Operation *op) {
    if (breaksOut(op, loop))
      breaks.push_back(op);
  });
  auto inlineBody = [&] {
    for (auto [arg, init] :
         llvm::zip(body.getArguments(), loop.getInitValues()))
      arg.replaceAllUsesWith(init);
    loop->getBlock()->getOperations().splice(loop->getIterator(),
                                             body.getOperations());
  };
  if (breaks.empty()) {
    Block &outerBody = outer.getBody().front();
    if (outerBody.empty() || !breaksOut(&outerBody.back(), outer))
      return false;
    if (loop == outer)
      return false;
    inlineBody();
    while (true) {
      Operation *last = &outerBody.back();
      bool done = last == loop.getOperation();
      last->dropAllUses();
      last->erase();
      if (done)
        break;
    }
    return true;
  }
  if (breaks.size() != 1 || breaks.front() != &body.back())
    return false;
  auto exit = cast<HLCF::BreakOp>(breaks.front());
  SmallVector<Value> values(exit.getOperands());
  inlineBody();
  loop->replaceAllUsesWith(values);
  exit->erase();
  loop->erase();
  return false;
}

void Q::BROX::flattenParamForNest(HLCF::LoopOp outer) {
  Block &block = outer.getBody().front();
  for (Operation &nested : llvm::make_early_inc_range(block)) {
    auto loop = dyn_cast<HLCF::LoopOp>(nested);
    if (loop && simplifyParamForLoop(loop, outer))
      break;
  }
  (void)simplifyParamForLoop(outer, outer);
}
