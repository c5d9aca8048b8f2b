// Every message of the interp attributes' parsers and verifiers.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics
// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse PointerAttr parameter 'addr' which is to be a `int64_t`}}
"test.op"() {a = #interp.pointer<x>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse StoreToMemAttr parameter 'value' which is to be a `TypedAttr`}}
"test.op"() {a = #interp.store_to_mem<unit>} : () -> ()

// -----

// expected-error@+1 {{expected integer value}}
"test.op"() {a = #interp.memory_handle<x, "0x">} : () -> ()

// -----

// expected-error@+1 {{expected string}}
"test.op"() {a = #interp.memory_handle<8, 5>} : () -> ()

// -----

// expected-error@+1 {{expected a hex string blob}}
"test.op"() {a = #interp.memory_handle<8, "0XAB">} : () -> ()

// -----

// expected-error@+1 {{expected a hex string blob}}
"test.op"() {a = #interp.memory_handle<8, "0xAG">} : () -> ()

// -----

// expected-error@+1 {{expected a hex string blob}}
"test.op"() {a = #interp.memory_handle<8, "">} : () -> ()

// -----

// expected-error@+1 {{memory handle alignment 3 is not a power of two up to 4096}}
"test.op"() {a = #interp.memory_handle<3, "0x">} : () -> ()

// -----

// expected-error@+1 {{memory handle alignment 0 is not a power of two up to 4096}}
"test.op"() {a = #interp.memory_handle<0, "0x">} : () -> ()

// -----

// expected-error@+1 {{memory handle alignment 8192 is not a power of two up to 4096}}
"test.op"() {a = #interp.memory_handle<8192, "abc" string>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse CoordinateAttr parameter 'offset' which is to be a `uint64_t`}}
"test.op"() {a = #interp<coord(x, 1)>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse CoordinateAttr parameter 'refSlot' which is to be a `uint64_t`}}
"test.op"() {a = #interp<coord(1, y)>} : () -> ()

// -----

// expected-error@+1 {{invalid kind of attribute specified}}
"test.op"() {a = #interp<memory_blob(1 : i8, heap, [], [])>} : () -> ()

// -----

// expected-error@+1 {{expected valid keyword}}
"test.op"() {a = #interp<memory_blob(#interp.memory_handle<1, "0x">, 3, [], [])>} : () -> ()

// -----

// expected-error@+1 {{unknown memory kind 'global'; expected 'heap', 'stack', 'const_global' or 'persistent'}}
"test.op"() {a = #interp<memory_blob(#interp.memory_handle<1, "0x">, global, [], [])>} : () -> ()

// -----

// expected-error@+1 {{expected integer value}}
"test.op"() {a = #interp<memory_blob(#interp.memory_handle<1, "0x">, heap, [(1, x, 2)], [])>} : () -> ()

// -----

// expected-error@+1 {{integer value too large}}
"test.op"() {a = #interp<memory_blob(#interp.memory_handle<1, "0x">, heap, [], [], 4294967296)>} : () -> ()

// -----

// expected-error@+1 {{const_global blob #1 cannot have pointer regions}}
"test.op"() {a = #interp<memory_space[(#interp.memory_handle<1, "0x">, heap, [], []), (#interp.memory_handle<1, "0x">, const_global, [(0, 0, 0)], [])]>} : () -> ()

// -----

// expected-error@+1 {{blob #0 pointer at offset 0 has an out-of-bounds blob index: 1}}
"test.op"() {a = #interp<memory_space[(#interp.memory_handle<1, "0x">, heap, [(0, 1, 0)], [])]>} : () -> ()

// -----

// expected-error@+1 {{blob #0 pointer at offset 8 has an out-of-bounds blob index: -1}}
"test.op"() {a = #interp<memory_space[(#interp.memory_handle<1, "0x">, stack, [(8, -1, 0)], [])]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse MemorySpaceAttr parameter 'value' which is to be a `::llvm::ArrayRef<MemoryBlobAttr>`}}
"test.op"() {a = #interp<memory_space[#interp<symbols[]>]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse SymbolArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<TypedAttr>`}}
"test.op"() {a = #interp<symbols[@f]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse MemoryModelAttr parameter 'memory' which is to be a `MemorySpaceAttr`}}
"test.op"() {a = #interp<model{#interp<symbols[]>, []}>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse MemoryModelAttr parameter 'symbols' which is to be a `SymbolArrayAttr`}}
"test.op"() {a = #interp<model{[], #interp<memory_space[]>}>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse MemoryModelAttr parameter 'selfBlobIndex' which is to be a `std::optional<int64_t>`}}
"test.op"() {a = #interp<model{[], [], self = 99999999999999999999}>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse MemRefAttr parameter 'model' which is to be a `MemoryModelAttr`}}
"test.op"() {a = #interp.memref<5 : i8, 0, 0>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse MemRefAttr parameter 'index' which is to be a `int64_t`}}
"test.op"() {a = #interp.memref<{[], []}, x, 0>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse MemRefAttr parameter 'offset' which is to be a `int64_t`}}
"test.op"() {a = #interp.memref<{[], []}, 0, x>} : () -> ()

// -----

// expected-error@+1 {{memref blob index 0 is out-of-bounds}}
"test.op"() {a = #interp.memref<{[], []}, 0, 0>} : () -> ()

// -----

// expected-error@+1 {{memref blob index -1 is out-of-bounds}}
"test.op"() {a = #interp.memref<{[(#interp.memory_handle<1, "0x">, heap, [], [])], []}, -1, 0>} : () -> ()

// -----

// expected-error@+1 {{unknown attribute `bogus` in dialect `interp`}}
"test.op"() {a = #interp.bogus<1>} : () -> ()

// -----

// expected-error@+1 {{blob #0 pointer at offset 5 does not fit in the blob's 8 bytes}}
"test.op"() {a = #interp<memory_space[(#interp.memory_handle<8, "0x0000000000000000">, heap, [(5, 0, 0)], [])]>} : () -> ()

// -----

// expected-error@+1 {{blob #0 pointer at offset 0 addresses offset 9 outside blob #0 of 8 bytes}}
"test.op"() {a = #interp<memory_space[(#interp.memory_handle<8, "0x0000000000000000">, heap, [(0, 0, 9)], [])]>} : () -> ()

// -----

// expected-error@+1 {{blob #0 symbol slot at offset -1 does not fit in the blob's 8 bytes}}
"test.op"() {a = #interp<memory_space[(#interp.memory_handle<8, "0x0000000000000000">, heap, [], [-1])]>} : () -> ()

// -----

// expected-error@+1 {{self blob index 1 is out-of-bounds}}
"test.op"() {a = #interp<model{[(#interp.memory_handle<1, "0x">, heap, [], [])], [], self = 1}>} : () -> ()
