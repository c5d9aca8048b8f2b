// The memory operations fail with the same messages in both compile-time
// interpreters.
// RUN: not zarn-opt %s -split-input-file -brox-test-evaluate 2>&1 | FileCheck %s
// RUN: not zarn-opt %s -split-input-file -brox-test-evaluate=concrete=true 2>&1 | FileCheck %s

// CHECK-LABEL: error: failed to interpret function @double_free
// CHECK: note: accessing memory that was freed
brox.func @double_free() attributes {test.evaluate} {
  %c8 = index.constant 8
  %p = pop.aligned_alloc %c8, %c8 : !brox.pointer<i64>
  pop.aligned_free %p : !brox.pointer<i64>
  pop.aligned_free %p : !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @use_after_free
// CHECK: note: accessing memory that was freed
brox.func @use_after_free() -> i64 attributes {test.evaluate} {
  %c8 = index.constant 8
  %p = pop.external_call @malloc(%c8) : (index) -> !brox.pointer<i64>
  pop.external_call @free(%p) : (!brox.pointer<i64>) -> ()
  %v = pop.load %p : !brox.pointer<i64>
  brox.return %v : i64
}

// -----

// CHECK-LABEL: error: failed to interpret function @free_stack
// CHECK: note: address is out-of-bounds: {{[0-9]+}}
brox.func @free_stack() attributes {test.evaluate} {
  %p = pop.stack_allocation 1 x i64
  pop.aligned_free %p : !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @negative_size
// CHECK: note: alloc has negative size
brox.func @negative_size() attributes {test.evaluate} {
  %c8 = index.constant 8
  %m = index.constant -8
  %p = pop.aligned_alloc %c8, %m : !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @oversized
// CHECK: note: allocation of 268435456 elements of 8 bytes does not fit in 2^31 bytes
brox.func @oversized() attributes {test.evaluate} {
  %p = pop.stack_allocation 268435456 x i64
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @oversized_global
// CHECK: note: allocation of 536870912 elements of 4 bytes does not fit in 2^31 bytes
brox.func @oversized_global() attributes {test.evaluate} {
  %p = pop.global_alloc "g" 536870912 x i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @constant_write
// CHECK: note: cannot write to memory blob that is not owned
brox.func @constant_write() attributes {test.evaluate} {
  %k = pop.global_constant: i64 = <7>
  %v = brox.param.constant: i64 = <8>
  pop.store %v, %k : !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @string_write
// CHECK: note: cannot write to memory blob that is not owned
brox.func @string_write() attributes {test.evaluate} {
  %hi = brox.param.constant: !brox.string = <"hi">
  %s = pop.string.address %hi
  %v = brox.param.constant: !brox.scalar<si8> = <#brox<simd 1>>
  pop.store %v, %s : !brox.pointer<!brox.scalar<si8>>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @no_capture
// CHECK: note: cannot evaluate standalone capturing closure at compile time
brox.func @no_capture() -> i64 attributes {test.evaluate} {
  %v = pop.compiler.global_load "closure_context_var_7" : i64
  brox.return %v : i64
}

// -----

// CHECK-LABEL: error: failed to interpret function @capture_type
// CHECK: note: compiler global 'slot' holds a value of type i64, not of type i32
brox.func @capture_type() -> i32 attributes {test.evaluate} {
  %three = brox.param.constant: i64 = <3>
  pop.compiler.global_store "slot", %three : i64
  %v = pop.compiler.global_load "slot" : i32
  brox.return %v : i32
}

// -----

// CHECK-LABEL: error: failed to interpret function @load_not_pointer
// CHECK: note: not a pointer constant
brox.func @load_not_pointer(%p: !brox.pointer<i64>) -> i64 attributes {test.evaluate, test.args = [#brox.param.decl.ref<"P"> : !brox.pointer<i64>]} {
  %v = pop.load %p : !brox.pointer<i64>
  brox.return %v : i64
}

// -----

// CHECK-LABEL: error: failed to interpret function @store_not_pointer
// CHECK: note: non-constant inputs
brox.func @store_not_pointer(%p: !brox.pointer<i64>) attributes {test.evaluate, test.args = [#brox.param.decl.ref<"P"> : !brox.pointer<i64>]} {
  %v = brox.param.constant: i64 = <8>
  pop.store %v, %p : !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @copy_past_end
// CHECK: note: interpreting memcpy can't get src memory from the interpreter
brox.func @copy_past_end() attributes {test.evaluate} {
  %c16 = index.constant 16
  %p = pop.stack_allocation 1 x i64
  %q = pop.stack_allocation 2 x i64
  pop.memcpy %q, %p, %c16 : !brox.pointer<i64> -> !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @printf
// CHECK: note: unable to interpret call to unknown external function: printf
brox.func @printf() attributes {test.evaluate} {
  pop.external_call @printf() : () -> ()
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @capital
// CHECK: note: unable to interpret call to unknown external function: Malloc
brox.func @capital() attributes {test.evaluate} {
  %c8 = index.constant 8
  %p = pop.external_call @Malloc(%c8) : (index) -> !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @malloc_two
// CHECK: note: unable to interpret call to 'malloc', expected 1 operand and 1 result
brox.func @malloc_two() attributes {test.evaluate} {
  %c8 = index.constant 8
  %p = pop.external_call @malloc(%c8, %c8) : (index, index) -> !brox.pointer<i64>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @malloc_index
// CHECK: note: unable to interpret call to 'malloc', expected a pointer result
brox.func @malloc_index() attributes {test.evaluate} {
  %c8 = index.constant 8
  %p = pop.external_call @malloc(%c8) : (index) -> index
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @free_result
// CHECK: note: unable to interpret call to 'free', expected 1 operand and 0 results
brox.func @free_result() attributes {test.evaluate} {
  %c8 = index.constant 8
  %p = pop.external_call @malloc(%c8) : (index) -> !brox.pointer<i64>
  %r = pop.external_call @free(%p) : (!brox.pointer<i64>) -> i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @write_descriptor
// CHECK: note: unable to interpret call to 'write', only file descriptors 1 and 2 are supported
brox.func @write_descriptor() attributes {test.evaluate} {
  %fd = brox.param.constant: i32 = <3>
  %c1 = index.constant 1
  %p = pop.stack_allocation 1 x i64
  %r = pop.external_call @write(%fd, %p, %c1) : (i32, !brox.pointer<i64>, index) -> i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @write_past_end
// CHECK: note: memory access size 9 is out-of-bounds
brox.func @write_past_end() attributes {test.evaluate} {
  %fd = brox.param.constant: i32 = <1>
  %c9 = index.constant 9
  %p = pop.stack_allocation 1 x i64
  %r = pop.external_call @write(%fd, %p, %c9) : (i32, !brox.pointer<i64>, index) -> i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @write_count
// CHECK: note: unable to interpret call to 'write', byte count -1 is out of range
brox.func @write_count() attributes {test.evaluate} {
  %fd = brox.param.constant: i32 = <1>
  %m1 = index.constant -1
  %p = pop.stack_allocation 1 x i64
  %r = pop.external_call @write(%fd, %p, %m1) : (i32, !brox.pointer<i64>, index) -> i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @write_buffer
// CHECK: note: unable to interpret call to 'write', expected pointer typed second operand
brox.func @write_buffer() attributes {test.evaluate} {
  %fd = brox.param.constant: i32 = <1>
  %c1 = index.constant 1
  %r = pop.external_call @write(%fd, %c1, %c1) : (i32, index, index) -> i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @write_result
// CHECK: note: unable to interpret call to 'write', expected integer result type
brox.func @write_result() attributes {test.evaluate} {
  %fd = brox.param.constant: i32 = <1>
  %c1 = index.constant 1
  %p = pop.stack_allocation 1 x i64
  %r = pop.external_call @write(%fd, %p, %c1) : (i32, !brox.pointer<i64>, index) -> !brox.simd<2, si32>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @trace_result
// CHECK: note: unable to interpret call to 'BROX_CompilerRT_GetStackTrace', expected integer result type
brox.func @trace_result() attributes {test.evaluate} {
  %r = pop.external_call @BROX_CompilerRT_GetStackTrace() : () -> f32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @no_intrinsic
// CHECK: note: could not find LLVM intrinsic: 'llvm.no.such.thing'
brox.func @no_intrinsic() attributes {test.evaluate} {
  %c1 = brox.param.constant: i32 = <1>
  %r = pop.call_llvm_intrinsic "llvm.no.such.thing", (%c1) : (i32) -> i32
  brox.return
}

// -----

// Only the first operand is opened as the pack of the copy.
// CHECK-LABEL: error: failed to interpret function @memcpy_unpacked
// CHECK: note: interpreting llvm.memcpy takes pack of 3: dst addr, src addr, count
brox.func @memcpy_unpacked() attributes {test.evaluate} {
  %p = pop.stack_allocation 1 x i64
  %c8 = index.constant 8
  pop.call_llvm_intrinsic "llvm.memcpy", (%p, %p, %c8) : (!brox.pointer<i64>, !brox.pointer<i64>, index) -> ()
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @memcpy_empty
// CHECK: note: interpreting llvm.memcpy takes pack of 3: dst addr, src addr, count
brox.func @memcpy_empty() attributes {test.evaluate} {
  pop.call_llvm_intrinsic "llvm.memcpy", () : () -> ()
  brox.return
}

// -----

// The overloaded name is an ordinary intrinsic, whose pointers LLVM cannot
// take.
// CHECK-LABEL: error: failed to interpret function @memcpy_mangled
// CHECK: note: LLVM intrinsic operand has unknown value: #interp.pointer<
brox.func @memcpy_mangled() attributes {test.evaluate} {
  %p = pop.stack_allocation 1 x i64
  %c8 = index.constant 8
  %f = brox.param.constant: i1 = <false>
  pop.call_llvm_intrinsic "llvm.memcpy.p0.p0.i64", (%p, %p, %c8, %f) : (!brox.pointer<i64>, !brox.pointer<i64>, index, i1) -> ()
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @half_result
// CHECK: note: LLVM intrinsic has unknown result type: !brox.scalar<f16>
brox.func @half_result() attributes {test.evaluate} {
  %h = brox.param.constant: !brox.scalar<f16> = <#brox<simd "1.0">>
  %r = pop.call_llvm_intrinsic "llvm.fabs", (%h) : (!brox.scalar<f16>) -> !brox.scalar<f16>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @address_operand
// CHECK: note: LLVM intrinsic operand has unknown value: #brox<simd 1> : !brox.scalar<address>
brox.func @address_operand() attributes {test.evaluate} {
  %a = brox.param.constant: !brox.scalar<address> = <#brox<simd 1>>
  %r = pop.call_llvm_intrinsic "llvm.ctpop", (%a) : (!brox.scalar<address>) -> !brox.scalar<address>
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @zero_results
// CHECK: note: cannot constant fold zero-result LLVM intrinsic: llvm.ctpop
brox.func @zero_results() attributes {test.evaluate} {
  %c1 = brox.param.constant: i32 = <1>
  pop.call_llvm_intrinsic "llvm.ctpop", (%c1) : (i32) -> ()
  brox.return
}

// -----

// Operands LLVM's signature does not take are refused before any call is
// built.
// CHECK-LABEL: error: failed to interpret function @signature
// CHECK: note: LLVM intrinsic call does not match the signature of llvm.ctpop
brox.func @signature() attributes {test.evaluate} {
  %c1 = brox.param.constant: i32 = <1>
  %r = pop.call_llvm_intrinsic "llvm.ctpop", (%c1) : (i32) -> i64
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @signature_arity
// CHECK: note: LLVM intrinsic call does not match the signature of llvm.umax
brox.func @signature_arity() attributes {test.evaluate} {
  %c1 = brox.param.constant: i32 = <1>
  %r = pop.call_llvm_intrinsic "llvm.umax", (%c1) : (i32) -> i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @symbolic_callee
// CHECK: note: unable to interpret call to an external function whose name is not a constant string
brox.func @symbolic_callee() attributes {test.evaluate} {
  pop.external_call [#brox.param.decl.ref<"S"> : !brox.string]() : () -> ()
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @intrinsic_symbolic_name
// CHECK: note: unknown intrinsic opcode
brox.func @intrinsic_symbolic_name() attributes {test.evaluate} {
  %c1 = brox.param.constant: i32 = <1>
  %r = pop.call_llvm_intrinsic #brox.param.decl.ref<"I"> : !brox.string, (%c1) : (i32) -> i32
  brox.return
}

// -----

// CHECK-LABEL: error: failed to interpret function @zero_width
// CHECK: note: LLVM intrinsic operand has unknown value: 0 : i0
brox.func @zero_width() attributes {test.evaluate} {
  %z = brox.param.constant: i0 = <0>
  %r = pop.call_llvm_intrinsic "llvm.ctpop", (%z) : (i0) -> i0
  brox.return
}
