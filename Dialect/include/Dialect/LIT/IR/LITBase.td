//===- LITBase.td - The lit dialect record -----------------*- tablegen -*-===//
//
// The dialect record and the base classes of its attributes and types.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITBASE_TD
#define DIALECT_LIT_IR_LITBASE_TD

include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/DialectBase.td"
include "mlir/IR/OpBase.td"

def LIT_Dialect : Dialect {
  let name = "lit";
  let cppNamespace = "::Q::BROX::LIT";
  let summary = "The dialect the front end emits";
  let description = [{
    The `lit` dialect is the IR of Zarn source as the front end reads it:
    declarations, references with origins, struct and trait types named by
    their declarations, and the metadata of declarations. Its attributes
    carry the lifetime model and the compile-time values the front end
    builds; its types are the language's own vocabulary of references,
    structs, traits, types of types and origins.
  }];
  // Loaded first, in this order, unless one is being loaded right now.
  let dependentDialects = [
    "::Q::BROX::BROXDialect",
    "::Q::BROX::POP::POPDialect",
    "::Q::BROX::CO::CODialect",
    "::Q::HLCF::HLCFDialect",
    "::Q::DebugInfo::DebugInfoDialect"
  ];
  // The dispatch of both is hand-written (LITDialect.cpp): its messages and
  // the bodies of a few kinds differ from the generated ones.
  let useDefaultAttributePrinterParser = 0;
  let useDefaultTypePrinterParser = 0;
  let hasConstantMaterializer = 1;
  let extraClassDeclaration = [{
    void registerAttributes();
    void registerTypes();
    void registerOperations();

    ::mlir::Attribute parseAttribute(::mlir::DialectAsmParser &parser,
                                     ::mlir::Type type) const override;
    void printAttribute(::mlir::Attribute attr,
                        ::mlir::DialectAsmPrinter &printer) const override;
    ::mlir::Type parseType(::mlir::DialectAsmParser &parser) const override;
    void printType(::mlir::Type type,
                   ::mlir::DialectAsmPrinter &printer) const override;

    /// The full signatures of functions computed so far (LITSignatures.cpp).
    FullSignatureCache &getFullSignatureCache() { return *fullSignatures; }

  private:
    std::unique_ptr<FullSignatureCache> fullSignatures;

  public:
  }];
}

class LIT_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<LIT_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

class LIT_Type<string name, string typeMnemonic, list<Trait> traits = []>
    : TypeDef<LIT_Dialect, name, traits> {
  let mnemonic = typeMnemonic;
}

#endif // DIALECT_LIT_IR_LITBASE_TD
