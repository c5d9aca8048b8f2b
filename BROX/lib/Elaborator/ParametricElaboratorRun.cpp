//===- ParametricElaboratorRun.cpp - One parametric elaboration -----------===//
//
// Builds every function graph up front, seeds the roots, waits for the node
// tasks, reports the instances' errors through one limit, has the driver
// compile the offload requests, and rebuilds the module body in an order
// that does not depend on the workers: other ops in their order, each
// generator's instances by their printed values, then the functions made at
// compile time by name.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/InstanceNames.h"
#include "BROX/Elaborator/ParametricElaborator.h"

#include "BROX/Elaborator/LinkageNames.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "CodeGenReachability.h"
#include "ElaboratedModule.h"
#include "IR/Diagnostics/DiagnosticHandler.h"
#include "IR/Support/PassManagerSetup.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Threading.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

LogicalResult ParametricElaborator::run(
    ModuleOp module,
    ArrayRef<std::pair<GeneratorOp, ParameterExprArrayAttr>> roots,
    SymbolTableAnalysis &analysis) {
  MLIRContext *context = module.getContext();
  Block &body = module.getBodyRegion().front();
  // Warnings of the node tasks are shown on this thread once the work is
  // over, so that whoever records this thread's diagnostics sees them.
  DiagnosticHandler workerDiagnostics(context, /*onlyCurrentThread=*/false);

  // Every function graph exists before any node is processed: the
  // evaluators read them without waiting.
  SmallVector<GeneratorOpInterface> generators;
  for (GeneratorOp generator : body.getOps<GeneratorOp>())
    generators.push_back(cast<GeneratorOpInterface>(generator.getOperation()));
  mlir::parallelForEach(context, generators, [&](GeneratorOpInterface gen) {
    (void)addUseDefGraph(gen);
  });

  implNodes.modify([&](ImplNodeMap &map) {
    for (FuncOp func : body.getOps<FuncOp>()) {
      addConcreteFunc(func, func.getSymNameAttr(), map);
      addRegion(func.getBodyRegion());
    }
  });

  std::vector<PParamNode *> rootNodes;
  std::vector<std::unique_ptr<PImplNode>> drivers;
  ErrorLimit limit{compilationOptions.elaborationErrorLimit, 0};
  bool includePrelude = compilationOptions.elaborationErrorIncludePrelude;
  bool hadError = false;
  for (auto [generator, values] : roots) {
    auto generatorOp = cast<GeneratorOpInterface>(generator.getOperation());
    if (std::optional<ErrorTree> error = checkParamCount(values, generatorOp)) {
      emitLimitedError(std::move(*error), "call expansion failed 1",
                       includePrelude, limit,
                       getFrameNamer(compilationOptions));
      hadError = true;
      continue;
    }
    PParamNode *node = getOrCreateNode(values, generatorOp, 0);
    rootNodes.push_back(node);
    auto driver = std::make_unique<PImplNode>(node);
    driver->uses = ParameterUseDefGraph(&generator.getBodyRegion());
    scheduleImplNode(driver.get());
    drivers.push_back(std::move(driver));
  }

  while (true) {
    if (graph.numWorkItems.fetch_sub(1) == 1)
      makeChainAvailable(graph.workDone);
    Korvo::AnyAsyncValueRef done = graph.workDone.copy();
    cpuDevice->getWorkQueue().await(ArrayRef(&done, 1));
    if (graph.numWorkItems.load() != 0)
      llvm::report_fatal_error("g.numWorkItems == 0");
    // With no work left, a name still awaited never comes; its waiters
    // fail and finish.
    graph.numWorkItems.store(1);
    graph.workDone = Korvo::AsyncValueRef<Korvo::Chain>::allocate(
        Korvo::CompactCPUDevicePtr(cpuDevice));
    if (!failNameWaits()) {
      graph.numWorkItems.store(0);
      makeChainAvailable(graph.workDone);
      break;
    }
  }
  workerDiagnostics.release();
  reemitCaptured(workerDiagnostics, context);
  // A node still suspended now waits for nothing that will come.
  failSuspendedNodes();

  auto reportInstance = [&](PParamNode *node, StringRef heading) {
    ErrorTreeOrSuccess result = node->collectErrorsOrSuccess();
    if (result)
      return;
    emitLimitedError(takeError(result), heading, includePrelude, limit,
                     getFrameNamer(compilationOptions));
    hadError = true;
  };
  for (PParamNode *root : rootNodes)
    reportInstance(root, "call expansion failed 1");
  // The instances by name, in an order that does not depend on the workers.
  SmallVector<std::pair<StringRef, PParamNode *>> named;
  for (auto [name, node] : implNodes.read([](const ImplNodeMap &map) {
         return SmallVector<std::pair<StringAttr, PImplNode *>>(map.begin(),
                                                                map.end());
       }))
    if (node->paramNode)
      named.emplace_back(name.getValue(), node->paramNode);
  llvm::sort(named, llvm::less_first());
  for (auto [name, node] : named)
    reportInstance(node, "call expansion failed 2");
  if (hadError) {
    emitDroppedErrorsNote(module.getLoc(), limit);
    return failure();
  }

  // Requests are filed by instance name, whatever order the workers met
  // them in.
  if (ErrorTreeOrSuccess bundled = bundleOffloadOps(); !bundled) {
    emitLimitedError(takeError(bundled), "Bundle CompileOffload failed.",
                     includePrelude, limit, getFrameNamer(compilationOptions));
    emitDroppedErrorsNote(module.getLoc(), limit);
    return failure();
  }

  // The driver compiles the offload requests, none or many.
  OffloadCompilationResults offloadResults;
  bool hasOffloadRequests = offloadRequests.read(
      [](const OffloadInfoMap &requests) { return !requests.empty(); });
  if (compileOffloadFn || hasOffloadRequests) {
    DiagnosticHandler captured(context, /*onlyCurrentThread=*/false);
    ElaboratorCompileOffloadRetType compiled =
        offloadRequests.modify([&](OffloadInfoMap &requests) {
          if (!compileOffloadFn)
            return ElaboratorCompileOffloadRetType(
                Error("'compile_offload' cannot be compiled: this "
                      "elaboration has no offload compiler"));
          return compileOffloadFn(module, requests, symbolTable,
                                  compilationOptions, options);
        });
    captured.release();
    if (!compiled) {
      emitLimitedError(ErrorTree(module.getLoc(), compiled.takeError()),
                       "Compile offload failed.", includePrelude, limit,
                       getFrameNamer(compilationOptions));
      reemitCaptured(captured, context);
      emitDroppedErrorsNote(module.getLoc(), limit);
      return failure();
    }
    // What the compilation said stays visible when it succeeds too.
    reemitCaptured(captured, context);
    offloadResults = compiled.takeValue();
  }

  OwningOpRef<ModuleOp> old = rebuildElaboratedModule(
      module, takeElaboratedInstances(graph), deferredFunctions,
      isGPUTarget(targetInfo), offloadResults, limit, includePrelude, hadError);
  renewSymbolTables(analysis, module);
  if (&symbolTable != &analysis.getTopLevelSymbolTable())
    symbolTable = SymbolTable(module);
  // Instances judged their checks as they were processed; the functions
  // that were concrete from the start are judged here.
  llvm::DenseSet<Operation *> concrete;
  for (const std::unique_ptr<PImplNode> &node : graph.concreteNodes)
    concrete.insert(node->op.getOperation());
  forEachFailedReachabilityCheck(
      module, symbolTable,
      [&](FuncOp func) { return concrete.contains(func.getOperation()); },
      [&](FuncOp, CodeGenReachableOp op) {
        emitLimitedError(unreachableError(op), "call expansion failed",
                         includePrelude, limit,
                         getFrameNamer(compilationOptions));
        hadError = true;
      });
  emitDroppedErrorsNote(module.getLoc(), limit);
  return failure(hadError);
}
