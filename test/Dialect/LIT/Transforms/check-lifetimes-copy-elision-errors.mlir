// A type that cannot be destroyed implicitly is never part of a copy
// elision: the copy stays, and its source is reported where it would be
// destroyed, as without the copy.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics

!Lin = !lit.struct<@m::@Lin>
!makelin = !brox.generator<<>!lit.fn<() -> !Lin> metadata #brox.pog_list<[]>>
!copylin = !brox.generator<<>!lit.fn<[2](!lit.ref<!Lin, imm #lit.implicit.origin.ref<0, 0> : !lit.origin<false>> read_mem, !lit.ref<!Lin, mut #lit.implicit.origin.ref<0, 1> : !lit.origin<true>> byref_result) -> !brox.none> metadata #brox.pog_list<[]>>
!movelin = !brox.generator<<>!lit.fn<[2](!lit.ref<!Lin, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem, !lit.ref<!Lin, mut #lit.implicit.origin.ref<0, 1> : !lit.origin<true>> byref_result) -> !brox.none> metadata #brox.pog_list<[]>>
!takelin = !brox.generator<<>!lit.fn<[1](!lit.ref<!Lin, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> owned_in_mem) -> ()> metadata #brox.pog_list<[]>>

lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
    }
  }
}
lit.file_module @m {
  lit.struct.decl @Lin attributes {linearTypeErrorMsg = "type 'Lin' must be explicitly destroyed"}
    move :!movelin #brox.symbol.constant<@m::@Lin::@move> {
    lit.struct.field a : i32
    lit.fn @copy[imm a, mut b](*, %c: !lit.ref<!Lin, imm a> read_mem, ?, %s: !lit.ref<!Lin, mut b> byref_result) -> !brox.none attributes {external, isStatic, specialFnKind = 3 : i8} {
      lit.end_fn
    }
  }
}

lit.fn @linear_source() {
  %x = lit.var.decl "x" var : !lit.ref<!Lin, mut x_o>
  %v = lit.call @makelin() : !makelin
  lit.ref.store %v, %x : <!Lin, mut x_o>
  %t = lit.var.decl "t" synth : !lit.ref<!Lin, mut t_o>
  %i = lit.ref.immut %x : !lit.ref<!Lin, mut x_o>
  // expected-error @+1 {{'x' abandoned without being explicitly destroyed: type 'Lin' must be explicitly destroyed}}
  %n = lit.call @m::@Lin::@copy[muttoimm x_o, mut t_o](%i, %t) : !copylin
  lit.call @takelin[mut t_o](%t) : !takelin
  brox.return
}
