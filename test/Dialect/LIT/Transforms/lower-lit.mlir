// Front-end declarations become flat core symbols: a struct in a file
// module with its method, an extension's method and conformance, a trait's
// default method, a module function and a top-level function that calls
// it; aliases, imports and requirements without a body are gone, and
// nothing of LIT is left.
// RUN: zarn-opt %s --lower-lit | FileCheck %s --implicit-check-not="lit." --implicit-check-not=unrealized_conversion_cast
// The debug-info language changes nothing in the module.
// RUN: zarn-opt %s --lower-lit="debug-info-language=C" | FileCheck %s --implicit-check-not="lit." --implicit-check-not=unrealized_conversion_cast

// CHECK-LABEL: brox.generator @"shapes::Pair::first"(%arg0: !brox.struct<(i32, i64)>) -> i32
// CHECK-NEXT:    %[[X:.*]] = brox.struct.extract %arg0[0]
// CHECK-NEXT:    brox.return %[[X]]
// CHECK:       brox.struct.generator @"shapes::Pair" = struct_inst<"shapes::Pair"(a: i32, b: i64)> {
// CHECK-NEXT:    brox.conformance @Sized {
// CHECK-NEXT:      brox.witness "Width" : index = 64
// CHECK:       brox.generator @"shapes::PairSwap::swap"(%arg0: !brox.struct<(i32, i64)>) -> !brox.struct<(i32, i64)>
// CHECK:       brox.generator @"shapes::Sized::width"<Self: type>() -> index
// CHECK:       brox.generator @"shapes::area"(%arg0: index) -> index
// CHECK:       brox.generator @top(%arg0: index) -> index
// CHECK-NEXT:    brox.call @"shapes::area"(%arg0) : (index) -> index
module {
  lit.file_module @shapes {
    lit.unresolved_wildcard_import from <0, ["std"]>
    lit.import @io path <0, ["std", "io"]> {
    }
    lit.trait.decl @Sized<Self: !brox.type> {
      lit.alias.decl Width: i64 {defaultedAssociatedAlias}
      lit.fn @width() -> index {
        %0 = brox.param.constant : index = <8>
        brox.return %0 : index
      }
      lit.fn @required() -> index {
        brox.unreachable
      }
    }
    lit.struct.decl @Pair register_passable {
      lit.alias.decl Width: i64 = <64>
      lit.struct.field a : i32
      lit.struct.field b : i64
      lit.fn @first(%p: !lit.struct<@shapes::@Pair>) -> i32 {
        %0 = lit.struct.extract %p[a] : i32 from !lit.struct<@shapes::@Pair>
        brox.return %0 : i32
      }
    }
    lit.extension.decl @PairSwap attributes {targetStruct = @shapes::@Pair} {
      brox.conformance @Sized {
        brox.witness "Width" : index = 64
      }
      lit.fn @swap(%p: !lit.struct<@shapes::@Pair>) -> !lit.struct<@shapes::@Pair> {
        brox.return %p : !lit.struct<@shapes::@Pair>
      }
    }
    lit.fn @area(%x: index) -> index {
      brox.return %x : index
    }
  }
  lit.fn @top(%a: index) -> index {
    %r = lit.call @shapes::@area(%a) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
    brox.return %r : index
  }
}
