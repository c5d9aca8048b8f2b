//===- LITControlOps.td - Exits and try of lit -------------*- tablegen -*-===//
//
// The statements that leave a block early (`lit.return`, `lit.raise`,
// `lit.break`, `lit.continue`), the error exit of a raising function
// (`lit.error_return`), the `try` statement with its two terminators, and
// the placeholder of an inline region statement. The markers are not
// terminators: the semantic control-flow lowering replaces them and reports
// the code after them. The hand-written parts live in
// Dialect/lib/LIT/IR/LITControlOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITCONTROLOPS_TD
#define DIALECT_LIT_IR_LITCONTROLOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"

//===----------------------------------------------------------------------===//
// Statement markers
//===----------------------------------------------------------------------===//

def LIT_BreakOp : LIT_Op<"break"> {
  let summary = "A `break` statement";
  let assemblyFormat = "attr-dict";
}

def LIT_ContinueOp : LIT_Op<"continue"> {
  let summary = "A `continue` statement";
  let assemblyFormat = "attr-dict";
}

def LIT_RaiseOp : LIT_Op<"raise"> {
  let summary = "A `raise` statement";
  let description = [{
    The raised error is already stored in the error variable of the handler
    that receives it: the try region of an enclosing `lit.try`, or the error
    slot of a raising function.
  }];
  let assemblyFormat = "attr-dict";
  let hasVerifier = 1;
}

def LIT_ReturnOp : LIT_Op<"return"> {
  let summary = "A `return` statement of a `lit.fn`";
  let arguments = (ins Variadic<BROX_NonTokenType>:$operands);
  let assemblyFormat = "$operands attr-dict (`:` type($operands)^)?";
  let builders = [OpBuilder<(ins "::mlir::ValueRange":$values), [{
    $_state.addOperands(values);
  }]>];
  let skipDefaultBuilders = 1;
  let hasVerifier = 1;
}

def LIT_ErrorReturnOp : LIT_Op<"error_return", [
    Terminator, ReturnLike,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let summary = "Leaves the enclosing `lit.fn` with an error";
  let description = [{
    Written by the semantic control-flow lowering for a raise that leaves a
    raising function; the operand is the error value.
  }];
  let arguments = (ins BROX_NonTokenType:$operand);
  let assemblyFormat = "$operand attr-dict `:` type($operand)";
  let builders = [OpBuilder<(ins "::mlir::Value":$error), [{
    $_state.addOperands(error);
  }]>];
  let skipDefaultBuilders = 1;
  let hasVerifier = 1;
}

//===----------------------------------------------------------------------===//
// lit.try
//===----------------------------------------------------------------------===//

def LIT_TryOp : LIT_Op<"try", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>,
    InterpreterDelegate]> {
  let summary = "A `try` statement";
  let description = [{
    Region 0 is the try body, 1 the except handler, 2 the else part, and
    every further region a finally body. The front end builds it with one
    finally region and without a label; the semantic control-flow lowering
    labels it, removes the finally regions and turns the raises it catches
    into `lit.try.raise` with its label.
  }];
  let arguments = (ins OptionalAttr<StrAttr>:$label,
                       DefaultValuedOptionalAttr<BoolAttr, "false">
                           :$suppressWarnings,
                       Optional<LIT_RefTypeConstraint>:$err);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$tryRegion,
                        SizedRegion<1>:$exceptRegion,
                        SizedRegion<1>:$elseRegion,
                        VariadicRegion<SizedRegion<1>>:$finallyRegions);
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::StringAttr":$label, "::mlir::Value":$err,
                   "bool":$suppressWarnings,
                   "unsigned":$numFinallyRegions)>,
    OpBuilder<(ins "::mlir::Value":$err, "bool":$suppressWarnings), [{
      build($_builder, $_state, {}, {}, err, suppressWarnings, 1);
    }]>
  ];
  let skipDefaultBuilders = 1;
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Region 3, the first finally region; the op must have one.
    ::mlir::Region &getFinallyRegion();
    /// Whether the first finally region only yields; true without a
    /// finally region.
    bool hasTrivialFinally();

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

def LIT_TryYieldOp : LIT_Op<"try.yield", [
    HasParent<"::Q::BROX::LIT::TryOp">, Pure, Terminator,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>,
    InterpreterDelegate]> {
  let summary = "Ends a region of a `lit.try`";
  let description = [{
    From the try body control continues in the else region; from the
    except or else region it leaves the `lit.try`, the operands becoming its
    results. A finally region has no target: the lowering removes it.
  }];
  let arguments = (ins Variadic<BROX_NonTokenType>:$operands);
  let assemblyFormat = "($operands^ `:` type($operands))? attr-dict";
  let builders = [OpBuilder<(ins), [{ (void)$_state; }]>];
  let skipDefaultBuilders = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

def LIT_TryRaiseOp : LIT_Op<"try.raise", [
    Terminator,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>,
    InterpreterDelegate]> {
  let summary = "Enters the except region of the `lit.try` with a label";
  let arguments = (ins StrAttr:$label,
                       Variadic<BROX_NonTokenType>:$operands);
  let assemblyFormat = "$label ($operands^ `:` type($operands))? attr-dict";
  let builders = [OpBuilder<(ins "::mlir::StringAttr":$label), [{
    $_state.getOrAddProperties<Properties>().label = label;
  }]>];
  let skipDefaultBuilders = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

//===----------------------------------------------------------------------===//
// lit.unbound_region
//===----------------------------------------------------------------------===//

def LIT_UnboundRegionOp : LIT_Op<"unbound_region"> {
  let summary = "The statements of an inline region statement being parsed";
  let description = [{
    The statement parser holds the region here while it builds it and
    erases the placeholder before the module is verified; it is never valid.
  }];
  let regions = (region SizedRegion<1>:$region);
  let builders = [OpBuilder<(ins), [{ (void)$_state.addRegion(); }]>];
  let skipDefaultBuilders = 1;
  let hasVerifier = 1;
}

#endif // DIALECT_LIT_IR_LITCONTROLOPS_TD
