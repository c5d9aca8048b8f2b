//===- BROXParamOps.td - Parameter values ------------------*- tablegen -*-===//
//
// brox.param.constant, brox.param.declare, brox.param.apply,
// brox.param.assert and brox.param.materialize: compile-time parameter
// values turned into SSA values, bound to declarations and checked.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPARAMOPS_TD
#define BROX_BROXDIALECT_BROXPARAMOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

//===----------------------------------------------------------------------===//
// Property constraints
//===----------------------------------------------------------------------===//

// Exactly the canonical scalar bool, not merely one that resolves to it.
def BROXParam_CanonicalScalarBoolType
    : Type<CPred<"::Q::BROX::SIMDType::getScalarBoolType($_self.getContext()) "
                 "== $_self">,
           "!brox.scalar<bool>">;
def BROXParam_ScalarBoolValueAttr
    : BROX_TypedAttrOf<BROXParam_CanonicalScalarBoolType>;

// Its constraint has no description of its own.
def BROXParam_ParameterExprArrayAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::ParameterExprArrayAttr>($_self)">,
           ""> {
  let storageType = "::Q::BROX::ParameterExprArrayAttr";
  let returnType = "::llvm::ArrayRef<::mlir::TypedAttr>";
  let convertFromStorage = "$_self.getValue()";
}

//===----------------------------------------------------------------------===//
// brox.param.constant
//===----------------------------------------------------------------------===//

def BROX_ParamConstantOp : BROX_Op<"param.constant", [
    ConstantLike, BytecodeDelegate,
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    AlwaysSpeculatable,
    DeclareOpInterfaceMethods<BROX_ParamOpInterface,
                              ["isImplicitlyParametric"]>,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "A compile-time parameter value as an SSA value";
  let description = [{
    The constant of the core dialect: the SSA value of a parameter value of
    the same type. Folding treats it as a constant. A constant of the none
    type inside a region parameter declaration stands for an allocation.

    ```mlir
    %c = brox.param.constant = <4>
    %t = brox.param.constant: !brox.string = <"text">
    ```
  }];
  let arguments = (ins TypedAttrInterface:$value);
  let results = (outs BROX_NonTokenType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasFolder = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$value), [{
      build($_builder, $_state, value.getType(), value);
    }]>,
    OpBuilder<(ins "::mlir::Type":$type, "::mlir::TypedAttr":$value), [{
      $_state.getOrAddProperties<Properties>().value = value;
      $_state.addTypes(type);
    }]>,
  ];
  let skipDefaultBuilders = 1;
  let extraClassDeclaration = [{
    /// What the interpreter keeps per constant: the value and whether it
    /// refers to compile-time memory that a run must bring in first.
    struct Payload {
      ::mlir::TypedAttr value;
      bool containsMemRef;
    };

    ::Q::ErrorOrSuccess compile(Payload &payload, ::Q::TargetInfoAttr target);
    ::Q::ErrorOrSuccess
    parametric_compile(Payload &payload, ::Q::TargetInfoAttr target,
                       ::llvm::ArrayRef<::mlir::Attribute> operands,
                       ::Q::ParametricInterpreterState &state);
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      const Payload &payload,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         const Payload &payload,
                         ::Q::ParametricInterpreterState &state);
    /// The value a run maps, unless it refers to compile-time memory.
    ::mlir::Attribute getInterpretedConstant(const Payload &payload);
  }];
}

//===----------------------------------------------------------------------===//
// brox.param.declare
//===----------------------------------------------------------------------===//

def BROX_ParamDeclareOp : BROX_Op<"param.declare", [
    DeclareOpInterfaceMethods<BROX_ParamOpInterface>, InterpreterDelegate]> {
  let summary = "Binds a parameter declaration to a value";
  let description = [{
    From this op on, the declared parameter stands for the value. The value
    is read with the declared type.

    ```mlir
    brox.param.declare N = <4>
    brox.param.declare *"a b": !brox.string = <"text">
    ```
  }];
  let arguments = (ins BROX_ParamDeclProp:$paramDecl,
                       TypedAttrInterface:$value);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::Q::BROX::ParamDeclAttr":$paramDecl,
                   "::mlir::TypedAttr":$value), [{
      Properties &props = $_state.getOrAddProperties<Properties>();
      props.paramDecl = paramDecl;
      props.value = value;
    }]>,
  ];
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
// brox.param.apply
//===----------------------------------------------------------------------===//

def BROX_ParamApplyOp : BROX_Op<"param.apply", [
    DeclareOpInterfaceMethods<BROX_GeneratorUserOpInterface,
                              ["isAllowedInFunc"]>,
    DeclareOpInterfaceMethods<BROX_ParamOpInterface>, InterpreterDelegate]> {
  let summary = "Declares a parameter as a function applied to parameters";
  let description = [{
    The declared parameter stands for what the callee returns when it is
    called at compile time with the operands. The callee's signature is
    concrete, takes one operand per argument and has one result, whose type
    is the declared parameter's.

    ```mlir
    brox.param.apply R = [(index) -> index: @f](4)
    ```
  }];
  let arguments = (ins BROX_ParamDeclProp:$paramDecl,
                       BROX_FuncValueAttr:$callee,
                       BROXParam_ParameterExprArrayAttr:$operands);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::Q::BROX::ParamDeclAttr":$paramDecl,
                   "::mlir::TypedAttr":$callee,
                   "::llvm::ArrayRef<::mlir::TypedAttr>":$operands), [{
      Properties &props = $_state.getOrAddProperties<Properties>();
      props.paramDecl = paramDecl;
      props.callee = callee;
      props.operands =
          ::Q::BROX::ParameterExprArrayAttr::get($_builder.getContext(),
                                                 operands);
    }]>,
  ];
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
// brox.param.assert
//===----------------------------------------------------------------------===//

def BROX_ParamAssertOp : BROX_Op<"param.assert", [
    DeclareOpInterfaceMethods<BROX_ParamOpInterface,
                              ["isImplicitlyParametric"]>,
    InterpreterDelegate]> {
  let summary = "A compile-time condition that must hold";
  let description = [{
    Checked once the condition can be evaluated: a true condition removes
    the op, a false one reports the message.

    ```mlir
    brox.param.assert <true>, "N must be positive"
    ```
  }];
  let arguments = (ins BROXParam_ScalarBoolValueAttr:$cond,
                       BROX_TypedAttrOf<BROX_StringValueType>:$message);
  let hasCustomAssemblyFormat = 1;
  let hasCanonicalizeMethod = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$cond, "::mlir::TypedAttr":$message), [{
      Properties &props = $_state.getOrAddProperties<Properties>();
      props.cond = cond;
      props.message = message;
    }]>,
  ];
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
// brox.param.materialize
//===----------------------------------------------------------------------===//

def BROX_ParamMaterializeOp : BROX_Op<"param.materialize", [
    DeclareOpInterfaceMethods<BROX_ParamOpInterface,
                              ["isImplicitlyParametric"]>,
    BytecodeDelegate, DeclareOpInterfaceMethods<MemoryEffectsOpInterface>]> {
  let summary = "A parameter value that may refer to compile-time memory";
  let description = [{
    Written like `brox.param.constant`, but not a constant: it allocates its
    result, so that a value referring to compile-time memory is never
    merged or folded away. It becomes a constant once its value is a simple
    constant without memory references.

    ```mlir
    %v = brox.param.materialize: !brox.string = <"text">
    ```
  }];
  let arguments = (ins TypedAttrInterface:$value);
  let results = (outs BROX_NonTokenType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizeMethod = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$value), [{
      $_state.getOrAddProperties<Properties>().value = value;
      $_state.addTypes(value.getType());
    }]>,
  ];
  let skipDefaultBuilders = 1;
  let extraClassDeclaration = [{
    /// The same as `brox.param.constant`'s: the value and whether it refers
    /// to compile-time memory.
    using Payload = ParamConstantOp::Payload;

    ::Q::ErrorOrSuccess compile(Payload &payload, ::Q::TargetInfoAttr target);
    ::Q::ErrorOrSuccess
    parametric_compile(Payload &payload, ::Q::TargetInfoAttr target,
                       ::llvm::ArrayRef<::mlir::Attribute> operands,
                       ::Q::ParametricInterpreterState &state);
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      const Payload &payload,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         const Payload &payload,
                         ::Q::ParametricInterpreterState &state);
  }];
}

#endif // BROX_BROXDIALECT_BROXPARAMOPS_TD
