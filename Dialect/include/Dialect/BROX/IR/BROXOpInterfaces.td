//===- BROXOpInterfaces.td - Operation interfaces of brox --*- tablegen -*-===//
//
// The interfaces through which passes treat the brox operations (and those of
// the dialects built on brox) alike: declarations, functions, exportable
// symbols, generators and their users, calls, parameter declarations, structs
// and arithmetic that the cost model counts. The order of the methods is the
// order of each function table.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXOPINTERFACES_TD
#define BROX_BROXOPINTERFACES_TD

include "mlir/IR/OpBase.td"
include "mlir/IR/SymbolInterfaces.td"
include "Dialect/DebugInfo/IR/DebugInfoInterfaces.td"
include "Dialect/HLCF/IR/HLCFInterfaces.td"

def BROX_DeclInterface : OpInterface<"DeclInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A declaration that binds compile-time parameters and whose regions may
    refer to the parameters of enclosing declarations.
  }];
  let methods = [
    InterfaceMethod<"Whether the region is known not to refer to parameters "
                    "declared by enclosing declarations",
      "bool", "isIsolatedFromAbove", (ins "unsigned":$regionIndex)>,
    InterfaceMethod<"Records that the region is isolated from above",
      "void", "notifyKnownIsolatedFromAbove", (ins "unsigned":$regionIndex)>,
    InterfaceMethod<"The input parameters, in order",
      "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>", "getInputParams">,
    InterfaceMethod<"Every parameter the declaration introduces",
      "::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>", "getAllParams">,
  ];
}

def BROX_FuncInterface : OpInterface<"FuncInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{ A function declaration with a parametric signature. }];
  let methods = [
    InterfaceMethod<"The parametric signature",
      "::Q::BROX::FuncTypeGeneratorType", "getFuncTypeGenerator">,
    InterfaceMethod<"The argument and result types of the body's values",
      "::mlir::FunctionType", "getFunctionType">,
    InterfaceMethod<"Whether and how the function is inlined",
      "::Q::BROX::InlineLevel", "getInlineLevel">,
    InterfaceMethod<"The compile-time decorator values",
      "::llvm::ArrayRef<::mlir::Attribute>", "getDecorators">,
  ];
  let extraTraitClassDeclaration = [{
    ::llvm::ArrayRef<::mlir::Type> getArgumentTypes() {
      return (*static_cast<ConcreteOp *>(this)).getFunctionType().getInputs();
    }
  }];
}

def BROX_ExportInterface : OpInterface<"ExportInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{ A symbol that can be exported under a linkage name. }];
  let methods = [
    InterfaceMethod<"The symbol name",
      "::mlir::StringAttr", "getSymNameAttr">,
    InterfaceMethod<"The explicit linkage-name attribute, or null",
      "::mlir::TypedAttr", "getLinkageNameAttr", (ins), [{}], [{
        return ::llvm::cast_if_present<::mlir::TypedAttr>(
            $_op.getSymNameAttr());
      }]>,
    InterfaceMethod<"The name under which the symbol is linked",
      "::mlir::StringAttr", "getLinkageName", (ins), [{}], [{
        return ::Q::BROX::impl::getLinkageName(
            ::llvm::cast<::Q::BROX::ExportInterface>($_op.getOperation()));
      }]>,
    InterfaceMethod<"Whether the symbol is exported",
      "::Q::BROX::ExportKind", "getExportKind">,
    InterfaceMethod<"Sets the export kind",
      "void", "setExportKind", (ins "::Q::BROX::ExportKind":$kind)>,
  ];
}

// The debug-info scoping and the structured control flow of the body come
// with this interface from the dialects that declare them.
def BROX_FunctionLike
    : OpInterface<"FunctionLike", [DebugInfo_SubprogramScoped,
                                   HLCF_FunctionBody]> {
  let cppNamespace = "::Q::BROX";
  let description = [{ An op with a function body whose returns produce
    results; its location carries its subprogram, and its body region is
    the one that interface names. }];
  let methods = [
    InterfaceMethod<"The types that a return from the body yields",
      "::llvm::ArrayRef<::mlir::Type>", "getResultTypes">,
  ];
}

def BROX_GeneratorOpInterface
    : OpInterface<"GeneratorOpInterface", [BROX_DeclInterface,
                                           Symbol]> {
  let cppNamespace = "::Q::BROX";
  let description = [{
    A declaration parameterised by input parameters, instantiated by the
    elaborator once per set of parameter values.
  }];
  let methods = [
    InterfaceMethod<"The body that is instantiated",
      "::mlir::Region &", "getBodyRegion">,
  ];
}

def BROX_GeneratorUserOpInterface : OpInterface<"GeneratorUserOpInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{ An op whose callee is a generator given as a parameter
    value. }];
  let methods = [
    InterfaceMethod<"The callee as a parameter value, or null",
      "::mlir::TypedAttr", "getCallee">,
    InterfaceMethod<"Whether the op may stay in a concrete function once its "
                    "callee is a symbol constant without parameter values",
      "bool", "isAllowedInFunc">,
    InterfaceMethod<"Rewrites the op to use the given concrete callee",
      "void", "concretizeCallee",
      (ins "::mlir::IRRewriter &":$rewriter,
           "::Q::BROX::SymbolConstantAttr":$callee), [{}], [{
        ::Q::BROX::impl::setCalleeProperty($_op.getOperation(), callee);
      }]>,
  ];
  let verify = [{
    return ::Q::BROX::impl::verifyGeneratorUser(
        ::llvm::cast<::Q::BROX::GeneratorUserOpInterface>($_op));
  }];
}

def BROX_InstantiatedOpInterface
    : OpInterface<"InstantiatedOpInterface", [Symbol]> {
  let cppNamespace = "::Q::BROX";
  let description = [{ A concrete declaration produced by instantiating a
    generator. }];
  let methods = [
    InterfaceMethod<"The instantiated body",
      "::mlir::Region &", "getBodyRegion">,
  ];
}

def BROX_BROXCallOpInterface : OpInterface<"BROXCallOpInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{ A call whose callee is an attribute. }];
  let methods = [
    InterfaceMethod<"The callee", "::mlir::TypedAttr", "getCallee">,
    InterfaceMethod<"Replaces the callee",
      "void", "setCalleeAttr", (ins "::mlir::TypedAttr":$callee)>,
    InterfaceMethod<"The values passed to the callee, in order",
      "::mlir::ValueRange", "getArguments">,
    InterfaceMethod<"Prepares the call site for inlining the callee's body",
      "::Q::BROX::InlinePreparation", "prepInline",
      (ins "::mlir::RewriterBase &":$rewriter)>,
  ];
  let extraClassDeclaration = [{
    /// The symbol of a callee that is a symbol constant, null otherwise. The
    /// op must have a callee.
    ::mlir::SymbolRefAttr getCalleeSymbol();
  }];
}

def BROX_ParamOpInterface : OpInterface<"ParamOpInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{ An op that declares, defines or uses compile-time
    parameters. }];
  let methods = [
    InterfaceMethod<"Visits every parameter declaration the op introduces",
      "void", "walkDeclarations",
      (ins "::llvm::function_ref<void(::Q::BROX::ParamDeclAttr)>":$fn)>,
    InterfaceMethod<"Visits every declaration the op defines, with its "
                    "definition",
      "void", "walkDefinitions",
      (ins "::llvm::function_ref<void(::Q::BROX::ParamDeclAttr, "
           "const ::Q::BROX::ParamDefValue &)>":$fn)>,
    InterfaceMethod<"Replaces the declarations position by position",
      "void", "renameDeclarations",
      (ins "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>":$decls)>,
    InterfaceMethod<"Whether the op depends on parameters beyond what its "
                    "attributes and types show",
      "bool", "isImplicitlyParametric", (ins), [{}], [{ return false; }]>,
    InterfaceMethod<"Presents every attribute and type through which the op "
                    "may use parameters",
      "void", "collectParameterUses",
      (ins "::llvm::function_ref<void(::mlir::Attribute)>":$attrFn,
           "::llvm::function_ref<void(::mlir::Type)>":$typeFn), [{}], [{
        ::Q::BROX::impl::scanAllAttrsAndTypes($_op.getOperation(), attrFn,
                                              typeFn);
      }]>,
    InterfaceMethod<"Presents the attributes and types that the scope of a "
                    "declaration's regions sees",
      "void", "collectParameterUsesBelow",
      (ins "::llvm::function_ref<void(::mlir::Attribute)>":$attrFn,
           "::llvm::function_ref<void(::mlir::Type)>":$typeFn), [{}], [{
        ::Q::BROX::impl::scanAttrsAndTypesBelowDecl($_op.getOperation(),
                                                    attrFn, typeFn);
      }]>,
  ];
}

def BROX_StructDeclInterface : OpInterface<"StructDeclInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{ A struct declaration. }];
  let methods = [
    InterfaceMethod<"The position of the named field, if any",
      "std::optional<unsigned>", "findFieldIndex",
      (ins "::llvm::StringRef":$name)>,
    InterfaceMethod<"The type value of the named field, or null",
      "::mlir::TypedAttr", "getFieldType",
      (ins "::llvm::StringRef":$name, "::mlir::Type":$valueType)>,
    InterfaceMethod<"Appends the field names in field order",
      "void", "getFieldNames",
      (ins "::llvm::SmallVectorImpl<::mlir::StringAttr> &":$names)>,
    InterfaceMethod<"Appends one type value of the given type per field",
      "void", "getFieldTypes",
      (ins "::llvm::SmallVectorImpl<::mlir::TypedAttr> &":$types,
           "::mlir::Type":$valueType)>,
    InterfaceMethod<"The struct's input parameters",
      "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>", "getInputParams">,
    InterfaceMethod<"The conformance of the struct to the trait, or null",
      "::mlir::Operation *", "lookupConformance",
      (ins "::Q::BROX::TraitSymbolAttr":$trait)>,
  ];
}

def BROX_ComputeOpInterface : OpInterface<"ComputeOpInterface"> {
  let cppNamespace = "::Q::BROX";
  let description = [{ An arithmetic op that the op-count cost model
    classifies. }];
  let methods = [
    InterfaceMethod<"The op's compute kind", "unsigned", "getComputeKind">,
  ];
}

#endif // BROX_BROXOPINTERFACES_TD
