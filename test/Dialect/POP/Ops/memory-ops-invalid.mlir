// RUN: zarn-opt %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

// Loads: the scope needs an atomic access, atomics exclude volatile and
// invariant, and a load cannot release.
brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op cannot specify syncscope without an atomic load}}
  %0 = "pop.load"(%p) <{isInvariant = false, isNonTemporal = false, isVolatile = false, syncscope = "s" : !brox.string}> : (!brox.pointer<!brox.scalar<si32>>) -> !brox.scalar<si32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op invalid combination of volatile or invariant with atomic load}}
  %0 = pop.load invariant atomic acquire %p : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op invalid combination of volatile or invariant with atomic load}}
  %0 = pop.load volatile atomic monotonic %p : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.generator @f<V: i1>(%p: !brox.pointer<!brox.scalar<si32>>) {
  // A parametric volatile flag passes, and so does an unordered load.
  %0 = pop.load volatile<#brox.param.decl.ref<"V"> : i1> atomic seq_cst %p : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.load atomic unordered %p : !brox.pointer<!brox.scalar<si32>>
  // expected-error @+1 {{'pop.load' op invalid atomic ordering 'release' for load operation. Valid orderings are: unordered, monotonic, acquire, seq_cst}}
  %2 = pop.load atomic release %p : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op invalid atomic ordering 'acq_rel' for load operation. Valid orderings are: unordered, monotonic, acquire, seq_cst}}
  %0 = pop.load atomic acq_rel %p : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op requires attribute 'isInvariant'}}
  %0 = "pop.load"(%p) : (!brox.pointer<!brox.scalar<si32>>) -> !brox.scalar<si32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op attribute 'alignment' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "pop.load"(%p) <{alignment = 4 : i32, isInvariant = false, isNonTemporal = false, isVolatile = 1 : i32}> : (!brox.pointer<!brox.scalar<si32>>) -> !brox.scalar<si32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op attribute 'isVolatile' failed to satisfy constraint: TypedAttr instance 1-bit signless integer}}
  %0 = "pop.load"(%p) <{isInvariant = false, isNonTemporal = false, isVolatile = 1 : i32}> : (!brox.pointer<!brox.scalar<si32>>) -> !brox.scalar<si32>
  brox.return
}

// -----

// A SIMD value and a symbol constant have types of their own, neither of
// them a flag's or an alignment's.
brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op attribute 'isVolatile' failed to satisfy constraint: TypedAttr instance 1-bit signless integer}}
  %0 = "pop.load"(%p) <{isInvariant = false, isNonTemporal = false, isVolatile = #brox.simd<true> : !brox.scalar<bool>}> : (!brox.pointer<!brox.scalar<si32>>) -> !brox.scalar<si32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op attribute 'alignment' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "pop.load"(%p) <{alignment = #brox.symbol.constant<@f> : !brox.generator<(!brox.pointer<!brox.scalar<si32>>) -> ()>, isInvariant = false, isNonTemporal = false, isVolatile = false}> : (!brox.pointer<!brox.scalar<si32>>) -> !brox.scalar<si32>
  brox.return
}

// -----

brox.func @f(%p: i32) {
  // expected-error @+1 {{'pop.load' op operand #0 must be parameterized pointer type, but got 'i32'}}
  %0 = "pop.load"(%p) <{isInvariant = false, isNonTemporal = false, isVolatile = false}> : (i32) -> i32
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op failed to verify that pointer element type}}
  %0 = "pop.load"(%p) <{isInvariant = false, isNonTemporal = false, isVolatile = false}> : (!brox.pointer<!brox.scalar<si32>>) -> i32
  brox.return
}

// -----

brox.func @f(%p: i32) {
  // expected-error @+1 {{'ptr' must be parameterized pointer type, but got 'i32'}}
  %0 = pop.load %p : i32
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // Flags keep their order.
  // expected-error @+1 {{expected SSA operand}}
  %0 = pop.load invariant volatile %p : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op attribute 'syncscope' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  %0 = pop.load %p {syncscope = "s"} : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

// Alignments LLVM cannot encode.
brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>) {
  // expected-error @+1 {{'pop.load' op 'alignment' must be a power of two not above 2^32, found 3}}
  %0 = pop.load %p align<3> : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.store' op 'alignment' must be a power of two not above 2^32, found 8589934592}}
  pop.store %v, %p align<8589934592> : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.store' op 'alignment' must be a power of two not above 2^32, found -4}}
  pop.store %v, %p align<-4> : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

// Stores.
brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.store' op cannot specify syncscope without an atomic store}}
  "pop.store"(%v, %p) <{isNonTemporal = false, isVolatile = false, syncscope = "s" : !brox.string}> : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si32>>) -> ()
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // The volatile rule comes before the ordering rule.
  // expected-error @+1 {{'pop.store' op volatile stores cannot be atomic}}
  pop.store volatile atomic acq_rel %v, %p : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.generator @f<V: i1>(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  pop.store volatile<#brox.param.decl.ref<"V"> : i1> atomic seq_cst %v, %p : !brox.pointer<!brox.scalar<si32>>
  pop.store nontemporal atomic seq_cst %v, %p : !brox.pointer<!brox.scalar<si32>>
  // expected-error @+1 {{'pop.store' op invalid atomic ordering 'acquire' for store operation. Valid orderings are: unordered, monotonic, release, seq_cst}}
  pop.store atomic acquire %v, %p : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si8>) {
  // The type rule comes before the ordering rules.
  // expected-error @+1 {{'pop.store' op failed to verify that pointer element type}}
  "pop.store"(%v, %p) <{isNonTemporal = false, isVolatile = false, ordering = #pop<atomic_ordering acquire>}> : (!brox.scalar<si8>, !brox.pointer<!brox.scalar<si32>>) -> ()
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.store' op requires attribute 'isNonTemporal'}}
  "pop.store"(%v, %p) : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si32>>) -> ()
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: i32) {
  // expected-error @+1 {{'pop.store' op operand #1 must be parameterized pointer type, but got 'i32'}}
  "pop.store"(%v, %v) <{isNonTemporal = false, isVolatile = false}> : (i32, i32) -> ()
  brox.return
}

// -----

// Memory copies name the source's element type first, also for no bytes.
brox.func @f(%d: !brox.pointer<!brox.scalar<si32>>, %s: !brox.pointer<!brox.scalar<ui32>>) {
  %n = brox.param.constant = <0>
  // expected-error @+1 {{'pop.memcpy' op source and destination must have same element type, got '!brox.scalar<ui32>' and '!brox.scalar<si32>'}}
  pop.memcpy %d, %s, %n : !brox.pointer<!brox.scalar<ui32>> -> !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%d: !brox.pointer<!brox.scalar<si32>>, %n: i64) {
  // expected-error @+1 {{'pop.memcpy' op operand #2 must be index, but got 'i64'}}
  "pop.memcpy"(%d, %d, %n) <{isVolatile = false}> : (!brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si32>>, i64) -> ()
  brox.return
}

// -----

brox.func @f(%d: !brox.pointer<!brox.scalar<si32>>, %n: index) {
  // expected-error @+1 {{'pop.memcpy' op requires attribute 'isVolatile'}}
  "pop.memcpy"(%d, %d, %n) : (!brox.pointer<!brox.scalar<si32>>, !brox.pointer<!brox.scalar<si32>>, index) -> ()
  brox.return
}

// -----

// Stack allocations and their markers.
brox.func @f() {
  // expected-error @+1 {{'pop.stack_allocation' op result #0 must be parameterized pointer type, but got 'i32'}}
  %0 = "pop.stack_allocation"() <{count = 1 : index}> : () -> i32
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.stack_allocation' op requires attribute 'count'}}
  %0 = "pop.stack_allocation"() : () -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.stack_allocation' op count must be non-negative, found -2}}
  %0 = pop.stack_allocation -2 x i32
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.stack_allocation' op 'alignment' must be 0 or a power of two not above 2^32, found 12}}
  %0 = pop.stack_allocation 1 x i32 align 12
  brox.return
}

// -----

brox.func @f() {
  // The text cannot hold the non-null flag.
  // expected-error @+1 {{'pop.stack_allocation' op result pointer must not be marked nonnull}}
  %0 = "pop.stack_allocation"() <{count = 1 : index}> : () -> !brox.pointer<i32, nonnull>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{Invalid attribute `markedLifetimes` in property conversion: true}}
  %0 = "pop.stack_allocation"() <{count = 1 : index, markedLifetimes = true}> : () -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{expected 'x'}}
  %0 = pop.stack_allocation 1 i32
  brox.return
}

// -----

brox.func @f() {
  // expected-note @+1 {{value is defined here}}
  %p = "test.ptr"() : () -> !brox.pointer<i32>
  // expected-error @+1 {{'pop.stack_alloc.lifetime.start' op operand #0 is not defined by a stack allocation op}}
  pop.stack_alloc.lifetime.start(%p) : !brox.pointer<i32>
  brox.return
}

// -----

// expected-note @+1 {{value is defined here}}
brox.func @f(%p: !brox.pointer<i32>) {
  // expected-error @+1 {{'pop.stack_alloc.lifetime.end' op operand #0 is not defined by a stack allocation op}}
  pop.stack_alloc.lifetime.end(%p) : !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-note @+1 {{stack allocation defined here}}
  %0 = pop.stack_allocation 1 x i32
  // expected-error @+1 {{'pop.stack_alloc.lifetime.start' op operand #0 is not defined by a stack allocation with marked lifetimes}}
  pop.stack_alloc.lifetime.start(%0) : !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-note @+1 {{operand defined here}}
  %0 = pop.stack_allocation 1 x i32 marked
  %1 = pop.stack_allocation 1 x i32 marked
  pop.stack_alloc.lifetime.start(%0) : !brox.pointer<i32>
  pop.stack_alloc.lifetime.start(%0, %1) : !brox.pointer<i32>, !brox.pointer<i32>
  // expected-error @+1 {{'pop.stack_alloc.lifetime.end' op operand #2 is a duplicate}}
  pop.stack_alloc.lifetime.end(%1, %0, %0) : !brox.pointer<i32>, !brox.pointer<i32>, !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f(%i: i32) {
  // expected-error @+1 {{'pop.stack_alloc.lifetime.end' op operand #0 must be variadic of parameterized pointer type, but got 'i32'}}
  pop.stack_alloc.lifetime.end(%i) : i32
  brox.return
}

// -----

// Heap allocation.
brox.func @f(%a: i64, %s: index) {
  // expected-error @+1 {{'pop.aligned_alloc' op operand #0 must be index, but got 'i64'}}
  %0 = "pop.aligned_alloc"(%a, %s) : (i64, index) -> !brox.pointer<i8>
  brox.return
}

// -----

brox.func @f(%s: index) {
  // expected-error @+1 {{'pop.aligned_alloc' op result #0 must be parameterized pointer type, but got 'index'}}
  %0 = "pop.aligned_alloc"(%s, %s) : (index, index) -> index
  brox.return
}

// -----

brox.func @f(%s: index) {
  // expected-error @+1 {{'pop.aligned_alloc' op expected 2 operands, but found 3}}
  %0 = "pop.aligned_alloc"(%s, %s, %s) : (index, index, index) -> index
  brox.return
}

// -----

brox.func @f(%s: index) {
  // expected-error @+1 {{'pop.aligned_free' op operand #0 must be parameterized pointer type, but got 'index'}}
  "pop.aligned_free"(%s) : (index) -> ()
  brox.return
}

// -----

brox.func @f(%s: index) {
  // expected-error @+1 {{invalid kind of type specified: expected brox.pointer, but found '!brox.scalar<si8>'}}
  %0 = pop.aligned_alloc %s, %s : !brox.scalar<si8>
  brox.return
}

// -----

// Globals.
brox.generator @f<N: index>() {
  %0 = pop.global_alloc "g" 1 x i32 = <7>
  %1 = pop.global_alloc "g" #brox.param.decl.ref<"N"> : index x i32 = <7>
  %2 = pop.global_alloc "g" 4 x i32
  // expected-error @+1 {{'pop.global_alloc' op with an initializer requires count to be 1, but got 4}}
  %3 = pop.global_alloc "g" 4 x i32 = <7>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op initializer of type 'i64' does not match the element type 'i32'}}
  %0 = "pop.global_alloc"() <{count = 1 : index, initializer = 7 : i64, name = "g" : !brox.string}> : () -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op count must be non-negative, found -1}}
  %0 = pop.global_alloc "g" -1 x i32
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op requires attribute 'count'}}
  %0 = "pop.global_alloc"() : () -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op attribute 'name' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  %0 = "pop.global_alloc"() <{count = 1 : index, name = "g"}> : () -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op attribute 'memoryType' failed to satisfy constraint: pop.global_alloc address space}}
  %0 = pop.global_alloc "g" 1 x i32 {memoryType = 1 : i32}
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op result pointer must not be marked nonnull}}
  %0 = "pop.global_alloc"() <{count = 1 : index, name = "g" : !brox.string}> : () -> !brox.pointer<i32, nonnull>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_alloc' op 'alignment' must be a power of two not above 2^32, found 0}}
  %0 = pop.global_alloc "g" 1 x i32 align 0
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_constant' op failed to verify that pointer element type}}
  %0 = "pop.global_constant"() <{value = 7 : i32}> : () -> !brox.pointer<i64>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+2 {{'pop.global_constant' op inferred type(s) '!brox.pointer<i32>' are incompatible with return type(s) of operation '!brox.pointer<i32, 1>'}}
  // expected-error @+1 {{'pop.global_constant' op failed to infer returned types}}
  %0 = "pop.global_constant"() <{value = 7 : i32}> : () -> !brox.pointer<i32, 1>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.global_constant' op requires attribute 'value'}}
  %0 = "pop.global_constant"() : () -> !brox.pointer<i32>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.compiler.global_load' op result #0 must be any non-token type, but got '!llvm.token'}}
  %0 = "pop.compiler.global_load"() <{name = "x"}> : () -> !llvm.token
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{invalid kind of attribute specified}}
  %0 = pop.compiler.global_load @x : i32
  brox.return
}

// -----

brox.func @f(%t: !llvm.token) {
  // expected-error @+1 {{'pop.compiler.global_store' op operand #0 must be any non-token type, but got '!llvm.token'}}
  pop.compiler.global_store "x", %t : !llvm.token
  brox.return
}

// -----

brox.func @f(%v: i32) {
  // expected-error @+1 {{'pop.compiler.global_store' op requires attribute 'name'}}
  "pop.compiler.global_store"(%v) : (i32) -> ()
  brox.return
}

// -----

// External symbols and calls.
brox.func @f() {
  // expected-error @+1 {{'pop.extern_ptr_symbol' op requires attribute 'alignment'}}
  %0 = "pop.extern_ptr_symbol"() : () -> !brox.pointer<i8>
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.extern_ptr_symbol' op result #0 must be parameterized pointer type, but got 'i8'}}
  %0 = "pop.extern_ptr_symbol"() <{alignment = 1 : index, name = "s" : !brox.string}> : () -> i8
  brox.return
}

// -----

brox.func @f(%n: index) {
  // expected-error @+1 {{'pop.external_call' op 'numFixedArgs' must be non-negative, found -1}}
  pop.external_call @g(%n) attributes {numFixedArgs = -1 : index} : (index) -> ()
  brox.return
}

// -----

brox.func @f(%n: index) {
  // expected-error @+1 {{external callee has 3 arguments but 2 argument attributes specified}}
  pop.external_call @g(%n, %n, %n) attributes {argAttrs = [{}, {}]} : (index, index, index) -> ()
  brox.return
}

// -----

brox.generator @f<A: index>(%n: index) {
  pop.external_call @g(%n, %n, %n) attributes {numFixedArgs = 1 : index, argAttrs = [{}]} : (index, index, index) -> ()
  pop.external_call @g(%n, %n) attributes {numFixedArgs = #brox.param.decl.ref<"A"> : index, argAttrs = [{}, {}]} : (index, index) -> ()
  // expected-error @+1 {{external callee has 1 arguments but 3 argument attributes specified}}
  pop.external_call @g(%n, %n, %n) attributes {numFixedArgs = 1 : index, argAttrs = [{}, {}, {}]} : (index, index, index) -> ()
  brox.return
}

// -----

brox.func @f(%n: index) {
  // The lowering would declare more fixed parameters than it passes.
  // expected-error @+1 {{'pop.external_call' op 'numFixedArgs' must not exceed the number of operands, found 2 for 1 operands}}
  pop.external_call @g(%n) attributes {numFixedArgs = 2 : index} : (index) -> ()
  brox.return
}

// -----

brox.func @f(%n: index) {
  // expected-error @+1 {{'pop.external_call' op result group starting at #0 requires 0 or 1 element, but found 2}}
  %0:2 = pop.external_call @g(%n) : (index) -> (index, index)
  brox.return
}

// -----

brox.func @f(%n: index) {
  // expected-error @+1 {{'pop.external_call' op attribute 'argAttrs' failed to satisfy constraint: Array of dictionary attributes}}
  pop.external_call @g(%n) attributes {argAttrs = [1]} : (index) -> ()
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.external_call' op requires attribute 'func'}}
  "pop.external_call"() : () -> ()
  brox.return
}

// -----

// Inline assembly.
brox.func @f() {
  // expected-error @+1 {{'pop.inline_asm' op requires attribute 'isStackAligned'}}
  "pop.inline_asm"() <{assembly = "" : !brox.string, constraints = "" : !brox.string, hasSideEffects = true}> : () -> ()
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.inline_asm' op attribute 'assembly' failed to satisfy constraint: TypedAttr instance String type for parameters}}
  "pop.inline_asm"() <{assembly = 1 : i32, constraints = "" : !brox.string, hasSideEffects = true, isStackAligned = false}> : () -> ()
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.inline_asm' op result #1 must be variadic of any non-token type, but got '!llvm.token'}}
  %0:2 = pop.inline_asm "", "", () : () -> (i32, !llvm.token)
  brox.return
}

// -----

// Atomics.
brox.func @f(%p: !brox.pointer<!brox.scalar<f32>>, %v: !brox.scalar<f32>) {
  // expected-error @+1 {{'ptr' must be pointer to a pointer or a scalar whose type is unbound, index, or integral dtype, but got '!brox.pointer<scalar<f32>>'}}
  %0 = pop.atomic.cmpxchg %p, %v, %v seq_cst seq_cst : !brox.pointer<!brox.scalar<f32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<f32>>, %v: !brox.scalar<f32>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op operand #0 must be pointer to a pointer or a scalar whose type is unbound, index, or integral dtype, but got '!brox.pointer<scalar<f32>>'}}
  %0 = "pop.atomic.cmpxchg"(%p, %v, %v) <{failure_ordering = #pop<atomic_ordering seq_cst>, success_ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<!brox.scalar<f32>>, !brox.scalar<f32>, !brox.scalar<f32>) -> !brox.struct<(scalar<f32>, scalar<bool>)>
  brox.return
}

// -----

// Exchanged pointers must be of the pointee's type, address space included.
brox.func @f(%pp: !brox.pointer<!brox.pointer<!brox.scalar<si32>>>, %q: !brox.pointer<!brox.scalar<si32>, 1>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op failed to verify that pointer element type}}
  %0 = "pop.atomic.cmpxchg"(%pp, %q, %q) <{failure_ordering = #pop<atomic_ordering seq_cst>, success_ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<!brox.pointer<!brox.scalar<si32>>>, !brox.pointer<!brox.scalar<si32>, 1>, !brox.pointer<!brox.scalar<si32>, 1>) -> !brox.struct<(pointer<scalar<si32>>, scalar<bool>)>
  brox.return
}

// -----

// A pointer to a float scalar is exchanged as a pointer, but the struct of
// its result must still end in the flag.
brox.func @f(%pp: !brox.pointer<!brox.pointer<!brox.scalar<f32>>>, %q: !brox.pointer<!brox.scalar<f32>>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op result #0 must be a resolved BROX struct type with any integer or pointer followed by a boolean, but got '!brox.struct<(pointer<scalar<f32>>, pointer<scalar<f32>>)>'}}
  %0 = "pop.atomic.cmpxchg"(%pp, %q, %q) <{failure_ordering = #pop<atomic_ordering seq_cst>, success_ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<!brox.pointer<!brox.scalar<f32>>>, !brox.pointer<!brox.scalar<f32>>, !brox.pointer<!brox.scalar<f32>>) -> !brox.struct<(pointer<scalar<f32>>, pointer<scalar<f32>>)>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op requires attribute 'failure_ordering'}}
  %0 = "pop.atomic.cmpxchg"(%p, %v, %v) : (!brox.pointer<!brox.scalar<si32>>, !brox.scalar<si32>, !brox.scalar<si32>) -> !brox.struct<(scalar<si32>, scalar<bool>)>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op result #0 must be a resolved BROX struct type with any integer or pointer followed by a boolean, but got '!brox.struct<(scalar<bool>, scalar<si32>)>'}}
  %0 = "pop.atomic.cmpxchg"(%p, %v, %v) <{failure_ordering = #pop<atomic_ordering seq_cst>, success_ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<!brox.scalar<si32>>, !brox.scalar<si32>, !brox.scalar<si32>) -> !brox.struct<(scalar<bool>, scalar<si32>)>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si64>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op failed to verify that pointer element type}}
  %0 = "pop.atomic.cmpxchg"(%p, %v, %v) <{failure_ordering = #pop<atomic_ordering seq_cst>, success_ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<!brox.scalar<si32>>, !brox.scalar<si64>, !brox.scalar<si64>) -> !brox.struct<(scalar<si32>, scalar<bool>)>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op failed to verify that an BROX struct type with any integer or pointer followed by a boolean}}
  %0 = "pop.atomic.cmpxchg"(%p, %v, %v) <{failure_ordering = #pop<atomic_ordering seq_cst>, success_ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<!brox.scalar<si32>>, !brox.scalar<si32>, !brox.scalar<si32>) -> !brox.struct<(scalar<si64>, scalar<bool>)>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op attribute 'weak' failed to satisfy constraint: unit attribute}}
  %0 = pop.atomic.cmpxchg %p, %v, %v seq_cst seq_cst {weak = 1 : i32} : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<bool>>, %v: !brox.scalar<bool>) {
  // expected-error @+1 {{'ptr' must be pointer to whose type is an arithmetic dtype, but got '!brox.pointer<scalar<bool>>'}}
  %0 = pop.atomic.rmw add(%p, %v) seq_cst : !brox.pointer<!brox.scalar<bool>>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.simd<4, si32>>, %v: !brox.simd<4, si32>) {
  // expected-error @+1 {{'pop.atomic.rmw' op operand #0 must be pointer to whose type is an arithmetic dtype, but got '!brox.pointer<simd<4, si32>>'}}
  %0 = "pop.atomic.rmw"(%p, %v) <{bin_op = #pop<bin_op add>, ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<!brox.simd<4, si32>>, !brox.simd<4, si32>) -> !brox.simd<4, si32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.atomic.rmw' op requires attribute 'bin_op'}}
  %0 = "pop.atomic.rmw"(%p, %v) : (!brox.pointer<!brox.scalar<si32>>, !brox.scalar<si32>) -> !brox.scalar<si32>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{invalid kind of attribute specified}}
  %0 = pop.atomic.rmw #pop<atomic_ordering seq_cst>(%p, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.func @f() {
  pop.fence acquire
  pop.fence release
  pop.fence acq_rel
  // expected-error @+1 {{'pop.fence' op can be given only acquire, release, acq_rel, and seq_cst orderings}}
  pop.fence monotonic
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.fence' op can be given only acquire, release, acq_rel, and seq_cst orderings}}
  pop.fence not_atomic
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.fence' op requires attribute 'ordering'}}
  "pop.fence"() : () -> ()
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{Invalid attribute `syncscope` in property conversion: 1 : i32}}
  "pop.fence"() <{ordering = #pop<atomic_ordering seq_cst>, syncscope = 1 : i32}> : () -> ()
  brox.return
}

// -----

// LLVM intrinsic calls.
brox.func @f() {
  // expected-error @+1 {{'pop.call_llvm_intrinsic' op requires attribute 'hasSideEffects'}}
  "pop.call_llvm_intrinsic"() : () -> ()
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.call_llvm_intrinsic' op result group starting at #0 requires 0 or 1 element, but found 2}}
  %0:2 = pop.call_llvm_intrinsic "llvm.foo", () : () -> (i32, i32)
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.call_llvm_intrinsic' op attribute 'fastmathFlags' failed to satisfy constraint: fastmath flags}}
  pop.call_llvm_intrinsic "llvm.foo", () {fastmathFlags = 1 : i32} : () -> ()
  brox.return
}

// -----

// Alignments of the other operations that carry one.
brox.func @f() {
  // expected-error @+1 {{'pop.global_constant' op 'alignment' must be a power of two not above 2^32, found 6}}
  %0 = pop.global_constant = <7> align 6
  brox.return
}

// -----

brox.func @f() {
  // expected-error @+1 {{'pop.extern_ptr_symbol' op 'alignment' must be a power of two not above 2^32, found 0}}
  %0 = pop.extern_ptr_symbol "s" alignment<0> : <i8>
  brox.return
}

// -----

brox.func @f(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>) {
  // expected-error @+1 {{'pop.atomic.cmpxchg' op 'alignment' must be a power of two not above 2^32, found 5}}
  %0 = pop.atomic.cmpxchg %p, %v, %v seq_cst seq_cst align 5 : !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// -----

brox.generator @f<A: index>() {
  // A parametric alignment is checked once it is a constant.
  %0 = pop.global_constant = <7> align #brox.param.decl.ref<"A"> : index
  %1 = pop.stack_allocation 1 x i32 align 4294967296
  brox.return
}

// -----

brox.func @f() {
  // The result is always a nullable pointer in address space 0.
  // expected-error @+2 {{'pop.global_constant' op inferred type(s) '!brox.pointer<i32>' are incompatible with return type(s) of operation '!brox.pointer<i32, nonnull>'}}
  // expected-error @+1 {{'pop.global_constant' op failed to infer returned types}}
  %0 = "pop.global_constant"() <{value = 7 : i32}> : () -> !brox.pointer<i32, nonnull>
  brox.return
}
