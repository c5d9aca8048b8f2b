// Compile-time parameters: a method gets its struct's parameters in front
// of its own, a parameter whose type has one value (an origin) disappears
// from the generator, and calls drop the value they passed for it.
// RUN: zarn-opt %s --lower-lit | FileCheck %s --implicit-check-not="lit." --implicit-check-not=unrealized_conversion_cast

// CHECK-LABEL: brox.generator @"Box::get"<T: type>(%arg0: index) -> index
// CHECK:       brox.struct.generator @Box<T: type> = struct_inst<"Box"[T]<:type T>(n: index) memoryOnly>
lit.struct.decl @Box<T: !brox.type> {
  lit.struct.field n : index
  lit.fn @get(%x: index) -> index {
    brox.return %x : index
  }
}

// CHECK-LABEL: brox.generator @f<n>(%arg0: index) -> index
// CHECK-SAME:    sourceFuncTypeGenerator = #brox.type<<index>(index) -> index> : !brox.type
lit.fn @f<o: !lit.origin<true>, n: index>(%x: index) -> index {
  brox.return %x : index
}

// CHECK-LABEL: brox.generator @g(%arg0: index) -> index
// CHECK-NEXT:    brox.call @f<3>(%arg0) : (index) -> index
lit.fn @g(%x: index) -> index {
  %r = lit.call @f<*"a", 3>(%x) : !brox.generator<<!lit.origin<true>, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"o", pos_or_kw, not_vararg>, <"n", pos_or_kw, not_vararg>]>>
  brox.return %r : index
}
