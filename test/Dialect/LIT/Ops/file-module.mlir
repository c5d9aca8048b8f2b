// One file module of a package holding every kind of declaration a Zarn file
// makes: imports, a trait, a struct with fields, an extension, aliases and a
// function with variables and a loop. It reads back alike from text, the
// generic form and bytecode.
// RUN: zarn-opt %s > %t.text && zarn-opt -mlir-print-op-generic %s | zarn-opt > %t.generic && zarn-opt -emit-bytecode %s | zarn-opt > %t.bytecode && diff %t.text %t.generic && diff %t.text %t.bytecode
// RUN: zarn-opt %t.text | diff %t.text -
// RUN: FileCheck %s < %t.text

// CHECK-LABEL: lit.package @app
// CHECK: lit.file_module @shapes
// CHECK: lit.unresolved_import
// CHECK: lit.unresolved_wildcard_import
// CHECK: lit.import @io
// CHECK: lit.trait.decl @Sized
// CHECK: lit.struct.decl @Pair
// CHECK: lit.struct.field first
// CHECK: lit.extension.decl @PairExt
// CHECK: lit.alias.decl Count
// CHECK: lit.fn @count()
// CHECK: lit.var.decl "x" var
// CHECK: lit.var.lifetime.start
// CHECK: lit.loop {
// CHECK: lit.loop.continue
// CHECK: lit.loop.yield
// CHECK: lit.var.lifetime.end
lit.package @app {
  lit.file_module @shapes {
    lit.unresolved_import <0, ["std", "io"]> -> @print as @p
    lit.unresolved_wildcard_import from <0, ["std"]>
    lit.import @io path <0, ["std", "io"]> {
    }
    lit.trait.decl @Sized<Self: !lit.trait<@AnyType, @Sized>>(!lit.trait<@AnyType, @Sized>) memory_only attributes {
        immediateParents = #brox<trait_symbols[<@AnyType>]>} {
      lit.alias.decl Width: i64 {defaultedAssociatedAlias}
    }
    lit.struct.decl @Pair<T: !brox.type>(!lit.trait<@Sized>) register_passable {
      lit.alias.decl Width: i64 = <64> {inheritedFrom = #brox.trait_symbol<@Sized>}
      lit.struct.field first : !brox.param<T>
      lit.struct.field second : !brox.param<T>
    }
    lit.extension.decl @PairExt<T: !brox.type> attributes {targetStructName = "Pair", targetStruct = @Pair} {
      lit.alias.decl Count = <2>
    }
    lit.fn @count() {
      %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
      lit.var.lifetime.start %x : <i32, mut x_o>
      lit.loop {
        lit.loop.continue
      } else {
        lit.loop.yield
      }
      lit.var.lifetime.end %x : !lit.ref<i32, mut x_o>
      lit.return
      lit.end_fn
    }
  }
}
