// RUN: zarn-opt -allow-unregistered-dialect %s -verify-diagnostics -pass-pipeline='builtin.module(hoist-trivial-invariants)'

// The pass runs on function-like operations; on the module it fails.
// expected-error @below {{'hoist-trivial-invariants' must be nested on a function-like operation}}
module {
  brox.func @f(%c: !brox.scalar<bool>) {
    hlcf.loop {
      %k = index.constant 1
      "test.use"(%k) : (index) -> ()
      hlcf.continue
    }
    brox.return
  }
}
