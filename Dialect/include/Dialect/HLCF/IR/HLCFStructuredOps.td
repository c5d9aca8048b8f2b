//===- HLCFStructuredOps.td - Branches and open loops -------*- tablegen -*-===//
//
// `hlcf.if` and the `hlcf.yield` that ends the regions of the branching
// operations; `hlcf.loop` with the `hlcf.break` and `hlcf.continue` that
// leave and restart it. Their code is in HLCFOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFSTRUCTUREDOPS_TD
#define BROX_HLCFDIALECT_HLCFSTRUCTUREDOPS_TD

include "Dialect/HLCF/IR/HLCFBase.td"
include "Dialect/HLCF/IR/HLCFAttrs.td"
include "Dialect/HLCF/IR/HLCFInterfaces.td"
include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

// A condition: a scalar of bool once sugar is stripped from its type.
def HLCF_ScalarBool
    : Type<CPred<"::Q::HLCF::isScalarBoolType($_self)">, "!brox.scalar<bool>">;

// The unroll request of a loop: the dialect's own attribute, or a typed
// attribute of which integers carry a level.
def HLCF_UnrollLevel
    : AnyAttrOf<[HLCF_UnrollLevelAttr, TypedAttrInterface]>;

// `hlcf.yield` ends a region of `hlcf.if`, `hlcf.switch` or `hlcf.elif`. The
// check is by name so that it does not tie this group to the classes of the
// multi-way branches; it runs where a parent check runs, before the operand
// checks.
def HLCF_YieldParent : NativeOpTrait<"YieldParent">, StructuralOpTrait {
  let cppNamespace = "::Q::HLCF";
}

def HLCF_IfOp : HLCF_Op<"if", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>,
    InterpreterDelegate]> {
  let summary = "two-way branch on a condition";
  let description = [{
    Runs the then region when the condition holds, else the else region.
    The values that the `hlcf.yield` ending the region taken forwards become
    the results.

    ```mlir
    %r = hlcf.if %cond -> i64 {
      hlcf.yield %a : i64
    } else {
      hlcf.yield %b : i64
    }
    ```
  }];
  let arguments = (ins HLCF_ScalarBool:$cond);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$thenRegion, SizedRegion<1>:$elseRegion);
  let hasCustomAssemblyFormat = 1;
  let hasCanonicalizer = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::Value":$cond)>,
    OpBuilder<(ins "::mlir::Value":$cond), [{
      build($_builder, $_state, ::mlir::TypeRange(), cond);
    }]>,
  ];
  let extraClassDeclaration = [{
    ::mlir::Block *getThenBlock();
    ::mlir::Block *getElseBlock();
    ::mlir::Operation *getThenTerminator();
    ::mlir::Operation *getElseTerminator();
    /// Builders at the end of the region's block, after every operation in
    /// it; the region must hold a block.
    ::mlir::OpBuilder getThenBodyBuilder();
    ::mlir::OpBuilder getElseBodyBuilder();

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

def HLCF_YieldOp : HLCF_Op<"yield", [
    HLCF_YieldParent, Pure, InterpreterDelegate, ForwardsInterpreterValues,
    Terminator,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let summary = "ends a branch region, forwarding the results";
  let arguments = (ins Variadic<HLCF_NonTokenType>:$values);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    OpBuilder<(ins), [{ build($_builder, $_state, ::mlir::ValueRange()); }]>,
  ];
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

def HLCF_LoopOp : HLCF_Op<"loop", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>,
    InterpreterDelegate, ForwardsInterpreterValues]> {
  let summary = "loop left by break and restarted by continue";
  let description = [{
    The body's block arguments are the loop-carried values of the current
    iteration. An `hlcf.continue` starts the next iteration with its values,
    an `hlcf.break` leaves the loop with its values as the results. An exit
    serves the innermost loop, or the innermost one with its label.

    ```mlir
    %r = hlcf.loop "outer" (%i = %c0 : index) -> index {
      hlcf.break %i : index
    }
    ```
  }];
  let arguments = (ins Variadic<HLCF_NonTokenType>:$initValues,
                       OptionalAttr<StrAttr>:$label,
                       OptionalAttr<HLCF_UnrollLevel>:$unrollLevel);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$body);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizer = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::ValueRange":$initValues,
                   "::mlir::StringAttr":$label), [{
      build($_builder, $_state, resultTypes, initValues, label,
            ::mlir::Attribute());
    }]>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::StringAttr":$label), [{
      build($_builder, $_state, resultTypes, ::mlir::ValueRange(), label,
            ::mlir::Attribute());
    }]>,
    OpBuilder<(ins "::mlir::Attribute":$unrollLevel), [{
      build($_builder, $_state, ::mlir::TypeRange(), ::mlir::ValueRange(),
            ::mlir::StringAttr(), unrollLevel);
    }]>,
  ];
  let extraClassDeclaration = [{
    /// The unroll request as a level: 0 none, -1 full, N > 0 a factor.
    /// Integer attributes give their low 32 bits; anything else gives 0.
    ::Q::HLCF::UnrollLevel getUnrollLevelValue();

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

class HLCF_LoopExitOp<string mnemonic, list<Trait> traits = []>
    : HLCF_Op<mnemonic, !listconcat(traits, [
        InterpreterDelegate, ForwardsInterpreterValues, Terminator,
        DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                                  ["isParentNode", "getBranchTargets"]>])> {
  let arguments = (ins Variadic<HLCF_NonTokenType>:$operands,
                       OptionalAttr<StrAttr>:$label);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

def HLCF_BreakOp : HLCF_LoopExitOp<"break", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    DeclareOpInterfaceMethods<ConditionallySpeculatable>]> {
  let summary = "leaves a loop with its results";
}

def HLCF_ContinueOp : HLCF_LoopExitOp<"continue"> {
  let summary = "starts the next iteration of a loop";
}

#endif // BROX_HLCFDIALECT_HLCFSTRUCTUREDOPS_TD
