// A debug type that names a struct without a declaration fails the LIT
// lowering: the debug type converter carries on past the missing struct, so
// the error alone would let the run end as a success.
// RUN: not zarn-opt %s --lower-lit 2>&1 | FileCheck %s --implicit-check-not=lit.fn

// CHECK: error: struct decl not found: 'Ghost'

#file = #debuginfo.file<"d.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"d.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"d">>, file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#ghost = #debuginfo.local_variable<scope = #sp, name = "g", file = #file, line = 2, flags = Zero> : !debuginfo.unresolved<!lit.struct<@Ghost>>

lit.fn @f() {
  debuginfo.kill #ghost
  brox.return
}
