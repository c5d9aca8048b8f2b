//===- POPValueOps.td - The value operations of pop --------*- tablegen -*-===//
//
// The 32 operations that compute one value from their operands and touch no
// memory: element-wise arithmetic, division, comparison and select, logic
// and shifts, minimum and maximum, SIMD element access and shuffles, vector
// logic, reductions and vector select. The trait lists keep the order in
// which the operations verify. The hand-written parts live in
// Dialect/lib/POP/IR/POPValueOps.cpp, their folds beside it.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPVALUEOPS_TD
#define DIALECT_POP_IR_POPVALUEOPS_TD

include "Dialect/POP/IR/POPOpBase.td"

// The interpreter entry points of an operation with `InterpreterDelegate`
// and hooks of its own.
defvar POP_InterpretDecls = [{
  ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                    ::Q::InterpreterState &state);
  ::Q::ErrorTreeOrSuccess
  parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                       ::Q::ParametricInterpreterState &state);
}];

defvar POP_UnifiedFoldDecl = [{
  static ::Q::BROX::FoldValue unifiedFold(::Q::BROX::FoldValues operands,
                                          ::Q::TargetInfoAttr target);
}];

//===----------------------------------------------------------------------===//
// Unary element-wise operations
//===----------------------------------------------------------------------===//

class POP_UnaryOp<string mnemonic, Type type, list<Trait> traits>
    : POP_Op<mnemonic, traits> {
  let arguments = (ins type:$operand);
  let results = (outs type:$result);
  let assemblyFormat = "$operand attr-dict `:` custom<FullType>(type($result))";
}

def POP_AbsOp : POP_UnaryOp<"abs", POP_SIMDBoolOrNumericType, [
    NoMemoryEffect, POP_UnifiedFolding, InterpreterDelegate,
    AlwaysSpeculatable, SameOperandsAndResultType,
    InferTypeOpInterface]> {
  let summary = "Element-wise absolute value";
  let extraClassDeclaration = POP_UnifiedFoldDecl;
}

def POP_RoundOp : POP_UnaryOp<"round", POP_SIMDBoolOrNumericType, [
    NoMemoryEffect, InterpreterDelegate, AlwaysSpeculatable,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let summary = "Element-wise rounding to nearest, ties to even";
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

class POP_FoldedUnaryOp<string mnemonic, Type type>
    : POP_UnaryOp<mnemonic, type, [
          AlwaysSpeculatable, NoMemoryEffect, SameOperandsAndResultType,
          InferTypeOpInterface]> {
  let hasFolder = 1;
}

def POP_NegOp : POP_FoldedUnaryOp<"neg", POP_SIMDNumericType> {
  let summary = "Element-wise negation";
}
def POP_FloorOp : POP_FoldedUnaryOp<"floor", POP_SIMDBoolOrNumericType> {
  let summary = "Element-wise rounding toward negative infinity";
}
def POP_CeilOp : POP_FoldedUnaryOp<"ceil", POP_SIMDBoolOrNumericType> {
  let summary = "Element-wise rounding toward positive infinity";
}
def POP_TruncOp : POP_FoldedUnaryOp<"trunc", POP_SIMDBoolOrNumericType> {
  let summary = "Element-wise rounding toward zero";
}

//===----------------------------------------------------------------------===//
// Additive and multiplicative operations
//===----------------------------------------------------------------------===//

class POP_ArithOp<string mnemonic, string defaultFlags, int kind,
                  list<Trait> traits>
    : POP_Op<mnemonic, traits> {
  let arguments = (ins POP_FastmathFlagsProp<defaultFlags>:$fastmathFlags,
                       POP_SIMDNumericType:$lhs, POP_SIMDNumericType:$rhs);
  let results = (outs POP_SIMDNumericType:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict `:` custom<FullType>(type($result))";
  let hasFolder = 1;
  let extraClassDeclaration = "unsigned getComputeKind() { return " # kind #
                              "; }";
}

defvar POP_ContractFlags = "::Q::BROX::POP::FastmathFlags::contract";

def POP_AddOp : POP_ArithOp<"add", POP_ContractFlags, 0, [
    Commutative, AlwaysSpeculatable, NoMemoryEffect, BROX_ComputeOpInterface,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let summary = "Element-wise addition";
}
def POP_SubOp : POP_ArithOp<"sub", POP_ContractFlags, 0, [
    AlwaysSpeculatable, NoMemoryEffect, BROX_ComputeOpInterface,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let summary = "Element-wise subtraction";
}
def POP_MulOp : POP_ArithOp<"mul", POP_ContractFlags, 3, [
    Commutative, AlwaysSpeculatable, NoMemoryEffect, BROX_ComputeOpInterface,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let summary = "Element-wise multiplication";
}

def POP_FMAOp : POP_Op<"fma", [
    BROX_ComputeOpInterface, AlwaysSpeculatable, NoMemoryEffect,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let summary = "Element-wise fused multiply-add a * b + c";
  let arguments = (ins
      POP_FastmathFlagsProp<"::Q::BROX::POP::FastmathFlags::none">:$fastmathFlags,
      POP_SIMDNumericType:$a, POP_SIMDNumericType:$b,
      POP_SIMDNumericType:$c);
  let results = (outs POP_SIMDNumericType:$result);
  let assemblyFormat = "$a `,` $b `,` $c attr-dict `:` custom<FullType>(type($result))";
  let hasFolder = 1;
  let extraClassDeclaration = "unsigned getComputeKind() { return 4; }";
}

//===----------------------------------------------------------------------===//
// Division operations
//===----------------------------------------------------------------------===//

// Not speculatable: a division by zero must not be executed where the
// program would not have.
class POP_DivisionOp<string mnemonic, list<Trait> traits>
    : POP_Op<mnemonic, traits> {
  let arguments = (ins POP_SIMDNumericType:$lhs, POP_SIMDNumericType:$rhs);
  let results = (outs POP_SIMDNumericType:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict `:` custom<FullType>(type($result))";
}

defvar POP_DivisionKind = "unsigned getComputeKind() { return 2; }";

def POP_DivOp : POP_DivisionOp<"div", [
    NoMemoryEffect, POP_UnifiedFolding, InterpreterDelegate,
    BROX_ComputeOpInterface, SameOperandsAndResultType,
    InferTypeOpInterface]> {
  let summary = "Element-wise quotient, integers rounded toward zero";
  let arguments = (ins UnitAttr:$isExact, POP_SIMDNumericType:$lhs,
                       POP_SIMDNumericType:$rhs);
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = !strconcat(POP_DivisionKind, POP_UnifiedFoldDecl);
}

def POP_FloorDivOp : POP_DivisionOp<"floordiv", [
    NoMemoryEffect, POP_UnifiedFolding, InterpreterDelegate,
    BROX_ComputeOpInterface, SameOperandsAndResultType,
    InferTypeOpInterface]> {
  let summary = "Element-wise quotient rounded toward negative infinity";
  let extraClassDeclaration = !strconcat(POP_DivisionKind, POP_UnifiedFoldDecl);
}

def POP_RemOp : POP_DivisionOp<"rem", [
    NoMemoryEffect, InterpreterDelegate, BROX_ComputeOpInterface,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let summary = "Element-wise remainder of the quotient of pop.div";
  let hasFolder = 1;
  let extraClassDeclaration = !strconcat(POP_DivisionKind, POP_InterpretDecls);
}

//===----------------------------------------------------------------------===//
// Comparison and select
//===----------------------------------------------------------------------===//

def POP_CmpOp : POP_Op<"cmp", [
    AlwaysSpeculatable, NoMemoryEffect, SameTypeOperands, InferTypeOpAdaptor,
    BROX_ComputeOpInterface, InterpreterDelegate]> {
  let summary = "Element-wise comparison giving bools";
  let arguments = (ins POP_CmpPredicateProp:$pred,
                       POP_SIMDBoolOrNumericType:$lhs,
                       POP_SIMDBoolOrNumericType:$rhs);
  let results = (outs POP_SIMDBoolType:$result);
  let assemblyFormat = [{
    custom<CmpPredicate>($pred) `(` $lhs `,` $rhs `)` attr-dict `:` type($lhs)
  }];
  // One rule with the operation's predicate folds and interprets it
  // (POPOpsFoldersLogic.cpp).
  let hasFolder = 1;
  let extraClassDeclaration = !strconcat(
      "unsigned getComputeKind() { return 1; }", POP_InterpretDecls, [{
    ::Q::BROX::FoldValue unifiedFold(::Q::BROX::FoldValues operands,
                                     ::Q::TargetInfoAttr target);
  }]);
}

def POP_SelectOp : POP_Op<"select", [
    AlwaysSpeculatable, NoMemoryEffect,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    AllTypesMatch<["trueValue", "falseValue", "result"]>]> {
  let summary = "One of two values, chosen by a scalar bool";
  let arguments = (ins BROX_ScalarBoolType:$condition,
                       BROX_NonTokenType:$trueValue,
                       BROX_NonTokenType:$falseValue);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = [{
    $condition `,` $trueValue `,` $falseValue attr-dict `:`
    custom<SelectTypes>(type($result), type($condition))
  }];
  let hasFolder = 1;
  let hasCanonicalizer = 1;
}

//===----------------------------------------------------------------------===//
// Bitwise logic and shifts
//===----------------------------------------------------------------------===//

class POP_LogicOp<string mnemonic, list<Trait> traits>
    : POP_Op<mnemonic, !listconcat(traits, [
          AlwaysSpeculatable, Commutative, SameOperandsAndResultType,
          InferTypeOpInterface, NoMemoryEffect])> {
  let arguments = (ins I1:$lhs, I1:$rhs);
  let results = (outs I1:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict";
  let hasFolder = 1;
}

def POP_AndOp : POP_LogicOp<"and", [Idempotent]> {
  let summary = "Logical and of two i1 values";
}
def POP_OrOp : POP_LogicOp<"or", [Idempotent]> {
  let summary = "Logical or of two i1 values";
}
def POP_XOrOp : POP_LogicOp<"xor", []> {
  let summary = "Exclusive or of two i1 values";
}

def POP_SIMDIntegerType
    : POP_SIMDConstraint<"isSIMDIntegerType",
                         "SIMD type whose element type is either unbound, "
                         "index, uindex, or integral dtype">;

class POP_ShiftOp<string mnemonic> : POP_Op<mnemonic, [
    AlwaysSpeculatable, POP_UnifiedFolding, InterpreterDelegate,
    SameOperandsAndResultType, InferTypeOpInterface, NoMemoryEffect]> {
  let arguments = (ins POP_SIMDIntegerType:$lhs, POP_SIMDIntegerType:$rhs);
  let results = (outs POP_SIMDNumericType:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict `:` custom<FullType>(type($result))";
  let extraClassDeclaration = POP_UnifiedFoldDecl;
}

def POP_ShlOp : POP_ShiftOp<"shl"> {
  let summary = "Element-wise shift left";
}
def POP_ShrOp : POP_ShiftOp<"shr"> {
  let summary = "Element-wise shift right, arithmetic for signed dtypes";
}

//===----------------------------------------------------------------------===//
// Minimum and maximum
//===----------------------------------------------------------------------===//

class POP_ExtremumOp<string mnemonic> : POP_Op<mnemonic, [
    Commutative, AlwaysSpeculatable, NoMemoryEffect,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let arguments = (ins POP_SIMDBoolOrNumericType:$lhs,
                       POP_SIMDBoolOrNumericType:$rhs);
  let results = (outs POP_SIMDBoolOrNumericType:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict `:` custom<FullType>(type($result))";
  let hasFolder = 1;
}

def POP_MaxOp : POP_ExtremumOp<"max"> {
  let summary = "Element-wise maximum (maxNum for floats)";
}
def POP_MinOp : POP_ExtremumOp<"min"> {
  let summary = "Element-wise minimum (minNum for floats)";
}

//===----------------------------------------------------------------------===//
// SIMD element access and shuffles
//===----------------------------------------------------------------------===//

def POP_SIMDExtractElementOp : POP_Op<"simd.extractelement", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate,
    TypesMatchWith<"result type matches dtype of the vector operand",
                   "vector", "result", POP_SingleElementOf>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The element at a run-time position";
  let arguments = (ins POP_AnySIMDType:$vector, Index:$position);
  let results = (outs POP_SIMDSingleElementType:$result);
  let assemblyFormat = "$vector `[` $position `]` attr-dict `:` custom<FullType>(type($vector))";
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_SIMDInsertElementOp : POP_Op<"simd.insertelement", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate,
    TypesMatchWith<"value type matches dtype of the vector operand",
                   "vector", "value", POP_SingleElementOf>,
    AllTypesMatch<["result", "vector"]>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The vector with the element at a run-time position replaced";
  let arguments = (ins POP_AnySIMDType:$vector,
                       POP_SIMDSingleElementType:$value, Index:$position);
  let results = (outs POP_AnySIMDType:$result);
  let assemblyFormat = [{
    $value `,` $vector `[` $position `]` attr-dict `:` custom<FullType>(type($vector))
  }];
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_SIMDSplatOp : POP_Op<"simd.splat", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate,
    TypesMatchWith<"scalar type matches dtype of the result operand",
                   "result", "scalar", POP_SingleElementOf>]> {
  let summary = "A vector whose every element is the scalar";
  let arguments = (ins POP_SIMDSingleElementType:$scalar);
  let results = (outs POP_AnySIMDType:$result);
  let assemblyFormat = "$scalar attr-dict `:` custom<FullType>(type($result))";
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_ArrayValueType
    : Type<CPred<"::llvm::isa<::Q::BROX::POP::ArrayType>($_self)">,
           "parameterized array type">;

def POP_SIMDShuffleOp : POP_Op<"simd.shuffle", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate, AllTypesMatch<["lhs", "rhs"]>]> {
  let summary = "Elements of two vectors chosen by a mask of lane numbers";
  let arguments = (ins BROX_TypedAttrOf<POP_ArrayValueType>:$mask,
                       POP_AnySIMDType:$lhs, POP_AnySIMDType:$rhs);
  let results = (outs POP_AnySIMDType:$result);
  let assemblyFormat = [{
    type($lhs) $lhs `,` $rhs `->`
    type($result) custom<ColonTypeParamValue>($mask)
    attr-dict
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

//===----------------------------------------------------------------------===//
// SIMD vector logic, reductions and vector select
//===----------------------------------------------------------------------===//

class POP_SIMDLogicOp<string mnemonic, list<Trait> traits>
    : POP_Op<mnemonic, !listconcat(traits, [
          AlwaysSpeculatable, NoMemoryEffect, Commutative,
          SameOperandsAndResultType, InferTypeOpInterface])> {
  let arguments = (ins POP_SIMDBoolOrNumericType:$lhs,
                       POP_SIMDBoolOrNumericType:$rhs);
  let results = (outs POP_SIMDBoolOrNumericType:$result);
  let assemblyFormat = [{
    $lhs `,` $rhs attr-dict `:` type($lhs)
  }];
  let hasFolder = 1;
}

def POP_SIMDAndOp : POP_SIMDLogicOp<"simd.and", [Idempotent]> {
  let summary = "Element-wise and of two vectors";
}
def POP_SIMDOrOp : POP_SIMDLogicOp<"simd.or", [Idempotent]> {
  let summary = "Element-wise or of two vectors";
}
def POP_SIMDXOrOp : POP_SIMDLogicOp<"simd.xor", []> {
  let summary = "Element-wise exclusive or of two vectors";
}

class POP_SIMDReduceOp<string mnemonic> : POP_Op<mnemonic, [
    AlwaysSpeculatable, NoMemoryEffect,
    TypesMatchWith<"result type matches dtype of the vector operand",
                   "vector", "result", POP_SingleElementOf>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let arguments = (ins POP_AnySIMDType:$vector);
  let results = (outs POP_SIMDSingleElementType:$result);
  let assemblyFormat = "$vector attr-dict `:` custom<FullType>(type($vector))";
  let hasFolder = 1;
}

def POP_SIMDReduceAndOp : POP_SIMDReduceOp<"simd.reduce_and"> {
  let summary = "The and of all elements of a vector";
}
def POP_SIMDReduceOrOp : POP_SIMDReduceOp<"simd.reduce_or"> {
  let summary = "The or of all elements of a vector";
}

def POP_SIMDSelectOp : POP_Op<"simd.select", [
    AlwaysSpeculatable, NoMemoryEffect, InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    AllTypesMatch<["trueValue", "falseValue", "result"]>,
    TypesMatchWith<"bool of same branch type", "result", "condition",
                   POP_BoolOfSameParent>]> {
  let summary = "Element-wise choice between two vectors by a bool vector";
  let arguments = (ins POP_SIMDBoolType:$condition,
                       POP_AnySIMDType:$trueValue,
                       POP_AnySIMDType:$falseValue);
  let results = (outs POP_AnySIMDType:$result);
  let assemblyFormat = [{
    operands attr-dict `:` type($result)
  }];
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

#endif // DIALECT_POP_IR_POPVALUEOPS_TD
