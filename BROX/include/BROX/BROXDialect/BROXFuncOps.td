//===- BROXFuncOps.td ---------------------------------------*- tablegen -*-===//
//
// brox.func, its terminators brox.return and brox.unreachable, and the
// queries brox.source_loc and brox.is_run_in_comptime_interpreter.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXFUNCOPS_TD
#define BROX_BROXDIALECT_BROXFUNCOPS_TD

include "BROX/BROXDialect/BROXOpBase.td"

def BROX_ReturnOp : BROX_Op<"return", [
    Terminator, ReturnLike, InterpreterDelegate,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let summary = "Leaves the enclosing function with its operands";
  let description = [{
    Ends a block of a function-like operation's body, possibly inside
    structured control flow, and hands the operands to the function's
    caller. Their types are the function's result types.
  }];
  let arguments = (ins Variadic<BROX_NonTokenType>:$operands);
  let builders = [OpBuilder<(ins), [{ build($_builder, $_state, {}); }]>];
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

#endif // BROX_BROXDIALECT_BROXFUNCOPS_TD
