// What the LIT lowering refuses, reported at the op concerned.
// RUN: zarn-opt %s --split-input-file --allow-unregistered-dialect --lower-lit -verify-diagnostics

lit.struct.decl @S {
  lit.struct.field a : i32
  // expected-error @+1 {{unsupported op in lit lowering}}
  "test.member"() : () -> ()
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
// expected-error @+1 {{extension target is not a struct}}
lit.extension.decl @E attributes {targetStruct = @g} {
}
lit.fn @g() {
  brox.return
}

// -----

// expected-error @+1 {{cannot find extension target struct}}
lit.extension.decl @E attributes {targetStruct = @Nowhere} {
}

// -----

!two = !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>
!one = !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
lit.fn @f(%g: !two) {
  // expected-error @+1 {{may only bind singleton compile-time parameters during lowering; parameter 0 has non-singleton type index}}
  %b = lit.bind_params %g : !two, 4 to !one
  brox.return
}

// -----

lit.file_module @m {
  // expected-error @+1 {{redefinition of symbol 'm::f'}}
  lit.fn @f() {
    brox.return
  }
}
// expected-note @+1 {{first defined here}}
lit.fn @"m::f"() {
  brox.return
}

// -----

// expected-error @+1 {{struct has recursive reference to itself}}
lit.struct.decl @S {
  lit.struct.field a : !lit.struct<@S>
}
