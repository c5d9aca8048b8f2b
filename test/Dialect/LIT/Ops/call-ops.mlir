// The call operations: direct, parametric and indirect callees, tail
// kinds, implicit-origin lists and asynchronous calls with hidden return
// slots, read back from text, the generic form and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s

// CHECK-LABEL: lit.fn @calls(
lit.fn @calls(%a: index, %f: !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>) -> index {
  // Tail kind none is not printed; its keyword is read.
  // CHECK-NEXT: %[[R:.*]] = lit.call @callee(%{{.*}}) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  %r = lit.call none @callee(%a) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  // CHECK-NEXT: lit.call musttail @callee(%[[R]]) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  %m = lit.call musttail @callee(%r) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  // An empty origin list prints no brackets.
  // CHECK-NEXT: lit.call tail @callee(%{{.*}}) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  %t = lit.call tail @callee[](%m) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  // CHECK-NEXT: lit.call @origins[mut #lit.any.origin](%{{.*}}) : !brox.generator<<>!lit.fn<[1]("x": index) -> index> metadata #brox.pog_list<[]>>
  %o = lit.call @origins[mut #lit.any.origin](%t) : !brox.generator<<>!lit.fn<[1]("x": index) -> index> metadata #brox.pog_list<[]>>
  // CHECK-NEXT: lit.call[!brox.generator<<>!lit.fn<[1]("x": index) -> index> metadata #brox.pog_list<[]>>: h][imm #lit.any.origin](%{{.*}})
  %p = lit.call [!brox.generator<<>!lit.fn<[1]("x": index) -> index> metadata #brox.pog_list<[]>>: #brox.param.decl.ref<"h"> : !brox.generator<<>!lit.fn<[1]("x": index) -> index> metadata #brox.pog_list<[]>>][imm #lit.any.origin](%o)
  // CHECK-NEXT: lit.call tail[!brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>: h2](%{{.*}})
  %q = lit.call tail [!brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>: #brox.param.decl.ref<"h2"> : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>](%p)
  // CHECK-NEXT: lit.call_indirect notail %{{.*}}(%{{.*}}) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  %i = lit.call_indirect notail %f(%q) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
  // CHECK-NEXT: lit.call_indirect %{{.*}}(%{{.*}}) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>> {note}
  %j = lit.call_indirect %f(%i) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>> {note}
  // The hidden return slot of a raising asynchronous callee is not passed.
  // CHECK-NEXT: lit.async.call[!brox.generator<<>!lit.fn<("x": index, "y": index) throws|async -> index> metadata #brox.pog_list<[]>>: k](%{{.*}})
  %c = lit.async.call [!brox.generator<<>!lit.fn<("x": index, "y": index) throws|async -> index> metadata #brox.pog_list<[]>>: #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<("x": index, "y": index) throws|async -> index> metadata #brox.pog_list<[]>>](%j)
  lit.return %j : index
  lit.end_fn
}
