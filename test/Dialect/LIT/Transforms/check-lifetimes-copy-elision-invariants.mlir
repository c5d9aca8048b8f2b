// A register copy initialiser must take its source in memory: one that
// does not stops the compiler instead of being rewritten.
// RUN: not --crash zarn-opt %s --lower-semantic-cf --check-lifetimes 2>&1 | FileCheck %s
// CHECK: LLVM ERROR: non-trivial register types passed in memory

!Res = !lit.struct<@m::@Res>
!del = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!make = !brox.generator<<>!lit.fn<() -> !Res> metadata #brox.pog_list<[]>>
!take = !brox.generator<<>!lit.fn<(!Res owned) -> ()> metadata #brox.pog_list<[]>>
!badcopy = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, imm #lit.implicit.origin.ref<0, 0> : !lit.origin<false>> read) -> !Res> metadata #brox.pog_list<[]>>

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
    lit.fn @badcopy[imm a](%c: !lit.ref<!Res, imm a> read) -> !Res attributes {external, specialFnKind = 3 : i8} {
      lit.end_fn
    }
  }
}

lit.fn @f() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %c = lit.call @m::@Res::@badcopy[muttoimm x_o](%i) : !badcopy
  lit.call @take(%c) : !take
  brox.return
}
