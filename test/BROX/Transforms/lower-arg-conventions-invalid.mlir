// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s -lower-arg-conventions

// A pack whose argument carries metadata cannot be flattened: the error
// names the argument, and the function's signature, body and returns are
// lowered but not its calls.

// expected-error @+1 {{cannot unpack argument 1 that has LLVMArgMetadata}}
brox.func @f(%a: i32, %p: !brox.struct<(i32, i64) isParamPack>) attributes {LLVMArgMetadata = [{}, {llvm.noalias}]} {
  brox.return
}

// -----

// A declaration reports the same.

// expected-error @+1 {{cannot unpack argument 0 that has LLVMArgMetadata}}
brox.func @g(!brox.struct<(i32, i64) isParamPack>) attributes {LLVMArgMetadata = [{llvm.noalias}], external} {
}
