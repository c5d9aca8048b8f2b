//===- QBase.td - The Q dialect and its base classes -------*- tablegen -*-===//
//
// The dialect definition shared by every attribute, type and interface
// definition file of the dialect.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QBASE_TD
#define SUPPORT_QDIALECT_QBASE_TD

include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/DialectBase.td"

def Q_Dialect : Dialect {
  let name = "Q";
  let cppNamespace = "::Q";
  let summary = "Target descriptions and packed constant data";
  let description = [{
    The `Q` dialect has no operations. It gives the compilation target of a
    module (`#Q.target`), the devices of a system, compact constant arrays
    and string lists, and two shaped types a home in the MLIR context, with
    a textual form and uniqued storage.

    The dialect object also anchors the process context inside an MLIR
    context: it holds a counted reference that the runtime bridge stores
    when the dialect is loaded and hands out again.
  }];

  let useDefaultAttributePrinterParser = 1;
  let useDefaultTypePrinterParser = 1;

  let extraClassDeclaration = [{
  public:
    /// The process context with one more reference, or null while none has
    /// been stored.
    ::Q::RCRef<::Q::Context> getProcessContext() const {
      return processContext;
    }

    /// Holds `context` in place of the previous reference, which is dropped.
    void setProcessContext(::Q::RCRef<::Q::Context> context) {
      processContext = std::move(context);
    }

  private:
    void registerAttributes();
    void registerTypes();

    /// Attaches the data-layout models to the builtin types the compiler
    /// sizes directly.
    void injectTypeInterfaces();

    /// Attaches the aligned-bytes model to builtin dense resources.
    void injectAttrInterfaces();

    ::Q::RCRef<::Q::Context> processContext;
  }];
}

class Q_Attr<string name, string attrMnemonic, list<Trait> traits = [],
             string baseCppClass = "::mlir::Attribute">
    : AttrDef<Q_Dialect, name, traits, baseCppClass> {
  let mnemonic = attrMnemonic;
}

class Q_Type<string name, string typeMnemonic, list<Trait> traits = [],
             string baseCppClass = "::mlir::Type">
    : TypeDef<Q_Dialect, name, traits, baseCppClass> {
  let mnemonic = typeMnemonic;
}

#endif // SUPPORT_QDIALECT_QBASE_TD
