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

def LowerArgConventions
    : Pass<"lower-arg-conventions", "::Q::BROX::FuncOp"> {
  let summary = "Lower argument argument conventions after elaboration.";
  let description = [{
    Passes small arguments given through memory by value, turns result and
    error slots into direct results, flattens parameter packs and drops
    error slots that nothing can write, in the function's signature, its
    body, its calls and every function type inside it.
  }];
  let constructor = "::Q::BROX::createLowerArgConventions()";
  let options = [
    Option<"memToRegSizeLimit", "mem-to-reg-size-limit", "uint32_t", "256",
           "The maximum argument size to promote, in bytes.">,
  ];
  let dependentDialects = ["::Q::HLCF::HLCFDialect", "::Q::InterpreterDialect",
                           "::Q::BROX::POP::POPDialect"];
}

def LowerCallingConventions
    : Pass<"lower-calling-conventions", "::mlir::ModuleOp"> {
  let summary = "Lower calling convention after elaboration.";
  let description = [{
    Lays variants out as a union with a discriminator, turns packs into
    plain structs, removes results of the none type or of an empty struct
    type, expands loads of structs of pointers and turns register stubs
    into closures.
  }];
  let constructor = "::Q::BROX::createLowerCallingConventions()";
  let dependentDialects = ["::Q::BROX::POP::POPDialect"];
}

#endif // BROX_TRANSFORMS_PASSES_TD
