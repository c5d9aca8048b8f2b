//===- ModuleConcreteEvaluator.cpp - Concrete code of a module ------------===//

#include "BROX/Evaluation/ModuleConcreteEvaluator.h"

#include "BROX/Evaluation/CallableLookup.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Lets the bytecode interpreter run a module's concrete code by finding the bodies of called
// symbols in that module.
ModuleConcreteEvaluator::ModuleConcreteEvaluator(
    ModuleOp module, SymbolTableCollection &symbolTables, TargetInfoAttr target,
    InterpreterCache &cache, uint32_t maxDepth)
    : BytecodeInterpreter(module->getContext(), target, cache, maxDepth),
      module(module), symbolTables(symbolTables) {}

ErrorOr<Region &>
ModuleConcreteEvaluator::lookupFunctionBody(SymbolRefAttr symbol) {
  if (Region *known = callees.lookup(symbol))
    return *known;
  ErrorOr<std::pair<Region *, Operation *>> found =
      findCallable(module, symbolTables, symbol);
  if (!found)
    return found.takeError();
  // Only successes are remembered, so a failed symbol is looked up again. The entry is a bare
  // pointer, so the callee must stay in place while this evaluator is used.
  callees.try_emplace(symbol, found->first);
  return *found->first;
}
