//===- Passes.td - Passes of the elaborator's layer --------*- tablegen -*-===//

#ifndef BROX_ELABORATOR_PASSES_TD
#define BROX_ELABORATOR_PASSES_TD

include "mlir/Pass/PassBase.td"

def TargetSpecificLLVMLowering
    : Pass<"target-specific-llvm-lowering", "::mlir::ModuleOp"> {
  let summary = "Apply target-contributed late MLIR passes on LLVM-dialect IR.";
  let description = [{
    Looks up the target lowering of the module's target triple and runs the
    passes it contributes on the module, which is in the LLVM dialect by
    then. A module without a target, or whose triple has no lowering in this
    build, is left as it is.
  }];
  let constructor = "::Q::BROX::createTargetSpecificLLVMLowering()";
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
}

#endif // BROX_ELABORATOR_PASSES_TD
