// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @below {{unknown attribute `File` in dialect `debuginfo`}}
"test.a"() {a = #debuginfo.File<"a" in "b">} : () -> ()

// -----

// expected-error @below {{unknown attribute `expr` in dialect `debuginfo`}}
"test.a"() {a = #debuginfo.expr<#debuginfo.expr.irvalue>} : () -> ()

// -----

// expected-error @below {{expected 'in'}}
"test.a"() {a = #debuginfo.file<"a" "b">} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DIFileAttr parameter 'name' which is to be a `StringAttr`}}
// expected-error @below {{invalid kind of attribute specified}}
"test.a"() {a = #debuginfo.file<3 in "b">} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DIFileAttr parameter 'directory' which is to be a `StringAttr`}}
// expected-error @below {{expected attribute value}}
"test.a"() {a = #debuginfo.file<"a" in b>} : () -> ()

// -----

// expected-error @below {{expected valid keyword}}
// expected-error @below {{expected a parameter name in struct}}
"test.a"() {a = #debuginfo.compile_unit<>} : () -> ()

// -----

// expected-error @below {{struct is missing required parameter: isOptimized}}
"test.a"() {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "p", emissionKind = Full>} : () -> ()

// -----

// expected-error @below {{struct is missing required parameter: producer}}
"test.a"() {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, emissionKind = Full>} : () -> ()

// -----

// expected-error @below {{duplicate or unknown struct parameter name: file}}
"test.a"() {a = #debuginfo.compile_unit<file = <"a.zn" in "/src">, file = <"a.zn" in "/src">>} : () -> ()

// -----

// expected-error @below {{duplicate or unknown struct parameter name: files}}
"test.a"() {a = #debuginfo.compile_unit<files = <"a.zn" in "/src">>} : () -> ()

// -----

// expected-error @below {{invalid debug info debug info language name: DW_LANG_Zarn}}
// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'sourceLanguage' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zarn>} : () -> ()

// -----

// expected-error @below {{integer value too large}}
// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'sourceLanguage' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.compile_unit<sourceLanguage = 4294967296>} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'file' which is to be a `DIFileAttr`}}
"test.a"() {a = #debuginfo.compile_unit<file = #debuginfo.source_name<"x">>} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'producer' which is to be a `StringAttr`}}
// expected-error @below {{invalid kind of attribute specified}}
"test.a"() {a = #debuginfo.compile_unit<producer = 1>} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'isOptimized' which is to be a `bool`}}
// expected-error @below {{expected integer value}}
"test.a"() {a = #debuginfo.compile_unit<isOptimized = maybe>} : () -> ()

// -----

// expected-error @below {{expected one of [None, Full, LineTablesOnly, DebugDirectivesOnly] for Debug emission kind, got: LineTablesonly}}
// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'emissionKind' which is to be a `EmissionKind`}}
"test.a"() {a = #debuginfo.compile_unit<emissionKind = LineTablesonly>} : () -> ()

// -----

// expected-error @below {{expected keyword for Debug emission kind}}
// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'emissionKind' which is to be a `EmissionKind`}}
"test.a"() {a = #debuginfo.compile_unit<emissionKind = 1>} : () -> ()

// -----

// expected-error @below {{expected one of [Default, GNU, None, Apple] for Debug name table kind, got: gnu}}
// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'nameTableKind' which is to be a `NameTableKind`}}
"test.a"() {a = #debuginfo.compile_unit<nameTableKind = gnu>} : () -> ()

// -----

// expected-error @below {{expected keyword for Debug name table kind}}
// expected-error @below {{failed to parse DebugInfo_DICompileUnitAttr parameter 'nameTableKind' which is to be a `NameTableKind`}}
"test.a"() {a = #debuginfo.compile_unit<nameTableKind = ,>} : () -> ()

// -----

// Three parameters: the comma before a fourth is missing.
// expected-error @below {{expected ','}}
"test.a"() {a = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, file = <"a.zn" in "/src">, line = 1>} : () -> ()

// -----

// expected-error @below {{expected '>'}}
"test.a"() {a = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, file = <"a.zn" in "/src">, line = 1, column = 2, line = 3>} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse DebugInfo_DILexicalBlockAttr parameter 'scope' which is to be a `DILocalScopeAttr`}}
"test.a"() {a = #debuginfo.lexical_block<scope = #debuginfo.file<"a" in "b">>} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DILexicalBlockAttr parameter 'file' which is to be a `DIFileAttr`}}
// expected-error @below {{expected '<'}}
"test.a"() {a = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, file = "a">} : () -> ()

// -----

// expected-error @below {{expected integer value}}
// expected-error @below {{failed to parse DebugInfo_DILexicalBlockAttr parameter 'line' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, file = <"a.zn" in "/src">, line = x>} : () -> ()

// -----

// expected-error @below {{integer value too large}}
// expected-error @below {{failed to parse DebugInfo_DILexicalBlockAttr parameter 'column' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, file = <"a.zn" in "/src">, line = 1, column = 4294967296>} : () -> ()

// -----

// expected-error @below {{expected a trailing type}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x">} : () -> ()

// -----

// expected-error @below {{invalid kind of type specified}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x"> : i32} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'scope' which is to be a `DILocalScopeAttr`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "p", isOptimized = false, emissionKind = Full>, name = "x"> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'name' which is to be a `StringAttr`}}
// expected-error @below {{expected attribute value}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = x> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'file' which is to be a `DIFileAttr`}}
// expected-error @below {{expected '<'}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", file = 1> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{expected integer value}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'line' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", line = "1"> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{expected integer value}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'arg' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", arg = first> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{integer value too large}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'alignInBits' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", alignInBits = 99999999999> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{expected one of [Zero, Artificial] for DI flags, got: Zero||Artificial}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'flags' which is to be a `DIFlags`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", flags = "Zero||Artificial"> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{expected one of [Zero, Artificial] for DI flags, got: zero}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'flags' which is to be a `DIFlags`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", flags = zero> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{expected one of [Zero, Artificial] for DI flags, got: Artificial|}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'flags' which is to be a `DIFlags`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", flags = "Artificial|"> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{expected one of [Zero, Artificial] for DI flags, got: }}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'flags' which is to be a `DIFlags`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", flags = ""> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{expected keyword for DI flags}}
// expected-error @below {{failed to parse DebugInfo_DILocalVariableAttr parameter 'flags' which is to be a `DIFlags`}}
"test.a"() {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", flags = 64> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DICallLocAttr parameter 'callLoc' which is to be a `LocationAttr`}}
// expected-error @below {{invalid kind of attribute specified}}
"test.a"() {a = #debuginfo.call_loc<"a.zn">} : () -> ()

// -----

// expected-error @below {{expected a trailing type}}
"test.a"() {a = #debuginfo.subprogram<sourceName = <"f">>} : () -> ()

// -----

// expected-error @below {{invalid kind of type specified}}
"test.a"() {a = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.unspecified<"int">} : () -> ()

// -----

// expected-error @below {{struct is missing required parameter: sourceName}}
"test.a"() {a = #debuginfo.subprogram<line = 1> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'compileUnit' which is to be a `DICompileUnitAttr`}}
"test.a"() {a = #debuginfo.subprogram<compileUnit = #debuginfo.file<"a" in "b">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'scope' which is to be a `DIScopeAttr`}}
"test.a"() {a = #debuginfo.subprogram<scope = #debuginfo.source_name<"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'sourceName' which is to be a `SourceNameAttr`}}
// expected-error @below {{expected '<'}}
"test.a"() {a = #debuginfo.subprogram<sourceName = "f"> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'linkageName' which is to be a `StringAttr`}}
// expected-error @below {{expected attribute value}}
"test.a"() {a = #debuginfo.subprogram<linkageName = f> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'file' which is to be a `DIFileAttr`}}
// expected-error @below {{expected '<'}}
"test.a"() {a = #debuginfo.subprogram<file = "a"> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{expected integer value}}
// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'line' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.subprogram<line = "1"> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{expected integer value}}
// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'scopeLine' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.subprogram<scopeLine = x> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{expected one of [None, Virtual, PureVirtual, LocalToUnit, Definition, Optimized, Pure, Elemental, Recursive, MainSubprogram, Deleted, ObjCDirect] for Subprogram specific flags, got:  None}}
// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'subprogramFlags' which is to be a `SubprogramFlags`}}
"test.a"() {a = #debuginfo.subprogram<subprogramFlags = " None"> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{expected one of [None, Virtual, PureVirtual, LocalToUnit, Definition, Optimized, Pure, Elemental, Recursive, MainSubprogram, Deleted, ObjCDirect] for Subprogram specific flags, got: None|Definition}}
// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'subprogramFlags' which is to be a `SubprogramFlags`}}
"test.a"() {a = #debuginfo.subprogram<subprogramFlags = "None|Definition"> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()

// -----

// expected-error @below {{expected keyword for Subprogram specific flags}}
// expected-error @below {{failed to parse DebugInfo_DISubprogramAttr parameter 'subprogramFlags' which is to be a `SubprogramFlags`}}
"test.a"() {a = #debuginfo.subprogram<subprogramFlags = > : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>} : () -> ()
