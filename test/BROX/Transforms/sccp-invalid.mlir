// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s -pass-pipeline='builtin.module(brox.func(sccp))'

// A region of several blocks stops the pass, at the operation that holds
// it.
brox.func @blocks(%a: index) -> index {
  %c1 = index.constant 1
  %x = index.add %c1, %c1
  // expected-error @+1 {{'sccp' can only be run on operations with all single block regions}}
  "test.region"() ({
    "test.br"()[^next] : () -> ()
  ^next:
    "test.end"() : () -> ()
  }) : () -> ()
  brox.return %x : index
}

// -----

// Also when it is only reached inside a loop body.
brox.func @in_loop(%a: index) {
  hlcf.loop (%i = %a : index) {
    // expected-error @+1 {{'sccp' can only be run on operations with all single block regions}}
    "test.region"() ({
      "test.br"()[^next] : () -> ()
    ^next:
      "test.end"() : () -> ()
    }) : () -> ()
    hlcf.continue %i : index
  }
  brox.return
}
