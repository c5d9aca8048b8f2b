// Every parser and verifier message of the ownership markers and the
// language-version queries.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

%a = "test.value"() : () -> !llvm.token
// expected-error @+1 {{'lit.ownership.use' op operand #0 must be any non-token type, but got '!llvm.token'}}
"lit.ownership.use"(%a) : (!llvm.token) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ownership.use' op requires a single operand}}
"lit.ownership.use"(%a, %a) : (!lit.ref<i32, mut *"a">, !lit.ref<i32, mut *"a">) -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ownership.use' op requires zero results}}
%r = "lit.ownership.use"(%a) : (!lit.ref<i32, mut *"a">) -> i32

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{invalid properties {x = 1 : i64} for op lit.ownership.use: this operation does not support properties}}
"lit.ownership.use"(%a) <{x = 1}> : (!lit.ref<i32, mut *"a">) -> ()

// -----

// The type of a use is written in full.
%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{expected non-function type}}
lit.ownership.use %a : <i32, mut *"a">

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'lit.ownership.mark_initialized' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
"lit.ownership.mark_initialized"(%a) : (i32) -> ()

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'lit.ownership.mark_consumed' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
"lit.ownership.mark_consumed"(%a) : (i32) -> ()

// -----

%a = "test.value"() : () -> !brox.scalar<index>
// expected-error @+1 {{'lit.ownership.mark_destroyed' op operand #0 must be pointer type that tracks an origin, but got '!brox.scalar<index>'}}
"lit.ownership.mark_destroyed"(%a) : (!brox.scalar<index>) -> ()

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{invalid kind of type specified: expected lit.ref, but found '!brox.scalar<bool>'}}
lit.ownership.mark_destroyed %a : !brox.scalar<bool>

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{expected ':'}}
lit.ownership.mark_consumed %a {tag} : <i32, mut *"a">

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{'lit.ownership.mark_initialized' op requires a single operand}}
"lit.ownership.mark_initialized"() : () -> ()

// -----

%a = "test.value"() : () -> !lit.ref<i32, mut *"a">
// expected-error @+1 {{invalid properties {x = 1 : i64} for op lit.ownership.mark_destroyed: this operation does not support properties}}
"lit.ownership.mark_destroyed"(%a) <{x = 1}> : (!lit.ref<i32, mut *"a">) -> ()

// -----

// expected-error @+1 {{'lit.zarn.version.minor' op result #0 must be !brox.scalar<index>, but got '!brox.scalar<si64>'}}
%v = "lit.zarn.version.minor"() : () -> !brox.scalar<si64>

// -----

// expected-error @+1 {{'lit.zarn.version.major' op result #0 must be !brox.scalar<index>, but got '!brox.simd<2, index>'}}
%v = "lit.zarn.version.major"() : () -> !brox.simd<2, index>

// -----

// expected-error @+1 {{'lit.zarn.version.patch' op result #0 must be !brox.scalar<index>, but got 'index'}}
%v = "lit.zarn.version.patch"() : () -> index

// -----

// expected-error @+1 {{'lit.zarn.version.patch' op requires one result}}
"lit.zarn.version.patch"() : () -> ()

// -----

// expected-error @+1 {{custom op 'lit.zarn.version.patch' has no custom assembly form}}
%v = lit.zarn.version.patch

// -----

// expected-error @+1 {{invalid properties {x = 1 : i64} for op lit.zarn.version.major: this operation does not support properties}}
%v = "lit.zarn.version.major"() <{x = 1}> : () -> !brox.scalar<index>

// -----

%a = "test.value"() : () -> i32
// expected-error @+1 {{'lit.zarn.version.minor' op requires zero operands}}
%v = "lit.zarn.version.minor"(%a) : (i32) -> !brox.scalar<index>
