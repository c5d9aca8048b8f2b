// Struct types: a struct of a file module met only inside another struct's
// field, a struct that points to itself, and structs that hold each other.
// RUN: zarn-opt %s --split-input-file --lower-lit -verify-diagnostics | FileCheck %s --implicit-check-not="lit." --implicit-check-not=unrealized_conversion_cast

// CHECK-DAG: #[[INNER:.*]] = #brox.type<typevalue<#brox.genref<@"m::Inner">>, struct<(i32, i32) memoryOnly>> : !brox.type
// CHECK-DAG: #[[NEXT:.*]] = #brox.type<pointer<typevalue<#brox.genref<@"m::Node">>>, pointer<struct<(pointer<none>, i64) memoryOnly>>> : !brox.type
// CHECK:     brox.struct.generator @"m::Inner" = struct_inst<"m::Inner"(x: i32, y: i32) memoryOnly>
// CHECK:     brox.struct.generator @"m::Outer" = struct_inst<"m::Outer"(inner: #[[INNER]], n: i64) memoryOnly>
// CHECK:     brox.struct.generator @"m::Node" = struct_inst<"m::Node"(next: #[[NEXT]], value: i64) memoryOnly>
// CHECK:     brox.generator @f(%arg0: !brox.struct<(struct<(i32, i32) memoryOnly>, i64) memoryOnly>, %arg1: !brox.pointer<struct<(pointer<none>, i64) memoryOnly>>)
lit.file_module @m {
  lit.struct.decl @Inner {
    lit.struct.field x : i32
    lit.struct.field y : i32
  }
  lit.struct.decl @Outer {
    lit.struct.field inner : !lit.struct<@m::@Inner>
    lit.struct.field n : i64
  }
  lit.struct.decl @Node {
    lit.struct.field next : !brox.pointer<!lit.struct<@m::@Node>>
    lit.struct.field value : i64
  }
}
lit.fn @f(%o: !lit.struct<@m::@Outer>, %n: !lit.ref<!lit.struct<@m::@Node>, mut n_o>) -> !lit.struct<@m::@Outer> {
  brox.return %o : !lit.struct<@m::@Outer>
}

// -----

// expected-error @+1 {{struct has recursive reference to itself}}
lit.struct.decl @A {
  lit.struct.field b : !lit.struct<@B>
}
lit.struct.decl @B {
  lit.struct.field a : !lit.struct<@A>
}
