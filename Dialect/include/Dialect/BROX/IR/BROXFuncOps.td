//===- BROXFuncOps.td ---------------------------------------*- tablegen -*-===//
//
// brox.func, its terminators brox.return and brox.unreachable, and the
// queries brox.source_loc and brox.is_run_in_comptime_interpreter.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXFUNCOPS_TD
#define BROX_BROXDIALECT_BROXFUNCOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

//===----------------------------------------------------------------------===//
// Properties of declarations
//===----------------------------------------------------------------------===//

// Strings naming what a function captures across devices.
def BROX_CaptureNamesAttr
    : Attr<CPred<"::llvm::isa<::Q::StringArrayAttr>($_self)">,
           "strings naming the captured globals, typed as they are"> {
  let storageType = "::Q::StringArrayAttr";
  let returnType = "::llvm::ArrayRef<::mlir::StringAttr>";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall = "::Q::StringArrayAttr::get($_builder.getContext(), $0)";
}

// Metadata whose default, the empty value, is built from the context.
def BROX_MetadataDictAttr : DictionaryAttrBase<CPred<"::llvm::isa<::mlir::DictionaryAttr>($_self)">,
                                               "dictionary of named attribute values"> {
  let constBuilderCall = "$0";
}
def BROX_ArgMetadataAttr
    : TypedArrayAttrBase<DictionaryAttr, "Array of dictionary attributes"> {
  let constBuilderCall = "$0";
}

//===----------------------------------------------------------------------===//
// brox.func
//===----------------------------------------------------------------------===//

def BROX_FuncOp : BROX_Op<"func", [
    HasParent<"::mlir::ModuleOp">, SingleBlock,
    Symbol, ArgAndResultAttrsOpInterface, CallableOpInterface,
    FunctionOpInterface,
    IsolatedFromAbove,
    BROX_DeclInterface, BROX_FuncInterface,
    DebugInfo_ScopedLocation, DebugInfo_SubprogramScoped,
    BROX_FunctionLike, BROX_ExportInterface, BROX_InstantiatedOpInterface]> {
  let summary = "A concrete function";
  let description = [{
    A module-level function whose signature is a function-type generator
    without input parameters. The body's entry block takes the arguments;
    an empty body declares the function only.
  }];
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    BROX_FuncTypeGeneratorAttr:$funcTypeGenerator,
    BROX_DecoratorsProp:$decorators,
    BROX_InlineLevelAttr:$inlineLevel,
    BROX_ExportKindProp:$exportKind,
    UnitAttr:$external,
    UnitAttr:$convergent,
    DefaultValuedAttr<BROX_MetadataDictAttr,
                      "::mlir::DictionaryAttr::get($_builder.getContext())">
        :$LLVMMetadata,
    DefaultValuedAttr<BROX_ArgMetadataAttr,
                      "$_builder.getArrayAttr({})">:$LLVMArgMetadata,
    DefaultValuedAttr<BROX_CaptureNamesAttr, "{}">:$crossDeviceCaptures,
    OptionalAttr<TypeAttr>:$coroutineType,
    BROX_OptionalLinkageNameProp:$linkageName);
  let regions = (region MaxSizedRegion<1>:$bodyRegion);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$name, "::Q::BROX::FuncType":$type,
      "::Q::BROX::InlineLevel":$inlineLevel,
      "::Q::BROX::ExportKind":$exportKind, "bool":$external,
      "bool":$convergent, "::Q::BROX::LinkageNameAttr":$linkageName,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$decorators,
      CArg<"::mlir::DictionaryAttr", "{}">:$LLVMMetadata,
      CArg<"::mlir::ArrayAttr", "{}">:$LLVMArgMetadata)>,
    OpBuilder<(ins "::llvm::StringRef":$name,
      "::Q::BROX::FuncTypeGeneratorType":$funcTypeGenerator,
      "::llvm::ArrayRef<::mlir::TypedAttr>":$decorators,
      "::Q::BROX::InlineLevel":$inlineLevel,
      "::Q::BROX::ExportKind":$exportKind, "bool":$external,
      "bool":$convergent, "::mlir::DictionaryAttr":$LLVMMetadata,
      "::mlir::ArrayAttr":$LLVMArgMetadata,
      "::llvm::ArrayRef<::mlir::StringAttr>":$crossDeviceCaptures,
      "::mlir::TypeAttr":$coroutineType,
      "::Q::BROX::LinkageNameAttr":$linkageName)>
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    /// The argument and result types of the signature.
    ::mlir::FunctionType getFunctionType() {
      return getFuncTypeGenerator().getBody().getValues();
    }
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return getFunctionType().getInputs();
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }
    ::mlir::Region *getCallableRegion() { return &getBodyRegion(); }
    /// Builds the function-type generator around a new signature.
    void setFunctionTypeAttr(::mlir::TypeAttr type);
    /// The entry block against the signature, unless the function is
    /// external or has no body.
    ::llvm::LogicalResult verifyBody();

    // A function has no argument or result attribute arrays.
    ::mlir::ArrayAttr getArgAttrsAttr() { return {}; }
    ::mlir::ArrayAttr getResAttrsAttr() { return {}; }
    void setArgAttrsAttr(::mlir::ArrayAttr) {}
    void setResAttrsAttr(::mlir::ArrayAttr) {}
    ::mlir::Attribute removeArgAttrsAttr() { return {}; }
    ::mlir::Attribute removeResAttrsAttr() { return {}; }

    // A concrete function declares no parameters.
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() { return {}; }
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return {};
    }

  }];
}

//===----------------------------------------------------------------------===//
// Terminators
//===----------------------------------------------------------------------===//

def BROX_ReturnOp : BROX_Op<"return", [
    Terminator, ReturnLike, InterpreterDelegate, ForwardsInterpreterValues,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let summary = "Leaves the enclosing function with its operands";
  let description = [{
    Ends a block of a function-like operation's body, possibly inside
    structured control flow, and hands the operands to the function's
    caller. Their types are the function's result types.
  }];
  let arguments = (ins Variadic<BROX_NonTokenType>:$operands);
  let builders = [OpBuilder<(ins), [{ build($_builder, $_state, {}); }]>];
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    /// Control leaves to the parent; a parent that is a region-branch op
    /// says where.
    void getSuccessorRegions(
        ::llvm::ArrayRef<::mlir::Attribute> operands,
        ::llvm::SmallVectorImpl<::mlir::RegionSuccessor> &regions);

    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

def BROX_UnreachableOp : BROX_Op<"unreachable", [
    Terminator, HLCF_UnreachableTerminator,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let summary = "Ends a block that control never reaches";
  let description = [{
    Marks the end of a block that is never reached; after a call that does
    not return it carries `isAfterUnreachableCall`.
  }];
  let arguments = (ins
    DefaultValuedOptionalAttr<BoolAttr, "false">:$isAfterUnreachableCall);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "bool":$isAfterUnreachableCall), [{
      $_state.getOrAddProperties<Properties>().isAfterUnreachableCall =
          $_builder.getBoolAttr(isAfterUnreachableCall);
    }]>
  ];
  let assemblyFormat = "attr-dict";
}

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

// A typed value of type `index`: a constant or a parameter expression.
def BROX_IndexValueAttr : Attr<And<[
    CPred<"::llvm::isa<::mlir::TypedAttr>($_self)">,
    CPred<"::llvm::cast<::mlir::TypedAttr>($_self).getType().isIndex()">]>,
    "TypedAttr instance index"> {
  let storageType = "::mlir::TypedAttr";
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

def BROX_SourceLocOp : BROX_Op<"source_loc", [
    Pure, InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "The line, column and file of a source location";
  let description = [{
    A negative `inlineCount` selects one of the call sites that inlining
    recorded in the op's own location; zero or more selects a frame of the
    compile-time interpreter's call stack.
  }];
  let arguments = (ins BROX_IndexValueAttr:$inlineCount);
  let results = (outs Index:$line, Index:$col,
                      BROX_StringValueType:$fileName);
  let hasCustomAssemblyFormat = 1;
  let hasFolder = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

def BROX_IsRunInComptimeInterpreterOp
    : BROX_Op<"is_run_in_comptime_interpreter", [
    InterpreterDelegate, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "Whether the compile-time interpreter runs the code";
  let description = [{
    True when the compile-time interpreter runs it; elaboration replaces
    what is left of it in compiled code by false.
  }];
  let results = (outs BROX_ScalarBoolType:$result);
  let assemblyFormat = "attr-dict `:` type($result)";
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}

#endif // BROX_BROXDIALECT_BROXFUNCOPS_TD
