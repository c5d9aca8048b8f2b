// RUN: zarn-opt -allow-unregistered-dialect %s --resolve-compiler-promises -verify-diagnostics

// A function that gains capture arguments can only be called: a closure
// that leaves arguments before them unbound, or any other reference to it,
// could not pass them.
brox.func @body(%c: index) capturing -> index {
  %x = pop.compiler.global_load "y" : index
  %s = index.add %c, %x
  brox.return %s : index
}
brox.func @user(%w: index) {
  pop.compiler.global_store "y", %w : index
  // expected-error @below {{capturing function used as a value}}
  %k = brox.create_closure[(index) capturing -> index: @body]()
  // expected-error @below {{capturing function used as a value}}
  "test.keep"() {f = #brox.symbol.constant<@body> : !brox.generator<(index) capturing -> index>} : () -> ()
  "test.use"(%k) : (!brox.generator<(index) capturing -> index>) -> ()
  brox.return
}
