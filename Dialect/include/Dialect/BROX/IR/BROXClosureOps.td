//===- BROXClosureOps.td ---------------------------------*- tablegen -*-===//
//
// brox.create_closure, brox.create_reg_stub, brox.stage_closure, brox.rebind, brox.deferred.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXCLOSUREOPS_TD
#define BROX_BROXDIALECT_BROXCLOSUREOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

// MLIR's generic builder: result types, operands and attributes, the
// inherent ones becoming properties. `numResults` is the fixed result count,
// or -1 for any.
class BROXClosure_GenericBuilder<int numResults>
    : OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                     "::mlir::ValueRange":$operands,
                     CArg<"::llvm::ArrayRef<::mlir::NamedAttribute>", "{}">:$attributes), [{
      assert((}] # numResults # [{ < 0 ||
              resultTypes.size() == static_cast<size_t>(}] # numResults # [{)) &&
             "mismatched number of results");
      $_state.addOperands(operands);
      $_state.addAttributes(attributes);
      $_state.addTypes(resultTypes);
      if (!attributes.empty()) {
        ::mlir::OpaqueProperties properties =
            &$_state.getOrAddProperties<Properties>();
        std::optional<::mlir::RegisteredOperationName> info =
            $_state.name.getRegisteredInfo();
        if (::mlir::failed(info->setOpPropertiesFromAttribute(
                $_state.name, properties,
                $_state.attributes.getDictionary($_state.getContext()),
                nullptr)))
          ::llvm::report_fatal_error("Property conversion failed.");
      }
    }]>;

//===----------------------------------------------------------------------===//
// brox.create_closure
//===----------------------------------------------------------------------===//

def BROX_CreateClosureOp : BROX_Op<"create_closure", [
    Pure, InferTypeOpAdaptor, InterpreterDelegate,
    DeclareOpInterfaceMethods<BROX_BROXCallOpInterface, ["prepInline"]>,
    DeclareOpInterfaceMethods<BROX_GeneratorUserOpInterface,
                              ["concretizeCallee"]>]> {
  let summary = "Binds the leading arguments of a callee to captured values";
  let description = [{
    The result is a function value: the callee with its first N arguments
    bound to the N operands. Its signature is the callee's without those
    arguments, and is `capturing` when anything is bound.
  }];
  let arguments = (ins BROX_FuncValueAttr:$callee,
                       Variadic<BROX_NonTokenType>:$captures);
  let results = (outs BROX_FuncTypeGeneratorType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$callee), [{
      build($_builder, $_state, callee, ::mlir::ValueRange());
    }]>
  ];
  let extraClassDeclaration = [{
    /// The closure type of binding the first `numCaptures` arguments of
    /// `callee`; null after a diagnostic at `loc` (silent without one).
    static ::Q::BROX::FuncTypeGeneratorType
    inferClosureType(::mlir::TypedAttr callee, unsigned numCaptures,
                     std::optional<::mlir::Location> loc);

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

//===----------------------------------------------------------------------===//
// brox.create_reg_stub
//===----------------------------------------------------------------------===//

def BROX_CreateRegStubOp : BROX_Op<"create_reg_stub", [
    Pure,
    DeclareOpInterfaceMethods<BROX_GeneratorUserOpInterface,
                              ["concretizeCallee"]>]> {
  let summary = "A function value of a stub that forwards to a callee";
  let description = [{
    The stub's signature is the result type. It may take an argument as a
    pointer to the value the callee takes, and may hand the callee's result
    back through a trailing `byref_result` slot; it returns nothing.
  }];
  let arguments = (ins BROX_FuncValueAttr:$callee);
  let results = (outs BROX_FuncTypeGeneratorType:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  // Made from text, bytecode or generically from name, callee and type.
  let skipDefaultBuilders = 1;
  let builders = [BROXClosure_GenericBuilder<1>];
  let extraClassDeclaration = [{
    /// The type the callee expects for stub argument `index`; null when the
    /// signatures do not say (an index the verifier rejects).
    ::mlir::Type getCalleeArgType(unsigned index);
    /// The type stub argument `index` really carries; null for an index
    /// past the stub's arguments.
    ::mlir::Type getOriginalArgType(unsigned index);
  }];
}

//===----------------------------------------------------------------------===//
// brox.stage_closure
//===----------------------------------------------------------------------===//

def BROX_StageClosureOp : BROX_Op<"stage_closure", [
    Pure, DebugInfo_ScopedLocation, DebugInfo_SubprogramScoped,
    DeclareOpInterfaceMethods<BROX_FunctionLike>,
    DebugInfo_InlinedSubprogramScoped]> {
  let summary = "A closure whose code is its own body";
  let description = [{
    The body's entry block takes the closure's arguments; its returns yield
    the results of the closure's signature, the result type.
  }];
  let results = (outs BROX_FuncTypeGeneratorType:$result);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

//===----------------------------------------------------------------------===//
// brox.rebind
//===----------------------------------------------------------------------===//

def BROX_RebindOp : BROX_Op<"rebind", [Pure, InterpreterDelegate]> {
  let summary = "The operand's value under another type";
  let description = [{
    Gives a value the type its context expects. Nothing relates the two
    types; users and later passes hold the value to its new type.
  }];
  let arguments = (ins BROX_NonTokenType:$input);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = "$input attr-dict `:` type($input) `to` type($result)";
  let hasFolder = 1;
  let extraClassDeclaration = [{
    /// The first value of a chain of rebinds that no rebind produces.
    static ::mlir::Value strip(::mlir::Value value);

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

//===----------------------------------------------------------------------===//
// brox.deferred
//===----------------------------------------------------------------------===//

def BROX_DeferredOp : BROX_Op<"deferred"> {
  let summary = "An operation built once its parameters are known";
  let description = [{
    Records the name, attributes and properties of an operation whose
    attributes or result types wait for compile-time parameters, with its
    operands and result types. Elaboration builds the named operation.
  }];
  let arguments = (ins StrAttr:$opName, DictionaryAttr:$opAttrs,
                       OptionalAttr<AnyAttr>:$opProperties,
                       Variadic<BROX_NonTokenType>:$operands);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  // Made generically: the front end names the operation it stands for.
  let skipDefaultBuilders = 1;
  let builders = [BROXClosure_GenericBuilder<-1>];
}

#endif // BROX_BROXDIALECT_BROXCLOSUREOPS_TD
