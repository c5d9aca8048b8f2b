//===- Passes.td - Passes of the lowering to LLVM ----------*- tablegen -*-===//

#ifndef DIALECT_BROX_TOLLVM_PASSES_TD
#define DIALECT_BROX_TOLLVM_PASSES_TD

include "mlir/Pass/PassBase.td"

def LowerControlFlow : Pass<"lower-control-flow"> {
  let summary = "Lower structured control flow to LLVM and CFGs.";
  let description = [{
    Replaces every nest of `hlcf` nodes, whose other operations are already
    in the LLVM dialect, by blocks joined with LLVM branches. Values cross
    the new block boundaries through `builtin.unrealized_conversion_cast`.
  }];
  let constructor = "::Q::BROX::createLowerControlFlow()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
  let options = [
    Option<"forwardEmptyArms", "forward-empty-arms", "bool",
           /*default=*/"false",
           "Branch past an if's region that does nothing but leave">,
  ];
}

def LegalizePOPOperations : Pass<"legalize-pop-operations"> {
  let summary = "Legalize `pop` operations";
  let description = [{
    Rewrites the `pop` operations on element types the target cannot compute
    on or convert between directly: arithmetic runs in a wider supported
    float type between casts, and a cast without a direct conversion becomes
    a chain of casts through wider intermediate types.
  }];
  let constructor = "::Q::BROX::createLegalizePOPOperations()";
  let dependentDialects = ["::Q::BROX::POP::POPDialect"];
}

def LowerRuntimeClosures : Pass<"lower-runtime-closures", "::mlir::ModuleOp"> {
  let summary = "Lowers closure types into struct of two pointers";
  let description = [{
    Rewrites `brox.create_closure` and `brox.call_indirect` inside LLVM
    functions. A capturing closure becomes a pair of a generated wrapper
    function and a context record in a stack slot of the creating function;
    one that captures nothing is the address of its callee. Calls through
    function values become indirect LLVM calls, those of the C convention
    with the target's C ABI.
  }];
  let constructor = "::Q::BROX::createLowerRuntimeClosures()";
  let dependentDialects = ["::Q::BROX::BROXDialect",
                           "::Q::BROX::POP::POPDialect",
                           "::mlir::LLVM::LLVMDialect"];
}

def LowerPOPToLLVM : Pass<"lower-pop-to-llvm"> {
  let summary = "Lower the `pop` dialect to the `llvm` dialect.";
  let description = [{
    Rewrites, inside one function whose control flow is still structured,
    every `pop` and `index` operation, and every `ub.poison`, into the LLVM
    dialect, but for the operations that create or name module-level
    symbols, which the module-level pop lowering has lowered before, and
    those a target claims for it. Each pass instance builds the patterns of
    a target once, for every function of that target it lowers.
  }];
  let constructor = "::Q::BROX::createLowerPOPToLLVM()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

def LowerBROXToLLVM : Pass<"lower-brox-to-llvm", "::mlir::ModuleOp"> {
  let summary = "Lower the `brox` dialect to the `llvm` dialect.";
  let description = [{
    Rewrites the functions, calls, returns, struct values, source locations
    and compile-time constants of the `brox` dialect into the `llvm` dialect
    and converts the types inside debug-info operations. The module gets the
    target's triple, data layout and ABI flag; functions of the C calling
    convention are rewritten to the target's C ABI afterwards. `pop`
    operations, `brox.call_indirect` and `brox.create_closure` stay for the
    passes that follow.
  }];
  let options = [
    Option<"globalCtorFnName", "global-ctor-fn-name", "std::string",
           /*default=*/"\"broxGlobalCtor\"",
           "The name of the global init function in JIT mode.">,
    Option<"globalDtorFnName", "global-dtor-fn-name", "std::string",
           /*default=*/"\"broxGlobalDtor\"",
           "The name of the global deinit function in JIT mode.">,
  ];
  let dependentDialects = ["::Q::QDialect", "::mlir::LLVM::LLVMDialect",
                           "::mlir::NVVM::NVVMDialect",
                           "::mlir::ROCDL::ROCDLDialect",
                           "::mlir::index::IndexDialect",
                           "::mlir::ub::UBDialect",
                           "::Q::DebugInfo::DebugInfoDialect",
                           "::Q::HLCF::HLCFDialect"];
}

def LowerGlobalPOPToLLVM : Pass<"lower-global-pop-to-llvm", "::mlir::ModuleOp"> {
  let summary = "Lower global `pop` dialect operations to the `llvm` dialect.";
  let description = [{
    Rewrites the `pop` operations whose lowering creates or names a
    module-level symbol: global allocations, constant globals and external
    pointer symbols, aligned heap allocation and release, no-alias casts
    and calls of C functions by name, in the target's C-ABI form. Every
    symbol goes through the module's symbol table. Compile-time global
    accesses left in the module make the pass fail.
  }];
  let constructor = "::Q::BROX::createLowerGlobalPOPToLLVM()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

def LowerSuspensionPoints
    : Pass<"lower-suspension-points", "::mlir::LLVM::LLVMFuncOp"> {
  let summary = "Lower suspension points in resume functions";
  let description = [{
    In a function with a `coroutineType` (a resume function), each
    `co.suspend` becomes its body ended by a return and a resume block,
    reached from a new entry block through a switch on the resume index of
    the continuation record; `co.resume_index` numbers the cases, 0 enters
    the old entry block and any other index traps. The function's own
    returns first tail-call the record's completion callback. In every
    function, stack slots of constant size move to the entry block.
  }];
  let constructor = "::Q::BROX::createLowerSuspensionPoints()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

def SetFastMathFlags : Pass<"set-fastmath"> {
  let summary = "Apply the `-fp-mode` fast-math policy to `pop.mul`/`add`/`sub`.";
  let description = [{
    Without contraction, clears the `contract` fast-math flag of every
    `pop.add`, `pop.sub` and `pop.mul`, so that no multiplication and
    addition are fused into a fused multiply-add. With contraction, changes
    nothing. `pop.fma` and intrinsic calls keep their flags.
  }];
  let options = [
    Option<"contract", "contract", "bool", /*default=*/"true",
           "Keep FP contraction (fuse `a + b*c` into an FMA).">,
  ];
  let dependentDialects = ["::Q::BROX::POP::POPDialect"];
}

#endif // DIALECT_BROX_TOLLVM_PASSES_TD
