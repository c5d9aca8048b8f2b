// RUN: zarn-opt -allow-unregistered-dialect %s -apply-inliner | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -apply-inliner -apply-inliner | FileCheck %s

!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp = #debuginfo.subprogram<sourceName = <(fn)"fwd_dbg">> : !fnty

// A forwarder returns its only argument: the application is the argument,
// and the generator's inlined form is the identity.
// CHECK-LABEL: brox.generator @fwd(
// CHECK-SAME: inlinedForm = #brox.gen<*(0,0)> : !brox.generator<<index>index>
brox.generator @fwd(%x: index) -> index {
  brox.return %x : index
}

// Debug operations ahead of the return do not hide a forwarder.
// CHECK-LABEL: brox.generator @fwd_dbg(
// CHECK-SAME: inlinedForm
brox.generator @fwd_dbg(%x: index) -> index {
  debuginfo.line_table_loc loc(fused<#sp>["f.zn":1:1])
  brox.return %x : index
}

// A constant generator: its input parameters are bound to the values of
// the applied symbol constant.
// CHECK-LABEL: brox.generator @cst<N>(
// CHECK-SAME: inlinedForm = #brox.param.decl.ref<"N"> : index
brox.generator @cst<N: index>() -> index {
  %c = brox.param.constant = <N>
  brox.return %c : index
}

// A result-slot forwarder stores its argument into its slot and returns
// None, in either order.
// CHECK-LABEL: brox.generator @slot(
// CHECK-SAME: inlinedForm = #brox.gen<*(0,0)> : !brox.generator<<index, pointer<index>>index>
brox.generator @slot(%x: index, %out: !brox.pointer<index> byref_result) -> !brox.none {
  pop.store %x, %out : !brox.pointer<index>
  %n = brox.param.constant : !brox.none = <#brox.none>
  brox.return %n : !brox.none
}
// CHECK-LABEL: brox.generator @slot_none_first(
// CHECK-SAME: inlinedForm
brox.generator @slot_none_first(%x: index, %out: !brox.pointer<index> byref_result) -> !brox.none {
  %n = brox.param.constant : !brox.none = <#brox.none>
  pop.store %x, %out : !brox.pointer<index>
  brox.return %n : !brox.none
}

// More than the store and the None in the body: no forwarder.
// CHECK-LABEL: brox.generator @slot_more(
// CHECK-NOT: inlinedForm
// CHECK: pop.store
brox.generator @slot_more(%x: index, %out: !brox.pointer<index> byref_result) -> !brox.none {
  pop.store %x, %out : !brox.pointer<index>
  "test.effect"() : () -> ()
  %n = brox.param.constant : !brox.none = <#brox.none>
  brox.return %n : !brox.none
}

// A call before the return: no trait.
// CHECK-LABEL: brox.generator @calls(
// CHECK-NOT: inlinedForm
// CHECK: brox.call
brox.generator @calls(%x: index) -> index {
  %y = brox.call @ext(%x) : (index) -> index
  brox.return %y : index
}

brox.func @ext(%a: index) -> index {
  brox.return %a : index
}

// CHECK-LABEL: brox.generator @user<K, f: (index) -> index>()
// CHECK-NEXT: "test.use"() {a = 3 : index}
// CHECK-NEXT: "test.use"() {b = #brox.param.decl.ref<"K"> : index}
// CHECK-NEXT: "test.use"() {c = 5 : index}
// CHECK-NEXT: "test.use"() {d = 7 : index, e = 8 : index}
// Applications of generators without a trait, of functions and of
// parameter references stay.
// CHECK-NEXT: "test.use"() {h = #brox.param.expr<apply, #brox.symbol.constant<@calls>
// CHECK-NEXT: "test.use"() {i = #brox.param.expr<apply, #brox.symbol.constant<@ext>
// CHECK-NEXT: "test.use"() {j = #brox.param.expr<apply, #brox.param.decl.ref<"f">
// CHECK-NEXT: "test.use"() {k = #brox.param.expr<apply_result_slot, #brox.symbol.constant<@slot_more>
brox.generator @user<K: index, f: !brox.generator<(index) -> index>>() {
  "test.use"() {a = #brox.param.expr<apply, #brox.symbol.constant<@fwd> : !brox.generator<(index) -> index>, 3 : index> : index} : () -> ()
  "test.use"() {b = #brox.param.expr<apply, #brox.symbol.constant<@fwd_dbg> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"K"> : index> : index} : () -> ()
  "test.use"() {c = #brox.param.expr<apply, #brox.symbol.constant<@cst<5>> : !brox.generator<() -> index>> : index} : () -> ()
  "test.use"() {d = #brox.param.expr<apply_result_slot, #brox.symbol.constant<@slot> : !brox.generator<(index, !brox.pointer<index> byref_result) -> !brox.none>, 7 : index> : index, e = #brox.param.expr<apply_result_slot, #brox.symbol.constant<@slot_none_first> : !brox.generator<(index, !brox.pointer<index> byref_result) -> !brox.none>, 8 : index> : index} : () -> ()
  "test.use"() {h = #brox.param.expr<apply, #brox.symbol.constant<@calls> : !brox.generator<(index) -> index>, 3 : index> : index} : () -> ()
  "test.use"() {i = #brox.param.expr<apply, #brox.symbol.constant<@ext> : !brox.generator<(index) -> index>, 3 : index> : index} : () -> ()
  "test.use"() {j = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, 3 : index> : index} : () -> ()
  "test.use"() {k = #brox.param.expr<apply_result_slot, #brox.symbol.constant<@slot_more> : !brox.generator<(index, !brox.pointer<index> byref_result) -> !brox.none>, 3 : index> : index} : () -> ()
  brox.return
}

// A declared generator has no trait.
// CHECK-LABEL: brox.generator @declared(index) -> index attributes {external}
// CHECK-LABEL: brox.generator @declared_user()
// CHECK-NEXT: "test.use"() {a = #brox.param.expr<apply, #brox.symbol.constant<@declared>
brox.generator @declared(index) -> index attributes {external} {
}
brox.generator @declared_user() {
  "test.use"() {a = #brox.param.expr<apply, #brox.symbol.constant<@declared> : !brox.generator<(index) -> index>, 3 : index> : index} : () -> ()
  brox.return
}

// A constant that needs its own value, directly or through another
// constant generator, would be substituted forever: these applications
// stay for elaboration, which reports the recursion, and the generators
// get no inlined form. A constant that only leads to a settled one is
// inlined through it.
// CHECK-LABEL: brox.generator @self<N>()
// CHECK-NOT: inlinedForm
// CHECK-NEXT: brox.param.constant = <apply(:() -> index @self<N>)>
brox.generator @self<N: index>() -> index {
  %c = brox.param.constant = <#brox.param.expr<apply, #brox.symbol.constant<@self<#brox.param.decl.ref<"N"> : index>> : !brox.generator<() -> index>> : index>
  brox.return %c : index
}
// CHECK-LABEL: brox.generator @ping<N>()
// CHECK-NOT: inlinedForm
// CHECK-NEXT: brox.param.constant = <apply(:() -> index @pong<N>)>
brox.generator @ping<N: index>() -> index {
  %c = brox.param.constant = <#brox.param.expr<apply, #brox.symbol.constant<@pong<#brox.param.decl.ref<"N"> : index>> : !brox.generator<() -> index>> : index>
  brox.return %c : index
}
// CHECK-LABEL: brox.generator @pong<N>()
// CHECK-NOT: inlinedForm
// CHECK-NEXT: brox.param.constant = <apply(:() -> index @ping<N>)>
brox.generator @pong<N: index>() -> index {
  %c = brox.param.constant = <#brox.param.expr<apply, #brox.symbol.constant<@ping<#brox.param.decl.ref<"N"> : index>> : !brox.generator<() -> index>> : index>
  brox.return %c : index
}
// CHECK-LABEL: brox.generator @via<N>()
// CHECK-SAME: inlinedForm
// CHECK-NEXT: brox.param.constant = <N>
brox.generator @via<N: index>() -> index {
  %c = brox.param.constant = <#brox.param.expr<apply, #brox.symbol.constant<@cst<#brox.param.decl.ref<"N"> : index>> : !brox.generator<() -> index>> : index>
  brox.return %c : index
}
// CHECK-LABEL: brox.generator @recursive_user()
// CHECK-NEXT: "test.use"() {a = #brox.param.expr<apply, #brox.symbol.constant<@self<1>>
// CHECK-NEXT: "test.use"() {b = #brox.param.expr<apply, #brox.symbol.constant<@ping<2>>
// CHECK-NEXT: "test.use"() {c = 4 : index}
brox.generator @recursive_user() {
  "test.use"() {a = #brox.param.expr<apply, #brox.symbol.constant<@self<1>> : !brox.generator<() -> index>> : index} : () -> ()
  "test.use"() {b = #brox.param.expr<apply, #brox.symbol.constant<@ping<2>> : !brox.generator<() -> index>> : index} : () -> ()
  "test.use"() {c = #brox.param.expr<apply, #brox.symbol.constant<@via<4>> : !brox.generator<() -> index>> : index} : () -> ()
  brox.return
}
