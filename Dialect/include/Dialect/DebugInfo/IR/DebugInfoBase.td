//===- DebugInfoBase.td - The debuginfo dialect and its bases -*- tablegen -*-===//
//
// The dialect definition shared by every definition file of the dialect.
// Definition names read DebugInfo_<Class>: the generated parse messages name
// them.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOBASE_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOBASE_TD

include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/DialectBase.td"

def DebugInfo_Dialect : Dialect {
  let name = "debuginfo";
  let cppNamespace = "::Q::DebugInfo";
  let summary = "Source-level variables, types, scopes and locations";
  let description = [{
    The `debuginfo` dialect carries what a debugger needs through the IR:
    compile units, files, subprograms and lexical blocks (as metadata of
    fused locations), local variables with the expressions that say how their
    values are found, source-level names, and debug types. Its lowering turns
    them into LLVM debug metadata.
  }];

  let useDefaultAttributePrinterParser = 1;
  let useDefaultTypePrinterParser = 1;

  let extraClassDeclaration = [{
  private:
    /// The attribute classes in their fixed order.
    void registerAttributes();
    void registerOperations();
    void registerTypes();
  }];
}

class DebugInfo_Attr<string name, string attrMnemonic, list<Trait> traits = [],
                     string baseCppClass = "::Q::DebugInfo::DIAttr">
    : AttrDef<DebugInfo_Dialect, name, traits, baseCppClass> {
  let mnemonic = attrMnemonic;
}

class DebugInfo_Type<string name, string typeMnemonic, list<Trait> traits = [],
                     string baseCppClass = "::mlir::Type">
    : TypeDef<DebugInfo_Dialect, name, traits, baseCppClass> {
  let mnemonic = typeMnemonic;
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOBASE_TD
