//===- TestBROXSymbolOps.td - Declarations for symbol-use checks -*- tablegen -*-===//
//
// Declarations that symbol values name: a parametric declaration that is a
// symbol table, a function with a parametric signature, and a symbol that
// is neither, until the dialect's own declarations exist. Struct
// declarations are the dialect's own.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_BROX_SYMBOL_OPS_TD
#define TEST_BROX_SYMBOL_OPS_TD

include "mlir/IR/OpBase.td"
include "mlir/IR/SymbolInterfaces.td"
include "Dialect/BROX/IR/BROXOpInterfaces.td"

def TestBROXSym_Dialect : Dialect {
  let name = "test_brox_sym";
  let cppNamespace = "::Q::BROX::symtesting";
}

class TestBROXSym_Op<string mnemonic, list<Trait> traits = []>
    : Op<TestBROXSym_Dialect, mnemonic, traits>;

// A declaration with input parameters that holds other declarations.
def TestBROXSym_DeclOp : TestBROXSym_Op<"decl", [BROX_DeclInterface, Symbol,
    SymbolTable, NoTerminator, SingleBlock, NoRegionArguments]> {
  let arguments = (ins SymbolNameAttr:$sym_name,
                       TypedArrayAttrBase<AnyAttr, "declarations">:$params);
  let regions = (region SizedRegion<1>:$body);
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
  }];
}

// A function whose signature is a function-type generator.
def TestBROXSym_FuncOp : TestBROXSym_Op<"func", [BROX_FuncInterface, Symbol]> {
  let arguments = (ins SymbolNameAttr:$sym_name, TypeAttr:$signature);
  let extraClassDeclaration = [{
    ::Q::BROX::FuncTypeGeneratorType getFuncTypeGenerator() {
      return ::llvm::dyn_cast<::Q::BROX::FuncTypeGeneratorType>(getSignature());
    }
    ::mlir::FunctionType getFunctionType() {
      return getFuncTypeGenerator().getBody().getValues();
    }
    ::Q::BROX::InlineLevel getInlineLevel() {
      return ::Q::BROX::InlineLevel::NoInline;
    }
    ::llvm::ArrayRef<::mlir::Attribute> getDecorators() { return {}; }
  }];
}

// A generator that is also a function, with the optional source parameter
// list and inlined form that the compile-time queries read.
def TestBROXSym_GeneratorOp : TestBROXSym_Op<"generator", [BROX_DeclInterface,
    BROX_FuncInterface, BROX_GeneratorOpInterface, Symbol]> {
  let arguments = (ins SymbolNameAttr:$sym_name,
                       TypedArrayAttrBase<AnyAttr, "declarations">:$params,
                       TypeAttr:$signature,
                       OptionalAttr<AnyAttr>:$sourceParamList,
                       OptionalAttr<AnyAttr>:$inlinedForm);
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
    ::Q::BROX::FuncTypeGeneratorType getFuncTypeGenerator() {
      return ::llvm::dyn_cast<::Q::BROX::FuncTypeGeneratorType>(getSignature());
    }
    ::mlir::FunctionType getFunctionType() {
      return getFuncTypeGenerator().getBody().getValues();
    }
    ::Q::BROX::InlineLevel getInlineLevel() {
      return ::Q::BROX::InlineLevel::NoInline;
    }
    ::llvm::ArrayRef<::mlir::Attribute> getDecorators() { return {}; }
    ::mlir::Region &getBodyRegion() { return getBody(); }
  }];
}

// A symbol that declares nothing the core dialect knows.
def TestBROXSym_ThingOp : TestBROXSym_Op<"thing", [Symbol]> {
  let arguments = (ins SymbolNameAttr:$sym_name);
}

#endif // TEST_BROX_SYMBOL_OPS_TD
