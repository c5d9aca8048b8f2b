//===- LITStructValueOps.td - Fields of lit struct values --*- tablegen -*-===//
//
// The reference to one field of the struct behind a reference, and the
// reading and replacing of a named field of a struct value. Fields are
// checked against the `lit.struct.decl` the struct type names when the
// symbol uses of the enclosing module are verified. The hand-written parts
// live in Dialect/lib/LIT/IR/LITStructValueOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITSTRUCTVALUEOPS_TD
#define DIALECT_LIT_IR_LITSTRUCTVALUEOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"
include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

def LIT_RefStructGEROp : LIT_Op<"ref.struct.ger", [
    Pure, DeclareOpInterfaceMethods<SymbolUserOpInterface>,
    InterpreterDelegate]> {
  let summary = "A reference to one field of the struct behind a reference";
  let description = [{
    The field is named by `field` or given by its position `index` among
    the `lit.struct.field` operations of the declaration; exactly one of
    the two is set. The result's origin is the field's part of the
    container's origin, in the container's address space.
  }];
  let arguments = (ins OptionalAttr<StrAttr>:$field,
                       OptionalAttr<BROX_TypedAttrOf<Index>>:$index,
                       LIT_RefTypeConstraint:$container);
  let results = (outs LIT_RefTypeConstraint:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizer = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$container,
                   "::Q::BROX::LIT::StructFieldOp":$fieldOp)>,
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::TypedAttr":$index,
                   "::mlir::Value":$container), [{
      build($_builder, $_state, resultType, ::mlir::StringAttr(), index,
            container);
    }]>,
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::StringAttr":$field,
                   "::mlir::Value":$container), [{
      build($_builder, $_state, resultType, field, ::mlir::TypedAttr(),
            container);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The reference to field `field` of a struct behind `containerType`,
    /// whose element type is `elementType`.
    static RefType getReboundFieldType(RefType containerType,
                                       ::mlir::StringAttr field,
                                       ::mlir::Type elementType);
    /// The reference to `fieldOp` behind `containerType`: its declared type
    /// seen through the struct type the container refers to.
    static RefType
    getFieldType(RefType containerType, StructFieldOp fieldOp,
                 ::Q::BROX::ParameterEvaluationContext *context);

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

def LIT_StructExtractOp : LIT_Op<"struct.extract", [
    Pure, DeclareOpInterfaceMethods<SymbolUserOpInterface>]> {
  let summary = "The value of one named field of a struct value";
  let arguments = (ins StrAttr:$field, LIT_StructTypeConstraint:$container);
  let results = (outs BROX_NonTokenType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasFolder = 1;
}

def LIT_StructInsertOp : LIT_Op<"struct.insert", [
    Pure, DeclareOpInterfaceMethods<SymbolUserOpInterface>,
    // The result type is inferred from the container's.
    AllTypesMatch<["container", "result"]>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "A struct value with one named field replaced";
  let arguments = (ins StrAttr:$field, BROX_NonTokenType:$value,
                       LIT_StructTypeConstraint:$container);
  let results = (outs LIT_StructTypeConstraint:$result);
  let hasCustomAssemblyFormat = 1;
  let hasFolder = 1;
}

#endif // DIALECT_LIT_IR_LITSTRUCTVALUEOPS_TD
