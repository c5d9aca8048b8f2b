// Every verifier message of the loops, and where each terminator may stand.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics

lit.fn @f() {
  // expected-error @+1 {{'lit.loop' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
  "lit.loop"() ({}, {
    "lit.loop.yield"() : () -> ()
  }) : () -> ()
  lit.return
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.loop' op region #1 ('elseRegion') failed to verify constraint: region with 1 blocks}}
  lit.loop {
    lit.loop.continue
  } else {
  }
  lit.return
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.loop' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
  "lit.loop"() ({
    "lit.loop.continue"() : () -> ()
  ^bb1:
    "lit.loop.continue"() : () -> ()
  }, {
    "lit.loop.yield"() : () -> ()
  }) : () -> ()
  lit.return
  lit.end_fn
}

// -----

// The region count is checked before the blocks are.
lit.fn @f() {
  // expected-error @+1 {{'lit.loop' op expected 2 regions}}
  "lit.loop"() ({
    "lit.loop.continue"() : () -> ()
  }) : () -> ()
  lit.return
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.loop' op expected 2 regions}}
  "lit.loop"() ({
    "lit.loop.continue"() : () -> ()
  }, {
    "lit.loop.yield"() : () -> ()
  }, {
    "lit.loop.yield"() : () -> ()
  }) : () -> ()
  lit.return
  lit.end_fn
}

// -----

lit.fn @f(%c: !brox.scalar<bool>) {
  lit.loop {
    hlcf.if %c {
      hlcf.yield
    } else {
      // expected-error @+1 {{'lit.loop.continue' op expects parent op 'lit.loop'}}
      lit.loop.continue
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.loop.yield' op expects parent op 'lit.loop'}}
lit.loop.yield

// -----

lit.fn @f() {
  lit.loop {
    // expected-error @+1 {{'lit.loop.yield' op must be the last operation in the parent block}}
    lit.loop.yield
    lit.break
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.loop' op expects its else block to end in 'lit.loop.yield'}}
  lit.loop {
    lit.loop.continue
  } else {
    lit.loop.continue
  }
  lit.return
  lit.end_fn
}

// -----

lit.fn @f() {
  lit.loop {
    lit.loop.continue
  } else {
    // expected-error @+1 {{'lit.loop.break.else' op expects to be inside the body of a 'lit.loop'}}
    lit.loop.break.else
  }
  lit.return
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.loop.break.else' op expects to be inside the body of a 'lit.loop'}}
  lit.loop.break.else
}

// -----

// An isolated operation inside the body has loops of its own.
lit.loop {
  builtin.module {
    // expected-error @+1 {{'lit.loop.break.else' op expects to be inside the body of a 'lit.loop'}}
    lit.loop.break.else
  }
  lit.loop.continue
} else {
  lit.loop.yield
}

// -----

lit.fn @f(%c: !brox.scalar<bool>) {
  lit.loop {
    hlcf.if %c {
      // expected-note @+1 {{see the other one here}}
      lit.loop.break.else
    } else {
      // expected-error @+1 {{'lit.loop.break.else' op must be the only one in the body of its 'lit.loop'}}
      lit.loop.break.else
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}
