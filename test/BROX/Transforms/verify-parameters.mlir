// RUN: zarn-opt -allow-unregistered-dialect %s -verify-parameters | FileCheck %s --check-prefix=VERIFY
// RUN: zarn-opt -allow-unregistered-dialect %s -verify-parameters=simplify=true -mlir-print-debuginfo | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -verify-parameters=simplify=true -mlir-print-debuginfo --mlir-disable-threading | FileCheck %s

// zarn-opt keeps MLIR's own threads off whatever the option says, so both
// simplifying runs take one thread here; the unit tests run the pass on
// several.

// Verification alone changes nothing but the isolation flags the graphs
// record.
// VERIFY-LABEL: brox.generator @order<N>() {
// VERIFY-NEXT:    brox.param.declare B = <A>
// VERIFY-NEXT:    brox.param.declare A = <N>

// A value that uses a parameter declared after it gets that parameter's
// value first; references to the generator's own input stay symbolic, and
// the bindings of one branch of a nested scope do not reach the other.
// CHECK-LABEL: brox.generator @order<N>() {
// CHECK-NEXT:    "test.use"() {v = #brox.param.decl.ref<"N"> : index}
// CHECK-NEXT:    brox.param.if <true> {
// CHECK-NEXT:      "test.use"() {v = 4 : index, w = #brox.param.decl.ref<"N"> : index}
// CHECK-NEXT:      brox.param.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      "test.use"() {v = 5 : index, w = 5 : index}
// CHECK-NEXT:      brox.param.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
brox.generator @order<N>() {
  brox.param.declare B = <A>
  brox.param.declare A = <N>
  "test.use"() {v = #brox.param.decl.ref<"B"> : index} : () -> ()
  brox.param.if <true> {
    brox.param.declare C = <4>
    "test.use"() {v = #brox.param.decl.ref<"C"> : index, w = #brox.param.decl.ref<"A"> : index} : () -> ()
    brox.param.yield
  } else {
    brox.param.declare C = <5>
    "test.use"() {v = #brox.param.decl.ref<"C"> : index, w = #brox.param.decl.ref<"C"> : index} : () -> ()
    brox.param.yield
  }
  brox.return
}

brox.func @f(%a: i32) -> i64 {
  %0 = "test.ext"(%a) : (i32) -> i64
  brox.return %0 : i64
}

// A callee parameter declared as a symbol constant makes the call direct; a
// rebind whose type became its operand's goes, one to the generator's input
// stays.
// CHECK-LABEL: brox.generator @users<T: type>(%arg0: i32
// CHECK-NEXT:    %[[R:.*]] = brox.call @f(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[C:.*]] = brox.rebind %arg0 : i32 to !brox.param<T>
// CHECK-NEXT:    "test.use"(%[[R]], %arg0, %[[C]]) : (i64, i32, !brox.param<T>) -> ()
brox.generator @users<T: !brox.type>(%x: i32) {
  brox.param.declare F: !brox.generator<(i32) -> i64> = <@f>
  brox.param.declare U: !brox.type = <i32>
  %r = brox.call_param[(i32) -> i64: F](%x)
  %b = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"U"> : !brox.type>
  %c = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"T"> : !brox.type>
  "test.use"(%r, %b, %c) : (i64, !brox.param<#brox.param.decl.ref<"U"> : !brox.type>, !brox.param<#brox.param.decl.ref<"T"> : !brox.type>) -> ()
  brox.return
}

// A deferred value is bound as it is and its declaration still goes;
// locations of operations and of block arguments are rewritten too. A
// nested declaration's own inputs stay symbolic inside it.
// CHECK-LABEL: brox.generator @locations<N>() {
// CHECK-NEXT:    "test.use"() {v = #brox<deferred [1, "x"]> : !brox.deferred} : () -> () loc(#[[USE:loc[0-9]*]])
// CHECK-NEXT:    "test.region"() ({
// CHECK-NEXT:    ^bb0(%{{.*}}: index loc(fused<#brox.param.decl.ref<"N"> : index>[#loc{{[0-9]*}}])):
// CHECK:         brox.param.declare.region inner = <a>() {
// CHECK-NEXT:      "test.use"() {v = #brox.param.decl.ref<"a"> : index, w = 7 : index}
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    } {isolated}
brox.generator @locations<N>() {
  brox.param.declare A = <N>
  brox.param.declare D: !brox.deferred = <#brox<deferred [1, "x"]>>
  "test.use"() {v = #brox.param.decl.ref<"D"> : !brox.deferred} : () -> () loc(fused<#brox.param.decl.ref<"A"> : index>["f.zarn":1:2])
  "test.region"() ({
  ^bb0(%a: index loc(fused<#brox.param.decl.ref<"A"> : index>["f.zarn":3:4])):
    "test.use"() : () -> ()
  }) : () -> ()
  brox.param.declare.region inner = <a>() -> () {
    brox.param.declare B = <a>
    brox.param.declare S = <7>
    "test.use"() {v = #brox.param.decl.ref<"B"> : index, w = #brox.param.decl.ref<"S"> : index} : () -> ()
    brox.return
  }
  brox.return
}

// An op that declares nothing is left alone.
// CHECK-LABEL: "test.other"() : () -> ()
"test.other"() : () -> ()
// CHECK: #[[USE]] = loc(fused<#brox.param.decl.ref<"N"> : index>[#{{loc[0-9]*}}])
