// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// CHECK-LABEL: brox.func @queries() {
brox.func @queries() {
  // The count follows the name without a blank; the results are named.
  // CHECK-NEXT: %line, %col, %fileName = brox.source_loc[-1]{{$}}
  // GENERIC: %{{.*}}:3 = "brox.source_loc"() <{inlineCount = -1 : index}> : () -> (index, index, !brox.string)
  %l, %c, %f = brox.source_loc[-1]
  // CHECK-NEXT: %line_0, %col_1, %fileName_2 = brox.source_loc[0] {note = "kept"}{{$}}
  %l2, %c2, %f2 = brox.source_loc[0] {note = "kept"}
  // A parameter expression of type index is a count too.
  // CHECK-NEXT: %line_3, %col_4, %fileName_5 = brox.source_loc[n]{{$}}
  %l3, %c3, %f3 = brox.source_loc[#brox.param.decl.ref<"n"> : index]
  // CHECK-NEXT: %0 = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>{{$}}
  // GENERIC: "brox.is_run_in_comptime_interpreter"() : () -> !brox.scalar<bool>
  %r = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
  // CHECK-NEXT: brox.is_run_in_comptime_interpreter {note = 1 : i32} : !brox.scalar<bool>{{$}}
  %r2 = brox.is_run_in_comptime_interpreter {note = 1 : i32} : !brox.scalar<bool>
  "test.use"(%l, %c, %f, %r) : (index, index, !brox.string, !brox.scalar<bool>) -> ()
  brox.return
}
