// RUN: zarn-opt %s -allow-unregistered-dialect -canonicalize | FileCheck %s
// RUN: zarn-opt %s -allow-unregistered-dialect -canonicalize | zarn-opt -allow-unregistered-dialect | FileCheck %s

#f = loc("f.zarn":1:2)
#g = loc("g.zarn":3:4)
#h = loc("h.zarn":5:6)
#inlined = loc(callsite(#f at #g))
#nested = loc(callsite(#inlined at #h))
#fusedf = loc(fused[#f, #g])
#named = loc("name"(#g))

// A negative count walks the op's own location, outermost caller first; a
// call-site location is only passed through, every other location is one
// frame. Past the last frame the answer is the placeholder.
// CHECK-LABEL: func.func @inlined
func.func @inlined() {
  // CHECK-DAG: brox.param.constant = <5>
  // CHECK-DAG: brox.param.constant = <6>
  // CHECK-DAG: brox.param.constant: string = <"h.zarn">
  // CHECK-DAG: brox.param.constant = <3>
  // CHECK-DAG: brox.param.constant = <4>
  // CHECK-DAG: brox.param.constant: string = <"g.zarn">
  // CHECK-DAG: brox.param.constant = <1>
  // CHECK-DAG: brox.param.constant = <2>
  // CHECK-DAG: brox.param.constant: string = <"f.zarn">
  // CHECK-DAG: brox.param.constant = <0>
  // CHECK-DAG: brox.param.constant: string = <"<unknown inlined location>">
  // CHECK-NOT: brox.source_loc
  // CHECK: "test.use"
  %l1, %c1, %f1 = brox.source_loc[-1] loc(#nested)
  %l2, %c2, %f2 = brox.source_loc[-2] loc(#nested)
  %l3, %c3, %f3 = brox.source_loc[-3] loc(#nested)
  %l4, %c4, %f4 = brox.source_loc[-4] loc(#nested)
  "test.use"(%l1, %c1, %f1, %l2, %c2, %f2, %l3, %c3, %f3, %l4, %c4, %f4)
      : (index, index, !brox.string, index, index, !brox.string,
         index, index, !brox.string, index, index, !brox.string) -> ()
  return
}

// The results of one op, checked in order through its use.
// CHECK-LABEL: func.func @frames
func.func @frames() {
  // A fused location is one frame and is not entered: its first position
  // is reported. So is a named one.
  // CHECK-DAG: %[[L1:.*]] = brox.param.constant = <1>
  // CHECK-DAG: %[[C1:.*]] = brox.param.constant = <2>
  // CHECK-DAG: %[[F1:.*]] = brox.param.constant: string = <"f.zarn">
  // CHECK-DAG: %[[L2:.*]] = brox.param.constant = <3>
  // CHECK-DAG: %[[C2:.*]] = brox.param.constant = <4>
  // CHECK-DAG: %[[F2:.*]] = brox.param.constant: string = <"g.zarn">
  // An unknown location is a frame without a position: 0, 0 and the
  // placeholder. The most negative count reaches no frame.
  // CHECK-DAG: %[[Z:.*]] = brox.param.constant = <0>
  // CHECK-DAG: %[[U:.*]] = brox.param.constant: string = <"<unknown inlined location>">
  // CHECK: "test.use"(%[[L1]], %[[C1]], %[[F1]], %[[L2]], %[[C2]], %[[F2]], %[[Z]], %[[Z]], %[[U]], %[[Z]], %[[Z]], %[[U]], %[[Z]], %[[Z]], %[[U]])
  %l1, %c1, %f1 = brox.source_loc[-1] loc(#fusedf)
  %l2, %c2, %f2 = brox.source_loc[-1] loc(#named)
  %l3, %c3, %f3 = brox.source_loc[-1] loc(unknown)
  %l4, %c4, %f4 = brox.source_loc[-2] loc(#fusedf)
  %l5, %c5, %f5 = brox.source_loc[-9223372036854775808] loc(#f)
  "test.use"(%l1, %c1, %f1, %l2, %c2, %f2, %l3, %c3, %f3, %l4, %c4, %f4,
             %l5, %c5, %f5)
      : (index, index, !brox.string, index, index, !brox.string,
         index, index, !brox.string, index, index, !brox.string,
         index, index, !brox.string) -> ()
  return
}

// A count of zero or more names a frame of the interpreter's call stack,
// and a count that is still a parameter expression is not known: neither
// folds.
// CHECK-LABEL: func.func @unfolded
// CHECK-NEXT: brox.source_loc[0]
// CHECK-NEXT: brox.source_loc[2]
// CHECK-NEXT: brox.source_loc[n]
func.func @unfolded() {
  %l1, %c1, %f1 = brox.source_loc[0] loc(#f)
  %l2, %c2, %f2 = brox.source_loc[2] loc(#f)
  %l3, %c3, %f3 = brox.source_loc[#brox.param.decl.ref<"n"> : index] loc(#f)
  "test.use"(%l1, %c1, %f1, %l2, %c2, %f2, %l3, %c3, %f3)
      : (index, index, !brox.string, index, index, !brox.string,
         index, index, !brox.string) -> ()
  return
}

// The marker goes once its condition holds, as an integer or as a
// compile-time boolean; a false or still unknown condition keeps it.
// CHECK-LABEL: func.func @reachable
// CHECK-NEXT: brox.codegen.reachable <0>, "never"
// CHECK-NEXT: brox.codegen.reachable <c>, "only when c"
// CHECK-NEXT: brox.codegen.reachable <:scalar<bool> false>, "never as a boolean"
// CHECK-NEXT: brox.codegen.reachable <:scalar<bool> b>, "only when b"
// CHECK-NEXT: return
func.func @reachable() {
  brox.codegen.reachable <1>, "always"
  brox.codegen.reachable <0>, "never"
  brox.codegen.reachable <c>, "only when c"
  brox.codegen.reachable <:!brox.scalar<bool> #brox<simd true>>, "always as a boolean"
  brox.codegen.reachable <:!brox.scalar<bool> #brox<simd false>>, "never as a boolean"
  brox.codegen.reachable <:!brox.scalar<bool> b>, "only when b"
  return
}
