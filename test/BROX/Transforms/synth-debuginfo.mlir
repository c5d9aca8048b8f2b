// RUN: zarn-opt %s -synth-debuginfo -mlir-print-debuginfo | FileCheck %s
// RUN: zarn-opt %s -synth-debuginfo -mlir-print-debuginfo | FileCheck %s --check-prefix=SKIPPED
// RUN: zarn-opt %s -synth-debuginfo='debug-info-language=C' -mlir-print-debuginfo | FileCheck %s --check-prefix=LANG-C

// The compile unit takes the module's file; Zarn's language code is a
// vendor code, printed as a number.
// CHECK-DAG: #[[MFILE:.*]] = #debuginfo.file<"m.zarn" in "">
// CHECK-DAG: #[[CU:.*]] = #debuginfo.compile_unit<sourceLanguage = 32858, file = #[[MFILE]], producer = "brox", isOptimized = true, emissionKind = LineTablesOnly, nameTableKind = None>
// LANG-C: #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = #{{.*}}, producer = "brox", isOptimized = true, emissionKind = LineTablesOnly, nameTableKind = None>

// Three arguments and one result: four "unknown" types of 8 bits; a
// function without results lists none.
// CHECK-DAG: ![[BASIC:.*]] = !debuginfo.basic<unknown {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_unsigned}>
// CHECK-DAG: ![[SIG3:.*]] = !debuginfo.subroutine<(![[BASIC]], ![[BASIC]], ![[BASIC]]) -> (![[BASIC]]): DW_CC_normal>
// CHECK-DAG: ![[SIG0:.*]] = !debuginfo.subroutine<() -> (): DW_CC_normal>

// The symbol's path becomes module names around the function's name; a
// symbol without "::" is the function's name alone.
// CHECK-DAG: #[[MOD:.*]] = #debuginfo.source_name<(module)"mod" from <(module)"pkg">>
// CHECK-DAG: #[[FNAME:.*]] = #debuginfo.source_name<(fn)"f" from #[[MOD]]>
// CHECK-DAG: #debuginfo.subprogram<compileUnit = #[[CU]], scope = #[[AFILE:.*]], sourceName = #[[FNAME]], linkageName = "pkg::mod::f(a: Int)", file = #[[AFILE]], line = 3, scopeLine = 3, subprogramFlags = "Definition|Optimized"> : ![[SIG3]]
// CHECK-DAG: #debuginfo.subprogram<compileUnit = #[[CU]], scope = #{{.*}}, sourceName = <(fn)"plain">, linkageName = "plain", file = #{{.*}}, line = 7, scopeLine = 7, subprogramFlags = "Definition|Optimized"> : ![[SIG0]]

// The nested region of the if gets a lexical block at the if's position.
// CHECK-DAG: #debuginfo.lexical_block<{{.*}}line = 4, column = 5>

// A function whose location has no file and line gets no subprogram, and
// functions of nested modules are not visited.
// SKIPPED-NOT: linkageName = "noloc"
// SKIPPED-NOT: linkageName = "inner"
module {
  brox.func @"pkg::mod::f(a: Int)"(%a: index, %b: index, %cond: !brox.scalar<bool>) -> index {
    %x = hlcf.if %cond -> index {
      hlcf.yield %a : index loc("b.zarn":5:7)
    } else {
      hlcf.yield %b : index loc("b.zarn":6:7)
    } loc("b.zarn":4:5)
    brox.return %x : index loc("a.zarn":8:3)
  } loc("a.zarn":3:1)
  // The first file/line/column location of a fused one.
  brox.func @plain() {
    brox.return loc("c.zarn":8:3)
  } loc(fused["c.zarn":7:2, "x.zarn":1:1])
  brox.func @noloc() {
    brox.return loc(unknown)
  } loc(unknown)
  module {
    brox.func @inner() {
      brox.return loc("d.zarn":2:3)
    } loc("d.zarn":1:1)
  } loc("d.zarn":1:1)
} loc("m.zarn":1:1)
