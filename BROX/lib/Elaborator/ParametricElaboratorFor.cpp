//===- ParametricElaboratorFor.cpp - Compile-time loops, interpreted ------===//
//
// A compile-time for is unrolled as the elaborator unrolls it, with one
// difference: its has-next and next functions may name generators that
// were never instantiated. Those are interpreted directly, with the
// parameter values of their function constants bound, so the loop never
// waits for an instance of its iterator.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/Elaborator/Concretization.h"
#include "BROX/Elaborator/InstanceSteps.h"
#include "BROX/Elaborator/ParamForUnrolling.h"
#include "OpEvaluation.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "mlir/IR/Builders.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {
/// One function of the iterator: a generator interpreted with the values
/// of its function constant, or a concrete function.
struct IteratorFunction {
  SymbolConstantAttr constant;
  GeneratorOp generator;
  FuncOp function;
  FuncType type;
};
} // namespace

/// Calls `fn` on the argument `makeArgument` gives in an evaluator of its
/// own, a copy of `top` discarded after the call: the call's bindings,
/// frames and memory never reach the loop's evaluator.
static ErrorTreeOr<TypedAttr> callIteratorFunction(
    ParametricIREvaluator &top, Location loc, const IteratorFunction &fn,
    bool withResultSlot,
    function_ref<TypedAttr(ParametricIREvaluator &)> makeArgument) {
  top.setErrorLoc(loc);
  return ParametricIREvaluator::runNested([&]() -> ErrorTreeOr<TypedAttr> {
    ParametricIREvaluator nested(top);
    if (GeneratorOp generator = fn.generator) {
      SmallVector<TypedAttr, 3> params;
      for (TypedAttr value : fn.constant.getParamValues())
        params.push_back(top.getReboundAttribute(value));
      nested.pushParamValues(params, /*newFrame=*/true, nullptr);
      nested.pushEvalFrame(generator, &generator.getBodyRegion(), {}, 0);
      for (auto [decl, param] : llvm::zip(generator.getInputParams(), params))
        nested.overwriteDeclBinding(decl, param);
      TypedAttr argument = makeArgument(nested);
      return withResultSlot
                 ? nested.evaluateGeneratorWithResultSlot(generator, {argument})
                 : nested.evaluateGenerator(generator, {argument});
    }
    FuncOp function = fn.function;
    nested.pushEvalFrame(function, &function.getBodyRegion(), {}, 0);
    TypedAttr argument = makeArgument(nested);
    return withResultSlot
               ? nested.evaluateFunctionWithResultSlot(function, {argument})
               : nested.evaluateFunction(function, {argument});
  });
}

ElaborationState ParametricElaborator::processParamForOp(PImplNode *node,
                                                         ParamForOp op) {
  Location loc = op.getLoc();
  Evaluated<Attribute> initial = evaluate(node, loc, op.getInitial());
  if (!initial.ready())
    return initial.state;
  Evaluated<Attribute> hasNext = evaluate(node, loc, op.getHasNext());
  if (!hasNext.ready())
    return hasNext.state;
  Evaluated<Attribute> getNext = evaluate(node, loc, op.getGetNextIter());
  if (!getNext.ready())
    return getNext.state;
  SmallVector<Type, 6> resultTypes;
  if (ElaborationState state = evaluateResultTypes(node, op, resultTypes);
      state != ElaborationState::Done)
    return state;
  // Evaluated before anything is built, so that the unrolling never stops
  // half done.
  Evaluated<Type> declType = evaluate(node, loc, op.getParamDecl().getType());
  if (!declType.ready())
    return declType.state;

  auto fail = [&](const llvm::Twine &message) {
    storeError(node, ErrorTree(loc, Error(message)));
    return ElaborationState::Interrupted;
  };
  auto resolve = [&](Attribute value, StringRef missing,
                     IteratorFunction &fn) -> std::optional<ElaborationState> {
    fn.constant = extractSymbolConstantAttr(dyn_cast<TypedAttr>(value));
    if (!fn.constant)
      return fail(missing);
    fn.generator = dyn_cast_or_null<GeneratorOp>(
        symbolTable.lookup(fn.constant.getSymbol().getRootReference()));
    if (fn.generator) {
      fn.type = fn.generator.getFuncTypeGenerator().getBody();
      return std::nullopt;
    }
    Evaluated<FuncOp> found =
        settle(node, getConcreteFunction(node, loc, fn.constant));
    if (!found.ready())
      return found.state;
    fn.function = found.value;
    fn.type = fn.function.getFuncTypeGenerator().getBody();
    return std::nullopt;
  };
  IteratorFunction hasNextFn, getNextFn;
  if (std::optional<ElaborationState> state = resolve(
          hasNext.value,
          "INTERNAL ERROR: paramfor_has_next should resolve to a concrete "
          "function",
          hasNextFn))
    return *state;
  if (hasNextFn.function && hasNextFn.type.hasMemoryOnlyResult())
    return fail("INTERNAL ERROR: paramfor_has_next should have register "
                "result");
  if (std::optional<ElaborationState> state =
          resolve(getNext.value,
                  "INTERNAL ERROR: paramfor_get_next_iter should resolve to a "
                  "concrete function",
                  getNextFn))
    return *state;
  if (std::optional<llvm::StringLiteral> message =
          checkParamForIteratorTypes(hasNextFn.type, getNextFn.type))
    return fail(*message);

  auto first = dyn_cast<TypedAttr>(initial.value);
  if (!first)
    return fail("the initial value of 'brox.param.for' is not typed");
  SmallVector<TypedAttr, 3> values;
  ParametricIREvaluator &evaluator = topEvaluator(node);
  Type hasNextArgType = hasNextFn.type.getArguments().front();
  ErrorTreeOrSuccess iterated = runParamForIterator(
      loc, first, options.loopUnrollingWarnThreshold,
      [&](TypedAttr value) {
        return callIteratorFunction(
            evaluator, loc, hasNextFn, /*withResultSlot=*/false,
            [&](ParametricIREvaluator &callee) {
              // A generator's argument type may name its parameters.
              Type argType = hasNextFn.generator
                                 ? callee.getReboundTypeAlways(hasNextArgType)
                                 : hasNextArgType;
              return paramForHasNextArgument(hasNextFn.type, argType, value);
            });
      },
      [&](TypedAttr value) {
        return callIteratorFunction(evaluator, loc, getNextFn,
                                    /*withResultSlot=*/true,
                                    [&](ParametricIREvaluator &) {
                                      return paramForNextArgument(value);
                                    });
      },
      values);
  if (!iterated) {
    storeError(node, takeError(iterated));
    return ElaborationState::Interrupted;
  }
  if (declType.value != first.getType())
    return fail("the type of the loop variable of 'brox.param.for' is not the "
                "type of its iterator values");
  Block &elseBlock = op.getElseRegion().front();
  if (elseBlock.empty() || !isa<UnreachableOp>(elseBlock.front()))
    return fail("the else region of 'brox.param.for' must begin with "
                "'brox.unreachable'");
  SmallVector<Operation *> bodyOps;
  if (failed(collectOpsToProcessInside(op.getBody(), node->uses, bodyOps)))
    return fail("the body of 'brox.param.for' has no parameter scope");
  FailureOr<SmallVector<Operation *>> declOps =
      collectParamForDeclOps(op, node->uses);
  if (failed(declOps))
    return fail("a region inside 'brox.param.for' has no parameter scope");

  // From here on the loop is rebuilt; nothing fails any more.
  OpBuilder builder(op);
  auto outerLabel = StringAttr::get(op.getContext(), kParamForOuterLabel);
  auto outer = HLCF::LoopOp::create(builder, loc, resultTypes, outerLabel);
  Block *outerBody = builder.createBlock(&outer.getBody());
  builder.setInsertionPointToEnd(outerBody);

  std::vector<PImplNode::WorkItem> &stack = node->stack;
  stack.back().ops.pop_back();
  auto completion = [op, outer](PImplNode *node) mutable -> LogicalResult {
    recursivelyEraseFromNestedScopes(node, op.getOperation());
    op->erase();
    flattenParamForNest(outer);
    return success();
  };
  // `stack` grows below; the template is owned by the finishing item.
  auto base = std::make_unique<ParametricIREvaluator>(evaluator);
  const ParametricIREvaluator &baseEvaluator = *base;
  stack.emplace_back(SmallVector<Operation *>(), std::move(completion),
                     std::move(base));

  bool elaborateDebugInfo = options.elaborateDebugInfo;
  SmallVector<Value> carried(op.getOperands());
  std::vector<PImplNode::WorkItem> items;
  items.reserve(values.size());
  for (TypedAttr iteration : values) {
    SmallVector<Operation *> ops;
    HLCF::LoopOp loop = cloneParamForIteration(
        op, builder, resultTypes, carried, bodyOps, *declOps, node->uses, ops);
    auto iterationEvaluator =
        std::make_unique<ParametricIREvaluator>(baseEvaluator);
    iterationEvaluator->setDeclBinding(op.getParamDecl(), iteration,
                                       /*overwrite=*/false);
    Region *iterationBody = &loop.getBody();
    auto callback = [iterationBody, elaborateDebugInfo,
                     outerLabel](PImplNode *node) -> LogicalResult {
      Block &block = iterationBody->front();
      if (elaborateDebugInfo) {
        ParametricIREvaluator &evaluator = topEvaluator(node);
        concretizeLocsInScope(
            llvm::make_range(block.begin(), block.end()),
            static_cast<ImplNodeBase *>(node),
            [&](Location loc, Attribute attr) -> ErrorTreeOr<Attribute> {
              return evaluator.concretizeParameterExpr(node, loc, attr);
            });
        if (node->hasError.load())
          return failure();
      }
      lowerParamForExits(*iterationBody, outerLabel);
      return success();
    };
    items.emplace_back(std::move(ops), std::move(callback),
                       std::move(iterationEvaluator));
  }
  HLCF::BreakOp::create(builder, loc, carried, outerLabel);
  op->replaceAllUsesWith(outer.getResults());
  for (PImplNode::WorkItem &item : items)
    stack.push_back(std::move(item));
  return ElaborationState::Skip;
}
