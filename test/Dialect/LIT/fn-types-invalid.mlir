// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected LIT signature}}
"test.op"() {a = !lit.fn<>} : () -> ()

// -----

// What comes before the signature is not one.
// expected-error @+1 {{expected LIT signature}}
"test.op"() {a = !lit.fn<[1] :{}: no_nested_origin_exclusivity>} : () -> ()

// -----

// The two keywords only in the grammar's order.
// expected-error @+1 {{expected LIT signature}}
"test.op"() {a = !lit.fn<defines_interior_origins no_nested_origin_exclusivity () -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected integer value}}
"test.op"() {a = !lit.fn<[x]() -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected ']'}}
"test.op"() {a = !lit.fn<[1 2]() -> ()>} : () -> ()

// -----

// expected-error @+1 {{integer literal not valid for specified type}}
"test.op"() {a = !lit.fn<:5:() -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected ':'}}
"test.op"() {a = !lit.fn<:{}() -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected convention|variadicness, got: bogus}}
"test.op"() {a = !lit.fn<(i32 bogus) -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected variadic kind, got: bogus}}
"test.op"() {a = !lit.fn<(i32 mut|bogus) -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected ':'}}
"test.op"() {a = !lit.fn<("a" i32) -> ()>} : () -> ()

// -----

// expected-error @+1 {{only one '|' allowed in signature}}
"test.op"() {a = !lit.fn<(|, |) -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected '->'}}
"test.op"() {a = !lit.fn<(i32)>} : () -> ()

// -----

// expected-error @+1 {{'register_passable' is not an effect of a signature; remove it}}
"test.op"() {a = !lit.fn<() register_passable -> ()>} : () -> ()

// -----

// A default of a reference passed by value is a reference value.
// expected-error @+1 {{integer literal not valid for specified type}}
"test.op"() {a = !lit.fn<("x": !lit.ref<i64, mut #lit.any.origin> = 4) -> ()>} : () -> ()

// -----

// The variadic arguments of one signature have one element convention.
// expected-error @+1 {{the variadic arguments of a signature share one convention, but 'mut' follows 'owned'; give them the same convention}}
"test.op"() {a = !lit.fn<(!lit.ref<i64, mut #lit.any.origin> owned|pos_vararg, !lit.ref<i64, mut #lit.any.origin> mut|pack_vararg) -> ()>} : () -> ()

// -----

// expected-error @+1 {{argument #1 with convention 'mut' in signature type should be a `!lit.ref` but got: i32}}
"test.op"() {a = !lit.fn<(i32, i32 mut, i64 mut) -> ()>} : () -> ()

// -----

// A variadic argument is passed by memory.
// expected-error @+1 {{argument #0 with convention 'read_mem' in signature type should be a `!lit.ref` but got: i32}}
"test.op"() {a = !lit.fn<(i32 owned|pos_vararg) -> ()>} : () -> ()

// -----

// The placement is checked before the type.
// expected-error @+1 {{'byref_result' argument must be the last argument}}
"test.op"() {a = !lit.fn<(i32 byref_result, i32) -> ()>} : () -> ()

// -----

// expected-error @+1 {{argument #0 with convention 'byref_result' in signature type should be a `!lit.ref` but got: i32}}
"test.op"() {a = !lit.fn<(i32 byref_result) -> ()>} : () -> ()

// -----

// expected-error @+1 {{func type with 'byref_error' argument must be 'throws'}}
"test.op"() {a = !lit.fn<(!lit.ref<i64, mut #lit.any.origin> byref_error) -> ()>} : () -> ()

// -----

// expected-error @+1 {{func type cannot have more than one argument with 'byref_error'}}
"test.op"() {a = !lit.fn<(!lit.ref<i64, mut #lit.any.origin> byref_error, !lit.ref<i64, mut #lit.any.origin> byref_error) throws -> ()>} : () -> ()

// -----

// expected-error @+1 {{'byref_error' argument must be the last argument before any `byref_result` argument}}
"test.op"() {a = !lit.fn<(!lit.ref<i64, mut #lit.any.origin> byref_error, i32) throws -> ()>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !lit.fn<() -> () extra>} : () -> ()

// -----

// expected-error @+1 {{expected a BROX type}}
"test.op"() {a = !lit.generator<>} : () -> ()

// -----

// Origin parts start a lit signature, which then needs its arguments.
// expected-error @+1 {{expected LIT signature}}
"test.op"() {a = !lit.generator<<"n": index> [1] i32>} : () -> ()

// -----

// A malformed lit signature is not tried as a core type.
// expected-error @+1 {{expected integer value}}
"test.op"() {a = !lit.generator<<"n": index> [x]>} : () -> ()

// -----

// expected-error @+1 {{unknown type `fnx` in dialect `lit`}}
"test.op"() {a = !lit.fnx} : () -> ()
