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

def AutomaticInline : Pass<"automatic-inline", "::mlir::ModuleOp"> {
  let summary = "BROX automatic inliner pass";
  let description = [{
    Inlines calls bottom-up over the call graph, callees first: every call
    of an always-inline function, and calls of other functions outside the
    caller's recursion cycle whose callee, once processed itself, has fewer
    operations than the limit of the optimisation level (0, 10, 20 and 50 at
    levels 0, 1, 2 and 3 or higher). After its calls are inlined, each
    function runs the per-function pipeline. Recursion through always-inline
    functions is an error. Functions inlined at every call site, and those no
    root of the call graph reaches, are erased unless they are exported,
    external or referenced other than by calls.
  }];
  let constructor = "::Q::BROX::createAutomaticInline()";
  let dependentDialects = ["::Q::QDialect", "::Q::HLCF::HLCFDialect",
                           "::Q::DebugInfo::DebugInfoDialect"];
  let options = [
    Option<"updateDebugInfo", "update-debug-info",
           "::Q::BROX::InlinerDebugInfoUpdateTime",
           /*default=*/"::Q::BROX::InlinerDebugInfoUpdateTime::deferred",
           "How to update debug info of inlined functions.",
           [{::llvm::cl::values(
             clEnumValN(::Q::BROX::InlinerDebugInfoUpdateTime::immediate,
                        "immediate", "Update immediately."),
             clEnumValN(::Q::BROX::InlinerDebugInfoUpdateTime::deferred,
                        "deferred", "Update at the end of the pass."),
             clEnumValN(::Q::BROX::InlinerDebugInfoUpdateTime::never,
                        "never", "Do not update debug info."))}]>,
    Option<"optimizationLevel", "optimization-level", "unsigned",
           /*default=*/"1",
           "Specify the compilation optimization level.">,
    Option<"funcPipeline", "func-pipeline", "std::string", /*default=*/"",
           "Specify the inner pipeline to use on functions.">,
  ];
}

#endif // BROX_TRANSFORMS_PASSES_TD
