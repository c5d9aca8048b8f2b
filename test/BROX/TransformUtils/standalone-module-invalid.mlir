// RUN: zarn-opt %s -split-input-file -brox-test-standalone-module="exports=nowhere" -verify-diagnostics
// RUN: not zarn-opt %s -brox-test-standalone-module="exports=a=sometimes" 2>&1 | FileCheck %s --check-prefix=KIND

// expected-error @+1 {{'nowhere' is not an exportable symbol of the module}}
module {
  brox.func @a() {
    brox.return
  }
}

// KIND: unknown export kind 'sometimes'; use 'exported' or 'not_exported'
