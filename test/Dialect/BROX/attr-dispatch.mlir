// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Mnemonics that share a prefix each reach their own class, whichever of the
// two bracket forms the text is written in; the trailing type reaches the
// class as its expected type. Only bodies that the dispatch itself writes are
// checked here.

// CHECK-LABEL: "test.op"() {
// CHECK-SAME: a = #brox.param.decl.ref<"n"> : i32
// CHECK-SAME: b = #brox.unknown : i1
// CHECK-SAME: c = #brox.unbound : i2
// CHECK-SAME: d = #brox.singleton : i3
// CHECK-SAME: e = #brox.trait_symbol<@Eq>
// CHECK-SAME: f = #brox.trait_symbol<@Eq::@Hash>
// CHECK-SAME: g = #brox.upcast<#brox.unknown : i8> : i16
// CHECK-SAME: h = #brox.get_source_name<#brox.param.decl.ref<"f"> : i4> : !brox.string
"test.op"() {
  a = #brox<param.decl.ref<"n">> : i32,
  b = #brox.unknown : i1,
  c = #brox<unbound> : i2,
  d = #brox.singleton : i3,
  e = #brox.trait_symbol<@Eq>,
  f = #brox<trait_symbol<@Eq::@Hash>>,
  g = #brox.upcast<#brox.unknown : i8> : i16,
  h = #brox<get_source_name<#brox.param.decl.ref<"f"> : i4>> : !brox.string
} : () -> ()
