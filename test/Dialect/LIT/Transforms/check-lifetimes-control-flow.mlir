// The initialisation state through structured control flow: the state after
// an if, an elif chain, a loop or a try is the merge of the paths that reach
// it, and a loop body is scanned until the state at its head settles.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes -verify-diagnostics

lit.struct.decl @S {
  lit.struct.field a : i32
}

!take = !brox.generator<<>!lit.fn<(!lit.struct<@S> owned) -> ()> metadata #brox.pog_list<[]>>
!make = !brox.generator<<>!lit.fn<() -> !lit.struct<@S>> metadata #brox.pog_list<[]>>
!raising = !brox.generator<<>!lit.fn<(!lit.ref<index, mut #lit.any.origin> byref_error, !lit.ref<index, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>

// A branch that consumes against one that does not: the value is gone after
// the if.
// expected-note @+1 {{'s' declared here}}
lit.fn @one_branch_consumes(%s: !lit.struct<@S> owned, %c: !brox.scalar<bool>) {
  hlcf.if %c {
    // expected-note @+1 {{value moved here}}
    lit.call @take(%s) : !take
    hlcf.yield
  } else {
    hlcf.yield
  }
  // expected-error @+1 {{use of uninitialized value 's'; it was moved before this use}}
  lit.call @take(%s) : !take
  lit.return
  lit.end_fn
}

// Initialised in both branches, or in one branch while the other leaves the
// function: initialised after the if.
lit.fn @both_branches_initialise(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %k = brox.param.constant : i32 = <7>
  hlcf.if %c {
    lit.ref.store %k, %x : <i32, mut x_o>
    hlcf.yield
  } else {
    lit.ref.store %k, %x : <i32, mut x_o>
    hlcf.yield
  }
  %v = lit.ref.load %x : !lit.ref<i32, mut x_o>
  %y = lit.var.decl "y" var : !lit.ref<i32, mut y_o>
  hlcf.if %c {
    lit.ref.store %k, %y : <i32, mut y_o>
    hlcf.yield
  } else {
    lit.return
    hlcf.yield
  }
  %w = lit.ref.load %y : !lit.ref<i32, mut y_o>
  lit.return
  lit.end_fn
}

// Every body of the chain initialises, the final else does not.
lit.fn @elif_else_misses(%c: !brox.scalar<bool>, %d: !brox.scalar<bool>) {
  // expected-note @+1 {{'x' declared here}}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %k = brox.param.constant : i32 = <7>
  hlcf.elif {
    hlcf.elif.yield %c
  } then {
    lit.ref.store %k, %x : <i32, mut x_o>
    hlcf.yield
  } else {
    hlcf.yield
  }
  // expected-error @+1 {{use of uninitialized value 'x'}}
  %v = lit.ref.load %x : !lit.ref<i32, mut x_o>
  lit.return
  lit.end_fn
}

// What a condition initialises holds in the later conditions, the bodies
// and the else branch.
lit.fn @elif_condition_initialises(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %k = brox.param.constant : i32 = <7>
  hlcf.elif {
    lit.ref.store %k, %x : <i32, mut x_o>
    hlcf.elif.yield %c
  } then {
    %a = lit.ref.load %x : !lit.ref<i32, mut x_o>
    hlcf.yield
  } else {
    %b = lit.ref.load %x : !lit.ref<i32, mut x_o>
    hlcf.yield
  }
  %v = lit.ref.load %x : !lit.ref<i32, mut x_o>
  lit.return
  lit.end_fn
}

// A body that consumes and continues without putting a value back: the
// read at the top of the body is found in the second round, once.
// expected-note @+1 {{'s' declared here}}
lit.fn @loop_consumes(%s: !lit.struct<@S> owned, %c: !brox.scalar<bool>) {
  lit.loop {
    hlcf.if %c {
      lit.break
      hlcf.yield
    } else {
      hlcf.yield
    }
    // expected-error @+2 {{use of uninitialized value 's'; it was moved before this use}}
    // expected-note @+1 {{value moved here}}
    lit.call @take(%s) : !take
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// Putting a value back before continuing keeps the loop clean.
lit.fn @loop_reinitialises(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@S>, mut x_o>
  %m = lit.call @make() : !make
  lit.ref.store %m, %x : <!lit.struct<@S>, mut x_o>
  lit.loop {
    %v = lit.load.consume %x : !lit.ref<!lit.struct<@S>, mut x_o>
    lit.call @take(%v) : !take
    %n = lit.call @make() : !make
    lit.ref.store %n, %x : <!lit.struct<@S>, mut x_o>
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
  %w = lit.load.consume %x : !lit.ref<!lit.struct<@S>, mut x_o>
  lit.call @take(%w) : !take
  lit.return
  lit.end_fn
}

// A value initialised before every break is initialised after the loop.
lit.fn @initialised_before_break(%c: !brox.scalar<bool>) {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %k = brox.param.constant : i32 = <7>
  lit.loop {
    hlcf.if %c {
      lit.ref.store %k, %x : <i32, mut x_o>
      lit.break
      hlcf.yield
    } else {
      hlcf.yield
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  %v = lit.ref.load %x : !lit.ref<i32, mut x_o>
  lit.return
  lit.end_fn
}

// The handler starts from the merge of the raise points; the state after
// the try merges the end of the handler with the end of the else region.
// expected-note @+1 {{'s' declared here}}
lit.fn @try_raises(%s: !lit.struct<@S> owned, %e: !lit.ref<index, mut #lit.any.origin>, %r: !lit.ref<index, mut #lit.any.origin>) {
  lit.try {
    // expected-note @+1 {{value moved here}}
    lit.call @take(%s) : !take
    %f = lit.call @callee(%e, %r) : !raising
    lit.try.yield
  } except {
    // expected-error @+1 {{use of uninitialized value 's'; it was moved before this use}}
    lit.call @take(%s) : !take
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.return
  lit.end_fn
}
