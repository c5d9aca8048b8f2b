//===- Passes.td - Module passes over concrete functions ---*- tablegen -*-===//

#ifndef BROX_TRANSFORMS_PASSES_TD
#define BROX_TRANSFORMS_PASSES_TD

include "mlir/Pass/PassBase.td"

def EliminateDeadSymbols : Pass<"eliminate-dead-symbols", "::mlir::ModuleOp"> {
  let summary = "remove dead symbols.";
  let description = [{
    Erases every top-level symbol that neither an exported declaration nor
    the module's other ops reach, directly or through other symbols.
  }];
  let constructor = "::Q::BROX::createEliminateDeadSymbols()";
  let dependentDialects = ["::Q::QDialect", "::Q::BROX::BROXDialect"];
  let statistics = [
    Statistic<"numErased", "num-erased", "the number of dead symbols removed">,
  ];
}

def EliminateDuplicateFunctions
    : Pass<"eliminate-duplicate-functions", "::mlir::ModuleOp"> {
  let summary = "deduplicate functions.";
  let description = [{
    Redirects every call of a function that equals another one but for its
    name to the member of their class with the smallest name, callees
    first, so that callers made equal by that are merged too. Nothing is
    erased.
  }];
  let constructor = "::Q::BROX::createEliminateDuplicateFunctions()";
  let dependentDialects = ["::Q::QDialect", "::Q::BROX::BROXDialect"];
  let statistics = [
    Statistic<"numDeduped", "num-deduped",
              "the number of deduplicated functions">,
  ];
}

def InferFunctionAttrs : Pass<"infer-function-attrs", "::mlir::ModuleOp"> {
  let summary = "Infer function attributes";
  let description = [{
    Marks convergent every function that reaches, directly or through the
    functions it calls, a convergent function or operation.
  }];
  let constructor = "::Q::BROX::createInferFunctionAttrs()";
}

def Mem2Reg : Pass<"mem-2-reg"> {
  let summary = "Optimization pass that promotes memory to registers";
  let description = [{
    Replaces the stack slots that are only loaded, stored, named by
    lifetime markers and described by debug values with the values stored
    to them. Values cross structured control flow as new loop-carried
    inputs and results of the nodes that store them; a slot read before any
    store reads as uninitialised memory. Every region must have at most one
    block.
  }];
  let constructor = "::Q::BROX::createMem2Reg()";
  let statistics = [
    Statistic<"numAllocsElided", "num-allocs-elided",
              "the number of variables moved from memory to registers">,
    Statistic<"numLoadsElided", "num-loads-elided",
              "the number of loads elided">,
    Statistic<"numStoresElided", "num-stores-elided",
              "the number of stores elided">,
  ];
}

#endif // BROX_TRANSFORMS_PASSES_TD
