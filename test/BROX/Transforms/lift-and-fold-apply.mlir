// RUN: zarn-opt -allow-unregistered-dialect %s -lift-and-fold-apply | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -lift-and-fold-apply -lift-and-fold-apply | FileCheck %s --check-prefix=AGAIN

// Its reuse statistic "num-deduped-applies" is counted but not shown here:
// Debian's LLVM is built without statistics. What the reuses do is checked
// below: a repeated expression gets no second definition.

// The same expression twice in the body gets one definition; a nested
// region reuses it when all of its parameters are declared outside; one
// that uses a parameter of the nested region gets a definition there, and
// sibling regions do not share theirs. Definitions open the region they
// are made in, numbered in the order they are made.
// CHECK-LABEL: brox.generator @shared<N>() {
// CHECK-NEXT:    brox.param.apply *"(lifted)apply_0" = [(index) -> index: f](N)
// CHECK-NEXT:    "test.use"() {a = #brox.param.decl.ref<"(lifted)apply_0"> : index}
// CHECK-NEXT:    "test.use"() {b = #brox.param.decl.ref<"(lifted)apply_0"> : index}
// CHECK-NEXT:    brox.param.declare f
// CHECK-NEXT:    brox.param.if <true> {
// CHECK-NEXT:      brox.param.apply *"(lifted)apply_1" = [(index) -> index: f](K)
// CHECK-NEXT:      "test.use"() {c = #brox.param.decl.ref<"(lifted)apply_0"> : index}
// CHECK-NEXT:      brox.param.declare K = <3>
// CHECK-NEXT:      "test.use"() {d = #brox.param.decl.ref<"(lifted)apply_1"> : index}
// CHECK-NEXT:      brox.param.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.param.apply *"(lifted)apply_2" = [(index) -> index: f](K)
// CHECK-NEXT:      brox.param.declare K = <3>
// CHECK-NEXT:      "test.use"() {e = #brox.param.decl.ref<"(lifted)apply_2"> : index}
// CHECK-NEXT:      brox.param.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
// AGAIN-LABEL: brox.generator @shared<N>() {
// AGAIN-NEXT:    brox.param.apply *"(lifted)apply_0" = [(index) -> index: f](N)
// AGAIN-NEXT:    "test.use"() {a = #brox.param.decl.ref<"(lifted)apply_0"> : index}
brox.generator @shared<N>() {
  "test.use"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"N"> : index> : index} : () -> ()
  "test.use"() {b = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"N"> : index> : index} : () -> ()
  brox.param.declare f: !brox.generator<(index) -> index> = <@h>
  brox.param.if <true> {
    "test.use"() {c = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"N"> : index> : index} : () -> ()
    brox.param.declare K = <3>
    "test.use"() {d = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"K"> : index> : index} : () -> ()
    brox.param.yield
  } else {
    brox.param.declare K = <3>
    "test.use"() {e = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"K"> : index> : index} : () -> ()
    brox.param.yield
  }
  brox.return
}

brox.func @h(%a: index) -> index {
  brox.return %a : index
}

// An apply in another's arguments is lifted first, with the lower number,
// and each generator counts from 0. An apply under a condition, or inside a
// binder of input parameters, stays.
// CHECK-LABEL: brox.generator @nested<N, f: (index) -> index, t: (index) -> !brox.type>() {
// CHECK-NEXT:    brox.param.apply *"(lifted)apply_0" = [(index) -> index: f](N)
// CHECK-NEXT:    brox.param.apply *"(lifted)apply_1" = [(index) -> index: f](*"(lifted)apply_0")
// CHECK-NEXT:    "test.use"() {a = #brox.param.decl.ref<"(lifted)apply_1"> : index}
// CHECK-NEXT:    "test.use"() {c = #brox.param.expr<cond, {{.*}}, #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, 5 : index> : index, 4 : index> : index}
// CHECK-NEXT:    "test.use"() {g = !brox.generator<<index>apply(:(index) -> !brox.type t, *(0,0))>}
// CHECK-NEXT:    brox.return
brox.generator @nested<N, f: !brox.generator<(index) -> index>, t: !brox.generator<(index) -> !brox.type>>() {
  "test.use"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, #brox.param.decl.ref<"N"> : index> : index> : index} : () -> ()
  "test.use"() {c = #brox.param.expr<cond, #brox.param.identical<#brox.param.decl.ref<"N"> : index, 3 : index> : !brox.scalar<bool>, #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, 5 : index> : index, 4 : index> : index} : () -> ()
  "test.use"() {g = !brox.generator<<index> !brox.param<#brox.param.expr<apply, #brox.param.decl.ref<"t"> : !brox.generator<(index) -> !brox.type>, #brox.param.index.ref<0, 0> : index> : !brox.type>>} : () -> ()
  brox.return
}

// The signature stays what the generator's type states over its inputs: an
// apply there is not lifted into the body, where the result would no longer
// match it.
// CHECK-LABEL: brox.generator @signature<N, t: (index) -> !brox.type>(%arg0: !brox.param<apply(:(index) -> !brox.type t, N)>) {
// CHECK-NEXT:    "test.use"(%arg0) : (!brox.param<apply(:(index) -> !brox.type t, N)>) -> ()
brox.generator @signature<N, t: !brox.generator<(index) -> !brox.type>>(%x: !brox.param<#brox.param.expr<apply, #brox.param.decl.ref<"t"> : !brox.generator<(index) -> !brox.type>, #brox.param.decl.ref<"N"> : index> : !brox.type>) {
  "test.use"(%x) : (!brox.param<#brox.param.expr<apply, #brox.param.decl.ref<"t"> : !brox.generator<(index) -> !brox.type>, #brox.param.decl.ref<"N"> : index> : !brox.type>) -> ()
  brox.return
}

// Functions are not generators: their applies stay.
// CHECK-LABEL: brox.func @plain() {
// CHECK-NEXT:    "test.use"() {a = #brox.param.expr<apply,
brox.func @plain() {
  "test.use"() {a = #brox.param.expr<apply, #brox.param.decl.ref<"f"> : !brox.generator<(index) -> index>, 1 : index> : index} : () -> ()
  brox.return
}

// An apply in a nested declaration's signature over that declaration's own
// input is seen from the enclosing region, where the input is not
// declared: it stays, and so do the nested region's argument types.
// CHECK-LABEL: brox.generator @nested_signature<N, t: (index) -> !brox.type>() {
// CHECK-NEXT:    brox.param.declare.region r = <a>(%arg0: !brox.param<apply(:(index) -> !brox.type t, a)>) {
// CHECK-NEXT:      brox.return
brox.generator @nested_signature<N, t: !brox.generator<(index) -> !brox.type>>() {
  brox.param.declare.region r = <a>(%x: !brox.param<#brox.param.expr<apply, #brox.param.decl.ref<"t"> : !brox.generator<(index) -> !brox.type>, #brox.param.decl.ref<"a"> : index> : !brox.type>) -> () {
    brox.return
  }
  brox.return
}
