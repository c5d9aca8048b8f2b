// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -brox-test-standalone-module="exports=a" | FileCheck %s --check-prefix=A
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -brox-test-standalone-module="exports=a demote=true" | FileCheck %s --check-prefix=DEMOTE
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -brox-test-standalone-module="exports=a,b=exported" | FileCheck %s --check-prefix=BOTH
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -brox-test-standalone-module="used-symbols=true" -verify-diagnostics

// @a calls @b, which calls the exported @c; @d is only a decorator of @a and
// @missing is defined elsewhere. The new module keeps the source module's
// attributes; dependencies come before the export that needs them, once.

// A: module attributes {test.marker = 7 : i64} {
// A-NEXT: brox.func @b()
// A: brox.func export @c()
// A: brox.func @a()
// A-NOT: @d()
// A-NOT: @unused
// A-NOT: brox.func @missing

// DEMOTE: brox.func @b()
// DEMOTE: brox.func @c()
// DEMOTE: brox.func @a()

// BOTH: brox.func export @b()
// BOTH: brox.func export @c()
// BOTH: brox.func @a()
// BOTH-NOT: brox.func

// expected-remark @+1 {{used symbols: c}}
module attributes {test.marker = 7 : i64} {
  brox.func @a() {
    brox.call @b() : () -> ()
    "test.use"() {decorated = #brox<decorators[#brox.symbol.constant<@d> : !brox.generator<() -> ()>]>, other = @missing} : () -> ()
    brox.return
  }
  brox.func @b() {
    brox.call @c() : () -> ()
    brox.return
  }
  brox.func export @c() {
    brox.return
  }
  brox.func @d() {
    brox.return
  }
  brox.func @unused() {
    brox.return
  }
}
