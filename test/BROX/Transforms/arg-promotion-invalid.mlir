// RUN: zarn-opt %s -arg-promotion -verify-diagnostics

// Store sizes need the target's data layout.
// expected-error @+1 {{could not find an enclosing target specification}}
module {
  brox.func @f(%a: !brox.pointer<i32> read_mem) {
    brox.return
  }
}
