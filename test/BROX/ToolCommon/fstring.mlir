// RUN: zarn-opt %s -brox-test-fstring --allow-unregistered-dialect | FileCheck %s

// Operations written as f-string templates: `%arg<N>` names operand N,
// `%type_of(arg<N>)` prints its type, text between double quotes and any
// other '%' are copied unchanged.

// CHECK-LABEL: brox.func @operands
// CHECK-NEXT: {{^ +}}%{{.*}} = index.add %arg0, %arg1
brox.func @operands(%a: index, %b: index) attributes {test.fstring = "%r = index.add %arg<0>, %arg<01>"} {
  brox.return
}

// CHECK-LABEL: brox.func @type_of
// CHECK-NEXT: {{^ +}}%{{.*}} = ub.poison : i64
brox.func @type_of(%a: index, %b: i64) attributes {test.fstring = "%p = ub.poison : %type_of(arg<1>)"} {
  brox.return
}

// "%types" is no placeholder.
// CHECK-LABEL: brox.func @types
// CHECK-NEXT: {{^ +}}%{{.*}} = index.constant 3
brox.func @types() attributes {test.fstring = "%types = index.constant 3"} {
  brox.return
}

// CHECK-LABEL: brox.func @quoted
// CHECK-NEXT: {{^ +}}"test.op"(%arg0) {s = "%arg<7>", t = "a\22%arg<9> %type"} : (index) -> ()
brox.func @quoted(%a: index) attributes {test.fstring = "\22test.op\22(%arg<0>) {s = \22%arg<7>\22, t = \22a\\\22%arg<9> %type\22} : (index) -> ()"} {
  brox.return
}
