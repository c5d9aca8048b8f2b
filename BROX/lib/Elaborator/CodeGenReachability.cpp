//===- CodeGenReachability.cpp - Code that must never be compiled ---------===//
//
// A `brox.codegen.reachable` op whose condition turned out false inside a
// function the module uses is reported once per outermost site that asked
// for the function, through the sites that asked for each instance on the
// way: the user sees which chain of instantiations reached the code.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/InstanceNames.h"
#include "BROX/TransformUtils/SlicingUtils.h"

#include "BodyOpHandlers.h"
#include "CodeGenReachability.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <functional>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// Whether a condition lets code generation through; any other value does
/// not.
static bool holds(TypedAttr cond) {
  return codeGenReachabilityHolds(cond).value_or(false);
}

static std::string messageOf(CodeGenReachableOp op) {
  if (auto text = dyn_cast_or_null<StringAttr>(op.getMessage()))
    return text.getValue().str();
  std::string text;
  llvm::raw_string_ostream os(text);
  os << op.getMessage();
  return text;
}

void Q::BROX::forEachFailedReachabilityCheck(
    ModuleOp module, const SymbolTable &symbols,
    llvm::function_ref<bool(FuncOp)> select,
    llvm::function_ref<void(FuncOp, CodeGenReachableOp)> visit) {
  llvm::DenseSet<StringAttr> used = getUsedSymbols(symbols, module);
  for (FuncOp func : module.getBody()->getOps<FuncOp>()) {
    if (!used.contains(func.getSymNameAttr()) ||
        symbols.lookup(func.getSymNameAttr()) != func.getOperation() ||
        !select(func))
      continue;
    func->walk<WalkOrder::PostOrder>([&](CodeGenReachableOp op) {
      if (!holds(op.getCond()))
        visit(func, op);
    });
  }
}

ErrorTree Q::BROX::unreachableError(CodeGenReachableOp op) {
  return ErrorTree(op.getLoc(), Error("codegen unreachable: " + messageOf(op)));
}

bool Elaborator::checkCodeGenUnreachable(ModuleOp module, ErrorLimit &limit,
                                         SymbolTable &symbols) {
  llvm::DenseMap<Operation *, ParamNode *> nodeMap;
  concreteFuncs.read([&](const FuncMap &map) {
    for (const auto &entry : map)
      if (Operation *instance = entry.second->op.getOperation())
        nodeMap.try_emplace(instance, entry.second->paramNode);
  });

  auto level = static_cast<ErrorVerboseLevel>(options.elaborationErrorVerbose);
  bool includePrelude = options.elaborationErrorIncludePrelude;
  // Only the driver thread runs now: the edges stay as the tasks left them.
  return expansionEdges.read([&](const ExpansionEdges &edges) {
    std::function<void(ParamNode *, ErrorTree, llvm::DenseSet<ParamNode *> &)>
        report = [&](ParamNode *node, ErrorTree tree,
                     llvm::DenseSet<ParamNode *> &visited) {
          auto it = node ? edges.find(node) : edges.end();
          if (it == edges.end() || it->second.empty() ||
              !visited.insert(node).second) {
            emitLimitedError(std::move(tree), "call expansion failed",
                             includePrelude, limit, getFrameNamer(options));
            return;
          }
          for (const auto &[asker, sites] : it->second) {
            std::string message = "call expansion failed";
            std::string values = printSimpleParamAttrValues(
                asker->generator.getInputParams(),
                asker->paramValues.getValue(), level);
            if (!values.empty())
              message += " with parameter value(s): " + values;
            for (Location site : sites)
              report(asker, ErrorTree(site, Error(message), tree.copy()),
                     visited);
          }
        };

    bool ok = true;
    forEachFailedReachabilityCheck(
        module, symbols, [](FuncOp) { return true; },
        [&](FuncOp func, CodeGenReachableOp op) {
          auto it = nodeMap.find(func.getOperation());
          if (it == nodeMap.end())
            llvm::report_fatal_error("iter != nodeMap.end()");
          llvm::DenseSet<ParamNode *> visited;
          report(it->second, unreachableError(op), visited);
          ok = false;
        });
    return ok;
  });
}
