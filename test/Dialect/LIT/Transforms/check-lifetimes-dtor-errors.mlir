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
lit.fn @moved_field() {
  %p = lit.var.decl "p" var : !lit.ref<!Pair, mut p_o>
  %v = lit.call @makepair() : !makepair
  // expected-error @+2 {{field 'p.first' destroyed out of the middle of a value, preventing the overall value from being destroyed}}
  // expected-warning @+1 {{assignment to 'p' was never used; assign to '_' instead?}}
  lit.ref.store %v, %p : <!Pair, mut p_o>
  %f = lit.ref.struct.ger %p[first] : <!Pair, mut p_o> -> !Res
  %y = lit.load.consume %f : !lit.ref<!Res, mut p_o->first>
  lit.call @take(%y) : !take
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
