// Structured control flow as lower-semantic-cf leaves it, checked directly:
// labelled loop exits, raises to enclosing tries, handlers that nothing
// reaches, compile-time ifs, operations the check does not know, and a try
// that still holds its finally region.
// RUN: zarn-opt %s --check-lifetimes -verify-diagnostics -allow-unregistered-dialect

lit.struct.decl @S {
  lit.struct.field a : i32
}

!take = !brox.generator<<>!lit.fn<(!lit.struct<@S> owned) -> ()> metadata #brox.pog_list<[]>>

// A break of the outer loop from the inner one reaches the code after the
// outer loop, not the code after the inner one.
// expected-note @+1 {{'s' declared here}}
lit.fn @labelled_break(%s: !lit.struct<@S> owned, %c: !brox.scalar<bool>) {
  hlcf.loop "_loop_0" {
    hlcf.loop "_loop_1" {
      hlcf.if %c {
        lit.call @take(%s) : !take
        hlcf.break "_loop_0"
      } else {
        hlcf.yield
      }
      hlcf.break "_loop_1"
    }
    // expected-note @+1 {{value moved here}}
    lit.call @take(%s) : !take
    hlcf.break "_loop_0"
  }
  // expected-error @+1 {{use of uninitialized value 's'; it was moved before this use}}
  lit.call @take(%s) : !take
  brox.return
}

// A continue of the outer loop from the inner one: the outer body is
// scanned again from the merged head.
// expected-note @+1 {{'s' declared here}}
lit.fn @labelled_continue(%s: !lit.struct<@S> owned, %c: !brox.scalar<bool>) {
  hlcf.loop "_loop_0" {
    // expected-error @+1 {{use of uninitialized value 's'; it was moved before this use}}
    lit.ownership.use %s : !lit.struct<@S>
    hlcf.loop "_loop_1" {
      hlcf.if %c {
        // expected-note @+1 {{value moved here}}
        lit.call @take(%s) : !take
        hlcf.continue "_loop_0"
      } else {
        hlcf.yield
      }
      hlcf.break "_loop_1"
    }
    hlcf.break "_loop_0"
  }
  lit.call @take(%s) : !take
  brox.return
}

// A handler that no raise reaches starts unreachable and the scan reports
// nothing there, nor after a loop without a break; the state after the try
// is the end of the else region. Destructor insertion, which walks every
// region backwards whether it is reached or not, finds the handler's
// consume followed by the one after the try.
lit.fn @handler_never_reached(%s: !lit.struct<@S> owned) {
  lit.try "try0" {
    lit.try.yield
  } except {
    lit.call @take(%s) : !take
    // expected-error @+1 {{value 's' cannot be consumed, because it is used later}}
    lit.call @take(%s) : !take
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.call @take(%s) : !take
  hlcf.loop "_loop_0" {
    hlcf.continue "_loop_0"
  }
  lit.call @take(%s) : !take
  brox.return
}

// A raise in the else region goes to the enclosing try's handler.
// expected-note @+1 {{'s' declared here}}
lit.fn @raise_from_else(%s: !lit.struct<@S> owned, %c: !brox.scalar<bool>) {
  lit.try "try0" {
    lit.try "try1" {
      lit.try.yield
    } except {
      lit.try.yield
    } else {
      // expected-note @+1 {{value moved here}}
      lit.call @take(%s) : !take
      lit.try.raise "try0"
    }
    lit.try.yield
  } except {
    // expected-error @+1 {{use of uninitialized value 's'; it was moved before this use}}
    lit.call @take(%s) : !take
    lit.try.yield
  } else {
    lit.call @take(%s) : !take
    lit.try.yield
  }
  brox.return
}

// The check needs the finally regions lowered first.
lit.fn @finally_left(%s: !lit.struct<@S> owned) {
  // expected-error @+1 {{try statement still has a finally region; the lifetime check runs after lower-semantic-cf}}
  lit.try "try0" {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.call @take(%s) : !take
  brox.return
}

!make = !brox.generator<<>!lit.fn<() -> !lit.struct<@S>> metadata #brox.pog_list<[]>>

// Three nested loops, each putting a value into its own variable and moving
// it out before going round again; the innermost also moves the outermost
// variable out, which its next round finds missing: one message, however
// often the inner loops are met again.
lit.fn @nest(%c: !brox.scalar<bool>) {
  // expected-note @+1 {{'x0' declared here}}
  %x0 = lit.var.decl "x0" var : !lit.ref<!lit.struct<@S>, mut x0_o>
  hlcf.loop "_loop_0" {
    %m0 = lit.call @make() : !make
    lit.ref.store %m0, %x0 : <!lit.struct<@S>, mut x0_o>
    hlcf.if %c {
      hlcf.break "_loop_0"
    } else {
      hlcf.yield
    }
    %x1 = lit.var.decl "x1" var : !lit.ref<!lit.struct<@S>, mut x1_o>
    hlcf.loop "_loop_1" {
      %m1 = lit.call @make() : !make
      lit.ref.store %m1, %x1 : <!lit.struct<@S>, mut x1_o>
      hlcf.if %c {
        hlcf.break "_loop_1"
      } else {
        hlcf.yield
      }
      hlcf.loop "_loop_2" {
        hlcf.if %c {
          hlcf.break "_loop_2"
        } else {
          hlcf.yield
        }
        // expected-error @+2 {{use of uninitialized value 'x0'; it was moved before this use}}
        // expected-note @+1 {{value moved here}}
        %v0 = lit.load.consume %x0 : !lit.ref<!lit.struct<@S>, mut x0_o>
        lit.call @take(%v0) : !take
        hlcf.continue "_loop_2"
      }
      %v1 = lit.load.consume %x1 : !lit.ref<!lit.struct<@S>, mut x1_o>
      lit.call @take(%v1) : !take
      hlcf.continue "_loop_1"
    }
    hlcf.continue "_loop_0"
  }
  brox.return
}

// A compile-time if merges like any other.
// expected-note @+1 {{'s' declared here}}
lit.fn @param_if(%s: !lit.struct<@S> owned) {
  brox.param.if <true> {
    // expected-note @+1 {{value moved here}}
    lit.call @take(%s) : !take
    brox.param.yield
  } else {
    brox.param.yield
  }
  // expected-error @+1 {{use of uninitialized value 's'; it was moved before this use}}
  lit.call @take(%s) : !take
  brox.return
}

// An operation the check does not know is passed over with its regions.
lit.fn @unknown_op(%s: !lit.struct<@S> owned) {
  "test.region"() ({
    lit.call @take(%s) : !take
    lit.call @take(%s) : !take
    "test.end"() : () -> ()
  }) : () -> ()
  lit.call @take(%s) : !take
  brox.return
}
