//===- ParametricElaboratorOps.cpp - Ops without nested work --------------===//
//
// The handlers of the parametric elaborator for ops that need no work item
// of their own: parameter constants, rebinds, compile-time assertions,
// code-generation reachability and every op without a handler of its own.
// Each evaluates the op's parameter expressions with the evaluator of the
// node's top work item and rewrites the op in place, removes it, or leaves
// an error on the node.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/Elaborator/Concretization.h"
#include "OpEvaluation.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

std::string printed(Type type) {
  std::string text;
  llvm::raw_string_ostream(text) << type;
  return text;
}

} // namespace

ErrorTreeOr<Attribute>
ParametricElaborator::concretizeSymbolsWithin(Attribute attr, PImplNode *node,
                                              Location loc) {
  std::optional<ErrorTree> error;
  bool interrupted = false;
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](SymbolConstantAttr symbol)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        if (interrupted)
          return std::make_pair(symbol, WalkResult::skip());
        if (!symbol.getType().getInputParamTypes().empty())
          return std::nullopt;
        ErrorTreeOr<FuncOp> func = getConcreteFunction(node, loc, symbol);
        if (!func) {
          error.emplace(takeError(func));
          interrupted = true;
          return std::make_pair(symbol, WalkResult::skip());
        }
        if (!*func) {
          interrupted = true;
          return std::make_pair(symbol, WalkResult::skip());
        }
        return std::make_pair(
            SymbolConstantAttr::get(
                FlatSymbolRefAttr::get(func->getSymNameAttr()),
                symbol.getType(), {}),
            WalkResult::skip());
      });
  Attribute replaced = replacer.replace(attr);
  if (error)
    return std::move(*error);
  if (interrupted)
    return Attribute();
  return replaced;
}

template <typename OpT>
ElaborationState ParametricElaborator::processParamConstantOp(PImplNode *node,
                                                              OpT op) {
  Evaluated<Attribute> value = evaluate(node, op.getLoc(), op.getValue());
  if (!value.ready())
    return value.state;
  Evaluated<Attribute> concrete =
      settle(node, concretizeSymbolsWithin(value.value, node, op.getLoc()));
  if (!concrete.ready())
    return concrete.state;
  auto typed = dyn_cast<TypedAttr>(concrete.value);
  if (!typed) {
    node->setToError(ErrorTree(
        op.getLoc(), Error("a parameter constant's value is not typed")));
    return ElaborationState::Interrupted;
  }
  op.getResult().setType(typed.getType());
  op.setValueAttr(typed);
  return ElaborationState::Done;
}

template ElaborationState
ParametricElaborator::processParamConstantOp(PImplNode *, ParamConstantOp);
template ElaborationState
ParametricElaborator::processParamConstantOp(PImplNode *, ParamMaterializeOp);

ElaborationState ParametricElaborator::processRebindOp(PImplNode *node,
                                                       RebindOp op) {
  if (!op.getInput())
    return ElaborationState::Done;
  Evaluated<Type> result = evaluate(node, op.getLoc(), op.getType());
  if (!result.ready())
    return result.state;
  Evaluated<Type> input = evaluate(node, op.getLoc(), op.getInput().getType());
  if (!input.ready())
    return input.state;
  if (input.value != result.value) {
    node->setToError(ErrorTree(
        op.getLoc(),
        Error("error: rebind input type '" + printed(input.value) +
              "' does not match result type '" + printed(result.value) + "'")));
    return ElaborationState::Interrupted;
  }
  op.getResult().replaceAllUsesWith(op.getInput());
  op->erase();
  return ElaborationState::Done;
}

ElaborationState ParametricElaborator::processParamAssertOp(PImplNode *node,
                                                            ParamAssertOp op) {
  Evaluated<Attribute> cond = evaluate(node, op.getLoc(), op.getCond());
  if (!cond.ready())
    return cond.state;
  auto simd = dyn_cast<SIMDAttr>(cond.value);
  if (!simd) {
    node->setToError(ErrorTree(
        op.getLoc(), Error("a compile-time assertion's condition is not a "
                           "constant boolean")));
    return ElaborationState::Interrupted;
  }
  if (simd.getAsBool()) {
    op->erase();
    return ElaborationState::Done;
  }
  Evaluated<Attribute> message = evaluate(node, op.getLoc(), op.getMessage());
  if (!message.ready())
    return message.state;
  auto text = dyn_cast<StringAttr>(message.value);
  if (!text) {
    node->setToError(ErrorTree(
        op.getLoc(), Error("a compile-time assertion's message is not a "
                           "string")));
    return ElaborationState::Interrupted;
  }
  node->setToError(
      ErrorTree(op.getLoc(), Error("constraint failed: " + text.getValue())));
  return ElaborationState::Interrupted;
}

ElaborationState
ParametricElaborator::processCodeGenReachableOp(PImplNode *node,
                                                CodeGenReachableOp op) {
  Evaluated<Attribute> cond = evaluate(node, op.getLoc(), op.getCond());
  if (!cond.ready())
    return cond.state;
  auto value = dyn_cast<IntegerAttr>(cond.value);
  if (!value) {
    node->setToError(ErrorTree(
        op.getLoc(), Error("a code-generation reachability condition is not "
                           "a constant integer")));
    return ElaborationState::Interrupted;
  }
  if (!value.getValue().isZero()) {
    op->erase();
    return ElaborationState::Done;
  }
  Evaluated<Attribute> message = evaluate(node, op.getLoc(), op.getMessage());
  if (!message.ready())
    return message.state;
  auto text = dyn_cast<StringAttr>(message.value);
  if (!text) {
    node->setToError(ErrorTree(
        op.getLoc(), Error("a code-generation reachability message is not a "
                           "string")));
    return ElaborationState::Interrupted;
  }
  node->setToError(
      ErrorTree(op.getLoc(), Error("codegen unreachable: " + text.getValue())));
  return ElaborationState::Interrupted;
}

ElaborationState ParametricElaborator::processGenericOp(PImplNode *node,
                                                        Operation *op) {
  Location loc = op->getLoc();
  DictionaryAttr attrs = op->getAttrDictionary();
  SmallVector<NamedAttribute> concrete;
  concrete.reserve(attrs.size());
  bool changed = false;
  for (NamedAttribute attr : attrs) {
    Evaluated<Attribute> value = evaluate(node, loc, attr.getValue());
    if (!value.ready())
      return value.state;
    changed |= value.value != attr.getValue();
    concrete.emplace_back(attr.getName(), value.value);
  }
  if (changed)
    op->setAttrs(DictionaryAttr::get(op->getContext(), concrete));

  if (auto func = dyn_cast<FuncOp>(op))
    if (concretizeFuncLLVMMetadata(func, node) == ElaborationState::Interrupted)
      return ElaborationState::Interrupted;

  for (OpResult result : op->getResults()) {
    Evaluated<Type> type = evaluate(node, loc, result.getType());
    if (!type.ready())
      return type.state;
    result.setType(type.value);
  }
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument arg : block.getArguments()) {
        Evaluated<Type> type = evaluate(node, loc, arg.getType());
        if (!type.ready())
          return type.state;
        arg.setType(type.value);
      }

  if (auto gep = dyn_cast<StructGEPOp>(op))
    if (gep.getContainer().getType() == gep.getType()) {
      gep.getResult().replaceAllUsesWith(gep.getContainer());
      gep->erase();
    }
  return ElaborationState::Done;
}
