// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// The leaves and the positional reference print their origin type.
// CHECK-LABEL: "test.leaves"
// CHECK-SAME: a = #lit.any.origin : !lit.origin<true>
// CHECK-SAME: b = #lit.comptime.origin : !lit.origin<false>
// CHECK-SAME: c = #lit.static.origin : !lit.origin<false>
// CHECK-SAME: d = #lit.implicit.origin.ref<0, 1> : !lit.origin<true>
"test.leaves"() {a = #lit.any.origin : !lit.origin<true>,
  b = #lit.comptime.origin : !lit.origin<false>,
  c = #lit.static.origin : !lit.origin<false>,
  d = #lit.implicit.origin.ref<0, 1> : !lit.origin<true>} : () -> ()

// CHECK-LABEL: "test.structural"
// CHECK-SAME: a = #lit.origin.field<#lit.static.origin : !lit.origin<false>, "x"> : !lit.origin<false>
// CHECK-SAME: b = #lit.interior.origin<#lit.static.origin : !lit.origin<false>, "buf" : !brox.string> : !lit.origin<false>
// CHECK-SAME: c = #lit.origin.subtree<#lit.static.origin : !lit.origin<false>> : !lit.origin<false>
"test.structural"() {
  a = #lit.origin.field<#lit.static.origin : !lit.origin<false>, "x"> : !lit.origin<false>,
  b = #lit.interior.origin<#lit.static.origin : !lit.origin<false>, "buf" : !brox.string> : !lit.origin<false>,
  c = #lit.origin.subtree<#lit.static.origin : !lit.origin<false>> : !lit.origin<false>} : () -> ()

// Structural origins fold: through the any-origin, a subtree of a subtree,
// and a field whose trailing type differs takes its base's type.
// CHECK-LABEL: "test.folds"
// CHECK-SAME: a = #lit.any.origin : !lit.origin<true>
// CHECK-SAME: b = #lit.origin.subtree<#lit.static.origin : !lit.origin<false>> : !lit.origin<false>
// CHECK-SAME: c = #lit.origin.field<#lit.static.origin : !lit.origin<false>, "x"> : !lit.origin<false>
"test.folds"() {
  a = #lit.origin.field<#lit.any.origin : !lit.origin<true>, "x"> : !lit.origin<true>,
  b = #lit.origin.subtree<#lit.origin.subtree<#lit.static.origin : !lit.origin<false>> : !lit.origin<false>> : !lit.origin<false>,
  c = #lit.origin.field<#lit.static.origin : !lit.origin<false>, "x"> : !lit.origin<true>} : () -> ()

// Unions: the empty one prints its mnemonic and a blank; members are
// deduplicated and sorted; a subtree absorbs its base; the any-origin
// absorbs everything; a single member is the union.
// CHECK-LABEL: "test.unions"
// CHECK-SAME: a = #lit<origin.union > : !lit.origin<true>
// CHECK-SAME: b = #lit<origin.union <:origin<true> a, :origin<true> b>> : !lit.origin<true>
// CHECK-SAME: c = #lit.origin.subtree<#lit.static.origin : !lit.origin<false>> : !lit.origin<false>
// CHECK-SAME: d = #lit.any.origin : !lit.origin<true>
// CHECK-SAME: e = #lit.static.origin : !lit.origin<false>
"test.unions"() {
  a = #lit<origin.union> : !lit.origin<true>,
  b = #lit<origin.union <:!lit.origin<true> *"b", :!lit.origin<true> *"a", :!lit.origin<true> *"b">> : !lit.origin<true>,
  c = #lit<origin.union <:!lit.origin<false> #lit.static.origin : !lit.origin<false>, :!lit.origin<false> #lit.origin.subtree<#lit.static.origin : !lit.origin<false>> : !lit.origin<false>>> : !lit.origin<false>,
  d = #lit<origin.union <:!lit.origin<true> *"a", :!lit.origin<true> #lit.any.origin : !lit.origin<true>>> : !lit.origin<true>,
  e = #lit<origin.union <:!lit.origin<false> #lit.static.origin : !lit.origin<false>>> : !lit.origin<false>} : () -> ()

// Casts collapse and move inside; the any-origin changes its mutability.
// CHECK-LABEL: "test.casts"
// CHECK-SAME: a = #lit.origin.mutcast<#lit.static.origin : !lit.origin<false>> : !lit.origin<true>
// CHECK-SAME: b = #lit.static.origin : !lit.origin<false>
// CHECK-SAME: c = #lit.any.origin : !lit.origin<false>
// CHECK-SAME: d = #lit.comptime.origin : !lit.origin<true>
"test.casts"() {
  a = #lit.origin.mutcast<#lit.static.origin : !lit.origin<false>> : !lit.origin<true>,
  b = #lit.origin.mutcast<#lit.origin.mutcast<#lit.static.origin : !lit.origin<false>> : !lit.origin<true>> : !lit.origin<false>,
  c = #lit.origin.mutcast<#lit.any.origin : !lit.origin<true>> : !lit.origin<false>,
  d = #lit.origin.mutcast<#lit.comptime.origin : !lit.origin<false>> : !lit.origin<true>} : () -> ()

// Equality folds when decided: two constant origins (a positional
// reference is one) are never the same.
// CHECK-LABEL: "test.eq"
// CHECK-SAME: a = true
// CHECK-SAME: b = false
// CHECK-SAME: c = false
// CHECK-SAME: d = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, #brox.param.decl.ref<"a"> : !lit.origin<false>> : i1
"test.eq"() {
  a = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>,
  b = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, #lit.comptime.origin : !lit.origin<false>>,
  c = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, #lit.implicit.origin.ref<0, 0> : !lit.origin<false>>,
  d = #lit.origin.eq<#lit.static.origin : !lit.origin<false>, #brox.param.decl.ref<"a"> : !lit.origin<false>>} : () -> ()

// Sets sort by mutability; the set-union of a known set is the union of
// its members, of a symbolic set an attribute of its own. A writable
// origin only read stays read-only, unless it is also met writable.
// CHECK-LABEL: "test.sets"
// CHECK-SAME: a = #lit.origin.set<{}> : !lit.origin.set
// CHECK-SAME: b = #lit.origin.set<{imm #lit.static.origin, mut #lit.any.origin}> : !lit.origin.set
// CHECK-SAME: c = #lit.origin.set<{(N) b, mut a}> : !lit.origin.set
// CHECK-SAME: d = #lit.origin.set.union<S> : !lit.origin<true>
// CHECK-SAME: e = #lit<origin.union <:origin<false> p, :origin<false> q>> : !lit.origin<false>
// CHECK-SAME: f = #lit.origin.set<{imm (mutcast mut a), mut b}> : !lit.origin.set
// CHECK-SAME: g = #lit.origin.set<{mut a}> : !lit.origin.set
"test.sets"() {
  a = #lit.origin.set<{}> : !lit.origin.set,
  b = #lit.origin.set<{mut #lit.any.origin : !lit.origin<true>, imm #lit.static.origin : !lit.origin<false>}> : !lit.origin.set,
  c = #lit.origin.set<{mut *"a", (N) *"b"}> : !lit.origin.set,
  d = #lit.origin.set.union<S> : !lit.origin<true>,
  e = #lit.origin.set.union<{imm *"q", imm *"p"}> : !lit.origin<false>,
  f = #lit.origin.set<{mut *"b", imm (mutcast mut *"a")}> : !lit.origin.set,
  g = #lit.origin.set<{imm (mutcast mut *"a"), mut *"a"}> : !lit.origin.set} : () -> ()

// The origin value syntax inside origin-typed positions.
// CHECK-LABEL: "test.values"
// CHECK-SAME: a = !lit.ref<i32, mut {a, b}>
// CHECK-SAME: b = !lit.ref<i32, mut a->x>
// CHECK-SAME: c = !lit.ref<i32, mut a["n"]>
// CHECK-SAME: d = !lit.ref<i32, muttoimm a>
// CHECK-SAME: e = !lit.ref<i32, muttoimm a>
// CHECK-SAME: f = !lit.ref<i32, imm |S|>
// CHECK-SAME: g = !lit.ref<i32, imm *[0,1]>
// CHECK-SAME: h = !lit.ref<i32, imm *(0,1)>
// CHECK-SAME: i = !lit.ref<i32, mut=N, a>
// CHECK-SAME: j = !lit.ref<i32, imm {}>
// CHECK-SAME: k = !lit.ref<i32, imm *"a b"->f>
"test.values"() {
  a = !lit.ref<i32, mut {*"b", *"a"}>,
  b = !lit.ref<i32, mut *"a"->x>,
  c = !lit.ref<i32, mut *"a"["n"]>,
  d = !lit.ref<i32, imm (mutcast mut *"a")>,
  e = !lit.ref<i32, muttoimm *"a">,
  f = !lit.ref<i32, imm |S|>,
  g = !lit.ref<i32, imm *[0, 1]>,
  h = !lit.ref<i32, imm *(0, 1)>,
  i = !lit.ref<i32, mut=N, *"a">,
  j = !lit.ref<i32, imm {}>,
  k = !lit.ref<i32, imm *"a b"->f>} : () -> ()

// The core dialect reads and writes origin types without the prefix.
// CHECK-LABEL: "test.short"
// CHECK-SAME: a = !lit.origin<true>
// CHECK-SAME: b = !lit.origin.set
// CHECK-SAME: c = !brox.param_list<origin<false>>
// CHECK-SAME: d = !brox.param_list<origin.set>
"test.short"() {a = !brox.origin<true>, b = !brox.origin.set,
  c = !brox.param_list<origin<false>>, d = !brox.param_list<origin.set>} : () -> ()
