//===- DebugInfoEnums.td - Enumerations of debug scopes ----*- tablegen -*-===//
//
// The numbering of the emission kinds, name-table kinds and subprogram flags
// is LLVM's, and Artificial is LLVM's artificial flag, so the lowering passes
// the numbers through unchanged. Plain enumerations (not attribute ones) get
// the generated field parser, whose messages the attribute parsers report.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_TD

include "mlir/IR/EnumAttr.td"

// `Zero` is bit 0, not the value 0: no flag at all has no keyword.
def DebugInfo_DIFlags : I32BitEnum<"DIFlags", "DI flags", [
    I32BitEnumCaseBit<"Zero", 0>,
    I32BitEnumCaseBit<"Artificial", 6>
  ]> {
  let cppNamespace = "::Q::DebugInfo";
  let printBitEnumQuoted = 1;
}

// Bit 10 is no flag.
def DebugInfo_SubprogramFlags
    : I32BitEnum<"SubprogramFlags", "Subprogram specific flags", [
        I32BitEnumCaseNone<"None">,
        I32BitEnumCaseBit<"Virtual", 0>,
        I32BitEnumCaseBit<"PureVirtual", 1>,
        I32BitEnumCaseBit<"LocalToUnit", 2>,
        I32BitEnumCaseBit<"Definition", 3>,
        I32BitEnumCaseBit<"Optimized", 4>,
        I32BitEnumCaseBit<"Pure", 5>,
        I32BitEnumCaseBit<"Elemental", 6>,
        I32BitEnumCaseBit<"Recursive", 7>,
        I32BitEnumCaseBit<"MainSubprogram", 8>,
        I32BitEnumCaseBit<"Deleted", 9>,
        I32BitEnumCaseBit<"ObjCDirect", 11>
      ]> {
  let cppNamespace = "::Q::DebugInfo";
  let printBitEnumQuoted = 1;
}

def DebugInfo_EmissionKind : I64Enum<"EmissionKind", "Debug emission kind", [
    I64EnumCase<"None", 0>,
    I64EnumCase<"Full", 1>,
    I64EnumCase<"LineTablesOnly", 2>,
    I64EnumCase<"DebugDirectivesOnly", 3>
  ]> {
  let cppNamespace = "::Q::DebugInfo";
}

def DebugInfo_NameTableKind
    : I64Enum<"NameTableKind", "Debug name table kind", [
        I64EnumCase<"Default", 0>,
        I64EnumCase<"GNU", 1>,
        I64EnumCase<"None", 2>,
        I64EnumCase<"Apple", 3>
      ]> {
  let cppNamespace = "::Q::DebugInfo";
}

// What a source name names. `struct` is a C++ keyword, hence `struct_`.
def DebugInfo_SourceNameKind : I64Enum<"SourceNameKind", "SourceName kind", [
    I64EnumCase<"unknown", 0>,
    I64EnumCase<"pkg", 1>,
    I64EnumCase<"module", 2>,
    I64EnumCase<"struct_", 3, "struct">,
    I64EnumCase<"fn", 4>
  ]> {
  let cppNamespace = "::Q::DebugInfo";
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOENUMS_TD
