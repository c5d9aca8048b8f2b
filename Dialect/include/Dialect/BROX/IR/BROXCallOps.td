//===- BROXCallOps.td ---------------------------------*- tablegen -*-===//
//
// brox.call, brox.call_param, brox.call_indirect, brox.cost_of, brox.compile_offload, brox.codegen.reachable.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXCALLOPS_TD
#define BROX_BROXDIALECT_BROXCALLOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

//===----------------------------------------------------------------------===//
// Constraints of the family
//===----------------------------------------------------------------------===//

def BROXCall_TargetType
    : Type<CPred<"::llvm::isa<::Q::BROX::TargetType>($_self)">,
           "The type of a target.">;

def BROXCall_SymbolConstantAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::SymbolConstantAttr>($_self)">,
           "brox.func or brox.generator reference"> {
  let storageType = "::Q::BROX::SymbolConstantAttr";
  let returnType = "::Q::BROX::SymbolConstantAttr";
  let convertFromStorage = "$_self";
}

def BROXCall_TailKindAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::TailKindAttr>($_self)">,
           "Defines the tail call type."> {
  let storageType = "::Q::BROX::TailKindAttr";
  let returnType = "::Q::BROX::TailKind";
  // A cleared kind (a value of another kind given by name clears it) reads
  // as the default.
  let convertFromStorage =
      "$_self ? $_self.getValue() : ::Q::BROX::TailKind::none";
  let constBuilderCall =
      "::Q::BROX::TailKindAttr::get($_builder.getContext(), $0)";
}

// Absent in the record until the op is created, then `none`.
def BROXCall_TailKindProp
    : DefaultValuedAttr<BROXCall_TailKindAttr, "::Q::BROX::TailKind::none">;

// The generic builder alone, for the ops that are only made from their text
// or generically from their name, properties and result types.
defvar BROXCall_GenericBuilders = [
  OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                 "::mlir::ValueRange":$operands,
                 "::llvm::ArrayRef<::mlir::NamedAttribute>":$attributes), [{
    $_state.addOperands(operands);
    $_state.addAttributes(attributes);
    $_state.addTypes(resultTypes);
  }]>
];

// The hooks by which the compile-time interpreters run an operation.
defvar BROXCall_InterpreterHooks = [{
  ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                    ::Q::InterpreterState &state);
  ::Q::ErrorTreeOrSuccess
  parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                       ::Q::ParametricInterpreterState &state);
}];

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

def BROX_CallIndirectOp : BROX_Op<"call_indirect", [
    InterpreterDelegate,
    PredOpTrait<"operands match callee argument types",
      CPred<"::Q::BROX::CallIndirectOp::argumentsMatchCallee("
            "$_op.getOperands().drop_front(), $_op.getOperand(0).getType())">>,
    PredOpTrait<"results match callee result types",
      CPred<"::Q::BROX::CallIndirectOp::resultsMatchCallee("
            "$_op.getResultTypes(), $_op.getOperand(0).getType())">>]> {
  let summary = "Calls a function value";
  let description = [{
    Calls the function that the first operand, a value of a function-type
    generator type, stands for, with the remaining operands as arguments.
    The argument and result types are those of the generator's body.
  }];
  let arguments = (ins BROX_FuncTypeGeneratorType:$callee,
                       Variadic<BROX_NonTokenType>:$arguments,
                       BROXCall_TailKindProp:$tailKind);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::Value":$callee,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKindAttr":$tailKind)>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::Value":$callee,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKind":$tailKind)>,
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = BROXCall_InterpreterHooks # [{
    /// Whether `arguments` have the argument types of `callee`'s body, one
    /// by one.
    static bool argumentsMatchCallee(::mlir::ValueRange arguments,
                                     ::mlir::Type callee);
    /// Whether `results` are the result types of `callee`'s body.
    static bool resultsMatchCallee(::mlir::TypeRange results,
                                   ::mlir::Type callee);
  }];
}

def BROX_CallOp : BROX_Op<"call", [
    InterpreterDelegate, ForwardsInterpreterValues, BROX_BROXCallOpInterface,
    BROX_GeneratorUserOpInterface]> {
  let summary = "Calls a named function or generator";
  let description = [{
    Calls the `brox.func` or `brox.generator` that the symbol constant
    `callee` names, with the parameter values it binds. The signature is the
    body of the symbol constant's type.
  }];
  let arguments = (ins BROXCall_SymbolConstantAttr:$callee,
                       Variadic<BROX_NonTokenType>:$arguments,
                       BROXCall_TailKindProp:$tailKind);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::Q::BROX::SymbolConstantAttr":$callee,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKindAttr":$tailKind)>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::Q::BROX::SymbolConstantAttr":$callee,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKind":$tailKind)>,
    OpBuilder<(ins "::Q::BROX::SymbolConstantAttr":$callee,
                   "::mlir::ValueRange":$arguments)>,
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = BROXCall_InterpreterHooks # [{
    /// The type of the callee, a function-type generator.
    ::Q::BROX::FuncTypeGeneratorType getCalleeType();

    /// Replaces the callee, which must be a symbol constant.
    void setCalleeAttr(::mlir::TypedAttr callee);

    ::Q::BROX::InlinePreparation prepInline(::mlir::RewriterBase &rewriter);

    bool isAllowedInFunc() { return true; }
    void concretizeCallee(::mlir::IRRewriter &rewriter,
                          ::Q::BROX::SymbolConstantAttr callee);
  }];
}

def BROX_CallParamOp : BROX_Op<"call_param", [
    InterpreterDelegate, BROX_BROXCallOpInterface,
    BROX_GeneratorUserOpInterface,
    PredOpTrait<"operands match callee argument types",
      CPred<"::Q::BROX::CallIndirectOp::argumentsMatchCallee("
            "$_op.getOperands(), "
            "::llvm::cast<::Q::BROX::CallParamOp>($_op).getCallee().getType())">>,
    PredOpTrait<"results match callee result types",
      CPred<"::Q::BROX::CallIndirectOp::resultsMatchCallee("
            "$_op.getResultTypes(), "
            "::llvm::cast<::Q::BROX::CallParamOp>($_op).getCallee().getType())">>]> {
  let summary = "Calls a callee given as a parameter value";
  let description = [{
    Calls a callee that is a compile-time parameter value of a function-type
    generator type. It exists only in generators before elaboration: once
    the callee is a symbol constant it becomes a `brox.call`.
  }];
  let arguments = (ins
      BROX_FuncValueAttr:$callee,
      Variadic<BROX_NonTokenType>:$arguments,
      BROXCall_TailKindProp:$tailKind);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::TypedAttr":$callee,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKindAttr":$tailKind)>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::TypedAttr":$callee,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKind":$tailKind)>,
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = BROXCall_InterpreterHooks # [{
    ::Q::BROX::InlinePreparation prepInline(::mlir::RewriterBase &rewriter);

    bool isAllowedInFunc() { return false; }
    void concretizeCallee(::mlir::IRRewriter &rewriter,
                          ::Q::BROX::SymbolConstantAttr callee);
  }];
}

//===----------------------------------------------------------------------===//
// Compile-time queries over callees
//===----------------------------------------------------------------------===//

// The verifier, the canonicalisation and the elaborator's check read a
// condition by one rule, so a condition the check lets through verifies.
def BROXCall_ReachabilityConditionType
    : Type<CPred<"::Q::BROX::CodeGenReachableOp::isConditionType($_self)">,
           "1-bit signless integer or !brox.scalar<bool>">;

def BROX_CodeGenReachableOp : BROX_Op<"codegen.reachable", [
    InterpreterDelegate]> {
  let summary = "Asserts that code generation reaches here only if a "
                "condition holds";
  let description = [{
    Marks a place that may only be compiled when the compile-time condition
    `cond` holds. It goes away once the condition is known to be true;
    elaboration reports one whose condition is false with `message`.
  }];
  let arguments = (ins
      BROX_TypedAttrOf<BROXCall_ReachabilityConditionType>:$cond,
      BROX_TypedAttrOf<BROX_StringValueType>:$message);
  let skipDefaultBuilders = 1;
  let builders = BROXCall_GenericBuilders;
  let hasCustomAssemblyFormat = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = BROXCall_InterpreterHooks # [{
    /// Whether a condition may have `type`: `i1` or `!brox.scalar<bool>`.
    static bool isConditionType(::mlir::Type type);
    /// The truth of a constant condition of such a type; none for any
    /// other value, a parameter expression among them.
    static std::optional<bool> getConstantCondition(::mlir::Attribute cond);
  }];
}

def BROX_CompileOffloadOp : BROX_Op<"compile_offload"> {
  let summary = "Compiles a function for an offload target";
  let description = [{
    Stands for the result of compiling the function `func` for the offload
    target `target_type` with the given emission kind and options. The
    elaborator evaluates the parameter values, compiles the functions of all
    such ops per target and replaces each op by its compilation's result.
  }];
  let arguments = (ins
      BROX_TypedAttrOf<BROXCall_TargetType>:$target_type,
      BROX_TypedAttrOf<Index>:$emission_kind,
      BROX_TypedAttrOf<BROX_StringValueType>:$emission_option,
      BROX_TypedAttrOf<BROX_StringValueType>:$emission_link_option,
      BROX_TypedAttrOf<BROX_NonTokenType>:$func,
      OptionalAttr<BROX_TypedAttrOf<Index>>:$kernelID);
  let results = (outs BROX_NonTokenType:$result);
  let skipDefaultBuilders = 1;
  let builders = BROXCall_GenericBuilders;
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

def BROX_CostOfOp : BROX_Op<"cost_of", [
    InterpreterDelegate, BROX_GeneratorUserOpInterface,
    // The eight index types are inferred by the generated code.
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "Counts the operations of a callee by kind";
  let description = [{
    Yields, when the compile-time interpreter runs it, eight counts of the
    operations of the callee's body: loads, stores, additions, comparisons,
    divisions, multiplications, multiply-adds and all others.
  }];
  let arguments = (ins BROX_AnyTypedAttr:$callee);
  let results = (outs Index:$loads, Index:$stores, Index:$additions,
                      Index:$comparisons, Index:$divisions,
                      Index:$multiplications, Index:$multiplyAdds,
                      Index:$other);
  let skipDefaultBuilders = 1;
  let builders = BROXCall_GenericBuilders;
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = BROXCall_InterpreterHooks # [{
    bool isAllowedInFunc() { return true; }
    void concretizeCallee(::mlir::IRRewriter &rewriter,
                          ::Q::BROX::SymbolConstantAttr callee);
  }];
}

#endif // BROX_BROXDIALECT_BROXCALLOPS_TD
