//===- Passes.td - Lowering debug information to LLVM ------*- tablegen -*-===//

#ifndef SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_PASSES_TD
#define SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_PASSES_TD

include "mlir/Pass/PassBase.td"

def DebugInfoToLLVM : Pass<"convert-debuginfo-to-llvm", "::mlir::ModuleOp"> {
  let summary = "Lower the `debuginfo` dialect to the `llvm` dialect.";
  let description = [{
    Replaces `debuginfo` operations by LLVM debug intrinsics and every
    debug-info attribute, in operations and in locations, by the LLVM
    dialect's debug metadata, so that the translation to LLVM IR emits DWARF.
  }];
  let dependentDialects = ["::mlir::LLVM::LLVMDialect"];
  let options = [
    Option<"tradeoffPerf", "tradeoff-perf", "bool", /*default=*/"false",
           "If true, pass will attempt to maximally preserve debuginfo for "
           "variables at the expense of runtime performance.">
  ];
}

#endif // SUPPORT_DEBUGINFODIALECT_DEBUGINFOTOLLVM_PASSES_TD
