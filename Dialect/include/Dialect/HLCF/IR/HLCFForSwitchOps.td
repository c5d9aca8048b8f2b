//===- HLCFForSwitchOps.td - Counted loops and multi-way branches -*- tablegen -*-===//
//
// `hlcf.for` with its yield, `hlcf.elif` with its condition yield, and
// `hlcf.switch`. Their code is in HLCFForSwitchOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFFORSWITCHOPS_TD
#define BROX_HLCFDIALECT_HLCFFORSWITCHOPS_TD

include "Dialect/HLCF/IR/HLCFStructuredOps.td"

//===----------------------------------------------------------------------===//
// Counted loops
//===----------------------------------------------------------------------===//

// The bounds, the step and the induction variable: index, or a scalar of
// index or of a signed integer. Sugar is not stripped.
def HLCF_LoopBoundType
    : Type<CPred<"::Q::HLCF::isLoopBoundType($_self)">,
           "index or !brox.scalar<signed integer> type">;

// The three properties of `hlcf.for`, each named as its constraint message
// names it.
class HLCF_ForProperty<string attrClass, string cppValueType, string text>
    : Attr<CPred<"::llvm::isa<" # attrClass # ">($_self)">, text> {
  let storageType = attrClass;
  let returnType = cppValueType;
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall = attrClass # "::get($_builder.getContext(), $0)";
}

def HLCF_ForCmpPredicateProp
    : HLCF_ForProperty<"::Q::HLCF::ForLoopBoundCmpPredicateAttr",
                       "::Q::HLCF::ForLoopBoundCmpPredicate",
                       "loop unroll bound compare predicate type">;
def HLCF_ForIndVarComputeProp
    : HLCF_ForProperty<"::Q::HLCF::ForLoopIndVarComputeAttr",
                       "::Q::HLCF::ForLoopIndVarCompute",
                       "loop unroll induction variable compute type">;
def HLCF_ForUnrollLevelProp
    : HLCF_ForProperty<"::Q::HLCF::UnrollLevelAttr", "::Q::HLCF::UnrollLevel",
                       "loop unroll level">;

def HLCF_ForOp : HLCF_Op<"for", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments",
                               "insertVariants", "insertArgumentToRegion"]>,
    InterpreterDelegate]> {
  let summary = "counted loop";
  let description = [{
    Runs its body while the induction variable, compared with the upper
    bound by the bound predicate, holds. The iteration values are the
    induction variable, the returned values (as many as the results) and
    the other carried values, in this order; the body's `hlcf.for.yield`
    hands over the next ones.

    ```mlir
    %r = hlcf.for [%lb to %ub step %c1 slt add] (%i = %lb : index, %acc = %a0 : i64) -> i64 {
      ...
      hlcf.for.yield [induction_var (%next : index)] [retvals (%acc2 : i64)] [iterargs ()]
    }
    ```
  }];
  let arguments = (ins HLCF_LoopBoundType:$lowerBound,
                       HLCF_LoopBoundType:$upperBound,
                       HLCF_LoopBoundType:$step,
                       Variadic<HLCF_NonTokenType>:$initValues,
                       HLCF_ForCmpPredicateProp:$cmpPredicateType,
                       HLCF_ForIndVarComputeProp:$indVarComputeType,
                       DefaultValuedAttr<HLCF_ForUnrollLevelProp, "0">:$unrollLevel);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$body);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizer = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::Value":$lowerBound, "::mlir::Value":$upperBound,
                   "::mlir::Value":$step, "::mlir::ValueRange":$initValues,
                   "::Q::HLCF::UnrollLevel":$unrollLevel,
                   "::Q::HLCF::ForLoopBoundCmpPredicate":$cmpPredicateType,
                   "::Q::HLCF::ForLoopIndVarCompute":$indVarComputeType)>,
  ];
  let extraClassDeclaration = [{
    /// The lower bound and the step when a constant operation defines them.
    std::optional<int64_t> getLowerBoundAsInt();
    std::optional<int64_t> getStepAsInt();
    /// How many times the body runs, when the bounds and the step are
    /// constants and the count is a number (see computeTripCount).
    std::optional<int64_t> getTripCount();
    bool isFullUnroll() { return getUnrollLevel() == UnrollLevelAttr::kFull; }
    /// The unroll factor, when the request is one.
    std::optional<UnrollLevel> getUnrollFactorN() {
      if (getUnrollLevel() > 0)
        return getUnrollLevel();
      return std::nullopt;
    }

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

def HLCF_ForYieldOp : HLCF_Op<"for.yield", [
    HasParent<"ForOp">, AttrSizedOperandSegments,
    InterpreterDelegate, Terminator,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets",
                               "insertVariants"]>]> {
  let summary = "ends the body of a counted loop";
  let description = [{
    Hands the next induction value, the returned values and the other
    carried values to the next iteration; when the loop ends, the returned
    values become its results.
  }];
  let arguments = (ins HLCF_LoopBoundType:$inductionVar,
                       Variadic<HLCF_NonTokenType>:$returnValues,
                       Variadic<HLCF_NonTokenType>:$otherIterValues);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

//===----------------------------------------------------------------------===//
// Multi-way branches
//===----------------------------------------------------------------------===//

def HLCF_ElifOp : HLCF_Op<"elif", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>,
    InterpreterDelegate]> {
  let summary = "chain of conditions with their bodies and an else region";
  let description = [{
    Region 0 is the else region; then come pairs of a condition region,
    ending in `hlcf.elif.yield`, and the body it guards. Control enters the
    first condition; a condition that holds enters its body, one that fails
    the next condition or, after the last, the else region.

    ```mlir
    %r = hlcf.elif -> i64 {
      hlcf.elif.yield %c1
    } then {
      hlcf.yield %a : i64
    } else {
      hlcf.yield %b : i64
    }
    ```
  }];
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$elseRegion,
                        VariadicRegion<SizedRegion<1>>:$elifRegions);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "unsigned":$count)>,
  ];
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

def HLCF_ElifYieldOp : HLCF_Op<"elif.yield", [
    HasParent<"ElifOp">, InterpreterDelegate, Terminator,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let summary = "ends a condition region of an elif chain";
  let arguments = (ins HLCF_ScalarBool:$cond,
                       Variadic<HLCF_NonTokenType>:$forwarded);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

def HLCF_SwitchOp : HLCF_Op<"switch", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>,
    InterpreterDelegate]> {
  let summary = "multi-way branch on an index";
  let description = [{
    Enters the case region of the case value equal to the selector, or the
    default region when none is. The case values are sorted and distinct.

    ```mlir
    hlcf.switch %i
    default {
      hlcf.yield
    }
    case 1 {
      hlcf.yield
    }
    ```
  }];
  let arguments = (ins Index:$arg, DenseI32ArrayAttr:$caseValues);
  let results = (outs Variadic<HLCF_NonTokenType>:$results);
  let regions = (region SizedRegion<1>:$defaultRegion,
                        VariadicRegion<SizedRegion<1>>:$caseRegions);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess parametric_interpret(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::Q::ParametricInterpreterState &state);
  }];
}

#endif // BROX_HLCFDIALECT_HLCFFORSWITCHOPS_TD
