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

#include "CompileTimeControl.h"

#include "Dialect/BROX/IR/BROXTypes.h"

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
};
} // namespace

/// Calls `fn` on the argument `makeArgument` gives in an evaluator of its
/// own, a copy of `top` discarded after the call: the call's bindings,
/// frames and memory never reach the loop's evaluator.
static ErrorTreeOr<TypedAttr>
callIteratorFunction(Location loc, ParametricIREvaluator &top,
                     const IteratorFunction &fn, bool withResultSlot,
                     ParamForArgumentFn makeArgument) {
  return ParametricIREvaluator::runNested([&]() -> ErrorTreeOr<TypedAttr> {
    SmallVector<TypedAttr, 3> params;
    if (fn.generator)
      for (TypedAttr value : fn.constant.getParamValues())
        params.push_back(top.getReboundAttribute(value));
    return top.callInCopy(
        loc, fn.generator, params, fn.function, withResultSlot,
        [&](ParametricIREvaluator &callee) -> SmallVector<TypedAttr, 4> {
          // A generator's argument type may name its parameters.
          if (fn.generator)
            return {makeArgument(
                [&](Type type) { return callee.getReboundTypeAlways(type); })};
          return {makeArgument([](Type type) { return type; })};
        });
  });
}

ElaborationState ParametricElaborator::processParamForOp(PImplNode *node,
                                                         ParamForOp op) {
  Location loc = op.getLoc();
  return unrollComptimeFor<IteratorFunction>(
      node, op, options.loopUnrollingWarnThreshold, options.elaborateDebugInfo,
      [&](Attribute value, StringRef missing, IteratorFunction &fn,
          FuncType &type) -> std::optional<ElaborationState> {
        fn.constant = extractSymbolConstantAttr(dyn_cast<TypedAttr>(value));
        if (!fn.constant) {
          storeError(node, ErrorTree(loc, Error(missing)));
          return ElaborationState::Interrupted;
        }
        fn.generator = dyn_cast_or_null<GeneratorOp>(
            symbolTable.lookup(fn.constant.getSymbol().getRootReference()));
        if (fn.generator) {
          type = fn.generator.getFuncTypeGenerator().getBody();
          return std::nullopt;
        }
        Evaluated<FuncOp> found =
            settle(node, getInterpretableFunction(node, loc, fn.constant));
        if (!found.ready())
          return found.state;
        fn.function = found.value;
        type = fn.function.getFuncTypeGenerator().getBody();
        return std::nullopt;
      },
      [](const IteratorFunction &fn,
         FuncType type) -> std::optional<llvm::StringLiteral> {
        if (fn.function && type.hasMemoryOnlyResult())
          return llvm::StringLiteral(
              "INTERNAL ERROR: paramfor_has_next should have register result");
        return std::nullopt;
      },
      [&](ParametricIREvaluator &evaluator, const IteratorFunction &fn,
          bool withResultSlot, ParamForArgumentFn makeArgument) {
        return callIteratorFunction(loc, evaluator, fn, withResultSlot,
                                    makeArgument);
      },
      [](ParametricIREvaluator &evaluator, ParamDeclAttr decl,
         TypedAttr value) {
        evaluator.setDeclBinding(decl, value, /*overwrite=*/false);
      });
}
