// Every debug-info attribute prints back as it parses, directly and after a
// trip through bytecode.
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s

// CHECK-LABEL: "test.files"
// CHECK-SAME: a = #debuginfo.file<"a.zn" in "/src">
// CHECK-SAME: b = #debuginfo.file<"" in "">
// CHECK-SAME: c = #debuginfo.file<"q\22uote.zn" in "/d\0Air">
"test.files"() {
  a = #debuginfo.file<"a.zn" in "/src">,
  b = #debuginfo.file<"" in "">,
  c = #debuginfo.file<"q\"uote.zn" in "/d\nir">
} : () -> ()

// Parameters in any order print in declaration order; the default name-table
// kind is left out; the file prints in its short form.
// CHECK-LABEL: "test.compile_units"
// CHECK-SAME: a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
// CHECK-SAME: b = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C_plus_plus, file = <"a.zn" in "/src">, producer = "kelvo 1", isOptimized = true, emissionKind = LineTablesOnly, nameTableKind = GNU>
// CHECK-SAME: c = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
// CHECK-SAME: d = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Rust, file = <"b.zn" in "/src">, producer = "", isOptimized = true, emissionKind = DebugDirectivesOnly, nameTableKind = Apple>
// CHECK-SAME: e = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zn" in "/src">, producer = "p", isOptimized = false, emissionKind = None, nameTableKind = None>
// A language code without a DWARF name prints as its number; one with a
// name prints as the name.
// CHECK-SAME: f = #debuginfo.compile_unit<sourceLanguage = 30583, file = <"a.zn" in "/src">, producer = "p", isOptimized = false, emissionKind = Full>
// CHECK-SAME: g = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "p", isOptimized = false, emissionKind = Full>
"test.compile_units"() {
  a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>,
  b = #debuginfo.compile_unit<file = #debuginfo.file<"a.zn" in "/src">, producer = "kelvo 1", sourceLanguage = DW_LANG_C_plus_plus, emissionKind = "LineTablesOnly", isOptimized = 1, nameTableKind = GNU>,
  c = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full, nameTableKind = Default>,
  d = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Rust, file = <"b.zn" in "/src">, producer = "", isOptimized = true, emissionKind = DebugDirectivesOnly, nameTableKind = Apple>,
  e = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zn" in "/src">, producer = "p", isOptimized = false, emissionKind = None, nameTableKind = None>,
  f = #debuginfo.compile_unit<sourceLanguage = 30583, file = <"a.zn" in "/src">, producer = "p", isOptimized = false, emissionKind = Full>,
  g = #debuginfo.compile_unit<sourceLanguage = 12, file = <"a.zn" in "/src">, producer = "p", isOptimized = false, emissionKind = Full>
} : () -> ()

// CHECK-LABEL: "test.source_names"
// CHECK-SAME: a = #debuginfo.source_name<"x">
// CHECK-SAME: b = #debuginfo.source_name<"x">
// CHECK-SAME: c = #debuginfo.source_name<(fn)"area"(<(struct)"Shape">) from <(module)"geometry">>
// CHECK-SAME: d = #debuginfo.source_name<(struct)"Pair"[<"Int">, <"Float">]<"3", "-1"> decorators<<"inline">, <"export">> from <(pkg)"p">>
// CHECK-SAME: e = #debuginfo.source_name<(fn)"f">
// CHECK-SAME: f = #debuginfo.source_name<"a.b c\E2\82\AC">
"test.source_names"() {
  a = #debuginfo.source_name<"x">,
  b = #debuginfo.source_name<(unknown)"x">,
  c = #debuginfo.source_name<(fn)"area"(<(struct)"Shape">) from #debuginfo.source_name<(module)"geometry">>,
  d = #debuginfo.source_name<(struct)"Pair"[<"Int">, #debuginfo.source_name<"Float">]<"3", "-1"> decorators<<"inline">, <"export">> from <(pkg)"p">>,
  e = #debuginfo.source_name<("fn")"f">,
  f = #debuginfo.source_name<"a.b c€">
} : () -> ()

// Subprograms print only the parameters that are set; the subroutine type
// follows the body.
// CHECK-LABEL: "test.subprograms"
// CHECK-SAME: a = #debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine
// CHECK-SAME: b = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>, sourceName = <(fn)"f">, linkageName = "_Z1fv", file = <"a.zn" in "/src">, line = 3, scopeLine = 4, subprogramFlags = "Definition|Optimized"> : !debuginfo.subroutine
// CHECK-SAME: c = #debuginfo.subprogram<scope = #debuginfo.file<"a.zn" in "/src">, sourceName = <"g">, subprogramFlags = ObjCDirect> : !debuginfo.subroutine
// CHECK-SAME: d = #debuginfo.subprogram<sourceName = <"h">> : !debuginfo.subroutine
"test.subprograms"() {
  a = #debuginfo.subprogram<sourceName = <(fn)"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>,
  b = #debuginfo.subprogram<sourceName = <(fn)"f">, compileUnit = <sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>, linkageName = "_Z1fv", file = <"a.zn" in "/src">, line = 3, scopeLine = 4, subprogramFlags = "Optimized|Definition"> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>,
  c = #debuginfo.subprogram<scope = #debuginfo.file<"a.zn" in "/src">, sourceName = <"g">, subprogramFlags = ObjCDirect> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>,
  d = #debuginfo.subprogram<sourceName = <"h">, line = 0, subprogramFlags = None> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>
} : () -> ()

// Zero arguments, lines, alignments and flags are left out. One operation
// per variable keeps each check on its own line.
// CHECK: "test.local_variable"() {v = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<{{.*}}>, name = "x"> : !debuginfo.unspecified<"int">}
// CHECK: "test.local_variable"() {v = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<{{.*}}>, name = "x"> : !debuginfo.unspecified<"int">}
// CHECK: "test.local_variable"() {v = #debuginfo.local_variable<scope = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<{{.*}}>, file = <"a.zn" in "/src">, line = 2, column = 7>, name = "y", file = <"a.zn" in "/src">, line = 5, arg = 2, alignInBits = 64, flags = "Zero|Artificial"> : !debuginfo.unspecified<"int">}
// CHECK: "test.local_variable"() {v = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<{{.*}}>, name = "x", flags = Artificial> : !debuginfo.unspecified<"int">}
"test.local_variable"() {v = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x"> : !debuginfo.unspecified<"int">} : () -> ()
"test.local_variable"() {v = #debuginfo.local_variable<name = "x", arg = 0, line = 0, scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>> : !debuginfo.unspecified<"int">} : () -> ()
"test.local_variable"() {v = #debuginfo.local_variable<scope = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, file = <"a.zn" in "/src">, line = 2, column = 7>, name = "y", file = <"a.zn" in "/src">, line = 5, arg = 2, alignInBits = 64, flags = " Artificial | Zero|Zero"> : !debuginfo.unspecified<"int">} : () -> ()
"test.local_variable"() {v = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, name = "x", flags = "Artificial"> : !debuginfo.unspecified<"int">} : () -> ()

// CHECK-LABEL: "test.call_locs"
// CHECK-SAME: a = #debuginfo.call_loc<loc("a.zn":3:4)>
// CHECK-SAME: b = #debuginfo.call_loc<loc(callsite("f" at "a.zn":1:2))>
"test.call_locs"() {
  a = #debuginfo.call_loc<loc("a.zn":3:4)>,
  b = #debuginfo.call_loc<loc(callsite("f" at "a.zn":1:2))>
} : () -> ()
