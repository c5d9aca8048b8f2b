//===- BodyOpHandlers.h - Handlers both elaborators share -------*- C++ -*-===//
//
// The ops of an instance body that need no frame of their own are made
// concrete the same way whichever elaborator processes the node: parameter
// constants, rebinds, compile-time assertions, code-generation reachability
// and every op without a handler of its own. Each evaluates the op's
// parameter expressions with the node's top evaluator and rewrites the op
// in place, removes it, or leaves an error on the node.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ELABORATOR_BODYOPHANDLERS_H
#define BROX_LIB_ELABORATOR_BODYOPHANDLERS_H

#include "OpEvaluation.h"

#include "BROX/Elaborator/Concretization.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>

namespace Q::BROX {

/// The concrete function a function constant without pending inputs names;
/// null while it is not available.
using ConcreteFunctionFn =
    llvm::function_ref<ErrorTreeOr<FuncOp>(SymbolConstantAttr constant)>;

/// `attr` with every function constant without pending inputs naming its
/// concrete function; null while one of them is not available. The first
/// error or wait ends the rewrite.
ErrorTreeOr<mlir::Attribute>
replaceConcreteFunctionSymbols(mlir::Attribute attr,
                               ConcreteFunctionFn concreteFunction);

inline std::string printedType(mlir::Type type) {
  std::string text;
  llvm::raw_string_ostream(text) << type;
  return text;
}

/// Where an error about constant `op` is reported: its own location, or,
/// for a constant that folding made or merged and that has no line of its
/// own, the earliest of its users in its block that has one.
inline mlir::Location getConstantErrorLoc(mlir::Operation *op) {
  if (!mlir::isa<mlir::UnknownLoc>(op->getLoc()))
    return op->getLoc();
  // The earliest user, and the operation of the block that holds it.
  mlir::Operation *earliest = nullptr, *earliestInBlock = nullptr;
  for (mlir::Operation *user : op->getUsers()) {
    mlir::Operation *inBlock = op->getBlock()->findAncestorOpInBlock(*user);
    if (!inBlock || mlir::isa<mlir::UnknownLoc>(user->getLoc()))
      continue;
    if (!earliestInBlock || inBlock->isBeforeInBlock(earliestInBlock)) {
      earliest = user;
      earliestInBlock = inBlock;
    }
  }
  return earliest ? earliest->getLoc() : op->getLoc();
}

/// A parameter constant or materialisation gets its concrete, typed value,
/// function constants inside it named by their concrete functions.
template <typename NodeT, typename OpT, typename ConcretizeSymbolsFn>
ElaborationState concretizeParamConstantOp(NodeT *node, OpT op,
                                           ConcretizeSymbolsFn concretize) {
  mlir::Location loc = getConstantErrorLoc(op);
  Evaluated<mlir::Attribute> value = evaluate(node, loc, op.getValue());
  if (!value.ready())
    return value.state;
  Evaluated<mlir::Attribute> concrete =
      settle(node, concretize(value.value, node, loc));
  if (!concrete.ready())
    return concrete.state;
  auto typed = mlir::dyn_cast<mlir::TypedAttr>(concrete.value);
  if (!typed) {
    storeError(node, ErrorTree(loc, Error("a parameter constant's value is not "
                                          "typed")));
    return ElaborationState::Interrupted;
  }
  op.getResult().setType(typed.getType());
  op.setValueAttr(typed);
  return ElaborationState::Done;
}

/// A parameter declaration binds its concrete, typed value in the top
/// frame through `bind` and disappears.
template <typename NodeT, typename BindFn>
ElaborationState bindParamDeclareOp(NodeT *node, ParamDeclareOp op,
                                    BindFn bind) {
  Evaluated<mlir::Attribute> value = evaluate(node, op.getLoc(), op.getValue());
  if (!value.ready())
    return value.state;
  auto typed = mlir::dyn_cast<mlir::TypedAttr>(value.value);
  if (!typed) {
    storeError(
        node, ErrorTree(op.getLoc(),
                        Error("a parameter declaration's value is not typed")));
    return ElaborationState::Interrupted;
  }
  bind(topEvaluator(node), op.getParamDecl(), typed);
  op->erase();
  return ElaborationState::Done;
}

/// A rebind whose input's concrete type is its result's disappears.
template <typename NodeT>
ElaborationState processRebindOp(NodeT *node, RebindOp op) {
  if (!op.getInput())
    return ElaborationState::Done;
  Evaluated<mlir::Type> result = evaluate(node, op.getLoc(), op.getType());
  if (!result.ready())
    return result.state;
  Evaluated<mlir::Type> input =
      evaluate(node, op.getLoc(), op.getInput().getType());
  if (!input.ready())
    return input.state;
  if (input.value != result.value) {
    storeError(node,
               ErrorTree(op.getLoc(), Error("error: rebind input type '" +
                                            printedType(input.value) +
                                            "' does not match result type '" +
                                            printedType(result.value) + "'")));
    return ElaborationState::Interrupted;
  }
  op.getResult().replaceAllUsesWith(op.getInput());
  op->erase();
  return ElaborationState::Done;
}

/// The texts of one kind of compile-time check.
struct CompileTimeCheckTexts {
  /// The error when the condition is not a constant of the kind the check
  /// takes.
  llvm::StringRef badCondition;
  /// The error when the message is not a string.
  llvm::StringRef badMessage;
  /// Put before the message of a check that fails.
  llvm::StringRef failurePrefix;
};

/// A check whose condition holds disappears; one that fails is the node's
/// error with its message. `holds` answers the condition's truth, nothing
/// when it is not a constant of the check's kind.
template <typename NodeT, typename OpT>
ElaborationState processCompileTimeCheck(
    NodeT *node, OpT op,
    llvm::function_ref<std::optional<bool>(mlir::Attribute)> holds,
    const CompileTimeCheckTexts &texts) {
  Evaluated<mlir::Attribute> cond = evaluate(node, op.getLoc(), op.getCond());
  if (!cond.ready())
    return cond.state;
  std::optional<bool> passed = holds(cond.value);
  if (!passed) {
    storeError(node, ErrorTree(op.getLoc(), Error(texts.badCondition)));
    return ElaborationState::Interrupted;
  }
  if (*passed) {
    op->erase();
    return ElaborationState::Done;
  }
  Evaluated<mlir::Attribute> message =
      evaluate(node, op.getLoc(), op.getMessage());
  if (!message.ready())
    return message.state;
  auto text = mlir::dyn_cast<mlir::StringAttr>(message.value);
  if (!text) {
    storeError(node, ErrorTree(op.getLoc(), Error(texts.badMessage)));
    return ElaborationState::Interrupted;
  }
  storeError(node,
             ErrorTree(op.getLoc(), Error(llvm::Twine(texts.failurePrefix) +
                                          text.getValue())));
  return ElaborationState::Interrupted;
}

template <typename NodeT>
ElaborationState processParamAssertOp(NodeT *node, ParamAssertOp op) {
  return processCompileTimeCheck(
      node, op,
      [](mlir::Attribute cond) -> std::optional<bool> {
        if (auto simd = mlir::dyn_cast<SIMDAttr>(cond))
          return simd.getAsBool();
        return std::nullopt;
      },
      {"a compile-time assertion's condition is not a constant boolean",
       "a compile-time assertion's message is not a string",
       "constraint failed: "});
}

/// Whether a code-generation reachability condition lets code generation
/// through, by the rule the op's verifier and canonicalisation follow;
/// nothing for a value that is no constant condition.
inline std::optional<bool> codeGenReachabilityHolds(mlir::Attribute cond) {
  return CodeGenReachableOp::getConstantCondition(cond);
}

template <typename NodeT>
ElaborationState processCodeGenReachableOp(NodeT *node, CodeGenReachableOp op) {
  return processCompileTimeCheck(
      node, op, codeGenReachabilityHolds,
      {"a code-generation reachability condition is not a constant 'i1' or "
       "'!brox.scalar<bool>'",
       "a code-generation reachability message is not a string",
       "codegen unreachable: "});
}

/// Whether the symbol a call names, `named` (null when nothing has the
/// name), may be called: a generator that makes no function may not, and
/// is the node's error.
template <typename NodeT>
bool checkCallable(NodeT *node, mlir::Operation *named, mlir::StringAttr name,
                   mlir::Location loc) {
  if (!named || !mlir::isa<GeneratorOpInterface>(named) ||
      mlir::isa<GeneratorOp>(named))
    return true;
  storeError(node, ErrorTree(loc, Error("'" + name.getValue() +
                                        "' names no function generator")));
  return false;
}

/// A generator user's callee, concrete, goes to `use`; a callee that is no
/// function value is the node's error.
template <typename NodeT, typename UseFn>
ElaborationState processCalleeOf(NodeT *node, GeneratorUserOpInterface user,
                                 UseFn use) {
  Evaluated<mlir::Attribute> callee =
      evaluate(node, user.getLoc(), user.getCallee());
  if (!callee.ready())
    return callee.state;
  SymbolConstantAttr symbol =
      extractSymbolConstantAttr(mlir::dyn_cast<mlir::TypedAttr>(callee.value));
  if (!symbol) {
    storeError(node, ErrorTree(user.getLoc(),
                               Error("callee is not a function value")));
    return ElaborationState::Interrupted;
  }
  return use(symbol);
}

/// Any other op: its attributes, a function's LLVM metadata, its result
/// types and its block arguments' types become concrete; a struct GEP that
/// no longer changes the type disappears.
template <typename NodeT>
ElaborationState processGenericOp(NodeT *node, mlir::Operation *op) {
  mlir::Location loc = op->getLoc();
  ElaborationState attrsState = concretizeOpAttributes(node, op);
  if (attrsState != ElaborationState::Done)
    return attrsState;

  if (auto func = mlir::dyn_cast<FuncOp>(op))
    if (concretizeFuncLLVMMetadata(func, node) == ElaborationState::Interrupted)
      return ElaborationState::Interrupted;

  if (ElaborationState state = concretizeResultTypes(node, op);
      state != ElaborationState::Done)
    return state;
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument arg : block.getArguments()) {
        Evaluated<mlir::Type> type = evaluate(node, loc, arg.getType());
        if (!type.ready())
          return type.state;
        arg.setType(type.value);
      }

  if (auto gep = mlir::dyn_cast<StructGEPOp>(op))
    if (gep.getContainer().getType() == gep.getType()) {
      gep.getResult().replaceAllUsesWith(gep.getContainer());
      gep->erase();
    }
  return ElaborationState::Done;
}

} // namespace Q::BROX

#endif // BROX_LIB_ELABORATOR_BODYOPHANDLERS_H
