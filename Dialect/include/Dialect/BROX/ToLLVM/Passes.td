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

#endif // DIALECT_BROX_TOLLVM_PASSES_TD
