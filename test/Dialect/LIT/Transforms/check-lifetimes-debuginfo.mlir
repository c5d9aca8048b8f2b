// With full debug info, the lifetime check describes every named local
// variable and argument to the debugger: an argument from the function's
// entry, a variable from the point it is initialised, each until the point
// its value dies. With the option to extend trivial lifetimes, a variable
// whose type has no destructor stays visible to the end. A compile unit
// that asks only for line tables gets no variables.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes | FileCheck %s --check-prefixes=CHECK,KILL
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes=extend-trivial-debug-lifetimes=true | FileCheck %s --check-prefixes=CHECK,KEEP

// CHECK-DAG: #[[R:[a-z_0-9]+]] = #debuginfo.local_variable<scope = #[[SP:[a-z_0-9]+]], name = "r", file = #file, line = 1, arg = 1, flags = Zero> : !unresolved1
// CHECK-DAG: #[[K:[a-z_0-9]+]] = #debuginfo.local_variable<scope = #[[SP]], name = "k", file = #file, line = 1, arg = 2, flags = Zero> : !unresolved{{$}}
// CHECK-DAG: #[[M:[a-z_0-9]+]] = #debuginfo.local_variable<scope = #[[SP]], name = "m", file = #file, line = 1, arg = 3, flags = Zero> : !unresolved{{$}}
// CHECK-DAG: #[[X:[a-z_0-9]+]] = #debuginfo.local_variable<scope = #[[SP]], name = "x", file = #file, line = 2, flags = Zero> : !unresolved1
// CHECK-DAG: #[[N:[a-z_0-9]+]] = #debuginfo.local_variable<scope = #[[SP]], name = "n", file = #file, line = 3, flags = Zero> : !unresolved{{$}}
// CHECK-DAG: #[[U:[a-z_0-9]+]] = #debuginfo.local_variable<scope = #[[SP]], name = "u", file = #file, line = 20, arg = 1, flags = Zero> : !unresolved1
// CHECK-DAG: #[[MDEREF:[a-zA-Z_0-9]+]] = #debuginfo.expr.deref<#{{.*}}> : i32
// CHECK-DAG: #[[SP]] = #debuginfo.subprogram<{{.*}}sourceName = #vars_name
// CHECK-DAG: !unresolved = !debuginfo.unresolved<i32>
// CHECK-DAG: !unresolved1 = !debuginfo.unresolved<!Res>

// The arguments in order, a reference argument through its reference.
// CHECK-LABEL: lit.fn @vars[
// CHECK-NEXT:    debuginfo.value #[[R]] = %r : !Res
// CHECK-NEXT:    debuginfo.value #[[K]] = %k : i32
// CHECK-NEXT:    debuginfo.value #[[M]] #[[MDEREF]] = %m : !lit.ref<i32, mut a>
// CHECK-NEXT:    %x = lit.var.decl "x"
// CHECK-NEXT:    %n = lit.var.decl "n"
// CHECK-NEXT:    lit.call @make()
// CHECK-NEXT:    debuginfo.value #[[X]] #{{.*}} = %x : !lit.ref<!Res, mut x_o>
// CHECK-NEXT:    lit.var.lifetime.start %x
// CHECK-NEXT:    lit.ref.store %{{.*}}, %x
// CHECK-NEXT:    debuginfo.value #[[N]] #{{.*}} = %n : !lit.ref<i32, mut n_o>
// CHECK-NEXT:    lit.var.lifetime.start %n
// CHECK-NEXT:    lit.ref.store %k, %n
// CHECK-NEXT:    lit.ownership.use %n
// KILL-NEXT:     debuginfo.kill #[[N]]
// KEEP-NOT:      debuginfo.kill #[[N]]
// CHECK-NEXT:    lit.var.lifetime.end %n
// CHECK-NEXT:    lit.ownership.use %x
// CHECK-NEXT:    debuginfo.kill #[[X]]
// CHECK-NEXT:    lit.call @m::@Res::@del[mut x_o](%x)
// CHECK-NEXT:    lit.var.lifetime.end %x
// CHECK-NEXT:    debuginfo.kill #[[R]]
// CHECK-NEXT:    lit.call @take(%r)
// CHECK-NEXT:    lit.ownership.use %m
// CHECK-NEXT:    brox.return

// An owned argument nothing uses is described before it dies at the entry.
// CHECK-LABEL: lit.fn @unused(
// CHECK-NEXT:    debuginfo.value #[[U]] = %u : !Res
// CHECK-NEXT:    debuginfo.kill #[[U]]
// CHECK-NEXT:    lit.var.decl "__dtor_tmp__0"
// CHECK:         lit.call @m::@Res::@del
// CHECK:         brox.return

// CHECK-LABEL: lit.fn @lines(
// CHECK-NOT:     debuginfo.
// CHECK:         brox.return

!Res = !lit.struct<@m::@Res>
!del = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!make = !brox.generator<<>!lit.fn<() -> !Res> metadata #brox.pog_list<[]>>
!take = !brox.generator<<>!lit.fn<(!Res owned) -> ()> metadata #brox.pog_list<[]>>

#file = #debuginfo.file<"d.zarn" in "/src">
#full = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"d.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#lines = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"d.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = LineTablesOnly>
#sp = #debuginfo.subprogram<compileUnit = #full, scope = #file, sourceName = <(fn)"vars" from <(module)"d">>, file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp2 = #debuginfo.subprogram<compileUnit = #lines, scope = #file, sourceName = <(fn)"lines" from <(module)"d">>, file = #file, line = 10, scopeLine = 10, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>

lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
    }
  }
}
lit.file_module @m {
  lit.struct.decl @Bool {
    lit.struct.field value : !brox.scalar<bool>
  }
  lit.struct.decl @Res(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Res)" : !del = #brox.symbol.constant<@m::@Res::@del> : !del
    }
  }
}

lit.fn @vars[mut a](%r: !Res loc(fused<#sp>["d.zarn":1:10]) owned, %k: i32 loc(fused<#sp>["d.zarn":1:20]), %m: !lit.ref<i32, mut a> loc(fused<#sp>["d.zarn":1:30]) mut) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o> loc(fused<#sp>["d.zarn":2:5])
  %n = lit.var.decl "n" var : !lit.ref<i32, mut n_o> loc(fused<#sp>["d.zarn":3:5])
  %v = lit.call @make() : !make loc(fused<#sp>["d.zarn":2:9])
  lit.ref.store %v, %x : <!Res, mut x_o> loc(fused<#sp>["d.zarn":2:5])
  lit.ref.store %k, %n : <i32, mut n_o> loc(fused<#sp>["d.zarn":3:5])
  lit.ownership.use %n : !lit.ref<i32, mut n_o> loc(fused<#sp>["d.zarn":4:5])
  lit.ownership.use %x : !lit.ref<!Res, mut x_o> loc(fused<#sp>["d.zarn":5:5])
  lit.call @take(%r) : !take loc(fused<#sp>["d.zarn":6:5])
  lit.ownership.use %m : !lit.ref<i32, mut a> loc(fused<#sp>["d.zarn":7:1])
  brox.return loc(fused<#sp>["d.zarn":7:5])
} loc(fused<#sp>["d.zarn":1:1])

lit.fn @unused(%u: !Res loc(fused<#sp>["d.zarn":20:10]) owned) {
  brox.return loc(fused<#sp>["d.zarn":21:5])
} loc(fused<#sp>["d.zarn":20:1])

lit.fn @lines(%r: !Res loc(fused<#sp2>["d.zarn":10:10]) owned) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o> loc(fused<#sp2>["d.zarn":11:5])
  %v = lit.call @make() : !make loc(fused<#sp2>["d.zarn":11:9])
  lit.ref.store %v, %x : <!Res, mut x_o> loc(fused<#sp2>["d.zarn":11:5])
  lit.ownership.use %x : !lit.ref<!Res, mut x_o> loc(fused<#sp2>["d.zarn":12:5])
  lit.call @take(%r) : !take loc(fused<#sp2>["d.zarn":13:5])
  brox.return loc(fused<#sp2>["d.zarn":14:5])
} loc(fused<#sp2>["d.zarn":10:1])
