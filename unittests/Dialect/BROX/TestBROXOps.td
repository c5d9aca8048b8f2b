//===- TestBROXOps.td - Test operations for the brox interfaces -*- tablegen -*-===//
//
// Small operations that implement the brox operation interfaces the way the
// dialect's own operations do, so that the interfaces' defaults, verifiers
// and shared functions can be tested before those operations exist.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_BROX_OPS_TD
#define TEST_BROX_OPS_TD

include "mlir/IR/OpBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/SymbolInterfaces.td"
include "Dialect/BROX/IR/BROXOpInterfaces.td"

def TestBROX_Dialect : Dialect {
  let name = "test_brox";
  let cppNamespace = "::Q::BROX::testing";
}

// An optional typed attribute whose accessor answers null when it is absent,
// as the interfaces' accessors do.
def TestBROX_OptionalTypedAttr : OptionalAttr<TypedAttrInterface> {
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

class TestBROX_Op<string mnemonic, list<Trait> traits = []>
    : Op<TestBROX_Dialect, mnemonic, traits>;

// A generator user: the callee and whether it may stay in a concrete
// function are attributes; results show that concretisation keeps them.
def TestBROX_GenUserOp : TestBROX_Op<"gen_user",
    [BROX_GeneratorUserOpInterface]> {
  let arguments = (ins TestBROX_OptionalTypedAttr:$callee,
                       UnitAttr:$allowed);
  let results = (outs Variadic<AnyType>:$results);
  let extraClassDeclaration = [{
    bool isAllowedInFunc() { return getAllowed(); }
  }];
}

// An exportable symbol that keeps every default of the interface.
def TestBROX_ExportOp : TestBROX_Op<"export",
    [BROX_ExportInterface]> {
  let arguments = (ins SymbolNameAttr:$sym_name, UnitAttr:$exported);
  let extraClassDeclaration = [{
    ::Q::BROX::ExportKind getExportKind() {
      return getExported() ? ::Q::BROX::ExportKind::exported
                           : ::Q::BROX::ExportKind::not_exported;
    }
    void setExportKind(::Q::BROX::ExportKind kind) {
      setExported(kind == ::Q::BROX::ExportKind::exported);
    }
  }];
}

// An exportable symbol with an optional explicit linkage name.
def TestBROX_NamedExportOp : TestBROX_Op<"named_export",
    [BROX_ExportInterface]> {
  let arguments = (ins SymbolNameAttr:$sym_name,
                       TestBROX_OptionalTypedAttr:$linkage);
  let extraClassDeclaration = [{
    ::mlir::TypedAttr getLinkageNameAttr() { return getLinkageAttr(); }
    ::Q::BROX::ExportKind getExportKind() {
      return ::Q::BROX::ExportKind::not_exported;
    }
    void setExportKind(::Q::BROX::ExportKind) {}
  }];
}

// A generator: a declaration with a symbol and a body, which also reports
// its declarations as a parameter op.
def TestBROX_GeneratorOp : TestBROX_Op<"generator", [
    BROX_DeclInterface, Symbol, BROX_GeneratorOpInterface,
    BROX_ParamOpInterface]> {
  let arguments = (ins SymbolNameAttr:$sym_name,
                       TypedArrayAttrBase<AnyAttr, "declarations">:$params);
  let regions = (region AnyRegion:$body);
  let extraClassDeclaration = [{
    bool isIsolatedFromAbove(unsigned) { return false; }
    void notifyKnownIsolatedFromAbove(unsigned) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() {
      ::llvm::ArrayRef<::mlir::Attribute> attrs = getParams().getValue();
      return {reinterpret_cast<const ::Q::BROX::ParamDeclAttr *>(attrs.data()),
              attrs.size()};
    }
    ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6> getAllParams() {
      return ::llvm::SmallVector<::Q::BROX::ParamDeclAttr, 6>(getInputParams());
    }
    ::mlir::Region &getBodyRegion() { return getBody(); }
    void walkDeclarations(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr)> fn) {
      for (::Q::BROX::ParamDeclAttr decl : getInputParams())
        fn(decl);
    }
    void walkDefinitions(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr,
                                  const ::Q::BROX::ParamDefValue &)>) {}
    void renameDeclarations(
        ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> decls) {
      ::llvm::SmallVector<::mlir::Attribute> attrs(decls.begin(), decls.end());
      setParamsAttr(::mlir::ArrayAttr::get(getContext(), attrs));
    }
  }];
}

// A parameter use that declares nothing.
def TestBROX_ParamUseOp : TestBROX_Op<"param_use",
    [BROX_ParamOpInterface]> {
  let arguments = (ins TestBROX_OptionalTypedAttr:$value);
  let results = (outs Variadic<AnyType>:$results);
  let regions = (region AnyRegion:$body);
  let extraClassDeclaration = [{
    void walkDeclarations(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr)>) {}
    void walkDefinitions(
        ::llvm::function_ref<void(::Q::BROX::ParamDeclAttr,
                                  const ::Q::BROX::ParamDefValue &)>) {}
    void renameDeclarations(
        ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>) {}
  }];
}

// A struct declaration whose conformances are looked up in its body.
def TestBROX_StructOp : TestBROX_Op<"struct",
    [BROX_StructDeclInterface]> {
  let regions = (region AnyRegion:$body);
  let extraClassDeclaration = [{
    std::optional<unsigned> findFieldIndex(::llvm::StringRef) {
      return std::nullopt;
    }
    ::mlir::TypedAttr getFieldType(::llvm::StringRef, ::mlir::Type) {
      return {};
    }
    void getFieldNames(
        ::llvm::SmallVectorImpl<::mlir::StringAttr> &) {}
    void getFieldTypes(::llvm::SmallVectorImpl<::mlir::TypedAttr> &,
                                  ::mlir::Type) {}
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() {
      return {};
    }
    ::mlir::Operation *lookupConformance(::Q::BROX::TraitSymbolAttr trait) {
      return ::Q::BROX::impl::lookupConformance(getOperation(), trait);
    }
  }];
}

// A call whose callee is an attribute.
def TestBROX_CallOp : TestBROX_Op<"call",
    [BROX_BROXCallOpInterface]> {
  let arguments = (ins TestBROX_OptionalTypedAttr:$callee,
                       Variadic<AnyType>:$args);
  let extraClassDeclaration = [{
    ::mlir::ValueRange getArguments() { return getArgs(); }
    ::Q::BROX::InlinePreparation
    prepInline(::mlir::RewriterBase &) { return std::nullopt; }
  }];
}

// A function-like op with a parametric signature.
def TestBROX_FuncOp : TestBROX_Op<"func", [
    BROX_FuncInterface,
    BROX_FunctionLike, Symbol,
    BROX_InstantiatedOpInterface]> {
  let arguments = (ins SymbolNameAttr:$sym_name,
                       TypeAttrOf<FunctionType>:$function_type);
  let regions = (region AnyRegion:$body);
  let extraClassDeclaration = [{
    ::Q::BROX::FuncTypeGeneratorType getFuncTypeGenerator() {
      return {};
    }
    ::Q::BROX::InlineLevel getInlineLevel() {
      return ::Q::BROX::InlineLevel::NoInline;
    }
    ::llvm::ArrayRef<::mlir::Attribute> getDecorators() {
      return {};
    }
    ::llvm::ArrayRef<::mlir::Type> getResultTypes() {
      return getFunctionType().getResults();
    }
    ::mlir::Region &getBodyRegion() { return getBody(); }
  }];
}

#endif // TEST_BROX_OPS_TD
