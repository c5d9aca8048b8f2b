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
    body, its calls and every function type inside it. A pack above the
    size limit stays behind its pointer like any other argument, and a read
    of the whole of it that only its elements use reads those elements
    instead. The stack slots of such a pack's elements, built for its call,
    become one array whose addresses a loop writes into the pack.
  }];
  let constructor = "::Q::BROX::createLowerArgConventions()";
  let options = [
    Option<"memToRegSizeLimit", "mem-to-reg-size-limit", "uint32_t", "256",
           "The maximum argument size to promote, in bytes.">,
  ];
  let dependentDialects = ["::Q::HLCF::HLCFDialect", "::Q::InterpreterDialect",
                           "::Q::BROX::POP::POPDialect",
                           "::mlir::index::IndexDialect"];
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

def Canonicalizer : Pass<"canonicalizer"> {
  let summary = "Canonicalize operations.";
  let description = [{
    Applies the canonicalisation patterns of every loaded dialect and
    registered operation, and the system's own: small `hlcf.if` nodes to
    `pop.select`, comparisons of index values bridged through one-lane SIMD
    to `index.cmp`, a compare of a select of a positive value with zero to
    the select's condition, a difference tested for equality with zero to
    the test of its operands, an if's condition as a constant inside its
    branches, and a store of a struct of more than 32 fields built for it
    to one store per field; `index.cmp`'s own pattern, which orders the operands of a
    difference as if it could not wrap, is left out. Each region is
    rewritten bottom-up, at most ten times over.
  }];
  let constructor = "::Q::BROX::createCanonicalizer()";
  let dependentDialects = [
    "::Q::BROX::BROXDialect", "::Q::DebugInfo::DebugInfoDialect",
    "::Q::HLCF::HLCFDialect", "::Q::QDialect", "::mlir::LLVM::LLVMDialect",
    "::mlir::NVVM::NVVMDialect", "::mlir::ROCDL::ROCDLDialect",
    "::mlir::index::IndexDialect", "::mlir::ub::UBDialect"
  ];
}

def LowerLoops : Pass<"lower-loops", "::Q::BROX::FuncOp"> {
  let summary = "lower high-level loop abstractions to `hlcf.loop`";
  let description = [{
    Rewrites every `hlcf.for` of a function, inner loops first, into an
    `hlcf.loop` whose body tests the induction variable against the upper
    bound, leaves through an `hlcf.break` with the returned values when the
    test fails, and ends in an `hlcf.continue` with the next values. Bounds
    that are not of type `index` are compared as `index`.
  }];
  let constructor = "::Q::BROX::createLowerLoops()";
  let dependentDialects = ["::Q::HLCF::HLCFDialect",
                           "::mlir::index::IndexDialect",
                           "::Q::BROX::POP::POPDialect"];
}

def LowerClosures : Pass<"lower-closures", "::mlir::ModuleOp"> {
  let summary = "Lower `async` functions and closures.";
  let description = [{
    Gives every staged closure and every `co.execute` body inside the
    module's functions a function of its own, placed before the function
    it came from, and replaces it by a `brox.create_closure` or a
    `co.invoke` of that function with the values it captures. A
    `co.await` becomes a suspension that registers the waiting coroutine
    with the awaited one and resumes it, then reads the awaited results and
    destroys it. Inner bodies are lowered first.
  }];
  let constructor = "::Q::BROX::createLowerClosures()";
  let dependentDialects = ["::Q::BROX::BROXDialect",
                           "::Q::BROX::CO::CODialect",
                           "::Q::BROX::POP::POPDialect"];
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

def InlineParametric : Pass<"inline-param", "::mlir::ModuleOp"> {
  let summary = "Process concrete 'always_inline' operations and heuristics";
  let description = [{
    Replaces calls of generators marked for inlining by copies of their
    bodies, callees first, so that a body is copied only once its own
    inlining is done. Generators on a cycle of calls keep the calls within
    the cycle.
  }];
  let options = [
    Option<"nodebugOnly", "nodebug-only", "bool", /*default=*/"false",
           "If true, only `always_inline_no_debug` functions are inlined.">,
    Option<"optimizationLevel", "optimization-level", "unsigned",
           /*default=*/"1", "Specify the compilation optimization level.">,
    Option<"updateDebugInfo", "update-debug-info", "bool", /*default=*/"true",
           "If true, debug info of inlined functions are updated "
           "accordingly.">,
  ];
  let dependentDialects = [
    "::Q::QDialect", "::Q::BROX::BROXDialect", "::Q::HLCF::HLCFDialect",
    "::Q::DebugInfo::DebugInfoDialect",
  ];
}

def UpdateMaterialization : Pass<"update-materialization"> {
  let summary = "Adjust materialized comptime values for their runtime home.";
  let description = [{
    A compile-time value whose interpreter image points into itself is
    stored with null in each self-pointer, and code after each store of it
    writes the address of its run-time home plus the target offset into
    those slots. Values used other than by being stored, and values with
    several images that point into themselves, are left alone.
  }];
  let constructor = "::Q::BROX::createUpdateMaterialization()";
  let dependentDialects = ["::Q::BROX::POP::POPDialect",
                           "::mlir::index::IndexDialect"];
}

def BROXVerifierPass : Pass<"brox-verifier"> {
  let summary = "Verify correctness of the IR";
  let description = [{
    Reports SIMD types whose length is not a power of two from 1 to 2^15
    and runs MLIR's verifier on each operation of the system's dialects,
    stopping after the tenth problem; fails when it found any. Nothing is
    changed.
  }];
  let options = [
    Option<"useMlirVerifierOnly", "use-mlir-verifier-only", "bool",
           /*default=*/"false", "Only run MLIR verifier.">,
  ];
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

def SCCP : Pass<"sccp"> {
  let summary = "BROX sparse conditional constant propagation pass";
  let description = [{
    Finds the values that always hold one constant, entering only the
    branches of `hlcf.if` and `hlcf.switch` that the known operands allow
    and following loops iteration by iteration for a few iterations, then
    replaces them with materialised constants and erases the operations
    left dead. No region may hold more than one block.
  }];
  let constructor = "::Q::BROX::createSCCP()";
  let dependentDialects = ["::Q::HLCF::HLCFDialect"];
}

def SimplifyCF : Pass<"simplify-cf", "::Q::BROX::FuncOp"> {
  let summary = "Simplify control flow constructs";
  let description = [{
    Replaces an `hlcf.loop` whose body runs at most once by its body, and a
    `lit.try` whose try region never raises (and that has no finally code)
    by its try and else regions.
  }];
  let constructor = "::Q::BROX::createSimplifyCF()";
  let statistics = [
    Statistic<"numErasedLoops", "num-erased-loops",
              "the number of trivial loops erased">,
    Statistic<"numErasedTry", "num-erased-try",
              "the number of trivial try erased">,
  ];
}

def HoistTrivialInvariants : Pass<"hoist-trivial-invariants"> {
  let summary = "Hoist trivial invariant operations out of regions";
  let description = [{
    Moves the pure operations without regions of the regions of `hlcf.loop`,
    `hlcf.if` and `lit.try` to the highest point of the function where all
    their operands are available, but never out of an `hlcf.if` that they
    do not leave a loop with: there they go no higher than the start of the
    branch. Runs on function-like operations and the function-like
    operations nested in them.
  }];
  let constructor = "::Q::BROX::createHoistTrivialInvariants()";
  let statistics = [
    Statistic<"numHoisted", "num-hoisted", "the number of operations hoisted">,
  ];
}

// Interprocedural clean-ups of arguments and parameter expressions.

def ApplyInliner : Pass<"apply-inliner", "::mlir::ModuleOp"> {
  let summary = "Inline trivial 'apply' operators in parameter expressions.";
  let description = [{
    Replaces every `apply` and `apply_result_slot` parameter expression
    whose callee is a generator that returns its only argument, stores its
    first argument into its result slot and returns None, or returns a
    constant, by that argument or constant, and records the equivalent
    generator value as the generator's `inlinedForm`.
  }];
  let constructor = "::Q::BROX::createApplyInliner()";
}

def ArgPromotion : Pass<"arg-promotion", "::mlir::ModuleOp"> {
  let summary = "promotion of in-memory arguments";
  let description = [{
    Passes by value the in-memory arguments of the module's functions that
    are only loaded from and stored to (through projections) or passed on
    to other such arguments, and whose pointee is small; what the callee
    writes through them comes back as extra results that the callers store.
    Functions are analysed callees first; exported functions and functions
    used other than by calls keep their signatures.
  }];
  let constructor = "::Q::BROX::createArgPromotion()";
  let dependentDialects = ["::Q::QDialect", "::Q::BROX::POP::POPDialect"];
  let options = [
    Option<"memToRegSizeLimit", "mem-to-reg-size-limit", "uint32_t", "256",
           "The maximum argument size to promote, in bytes.">,
  ];
}

def DeadArgumentElimination
    : Pass<"dead-argument-elimination", "::mlir::ModuleOp"> {
  let summary = "BROX dead argument elimination`";
  let description = [{
    Removes from every function that only `brox.call` operations call the
    arguments whose values cannot influence anything observable, following
    them through side-effect-free operations and into the parameters of
    the functions they are passed to, and drops the matching operands of
    every call. Results are never removed.
  }];
  let constructor = "::Q::BROX::createDeadArgumentElimination()";
  let dependentDialects = ["::Q::QDialect"];
}

def RemoveUnusedParams : Pass<"remove-unused-params", "::mlir::ModuleOp"> {
  let summary = "Rewrites functions to remove unused args & params";
  let description = [{
    Gives every generator that other generators call, and whose body leaves
    some arguments or input parameters unused, a private copy without them
    (named with the suffix `_REMOVED_ARG`), and makes those calls call the
    copy. Generators are visited callees first.
  }];
  let constructor = "::Q::BROX::createRemoveUnusedParams()";
}

// Counted loops: raising open loops to `hlcf.for` and unrolling them.

def RaiseForLoops : Pass<"raise-for-loops", "::Q::BROX::FuncOp"> {
  let summary = "raise hlcf.for loops.";
  let description = [{
    Rewrites every `hlcf.loop` of a function that is a counted loop, inner
    loops first, into an `hlcf.for`: one break, in a branch of an `hlcf.if`
    on a signed comparison of an induction argument with a loop-invariant
    bound, and one continue that advances that argument by a loop-invariant
    step. Loops that do not fit are left as they are; with the debug type
    `raise-for-loops` each gets a warning that says why.
  }];
  let constructor = "::Q::BROX::createRaiseForLoops()";
  let dependentDialects = ["::Q::HLCF::HLCFDialect"];
}

def LoopUnrolling : Pass<"loop-unrolling", "::Q::BROX::FuncOp"> {
  let summary = "unroll loops";
  let description = [{
    Unrolls the `hlcf.for` loops whose trip count is a constant, inner loops
    first: by the loop's unroll factor (a loop with N copies of the body per
    iteration, then the remaining iterations copied in place), fully when
    the loop asks for it, and fully without a request when the trip count is
    below 2, when all the copies make at most 64 operations, or when the
    optimization level is above 3 (never at level 0). No unrolling makes
    more than 65536 operations; a full unrolling refused for that is warned
    about.
  }];
  let constructor = "::Q::BROX::createLoopUnrolling()";
  let dependentDialects = ["::Q::HLCF::HLCFDialect"];
  let options = [
    Option<"optimizationLevel", "optimization-level", "unsigned",
           /*default=*/"3", "The compilation optimization level.">,
  ];
}

// Closures and the values they capture before and after elaboration.

def OutlineClosures : Pass<"outline-closures", "::mlir::ModuleOp"> {
  let summary = "Outlines region parameters into explicit closures.";
  let description = [{
    Gives every `brox.param.declare.region` of a top-level generator a
    generator of its own, placed before it, whose leading input parameters
    are the enclosing parameters the region uses. The SSA values the region
    takes from the enclosing body travel through compiler globals: stored
    just before the declaration, loaded at the top of the new body. The
    region parameter becomes a `brox.param.declare` of the new generator,
    bound to the enclosing parameters.
  }];
  let dependentDialects = ["::Q::BROX::BROXDialect",
                           "::Q::BROX::POP::POPDialect"];
  let options = [
    Option<"debugBuild", "debug-build", "bool", /*default=*/"false",
           "Whether to check locations for parameter uses.">,
  ];
}

def ResolveCompilerPromises
    : Pass<"resolve-compiler-promises", "::mlir::ModuleOp"> {
  let summary = "reverse callgraph specialization to resolve promises";
  let description = [{
    Turns the compiler globals that functions read into values: a load that
    a store of the same name dominates takes the stored value, and the
    remaining loads of a `capturing` function become arguments of it, which
    every call of the function passes, callees before callers. Afterwards
    no function stores a compiler global.
  }];
  let dependentDialects = ["::Q::QDialect", "::mlir::index::IndexDialect",
                           "::mlir::ub::UBDialect"];
}

def StackReuse : Pass<"stack-reuse", "::Q::BROX::FuncOp"> {
  let summary = "Elide redundant stack values.";
  let description = [{
    Tracks in program order which value each stack slot holds whose address
    stays within the function's structured control flow. A load from a slot
    whose value a dominating, still live slot of the same type already holds
    reads that slot; a slot left without loads is erased with its stores and
    address derivations, and its lifetime markers lose its name. With a
    target, a constant array of at least 1024 bytes stored whole into slots
    that are otherwise only read becomes one `pop.global_constant` that the
    reads use.
  }];
  let constructor = "::Q::BROX::createStackReuse()";
  let statistics = [
    Statistic<"numElidedVars", "num-elided-vars",
              "the number of stack allocations elided">,
    Statistic<"numErasedOps", "num-erased-ops",
              "the number of operations erased, including stack allocations">,
  ];
}

def SynthesizeDebugInfo : Pass<"synth-debuginfo", "::mlir::ModuleOp"> {
  let summary = "Synthesize debuginfo from IR locations";
  let description = [{
    Gives the module a compile unit, each `brox.func` of its body a
    subprogram named after its demangled symbol with a signature of
    placeholder types, and the operations of each body locations scoped to
    the subprogram and to lexical blocks of their nested regions, all from
    the file/line/column locations the IR carries. A function without such
    a location is left without a subprogram.
  }];
  let dependentDialects = ["::Q::DebugInfo::DebugInfoDialect"];
  let options = [
    Option<"debugInfoLanguage", "debug-info-language",
           "::llvm::dwarf::SourceLanguage",
           /*default=*/"static_cast<::llvm::dwarf::SourceLanguage>("
                       "::Q::DebugInfo::kDwarfLanguageZarn)",
           "The DWARF language to specify in the debug info, either `C` or "
           "`Zarn`. Defaults to `Zarn`.",
           [{::llvm::cl::values(
             clEnumValN(::llvm::dwarf::DW_LANG_C, "C", "C language."),
             clEnumValN(static_cast<::llvm::dwarf::SourceLanguage>(
                            ::Q::DebugInfo::kDwarfLanguageZarn),
                        "Zarn", "Zarn language"))}]>,
  ];
}

// Coroutines of asynchronous functions.

def LowerAsyncFunctions : Pass<"lower-async-functions", "::mlir::ModuleOp"> {
  let summary = "Lower `async` functions and closures.";
  let description = [{
    Replaces every asynchronous function that is invoked by a resume
    function over a heap frame and, by how it is invoked, a hot ramp (which
    runs the code before the first suspension in its caller's call), a cold
    ramp (which only allocates and fills the frame), or both. Values that
    live across a suspension are kept in frame slots. Coroutine handles
    become pointers to the frame header, and the coroutine operations that
    use them become calls, loads, stores and frees.
  }];
  let constructor = "::Q::BROX::createLowerAsyncFunctions()";
  let dependentDialects = ["::Q::BROX::POP::POPDialect",
                           "::Q::BROX::BROXDialect",
                           "::mlir::index::IndexDialect",
                           "::mlir::ub::UBDialect"];
}

#endif // BROX_TRANSFORMS_PASSES_TD
