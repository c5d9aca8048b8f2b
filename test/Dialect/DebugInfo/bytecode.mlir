// Every debug-info attribute and type survives a trip through bytecode, the
// dialect's own encoding and the textual fallback alike.
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -emit-bytecode | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s

// The encoded classes store no text; the others are stored as text. A named
// vector keeps its name that way, where its entry would drop it.
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | FileCheck %s --check-prefix=ENCODED
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | FileCheck %s --check-prefix=TEXT
// ENCODED-NOT: source_name<
// ENCODED-NOT: compile_unit<
// ENCODED-NOT: file<
// ENCODED-NOT: lexical_block<
// ENCODED-NOT: local_variable<
// ENCODED-NOT: subprogram<
// ENCODED-NOT: array<
// ENCODED-NOT: basic<
// ENCODED-NOT: member<
// ENCODED-NOT: debuginfo.ptr<
// ENCODED-NOT: struct<
// ENCODED-NOT: subroutine<
// ENCODED-NOT: unresolved<
// ENCODED-NOT: unspecified<"u"
// ENCODED-NOT: unspecified<"x"
// ENCODED-NOT: vector<4
// TEXT-DAG: call_loc<
// TEXT-DAG: expr.agg<
// TEXT-DAG: expr.deref<
// TEXT-DAG: expr.refof<
// TEXT-DAG: expr.irvalue
// TEXT-DAG: variant<
// TEXT-DAG: ti.ptr<
// TEXT-DAG: vector<8 x f16 {name = "half8"}>

// CHECK-LABEL: "test.attrs"
// CHECK-SAME: cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full, nameTableKind = GNU>
// CHECK-SAME: file = #debuginfo.file<"a.zn" in "/src">
// CHECK-SAME: lb = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, file = <"a.zn" in "/src">, line = 4294967295, column = 7>
// CHECK-SAME: lv = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, name = "x", file = <"a.zn" in "/src">, line = 1, arg = 2, alignInBits = 64, flags = "Zero|Artificial"> : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
// CHECK-SAME: lv2 = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, name = "y"> : !debuginfo.unresolved<i32>
// CHECK-SAME: sn = #debuginfo.source_name<(fn)"area"[<"T">](<(struct)"Shape">)<"3"> decorators<<"inline">> from <(module)"geometry">>
// CHECK-SAME: sn2 = #debuginfo.source_name<"">
// CHECK-SAME: sp = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full, nameTableKind = GNU>, scope = #debuginfo.file<"a.zn" in "/src">, sourceName = <(fn)"f">, linkageName = "f_1", file = <"a.zn" in "/src">, line = 3, scopeLine = 4, subprogramFlags = "Definition|ObjCDirect"> : !debuginfo.subroutine<(i32, f64) -> (!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>): DW_CC_LLVM_Swift>
// CHECK-SAME: sp2 = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
"test.attrs"() {
  file = #debuginfo.file<"a.zn" in "/src">,
  cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full, nameTableKind = GNU>,
  sn = #debuginfo.source_name<(fn)"area"[<"T">](<(struct)"Shape">)<"3"> decorators<<"inline">> from <(module)"geometry">>,
  sn2 = #debuginfo.source_name<"">,
  sp = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = true, emissionKind = Full, nameTableKind = GNU>, scope = #debuginfo.file<"a.zn" in "/src">, sourceName = <(fn)"f">, linkageName = "f_1", file = <"a.zn" in "/src">, line = 3, scopeLine = 4, subprogramFlags = "Definition|ObjCDirect"> : !debuginfo.subroutine<(i32, f64) -> (!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>): DW_CC_LLVM_Swift>,
  sp2 = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>,
  lb = #debuginfo.lexical_block<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, file = <"a.zn" in "/src">, line = 4294967295, column = 7>,
  lv = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, name = "x", file = <"a.zn" in "/src">, line = 1, arg = 2, alignInBits = 64, flags = "Zero|Artificial"> : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>,
  lv2 = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, name = "y"> : !debuginfo.unresolved<i32>
} : () -> ()

// CHECK-LABEL: "test.text"
// CHECK-SAME: cl = #debuginfo.call_loc<loc("a.zn":3:4)>
// CHECK-SAME: e1 = #debuginfo.expr.deref<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr> : i32
// CHECK-SAME: e2 = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 1> : tuple<i8, i32>
// CHECK-SAME: e3 = #debuginfo.expr.irvalue
"test.text"() {
  cl = #debuginfo.call_loc<loc("a.zn":3:4)>,
  e1 = #debuginfo.expr.deref<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr> : i32,
  e2 = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 1> : tuple<i8, i32>,
  e3 = #debuginfo.expr.irvalue
} : () -> ()

// CHECK-LABEL: "test.types"
// CHECK-SAME: !debuginfo.array<4 x !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>>
// CHECK-SAME: !debuginfo.array<0 x !debuginfo.struct<S()>>
// CHECK-SAME: !debuginfo.basic<Odd {sizeInBits = 18446744073709551615, alignInBits = 4294967295, encoding = 250}>
// CHECK-SAME: !debuginfo.member<m: !debuginfo.unspecified<"u">>
// CHECK-SAME: !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>
// CHECK-SAME: !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64}>
// CHECK-SAME: !debuginfo.ptr<i8 {sizeInBits = 32, alignInBits = 16, addressSpace = 4294967295}>
// CHECK-SAME: !debuginfo.struct<Pair(<a: i64>, <"b c": i8>)>
// CHECK-SAME: !debuginfo.struct<""()>
// CHECK-SAME: !debuginfo.subroutine<(i32) -> (f64, i1): 4294967295>
// CHECK-SAME: !debuginfo.unresolved<tensor<?xf32>>
// CHECK-SAME: !debuginfo.unresolved<!debuginfo.unspecified<"x">>
// CHECK-SAME: !debuginfo.unspecified<"">
// CHECK-SAME: !debuginfo.vector<4 x i32>
// CHECK-SAME: !debuginfo.vector<8 x f16 {name = "half8"}>
// CHECK-SAME: !debuginfo.variant<V(<a: i32>, <b: i64>), <tag: i8> {sizeInBits = 128, alignInBits = 64}>
// CHECK-SAME: !debuginfo.ti.ptr<!debuginfo.unspecified<"opaque">>
%0:17 = "test.types"() : () -> (
  !debuginfo.array<4 x !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>>,
  !debuginfo.array<0 x !debuginfo.struct<S()>>,
  !debuginfo.basic<Odd {sizeInBits = 18446744073709551615, alignInBits = 4294967295, encoding = 250}>,
  !debuginfo.member<m: !debuginfo.unspecified<"u">>,
  !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64, addressSpace = 0}>,
  !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64}>,
  !debuginfo.ptr<i8 {sizeInBits = 32, alignInBits = 16, addressSpace = 4294967295}>,
  !debuginfo.struct<Pair(<a: i64>, <"b c": i8>)>,
  !debuginfo.struct<""()>,
  !debuginfo.subroutine<(i32) -> (f64, i1): 4294967295>,
  !debuginfo.unresolved<tensor<?xf32>>,
  !debuginfo.unresolved<!debuginfo.unspecified<"x">>,
  !debuginfo.unspecified<"">,
  !debuginfo.vector<4 x i32>,
  !debuginfo.vector<8 x f16 {name = "half8"}>,
  !debuginfo.variant<V(<a: i32>, <b: i64>), <tag: i8> {sizeInBits = 128, alignInBits = 64}>,
  !debuginfo.ti.ptr<!debuginfo.unspecified<"opaque">>)
