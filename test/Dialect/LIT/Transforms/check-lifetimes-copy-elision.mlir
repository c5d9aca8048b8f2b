// Copy elision during destructor insertion: a copy whose source dies right
// after it becomes a move out of the source, a copy nothing uses goes away
// with its destruction, and a temporary that is only handed on is replaced
// by the source itself.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics | FileCheck %s --implicit-check-not=lit.ref.immut

!Res = !lit.struct<@m::@Res>
!Plain = !lit.struct<@m::@Plain>
!del = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!delplain = !brox.generator<<>!lit.fn<[1](!lit.ref<!Plain, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>
!make = !brox.generator<<>!lit.fn<() -> !Res> metadata #brox.pog_list<[]>>
!makeplain = !brox.generator<<>!lit.fn<() -> !Plain> metadata #brox.pog_list<[]>>
!take = !brox.generator<<>!lit.fn<(!Res owned) -> ()> metadata #brox.pog_list<[]>>
!copyreg = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, imm #lit.implicit.origin.ref<0, 0> : !lit.origin<false>> read_mem) -> !Res> metadata #brox.pog_list<[]>>
!copymem = !brox.generator<<>!lit.fn<[2](!lit.ref<!Res, imm #lit.implicit.origin.ref<0, 0> : !lit.origin<false>> read_mem, !lit.ref<!Res, mut #lit.implicit.origin.ref<0, 1> : !lit.origin<true>> byref_result) -> !brox.none> metadata #brox.pog_list<[]>>
!copyplain = !brox.generator<<>!lit.fn<[2](!lit.ref<!Plain, imm #lit.implicit.origin.ref<0, 0> : !lit.origin<false>> read_mem, !lit.ref<!Plain, mut #lit.implicit.origin.ref<0, 1> : !lit.origin<true>> byref_result) -> !brox.none> metadata #brox.pog_list<[]>>
!move = !brox.generator<<>!lit.fn<[2](!lit.ref<!Res, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> deinit_mem, !lit.ref<!Res, mut #lit.implicit.origin.ref<0, 1> : !lit.origin<true>> byref_result) -> !brox.none> metadata #brox.pog_list<[]>>
!takemem = !brox.generator<<>!lit.fn<[1](!lit.ref<!Res, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> owned_in_mem) -> ()> metadata #brox.pog_list<[]>>
!takeplain = !brox.generator<<>!lit.fn<[1](!lit.ref<!Plain, mut #lit.implicit.origin.ref<0, 0> : !lit.origin<true>> owned_in_mem) -> ()> metadata #brox.pog_list<[]>>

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
  // Copied in registers and in memory; has a move initialiser.
  lit.struct.decl @Res(trait<@std::@prelude::@Deinitable>)
    move :!move #brox.symbol.constant<@m::@Res::@move> {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Res)" : !del = #brox.symbol.constant<@m::@Res::@del> : !del
    }
    lit.fn @copyreg[imm a](%c: !lit.ref<!Res, imm a> read_mem) -> !Res attributes {external, specialFnKind = 3 : i8} {
      lit.end_fn
    }
    lit.fn @copymem[imm a, mut b](*, %c: !lit.ref<!Res, imm a> read_mem, ?, %s: !lit.ref<!Res, mut b> byref_result) -> !brox.none attributes {external, isStatic, specialFnKind = 3 : i8} {
      lit.end_fn
    }
    // Not a copy initialiser: calls of it are never rewritten.
    lit.fn @clone[imm a](%c: !lit.ref<!Res, imm a> read_mem) -> !Res attributes {external} {
      lit.end_fn
    }
  }
  // Copied in memory; no move initialiser.
  lit.struct.decl @Plain(trait<@std::@prelude::@Deinitable>) {
    lit.struct.field a : i32
    brox.conformance @std::@prelude::@Deinitable {
      brox.witness "__del__is_trivial" : !lit.struct<@m::@Bool> = #lit.struct<{value: !brox.scalar<bool> = #brox.simd<false>}> : !lit.struct<@m::@Bool>
      brox.witness "__deinit__(m::Plain)" : !delplain = #brox.symbol.constant<@m::@Plain::@del> : !delplain
    }
    lit.fn @copy[imm a, mut b](*, %c: !lit.ref<!Plain, imm a> read_mem, ?, %s: !lit.ref<!Plain, mut b> byref_result) -> !brox.none attributes {external, isStatic, specialFnKind = 3 : i8} {
      lit.end_fn
    }
  }
}

// A register copy of a variable nothing uses afterwards moves the value
// out of the variable, whose lifetime ends right there; the variable is
// not destroyed.
// CHECK-LABEL: lit.fn @reg_source_dies(
// CHECK:         lit.ref.store %{{.*}}, %[[X:.*]] :
// CHECK-NEXT:    %[[V:.*]] = lit.load.consume %[[X]]
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    lit.call @take(%[[V]])
// CHECK-NEXT:    brox.return
lit.fn @reg_source_dies() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %c = lit.call @m::@Res::@copyreg[muttoimm x_o](%i) : !copyreg
  lit.call @take(%c) : !take
  brox.return
}

// A register copy nothing uses goes away with its destruction and the
// immutable view that fed it; the source lives on to its last use.
// CHECK-LABEL: lit.fn @reg_copy_unused(
// CHECK:         lit.ref.store %{{.*}}, %[[X:.*]] :
// CHECK-NEXT:    lit.ownership.use %[[X]]
// CHECK-NEXT:    lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    brox.return
lit.fn @reg_copy_unused() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %c = lit.call @m::@Res::@copyreg[muttoimm x_o](%i) : !copyreg
  lit.ownership.use %x : !lit.ref<!Res, mut x_o>
  brox.return
}

// Both the copy and its source live on: the copy stays. So does a call of
// a function that is not a copy initialiser, whose source is destroyed.
// CHECK-LABEL: lit.fn @reg_kept(
// CHECK:         %[[I:.*]] = lit.ref.immut %[[X:[^ ]*]]
// CHECK-NEXT:    %[[C:.*]] = lit.call @m::@Res::@copyreg[muttoimm x_o](%[[I]])
// CHECK-NEXT:    lit.call @take(%[[C]])
// CHECK-NEXT:    lit.ownership.use %[[X]]
// CHECK-NEXT:    %[[J:.*]] = lit.ref.immut %[[X]]
// CHECK-NEXT:    %[[D:.*]] = lit.call @m::@Res::@clone[muttoimm x_o](%[[J]])
// CHECK-NEXT:    lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    lit.call @take(%[[D]])
lit.fn @reg_kept() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %c = lit.call @m::@Res::@copyreg[muttoimm x_o](%i) : !copyreg
  lit.call @take(%c) : !take
  lit.ownership.use %x : !lit.ref<!Res, mut x_o>
  %j = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %d = lit.call @m::@Res::@clone[muttoimm x_o](%j) : !copyreg
  lit.call @take(%d) : !take
  brox.return
}

// A copy into a temporary that is only handed on disappears: the call
// receives the source under the temporary's type, the temporary's origin
// is declared as any origin, and the end of the temporary's lifetime ends
// the source's.
// CHECK-LABEL: lit.fn @mem_temporary_replaced(
// CHECK-NOT:     lit.var.decl "t"
// CHECK:         lit.ref.store %{{.*}}, %[[X:.*]] :
// CHECK-NEXT:    brox.param.declare t_o: origin<true> = <#lit.any.origin>
// CHECK-NEXT:    %[[R:.*]] = brox.rebind %[[X]] : !lit.ref<!Res, mut x_o> to !lit.ref<!Res, mut t_o>
// CHECK-NEXT:    lit.call @takemem[mut t_o](%[[R]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    brox.return
lit.fn @mem_temporary_replaced() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %t = lit.var.decl "t" synth : !lit.ref<!Res, mut t_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %n = lit.call @m::@Res::@copymem[muttoimm x_o, mut t_o](%i, %t) : !copymem
  lit.call @takemem[mut t_o](%t) : !takemem
  brox.return
}

// Between the copy and the consumer, memory is read through a reference
// that may point anywhere: the temporary stays, and the copy becomes a
// move out of the source, whose lifetime ends right after it.
// CHECK-LABEL: lit.fn @mem_becomes_move[
// CHECK:         %[[T:.*]] = lit.var.decl "t" synth
// CHECK-NEXT:    lit.var.lifetime.start %[[T]]
// CHECK-NEXT:    lit.call @m::@Res::@move[mut x_o, mut t_o](%[[X:.*]], %[[T]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    lit.ownership.use %p
// CHECK-NEXT:    lit.call @takemem[mut t_o](%[[T]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T]]
// CHECK-NEXT:    brox.return
lit.fn @mem_becomes_move[imm a](%p: !lit.ref<i32, imm a> read) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %t = lit.var.decl "t" synth : !lit.ref<!Res, mut t_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %n = lit.call @m::@Res::@copymem[muttoimm x_o, mut t_o](%i, %t) : !copymem
  lit.ownership.use %p : !lit.ref<i32, imm a>
  lit.call @takemem[mut t_o](%t) : !takemem
  brox.return
}

// The same without a move initialiser: the copy stays and the source is
// destroyed right after it.
// CHECK-LABEL: lit.fn @mem_stays_copy[
// CHECK:         %[[I:.*]] = lit.ref.immut %[[X:[^ ]*]]
// CHECK-NEXT:    lit.var.lifetime.start %[[T:[^ ]*]]
// CHECK-NEXT:    lit.call @m::@Plain::@copy[muttoimm x_o, mut t_o](%[[I]], %[[T]])
// CHECK-NEXT:    lit.call @m::@Plain::@del[mut x_o](%[[X]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    lit.ownership.use %p
// CHECK-NEXT:    lit.call @takeplain[mut t_o](%[[T]])
lit.fn @mem_stays_copy[imm a](%p: !lit.ref<i32, imm a> read) {
  %x = lit.var.decl "x" var : !lit.ref<!Plain, mut x_o>
  %v = lit.call @makeplain() : !makeplain
  lit.ref.store %v, %x : <!Plain, mut x_o>
  %t = lit.var.decl "t" synth : !lit.ref<!Plain, mut t_o>
  %i = lit.ref.immut %x : !lit.ref<!Plain, mut x_o>
  %n = lit.call @m::@Plain::@copy[muttoimm x_o, mut t_o](%i, %t) : !copyplain
  lit.ownership.use %p : !lit.ref<i32, imm a>
  lit.call @takeplain[mut t_o](%t) : !takeplain
  brox.return
}

// A temporary nothing reads after the copy: the copy goes away, the
// temporary with it; the source lives on to its last use.
// CHECK-LABEL: lit.fn @mem_copy_unused(
// CHECK-NOT:     lit.var.decl "t"
// CHECK:         lit.ref.store %{{.*}}, %[[X:.*]] :
// CHECK-NEXT:    lit.ownership.use %[[X]]
// CHECK-NEXT:    lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:    lit.var.lifetime.end %[[X]]
// CHECK-NEXT:    brox.return
lit.fn @mem_copy_unused() {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %t = lit.var.decl "t" synth : !lit.ref<!Res, mut t_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  %n = lit.call @m::@Res::@copymem[muttoimm x_o, mut t_o](%i, %t) : !copymem
  lit.ownership.use %x : !lit.ref<!Res, mut x_o>
  brox.return
}

// The source dies right after the copy on one branch only: there the copy
// becomes a move; the view made before the branch goes with the copy, and
// the other branch destroys the source at its start.
// CHECK-LABEL: lit.fn @reg_in_branch(
// CHECK:         lit.ref.store %{{.*}}, %[[X:.*]] :
// CHECK-NEXT:    hlcf.if
// CHECK-NEXT:      %[[V:.*]] = lit.load.consume %[[X]]
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      lit.call @take(%[[V]])
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.call @m::@Res::@del[mut x_o](%[[X]])
// CHECK-NEXT:      lit.var.lifetime.end %[[X]]
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
lit.fn @reg_in_branch(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!Res, mut x_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %x : <!Res, mut x_o>
  %i = lit.ref.immut %x : !lit.ref<!Res, mut x_o>
  hlcf.if %c {
    %k = lit.call @m::@Res::@copyreg[muttoimm x_o](%i) : !copyreg
    lit.call @take(%k) : !take
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}

// In a loop body the copy is rewritten once, by the scan that emits the
// body's destructions, not by the rounds that only settle the loop.
// CHECK-LABEL: lit.fn @mem_in_loop(
// CHECK:         hlcf.loop "_loop_0" {
// CHECK-NEXT:      %[[Y:.*]] = lit.var.decl "y" var
// CHECK-NEXT:      lit.call @make()
// CHECK-NEXT:      lit.var.lifetime.start %[[Y]]
// CHECK-NEXT:      lit.ref.store %{{.*}}, %[[Y]]
// CHECK-NEXT:      brox.param.declare t_o: origin<true> = <#lit.any.origin>
// CHECK-NEXT:      %[[R:.*]] = brox.rebind %[[Y]]
// CHECK-NEXT:      lit.call @takemem[mut t_o](%[[R]])
// CHECK-NEXT:      lit.var.lifetime.end %[[Y]]
// CHECK-NEXT:      hlcf.if
// CHECK-NOT:     lit.call @m::@Res
// CHECK:         brox.return
lit.fn @mem_in_loop(%c: !brox.scalar<bool>) {
  lit.loop {
    %y = lit.var.decl "y" var : !lit.ref<!Res, mut y_o>
    %v = lit.call @make() : !make
    lit.ref.store %v, %y : <!Res, mut y_o>
    %t = lit.var.decl "t" synth : !lit.ref<!Res, mut t_o>
    %i = lit.ref.immut %y : !lit.ref<!Res, mut y_o>
    %n = lit.call @m::@Res::@copymem[muttoimm y_o, mut t_o](%i, %t) : !copymem
    lit.call @takemem[mut t_o](%t) : !takemem
    hlcf.if %c {
      lit.break
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}
