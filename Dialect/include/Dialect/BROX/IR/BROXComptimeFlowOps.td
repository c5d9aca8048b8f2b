//===- BROXComptimeFlowOps.td -------------------------------*- tablegen -*-===//
//
// Compile-time control flow: brox.param.if, brox.param.yield, brox.param.for
// and its terminators brox.param.for.break, brox.param.for.continue and
// brox.param.for.goto.else. They exist only in parametric IR and describe
// where control goes through the structured control-flow interfaces alone.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXCOMPTIMEFLOWOPS_TD
#define BROX_BROXDIALECT_BROXCOMPTIMEFLOWOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

//===----------------------------------------------------------------------===//
// Property constraints
//===----------------------------------------------------------------------===//

// The compile-time interpreter hooks of an operation that exists only in
// parametric IR: the concrete one refuses to run it.
defvar BROX_ComptimeFlowHooks = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
}];

//===----------------------------------------------------------------------===//
// brox.param.if
//===----------------------------------------------------------------------===//

def BROX_ParamIfOp : BROX_Op<"param.if", [
    DeclareOpInterfaceMethods<BROX_DeclInterface>,
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments",
                               "insertVariants"]>,
    InterpreterDelegate,
    DeclareOpInterfaceMethods<BROX_ParamOpInterface,
                              ["isImplicitlyParametric",
                               "collectParameterUsesBelow"]>]> {
  let summary = "Compile-time if on a parameter value";
  let description = [{
    Runs `thenRegion` when the condition, a parameter value of the scalar
    bool type, is true and `elseRegion` when it is false. The
    `brox.param.yield` that ends the region taken hands its operands to the
    results. Both regions count as entries until the condition is known.

    ```mlir
    %r = brox.param.if <#brox.simd<true> : !brox.scalar<bool>> -> i1 {
      brox.param.yield %a : i1
    } else {
      brox.param.yield %b : i1
    }
    ```
  }];
  let arguments = (ins BROX_TypedAttrOf<BROX_ScalarBoolType>:$cond,
                       UnitAttr:$thenIsolated,
                       UnitAttr:$elseIsolated);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$thenRegion,
                        SizedRegion<1>:$elseRegion);
  let hasCustomAssemblyFormat = 1;
  let hasCanonicalizeMethod = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$cond), [{
      build($_builder, $_state, ::mlir::TypeRange(), cond,
            /*thenIsolated=*/false, /*elseIsolated=*/false);
    }]>,
  ];
  let extraClassDeclaration = BROX_ComptimeFlowHooks;
}

//===----------------------------------------------------------------------===//
// brox.param.for
//===----------------------------------------------------------------------===//

def BROX_ParamForOp : BROX_Op<"param.for", [
    DeclareOpInterfaceMethods<BROX_DeclInterface>,
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>,
    DeclareOpInterfaceMethods<BROX_ParamOpInterface,
                              ["isImplicitlyParametric",
                               "collectParameterUsesBelow"]>,
    InterpreterDelegate]> {
  let summary = "Compile-time loop over a parameter iterator";
  let description = [{
    Walks a compile-time iterator: `initial` is its first value, `hasNext`
    and `getNextIter` are the function values that test and advance it, and
    `paramDecl` names the current iterator inside the regions. The operands
    are the initial loop-carried values, which the body's entry block
    receives; `brox.param.for.continue` starts the next iteration,
    `brox.param.for.break` leaves the loop with its results and
    `brox.param.for.goto.else` passes to `elseRegion`, which ends with
    `brox.param.yield`.
  }];
  let arguments = (ins TypedAttrInterface:$initial,
                       BROX_FuncValueAttr:$hasNext,
                       BROX_FuncValueAttr:$getNextIter,
                       BROX_ParamDeclProp:$paramDecl,
                       Variadic<BROX_NonTokenType>:$operands,
                       UnitAttr:$bodyIsolated,
                       UnitAttr:$elseIsolated);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$body, SizedRegion<1>:$elseRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasRegionVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$initial, "::mlir::TypedAttr":$hasNext,
                   "::mlir::TypedAttr":$getNextIter,
                   "::Q::BROX::ParamDeclAttr":$paramDecl), [{
      build($_builder, $_state, ::mlir::TypeRange(), initial, hasNext,
            getNextIter, paramDecl, ::mlir::ValueRange(),
            /*bodyIsolated=*/false, /*elseIsolated=*/false);
    }]>,
  ];
  let extraClassDeclaration = BROX_ComptimeFlowHooks;
}

//===----------------------------------------------------------------------===//
// Terminators of brox.param.for
//===----------------------------------------------------------------------===//

// `methods` are the control-flow terminator methods the op answers itself.
class BROX_ParamForExitOp<string mnemonic, list<string> methods,
                          list<Trait> traits = []>
    : BROX_Op<mnemonic, !listconcat([
        Terminator,
        DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                                  !listconcat(["isParentNode",
                                               "getBranchTargets"],
                                              methods)>],
        traits)>;

class BROX_ParamForValueExitOp<string mnemonic>
    : BROX_ParamForExitOp<mnemonic, [], [InterpreterDelegate]> {
  let arguments = (ins Variadic<BROX_NonTokenType>:$operands);
  let builders = [OpBuilder<(ins), [{
    build($_builder, $_state, ::mlir::ValueRange());
  }]>];
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
  let extraClassDeclaration = BROX_ComptimeFlowHooks;
}

def BROX_ParamForContinueOp : BROX_ParamForValueExitOp<"param.for.continue"> {
  let summary = "Starts the next iteration of a compile-time loop";
  let description = [{
    Passes its operands to the entry of the body of the innermost enclosing
    `brox.param.for` as the loop values of the next iteration.
  }];
}

def BROX_ParamForBreakOp : BROX_ParamForValueExitOp<"param.for.break"> {
  let summary = "Leaves a compile-time loop with its results";
  let description = [{
    Leaves the innermost enclosing `brox.param.for`; the operands become
    the loop's results.
  }];
}

def BROX_ParamForGotoElseOp
    : BROX_ParamForExitOp<"param.for.goto.else", ["insertVariants"]> {
  let summary = "Passes from a compile-time loop's body to its else region";
  let description = [{
    Leaves the body of the innermost enclosing `brox.param.for` for its
    `elseRegion`, passing no values. It is replaced by the else region's
    contents before values are promoted out of memory.
  }];
  let assemblyFormat = "attr-dict";
}

//===----------------------------------------------------------------------===//
// brox.param.yield
//===----------------------------------------------------------------------===//

def BROX_ParamYieldOp : BROX_Op<"param.yield", [
    ParentOneOf<["ParamIfOp", "ParamForOp"]>, Pure, Terminator,
    InterpreterDelegate,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let summary = "Ends a region of a compile-time if or loop with its results";
  let description = [{
    Hands its operands to the end of the enclosing `brox.param.if` or
    `brox.param.for`, where they become that op's results.
  }];
  let arguments = (ins Variadic<BROX_NonTokenType>:$operands);
  let builders = [OpBuilder<(ins), [{
    build($_builder, $_state, ::mlir::ValueRange());
  }]>];
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
  let extraClassDeclaration = BROX_ComptimeFlowHooks;
}

#endif // BROX_BROXDIALECT_BROXCOMPTIMEFLOWOPS_TD
