// Values that cannot be destroyed, or not as they are, and consumes of
// values that are still needed: each reported once, at the operation where
// the value would die or is consumed.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics -split-input-file

!Res = !lit.struct<@m::@Res>
!del = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!make = !brox.generator<<>!lit.fn<() -> !Res> metadata #brox.pog_list<[]>>
!take = !brox.generator<<>!lit.fn<(!Res owned) -> ()> metadata #brox.pog_list<[]>>
!Lin = !lit.struct<@m::@Lin>
!makelin = !brox.generator<<>!lit.fn<() -> !Lin> metadata #brox.pog_list<[]>>
!Pair = !lit.struct<@m::@Pair>
!delpair = !brox.generator<<>!lit.fn<[1](!lit.ref<!Pair, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!makepair = !brox.generator<<>!lit.fn<() -> !Pair> metadata #brox.pog_list<[]>>
!Val = !lit.struct<@m::@Val>
!delval = !brox.generator<<>!lit.fn<(!Val owned) -> !brox.none> metadata #brox.pog_list<[]>>
!makeval = !brox.generator<<>!lit.fn<() -> !Val> metadata #brox.pog_list<[]>>
!Far = !lit.struct<@m::@Far>
!delfar = !brox.generator<<>!lit.fn<[1](!lit.ref<!Far, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>, 1> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!makefar = !brox.generator<<>!lit.fn<() -> !Far> metadata #brox.pog_list<[]>>

lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
    }
  }
}
lit.file_module @m {
  lit.struct.decl @Bool {
    lit.struct.field value : !brox.scalar<bool>
  }
  lit.struct.decl @Res(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Res)" : !del = #brox.symbol.constant<@m::@Res::@del> : !del
    }
  }
  // Linear: it must be consumed explicitly.
  lit.struct.decl @Lin attributes {linearTypeErrorMsg = "type 'Lin' does not conform to 'Deinitable' and must be explicitly destroyed"} {
    lit.struct.field a : i32
  }
  lit.struct.decl @Pair(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field first : !Res
    lit.struct.field n : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Pair)" : !delpair = #brox.symbol.constant<@m::@Pair::@del> : !delpair
    }
  }
  // Its destructor takes the value itself, not a reference to it.
  lit.struct.decl @Val(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Val)" : !delval = #brox.symbol.constant<@m::@Val::@del> : !delval
    }
  }
  // Its destructor takes references in address space 1 only.
  lit.struct.decl @Far(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Far)" : !delfar = #brox.symbol.constant<@m::@Far::@del> : !delfar
    }
  }
}

lit.fn @by_value() {
  %x = lit.var.decl "x" var : !lit.ref<!Val, mut x_o>
  %v = lit.call @makeval() : !makeval
  lit.ref.store %v, %x : <!Val, mut x_o>
  // expected-error @+1 {{invalid __del__ that doesn't take register by-ref}}
  lit.ownership.use %x : !lit.ref<!Val, mut x_o>
  lit.return
  lit.end_fn
}

lit.fn @other_address_space() {
  %x = lit.var.decl "x" var : !lit.ref<!Far, mut x_o>
  %v = lit.call @makefar() : !makefar
  lit.ref.store %v, %x : <!Far, mut x_o>
  // expected-error @+1 {{cannot destroy value in non-default address space}}
  lit.ownership.use %x : !lit.ref<!Far, mut x_o>
  lit.return
  lit.end_fn
}

// A reference variable bound and never used.
lit.fn @unused_ref() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  lit.ownership.use %x : !lit.ref<!Res, mut x_o>
  // expected-warning @+1 {{ref 'r' was never used, remove it?}}
  %r = lit.var.decl "r" ref : !lit.ref<!lit.ref<!Res, mut x_o>, mut r_o>
  %i = lit.ref.immut %x : <!Res, mut x_o>
  lit.ref.store %x, %r : <!lit.ref<!Res, mut x_o>, mut r_o>
  lit.return
  lit.end_fn
}

// A linear value that dies on two paths is reported once, where it first
// dies in the walk.
lit.fn @linear(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Lin, mut x_o>
  %v = lit.call @makelin() : !makelin
  lit.ref.store %v, %x : <!Lin, mut x_o>
  hlcf.if %c {
    // expected-error @+1 {{'x' abandoned without being explicitly destroyed: type 'Lin' does not conform to 'Deinitable' and must be explicitly destroyed}}
    lit.ownership.use %x : !lit.ref<!Lin, mut x_o>
    hlcf.yield
  } else {
    lit.ownership.use %x : !lit.ref<!Lin, mut x_o>
    hlcf.yield
  }
  lit.return
  lit.end_fn
}

// A field moved out of a value that then dies as a whole: nothing after
// the definition uses the value as a whole, so it would die right there.
// The move is what makes that impossible, and it is reported there; the
// value it is moved out of is used, so no warning says it is not.
lit.fn @moved_field() {
  // expected-note @+1 {{'p' declared here}}
  %p = lit.var.decl "p" var : !lit.ref<!Pair, mut p_o>
  %v = lit.call @makepair() : !makepair
  lit.ref.store %v, %p : <!Pair, mut p_o>
  %f = lit.ref.struct.ger %p[first] : <!Pair, mut p_o> -> !Res
  // expected-error @+1 {{field 'p.first' destroyed out of the middle of a value, preventing the overall value from being destroyed}}
  %y = lit.load.consume %f : !lit.ref<!Res, mut p_o->first>
  lit.call @take(%y) : !take
  lit.return
  lit.end_fn
}

// A linear value left behind when a raising call raises: the raising path
// reaches it through the any-origin result slot it marks consumed.
!raising = !brox.generator<<>!lit.fn<(!lit.ref<index, mut #lit.any.origin> byref_error, !lit.ref<index, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>
!takelin = !brox.generator<<>!lit.fn<(!Lin owned) -> ()> metadata #brox.pog_list<[]>>
lit.fn @linear_on_raise(%e: !lit.ref<index, mut #lit.any.origin> byref_error, %r: !lit.ref<index, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool> {
  %x = lit.var.decl "x" var : !lit.ref<!Lin, mut x_o>
  %v = lit.call @makelin() : !makelin
  lit.ref.store %v, %x : <!Lin, mut x_o>
  // expected-error @+2 {{'x' abandoned without being explicitly destroyed: type 'Lin' does not conform to 'Deinitable' and must be explicitly destroyed}}
  // expected-note @+1 {{value was not consumed when an error is thrown}}
  %f = lit.call @callee(%e, %r) : !raising
  %w = lit.load.consume %x : !lit.ref<!Lin, mut x_o>
  lit.call @takelin(%w) : !takelin
  %t = brox.param.constant: scalar<bool> = <false>
  lit.return %t : !brox.scalar<bool>
  lit.end_fn
}

// The scan's error does not hide what destructor insertion finds in the
// same function: the value abandoned after it is still reported.
lit.fn @scan_error_and_abandoned() {
  // expected-note @+1 {{'y' declared here}}
  %y = lit.var.decl "y" var : !lit.ref<!Res, mut y_o>
  // expected-error @+1 {{use of uninitialized value 'y'}}
  lit.ownership.use %y : !lit.ref<!Res, mut y_o>
  %x = lit.var.decl "x" var : !lit.ref<!Lin, mut x_o>
  %v = lit.call @makelin() : !makelin
  lit.ref.store %v, %x : <!Lin, mut x_o>
  // expected-error @+1 {{'x' abandoned without being explicitly destroyed: type 'Lin' does not conform to 'Deinitable' and must be explicitly destroyed}}
  lit.ownership.use %x : !lit.ref<!Lin, mut x_o>
  lit.return
  lit.end_fn
}

// -----

// A parameter type whose bound names no trait that can be destroyed.
lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
    }
  }
}
lit.file_module @m {
  lit.trait.decl @Linear<Self: !lit.trait<@m::@Linear>>(!lit.trait<@m::@Linear>) memory_only attributes {linearTypeErrorMsg = "'Linear' values must be destroyed explicitly"} {
  }
}
// expected-error @+2 {{'t' abandoned without being explicitly destroyed: 'Linear' values must be destroyed explicitly}}
// expected-note @+1 {{consider adding trait conformance to Deinitable}}
lit.fn @bounded<T: !lit.trait<@m::@Linear>>(%t: !brox.param<:!lit.trait<@m::@Linear> T> owned) {
  lit.return
  lit.end_fn
}
