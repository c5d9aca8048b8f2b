//===- ParametricElaboratorCalls.cpp - Calls and applies in a body --------===//
//
// A generator user names a callee that must become a concrete function: the
// callee is instantiated for its values and the user is rewritten to the
// instance's name at once; the caller never waits for it, the depth limit
// alone bounds the instantiation. An apply is answered by interpreting its
// callee, once per elaboration for its arguments.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricElaborator.h"

#include "BodyOpHandlers.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Turns the two kinds of call in an instance body into concrete ones. For a generator user,
// control goes from the callee's evaluation to the checks on its symbol, then to the lookup or
// creation of an instance, and last to the rewrite of the op, which needs only the instance's
// name. A compile-time apply leaves no op behind: its result becomes a parameter binding in the
// node's top evaluator. Both paths erase or rewrite the callee only as their last step, so a
// Blocked return leaves the op with its old callee.
ElaborationState
ParametricElaborator::processCallOp(PImplNode *node,
                                    GeneratorUserOpInterface user) {
  return processCalleeOf(node, user, [&](SymbolConstantAttr symbol) {
    return processGeneratorUser(user, symbol, node);
  });
}

// Looks the symbol up among the generators first and only then among concrete functions. `params`,
// `generator` and `onNewNode` are used only in the generator case, so a caller can tell the cases
// apart by whether its callback ran. An error is stored in `node` before Interrupted is returned.
std::pair<ElaborationState, PImplNode *>
ParametricElaborator::instantiateGeneratorReference(
    PImplNode *node, Operation *op, SymbolConstantAttr callee,
    ParameterExprArrayAttr &params, GeneratorOpInterface &generator,
    function_ref<bool(PParamNode *)> onNewNode) {
  StringAttr name = callee.getSymbol().getRootReference();
  Operation *named = symbolTable.lookup(name);
  if (auto found = dyn_cast_or_null<GeneratorOpInterface>(named)) {
    params =
        ParameterExprArrayAttr::get(op->getContext(), callee.getParamValues());
    generator = found;
    PParamNode *own = node->paramNode;
    uint64_t depth = own ? own->depth : 0;
    // The test is on the depth of the asking node, not of the instance it wants. With maxDepth 3,
    // a node at depth 3 may still instantiate, while one at depth 4 stops here and reports 4
    // levels.
    if (depth > options.maxDepth) {
      Location loc = own ? own->generator.getLoc() : op->getLoc();
      node->setToError(
          ErrorTree(loc, Error("elaborator expansion is " +
                               llvm::Twine(uint32_t(options.maxDepth + 1)) +
                               " levels deep - infinite recursion?")));
      return {ElaborationState::Interrupted, nullptr};
    }
    // The count is checked before a node is created, so a wrong parameter list never gets an
    // instance node.
    if (std::optional<ErrorTree> error = checkParamCount(params, generator)) {
      node->setToError(std::move(*error));
      return {ElaborationState::Interrupted, nullptr};
    }
    PParamNode *instance =
        getOrCreateNode(params, generator, getInstanceDepth(depth, params));
    // The callback runs before the body is set up and its result is ignored. The state of
    // specializeGenerator is dropped as well: Blocked there only means that another request
    // started the instance, and the caller needs no more than its name.
    onNewNode(instance);
    (void)specializeGenerator(nullptr, instance, op->getLoc(), false);
    return {ElaborationState::Done, &instance->implNode};
  }
  // A symbol may name an instance that no node has asked for yet, or a
  // function compile-time code has still to add: the node waits for it.
  PImplNode *concrete = findImplNode(name);
  if (!concrete && !(concrete = findOrWaitForName(node, op->getLoc(), name)))
    return {ElaborationState::Blocked, nullptr};
  return {ElaborationState::Done, concrete};
}

// Rewrites `user` to call a concrete symbol. Every check that can fail or block comes before the
// rewrite.
ElaborationState ParametricElaborator::processGeneratorUser(
    GeneratorUserOpInterface user, SymbolConstantAttr callee, PImplNode *node) {
  Location loc = user.getLoc();
  // Input parameter types left in the callee's type mean that some parameters are still unbound,
  // so no single instance could be named.
  if (!callee.getType().getInputParamTypes().empty()) {
    node->setToError(
        ErrorTree(loc, Error("cannot reference parametric function")));
    return ElaborationState::Interrupted;
  }
  StringAttr name = callee.getSymbol().getRootReference();
  if (!checkCallable(node, symbolTable.lookup(name), name, loc))
    return ElaborationState::Interrupted;
  ParameterExprArrayAttr params;
  GeneratorOpInterface generator;
  // Stays null when the symbol names a concrete function; the name check and the choice of the new
  // name below both depend on that.
  PParamNode *recorded = nullptr;
  auto [state, concrete] = instantiateGeneratorReference(
      node, user, callee, params, generator, [&](PParamNode *created) {
        recorded = created;
        return true;
      });
  if (state == ElaborationState::Interrupted ||
      state == ElaborationState::Blocked)
    return state;

  // An instance that cannot have its name (another symbol took it) is an
  // error of the caller: the call must never reach the other symbol.
  if (recorded && findImplNode(recorded->getMangledName()) != concrete) {
    ErrorTreeOr<PImplNode *> failed = recorded->getFirstConcreteNode();
    // An error the instance already holds is passed on, as it tells more than the collision. Only
    // when the instance reports none is the collision itself the error.
    node->setToError(failed ? ErrorTree(loc, Error("instance name collision"))
                            : takeError(failed));
    return ElaborationState::Interrupted;
  }

  if (ElaborationState state = concretizeResultTypes(node, user.getOperation());
      state != ElaborationState::Done)
    return state;

  StringAttr newName;
  // A generator's instance takes its name from the parameter node, so the call can be rewritten
  // while the instance's body is still being elaborated. A concrete callee has no recorded node
  // and gives the name of its function op.
  if (recorded) {
    newName = recorded->getMangledName();
  } else {
    auto func = dyn_cast_or_null<FuncOp>(concrete->op.getOperation());
    if (!func)
      llvm::report_fatal_error(
          "newCalleeFunc && \"expected FuncOp as instantiated callee\"");
    newName = func.getSymNameAttr();
  }
  IRRewriter rewriter(user->getContext());
  rewriter.setInsertionPoint(user);
  // The new constant keeps the callee's type but carries no parameter values, because the
  // instance's name already stands for them.
  user.concretizeCallee(rewriter,
                        SymbolConstantAttr::get(FlatSymbolRefAttr::get(newName),
                                                callee.getType(), {}));
  return ElaborationState::Done;
}

// Interprets the callee now and binds the result to the op's declared parameter. A generator is
// run directly with the constant's parameter values, without an instance; a concrete function must
// first be ready to interpret.
ElaborationState ParametricElaborator::processParamApplyOp(PImplNode *node,
                                                           ParamApplyOp op) {
  Location loc = op.getLoc();
  ParametricIREvaluator &evaluator = topEvaluator(node);
  Evaluated<Attribute> callee = evaluate(node, loc, op.getCallee());
  if (!callee.ready())
    return callee.state;
  // Yields null for a value that is no symbol constant, which is an error of the program and not a
  // reason to wait.
  SymbolConstantAttr constant =
      extractSymbolConstantAttr(dyn_cast<TypedAttr>(callee.value));
  if (!constant) {
    node->setToError(ErrorTree(loc, Error("callee is not a function value")));
    return ElaborationState::Interrupted;
  }
  StringAttr name = constant.getSymbol().getRootReference();
  Operation *named = symbolTable.lookup(name);
  GeneratorOp generator;
  FuncOp function;
  if (isa_and_nonnull<GeneratorOpInterface>(named)) {
    generator = dyn_cast<GeneratorOp>(named);
    if (!generator)
      llvm::report_fatal_error("an apply of a struct generator");
  } else {
    // The instance a symbol names may not be asked for yet, or not be made
    // yet: the node waits for it as for any unfinished instance.
    PImplNode *concrete = findImplNode(name);
    if (!concrete && !(concrete = findOrWaitForName(node, loc, name)))
      return ElaborationState::Blocked;
    // A node with a parameter node is judged by its generator, which is known even before the
    // instance has an op. Other nodes can be judged only by the op they hold.
    bool isFunction =
        concrete->paramNode
            ? isa<GeneratorOp>(concrete->paramNode->generator.getOperation())
            : isa_and_nonnull<FuncOp>(concrete->op.getOperation());
    if (!isFunction) {
      node->setToError(unknownFunctionSymbolError(loc, name));
      return ElaborationState::Interrupted;
    }
    Evaluated<FuncOp> ready =
        settle(node, getInterpretableFunction(node, loc, constant));
    if (!ready.ready())
      return ready.state;
    function = ready.value;
  }
  // Exactly one of `generator` and `function` is set here, and the cache key uses whichever it is.
  Operation *calleeOp =
      generator ? generator.getOperation() : function.getOperation();

  Evaluated<Attribute> operands = evaluate(node, loc, op.getOperandsAttr());
  if (!operands.ready())
    return operands.state;
  auto arguments = dyn_cast<ParameterExprArrayAttr>(operands.value);
  if (!arguments) {
    node->setToError(ErrorTree(
        loc, Error("the operands of 'brox.param.apply' are not a list of "
                   "parameter values")));
    return ElaborationState::Interrupted;
  }

  // The constant is part of the key because it holds the parameter values: one generator applied
  // to the same argument with parameter 1 and with parameter 2 has the same op and arguments but
  // needs two entries.
  InterpretationKey key(calleeOp, arguments, constant);
  TypedAttr value = lookupCachedInterpretation(key);
  if (!value) {
    // Fails while the same key is still being interpreted. Only a call with an equal callee,
    // constant and arguments is caught here; recursion with changing arguments has a new key each
    // time.
    if (!beginInterpretation(key)) {
      node->setToError(ErrorTree(
          loc, Error("function recursively calls itself in the parameter "
                     "domain")));
      return ElaborationState::Interrupted;
    }
    // Ends the key on the error returns below too; otherwise a later apply with this key would be
    // reported as recursion.
    llvm::scope_exit active([&] { endInterpretation(key); });
    ErrorTreeOr<TypedAttr> result =
        ParametricIREvaluator::runNested([&]() -> ErrorTreeOr<TypedAttr> {
          return evaluator.callInCopy(
              loc, generator, constant.getParamValues(), function,
              /*withResultSlot=*/false, [&](ParametricIREvaluator &) {
                return SmallVector<TypedAttr, 4>(arguments.getValue());
              });
        });
    if (!result) {
      node->setToError(takeError(result));
      return ElaborationState::Interrupted;
    }
    ErrorTreeOr<TypedAttr> written =
        writeGlobalCachedInterpretation(key, *result, loc);
    if (!written) {
      node->setToError(takeError(written));
      return ElaborationState::Interrupted;
    }
    // The value handed back by the cache write is bound, not the local result, so this node uses
    // what the cache step settled on.
    value = *written;
  }
  // The binding must come before the erase, since the declaration is read from the op.
  evaluator.setDeclBinding(op.getParamDecl(), value, /*overwrite=*/false);
  op->erase();
  return ElaborationState::Done;
}
