//===- LITCallOps.td - The call operations of lit ----------*- tablegen -*-===//
//
// `lit.call` (a callee given as a compile-time value), `lit.call_indirect`
// (a callee held in an operand) and `lit.async.call` (an asynchronous call
// that yields a coroutine handle), each checked against its callee's
// signature with the implicit origins it binds. Arguments are declared in
// the order in which their constraints are checked; the properties are
// stored in the order of their names. The hand-written parts live in
// Dialect/lib/LIT/IR/LITCallOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITCALLOPS_TD
#define DIALECT_LIT_IR_LITCALLOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"
include "Dialect/CO/IR/COTypes.td"

def LIT_TailKindDefaultProp
    : DefaultValuedAttr<LIT_TailKindProp, "::Q::BROX::TailKind::none">;

def LIT_CallOp : LIT_Op<"call", [BROX_BROXCallOpInterface]> {
  let summary = "Calls a function given as a compile-time value";
  let description = [{
    A callee that is a symbol constant makes a direct call of that symbol;
    any other function value is a parametric callee.
  }];
  let arguments = (ins LIT_FnValueAttr:$callee,
                       LIT_ParameterExprArrayProp:$implicitOrigins,
                       LIT_TailKindDefaultProp:$tailKind,
                       Variadic<BROX_NonTokenType>:$operands);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::TypedAttr":$callee,
                   "::llvm::ArrayRef<::mlir::TypedAttr>":$implicitOrigins,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKind":$tailKind)>
  ];
  let skipDefaultBuilders = 1;
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    /// The symbol of a callee that is a symbol constant, else null.
    ::mlir::SymbolRefAttr getDirectCallee();
    void setImplicitOrigins(::llvm::ArrayRef<::mlir::TypedAttr> values);

    // Q::BROX::BROXCallOpInterface: no inlining is prepared.
    ::mlir::ValueRange getArguments() { return getOperands(); }
    ::Q::BROX::InlinePreparation prepInline(::mlir::RewriterBase &) {
      return std::nullopt;
    }
  }];
}

def LIT_CallIndirectOp : LIT_Op<"call_indirect", [CallOpInterface]> {
  let summary = "Calls a function value held in an operand";
  let description = [{
    The callee operand is the call's callable; the call carries no argument
    or result attributes.
  }];
  let arguments = (ins LIT_ParameterExprArrayProp:$implicitOrigins,
                       LIT_TailKindDefaultProp:$tailKind,
                       LIT_FnTypeGeneratorType:$callee,
                       Variadic<BROX_NonTokenType>:$arguments);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes, "::mlir::Value":$callee,
                   "::llvm::ArrayRef<::mlir::TypedAttr>":$implicitOrigins,
                   "::mlir::ValueRange":$arguments,
                   "::Q::BROX::TailKind":$tailKind)>
  ];
  let skipDefaultBuilders = 1;
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::Q::BROX::LIT::FnTypeGeneratorType getCalleeType() {
      return ::llvm::cast<::Q::BROX::LIT::FnTypeGeneratorType>(
          getCallee().getType());
    }

    // mlir::CallOpInterface
    ::mlir::CallInterfaceCallable getCallableForCallee() { return getCallee(); }
    void setCalleeFromCallable(::mlir::CallInterfaceCallable callee) {
      getCalleeMutable().assign(::llvm::cast<::mlir::Value>(callee));
    }
    ::mlir::Operation::operand_range getArgOperands() { return getArguments(); }
    ::mlir::MutableOperandRange getArgOperandsMutable() {
      return getArgumentsMutable();
    }
    ::mlir::ArrayAttr getArgAttrsAttr() { return nullptr; }
    ::mlir::ArrayAttr getResAttrsAttr() { return nullptr; }
    void setArgAttrsAttr(::mlir::ArrayAttr attrs);
    void setResAttrsAttr(::mlir::ArrayAttr attrs);
    ::mlir::Attribute removeArgAttrsAttr() { return nullptr; }
    ::mlir::Attribute removeResAttrsAttr() { return nullptr; }
  }];
}

def LIT_AsyncCallOp : LIT_Op<"async.call", [
    BROX_BROXCallOpInterface,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "Calls an asynchronous function and yields its coroutine";
  let arguments = (ins BROX_FuncValueAttr:$callee,
                       LIT_ParameterExprArrayProp:$implicitOrigins,
                       Variadic<BROX_NonTokenType>:$operands);
  let results = (outs CO_CoroutineType:$result);
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$callee,
                   "::llvm::ArrayRef<::mlir::TypedAttr>":$implicitOrigins,
                   "::mlir::ValueRange":$arguments)>
  ];
  let skipDefaultBuilders = 1;
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    // Q::BROX::BROXCallOpInterface: no inlining is prepared.
    ::mlir::ValueRange getArguments() { return getOperands(); }
    ::Q::BROX::InlinePreparation prepInline(::mlir::RewriterBase &) {
      return std::nullopt;
    }
  }];
}

def LIT_BindParamsOp : LIT_Op<"bind_params", [Pure, InferTypeOpAdaptor]> {
  let summary = "Binds compile-time parameter values to a function value";
  let description = [{
    Binds `paramValues` to the leading input parameters of the function
    value; an unbound placeholder leaves its input open. `discharged` marks
    the body constraints that the caller has already proved.
  }];
  let arguments = (ins LIT_ParameterExprArrayProp:$paramValues,
                       OptionalAttr<DenseBoolArrayAttr>:$discharged,
                       LIT_FnTypeGeneratorType:$callee);
  let results = (outs LIT_FnTypeGeneratorType:$result);
  let builders = [
    OpBuilder<(ins "::mlir::Value":$callee,
                   "::llvm::ArrayRef<::mlir::TypedAttr>":$paramValues,
                   "::mlir::DenseBoolArrayAttr":$discharged)>
  ];
  let skipDefaultBuilders = 1;
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

#endif // DIALECT_LIT_IR_LITCALLOPS_TD
