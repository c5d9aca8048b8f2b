// A consume of a value that is still needed later, in the structured form
// lower-semantic-cf leaves: the initialisation scan does not look into a
// handler no raise reaches, destructor insertion walks every region. One
// error per value, however often a loop body is walked.
// RUN: zarn-opt %s --check-lifetimes -verify-diagnostics

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.struct.decl @Pair {
  lit.struct.field x : !lit.struct<@S>
  lit.struct.field y : !lit.struct<@S>
}

!take = !brox.generator<<>!lit.fn<(!lit.struct<@S> owned) -> ()> metadata #brox.pog_list<[]>>
!make = !brox.generator<<>!lit.fn<() -> !lit.struct<@Pair>> metadata #brox.pog_list<[]>>

lit.fn @in_loop(%s: !lit.struct<@S> owned, %c: !brox.scalar<bool>) {
  hlcf.loop "_loop_0" {
    lit.try "try0" {
      lit.try.yield
    } except {
      // expected-error @+1 {{value 's' cannot be consumed, because it is used later}}
      lit.call @take(%s) : !take
      lit.try.yield
    } else {
      lit.try.yield
    }
    lit.ownership.use %s : !lit.struct<@S>
    hlcf.if %c {
      hlcf.break "_loop_0"
    } else {
      hlcf.yield
    }
    hlcf.continue "_loop_0"
  }
  lit.call @take(%s) : !take
  brox.return
}

// Moving a value out while later code takes its fields names the first
// part that is taken later; the value is not reported again.
lit.fn @field() {
  %p = lit.var.decl "p" var : !lit.ref<!lit.struct<@Pair>, mut p_o>
  %v = lit.call @make() : !make
  lit.ref.store %v, %p : <!lit.struct<@Pair>, mut p_o>
  lit.try "try0" {
    lit.try.yield
  } except {
    // expected-error @+1 {{value 'p' cannot be consumed, because 'p.x' is used later}}
    %w = lit.load.consume %p : !lit.ref<!lit.struct<@Pair>, mut p_o>
    lit.try.yield
  } else {
    lit.try.yield
  }
  %f = lit.ref.struct.ger %p[y] : <!lit.struct<@Pair>, mut p_o> -> !lit.struct<@S>
  %g = lit.load.consume %f : !lit.ref<!lit.struct<@S>, mut p_o->y>
  lit.call @take(%g) : !take
  %h = lit.ref.struct.ger %p[x] : <!lit.struct<@Pair>, mut p_o> -> !lit.struct<@S>
  %i = lit.load.consume %h : !lit.ref<!lit.struct<@S>, mut p_o->x>
  lit.call @take(%i) : !take
  brox.return
}
