// Debug attributes print as aliases named after them, declared once at the
// top of the module; repeated alias names get numeric suffixes.
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-DAG: #[[PAIR:Pair_name[0-9]*]] = #debuginfo.source_name<(struct)"Pair" from <(module)"m">>
// CHECK-DAG: #[[UNDERSCORE:_name[0-9]*]] = #debuginfo.source_name<"" from <(module)"m">>
// CHECK-DAG: #[[FILE:file[0-9]*]] = #debuginfo.file<"a.zn" in "/src">
// CHECK-DAG: #[[CU:compile_unit[0-9]*]] = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = #[[FILE]],
// CHECK-DAG: #[[SP:subprogram[0-9]*]] = #debuginfo.subprogram<compileUnit = #[[CU]], sourceName = <(fn)"f">>
// CHECK-DAG: #[[SP2:subprogram[0-9]*]] = #debuginfo.subprogram<sourceName = <(fn)"g">>
// CHECK-DAG: #[[LB:lexical_block[0-9]*]] = #debuginfo.lexical_block<scope = #[[SP]], file = #[[FILE]], line = 1, column = 2>
// CHECK-DAG: #[[LV:local_variable[0-9]*]] = #debuginfo.local_variable<scope = #[[LB]], name = "x">
// CHECK-DAG: #[[CL:call_loc[0-9]*]] = #debuginfo.call_loc<
// CHECK-DAG: #[[IRV:expr[0-9A-Za-z]*irvalue[0-9]*]] = #debuginfo.expr.irvalue : i32
// CHECK-DAG: #[[REFOF:expr[0-9A-Za-z]*refof[0-9]*]] = #debuginfo.expr.refof<#[[IRV]]> : !llvm.ptr
// CHECK-DAG: #[[DEREF:expr[0-9A-Za-z]*deref[0-9]*]] = #debuginfo.expr.deref<#[[REFOF]]> : i32
// CHECK-DAG: #[[AGG:expr[0-9A-Za-z]*agg[0-9]*]] = #debuginfo.expr.agg<#[[IRV]], 1> : tuple<i8, i32>
// Every debug type gets the alias of its class; other types get none from
// this dialect. Types inside an aliased type print as their aliases.
// CHECK-DAG: ![[ARRAY:array[0-9]*]] = !debuginfo.array<2 x i32>
// CHECK-DAG: ![[BASIC:basic[0-9]*]] = !debuginfo.basic<Int8
// CHECK-DAG: ![[MEMBER:member[0-9]*]] = !debuginfo.member<m: i32>
// CHECK-DAG: ![[PTR:ptr[0-9]*]] = !debuginfo.ptr<i8
// CHECK-DAG: ![[STRUCT:struct[0-9]*]] = !debuginfo.struct<S()>
// CHECK-DAG: ![[SUB:subroutine[0-9]*]] = !debuginfo.subroutine<() -> ()
// CHECK-DAG: ![[TIPTR:ti[0-9A-Za-z]*ptr[0-9]*]] = !debuginfo.ti.ptr<i8>
// CHECK-DAG: ![[UNSPEC:unspecified[0-9]*]] = !debuginfo.unspecified<"u">
// CHECK-DAG: ![[VARIANT:variant[0-9]*]] = !debuginfo.variant<V()
// CHECK-DAG: ![[VECTOR:vector[0-9]*]] = !debuginfo.vector<4 x f32>
// CHECK-DAG: ![[UNRESOLVED:unresolved[0-9]*]] = !debuginfo.unresolved<![[UNSPEC]]>
// Names that are plain text, or have characters an alias cannot hold, are
// printed in place.
// CHECK-NOT: = #debuginfo.source_name<"plain">
// CHECK-NOT: = #debuginfo.source_name<"a.b"
// CHECK-NOT: = #debuginfo.source_name<"a b"
// CHECK-LABEL: "test.aliases"
// CHECK-SAME: cl = #[[CL]]
// CHECK-SAME: cu = #[[CU]]
// CHECK-SAME: dot = #debuginfo.source_name<"a.b" from <(module)"m">>
// CHECK-SAME: e1 = #[[DEREF]]
// CHECK-SAME: e2 = #[[AGG]]
// CHECK-SAME: lv = #[[LV]]
// CHECK-SAME: pair = #[[PAIR]]
// CHECK-SAME: plain = #debuginfo.source_name<"plain">
// CHECK-SAME: sp2 = #[[SP2]]
// CHECK-SAME: space = #debuginfo.source_name<"a b" from <(module)"m">>
// CHECK-SAME: underscore = #[[UNDERSCORE]]
"test.aliases"() {
  pair = #debuginfo.source_name<(struct)"Pair" from <(module)"m">>,
  underscore = #debuginfo.source_name<"" from <(module)"m">>,
  plain = #debuginfo.source_name<"plain">,
  dot = #debuginfo.source_name<"a.b" from <(module)"m">>,
  space = #debuginfo.source_name<"a b" from <(module)"m">>,
  cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>,
  sp2 = #debuginfo.subprogram<sourceName = <(fn)"g">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>,
  lv = #debuginfo.local_variable<scope = #debuginfo.lexical_block<scope = #debuginfo.subprogram<compileUnit = <sourceLanguage = DW_LANG_C99, file = <"a.zn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>, sourceName = <(fn)"f">> : !debuginfo.subroutine<(!debuginfo.unspecified<"a">) -> (!debuginfo.unspecified<"b">): DW_CC_normal>, file = <"a.zn" in "/src">, line = 1, column = 2>, name = "x"> : !debuginfo.unspecified<"int">,
  cl = #debuginfo.call_loc<loc("a.zn":3:4)>,
  e1 = #debuginfo.expr.deref<#debuginfo.expr.refof<#debuginfo.expr.irvalue : i32> : !llvm.ptr> : i32,
  e2 = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 1> : tuple<i8, i32>
} : () -> ()

// CHECK-LABEL: "test.types"
// CHECK-SAME: -> (![[ARRAY]], ![[BASIC]], ![[MEMBER]], ![[PTR]], ![[STRUCT]], ![[SUB]], ![[TIPTR]], ![[UNRESOLVED]], ![[UNSPEC]], ![[VARIANT]], ![[VECTOR]], tensor<2xi32>)
%0:12 = "test.types"() : () -> (
  !debuginfo.array<2 x i32>,
  !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>,
  !debuginfo.member<m: i32>,
  !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>,
  !debuginfo.struct<S()>,
  !debuginfo.subroutine<() -> (): DW_CC_normal>,
  !debuginfo.ti.ptr<i8>,
  !debuginfo.unresolved<!debuginfo.unspecified<"u">>,
  !debuginfo.unspecified<"u">,
  !debuginfo.variant<V() {sizeInBits = 0, alignInBits = 8}>,
  !debuginfo.vector<4 x f32>,
  tensor<2xi32>)
