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

def SROA : Pass<"sroa"> {
  let summary = "Scalar replacement of aggregates";
  let description = [{
    Splits a stack slot of several elements, of one struct or of one array
    into one slot per element or field when every use can be restated on
    the parts (loads, stores, constant element addresses, lifetime markers,
    debug values), sweep after sweep until nothing changes, at most ten
    times. A one-element slot of another type loses the pointer bitcasts
    that lead back to it.
  }];
  let constructor = "::Q::BROX::createSROA()";
  let options = [
    Option<"maxNumElements", "max-num-elements", "unsigned", "256",
           "The maximum number of elements to decompose">,
  ];
  let statistics = [
    Statistic<"numReplacedAllocas", "num-replaced-allocas",
              "the number of aggregate allocations replaced with scalars">,
  ];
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

def VerifyParameters : Pass<"verify-parameters", "::mlir::ModuleOp"> {
  let summary = "Run the parameter verifier.";
  let description = [{
    Builds and checks the parameter use-def graph of every region of every
    top-level declaration, the regions in parallel: every reference has a
    visible declaration of its type, every declaration a definition, no
    name is declared or defined twice and no definition depends on itself.
    With `simplify`, every `brox.param.declare` of a verified region is then
    replaced by its value and erased, rebinds that became identities are
    removed and generator users whose callee became a symbol constant are
    made concrete.
  }];
  let dependentDialects = ["::Q::BROX::BROXDialect"];
  let options = [
    Option<"simplify", "simplify", "bool", "false",
           "If true, parameter simplification will run after verification.">,
  ];
}

def LiftAndFoldApply : Pass<"lift-and-fold-apply", "::mlir::ModuleOp"> {
  let summary = "Lift apply operators and fold them if possible.";
  let description = [{
    Gives every `apply` parameter expression in the attributes and types of
    a generator a `brox.param.apply` of its own at the start of the region
    being processed, defining a fresh `(lifted)apply_<n>` parameter, and
    replaces the expression by a reference to it. Equal expressions share
    one definition where their parameters' scopes allow it; applies under a
    `cond` expression or inside a binder of input parameters stay.
  }];
  let constructor = "::Q::BROX::createLiftAndFoldApply()";
  let statistics = [
    Statistic<"numDedupedApplies", "num-deduped-applies",
              "the number of 'apply' operators deduplicated">,
  ];
}

def ReorderParamOps : Pass<"reorder-param-ops", "::mlir::ModuleOp"> {
  let summary = "Reorder Param Operations.";
  let description = [{
    Moves the parameter definitions of every declaration region of every
    `brox.generator` to the front of its entry block in dependency order,
    and every `brox.param.assert` to just after the definition of the last
    parameter of the region it refers to (to the front when it refers to
    none of them).
  }];
  let constructor = "::Q::BROX::createReorderParamOps()";
  let dependentDialects = ["::Q::QDialect", "::Q::BROX::BROXDialect"];
}

#endif // BROX_TRANSFORMS_PASSES_TD
