// The defines of a command line become the module's environment: a bare
// name is a unit, a decimal number an index with its leading zeros dropped,
// anything else a string with every "=" after the first kept.
// RUN: zarn-opt %s -brox-test-env-defines="defines=FOO,N=0042,A=b=c" | FileCheck %s
// RUN: zarn-opt %s -brox-test-env-defines="defines=N=-1,S=,H=0x10" | FileCheck %s --check-prefix=TEXT
// RUN: not zarn-opt %s -brox-test-env-defines="defines=X=1,X=2" 2>&1 | FileCheck %s --check-prefix=DUP
// RUN: not zarn-opt %s -brox-test-env-defines="defines=N=9223372036854775808" 2>&1 | FileCheck %s --check-prefix=BIG
// RUN: not zarn-opt %s -brox-test-env-defines="defines==3" 2>&1 | FileCheck %s --check-prefix=EMPTY

// CHECK: module attributes {brox.env = #brox.env<{A = "b=c" : !brox.string, FOO, N = 42 : index}>}
// TEXT: module attributes {brox.env = #brox.env<{H = "0x10" : !brox.string, N = "-1" : !brox.string, S = "" : !brox.string}>}
// DUP: error: 'X=2' was defined more than once
// BIG: error: define 'N=9223372036854775808' has a value of 2^63 or more; give a smaller number or a non-decimal text
// EMPTY: error: define '=3' has an empty name; write it as NAME or NAME=VALUE
module {
}
