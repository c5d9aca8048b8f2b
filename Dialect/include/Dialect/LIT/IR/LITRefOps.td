//===- LITRefOps.td - References of lit --------------------*- tablegen -*-===//
//
// Reading, writing and retyping the value behind a reference, and the
// conversions between references and core pointers. The hand-written parts
// live in Dialect/lib/LIT/IR/LITRefOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITREFOPS_TD
#define DIALECT_LIT_IR_LITREFOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"
include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

def LIT_PointerTypeConstraint
    : Type<CPred<"::llvm::isa<::Q::BROX::PointerType>($_self)">,
           "parameterized pointer type", "::Q::BROX::PointerType">;

// The derived types are compared as they are, not up to sugar.
class LIT_RefElementMatch<string ref, string value>
    : TypesMatchWith<"reference element type", ref, value,
                     "::llvm::cast<::Q::BROX::LIT::RefType>($_self)"
                     ".getElementType()">;

class LIT_RefAsPointerMatch<string ref, string pointer>
    : TypesMatchWith<"reference as pointer type", ref, pointer,
                     "::llvm::cast<::Q::BROX::LIT::RefType>($_self)"
                     ".getAsPointerType()">;

//===----------------------------------------------------------------------===//
// Access
//===----------------------------------------------------------------------===//

def LIT_RefLoadOp : LIT_Op<"ref.load", [
    LIT_RefElementMatch<"ref", "result">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "Copies the value out of a reference";
  let description = [{
    Has no memory-effect interface, so generic passes take it to touch any
    memory and neither erase nor move it: what a copy does is the lifetime
    checker's to decide.
  }];
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = "$ref attr-dict `:` type($ref)";
}

def LIT_LoadConsumeOp : LIT_Op<"load.consume", [
    LIT_RefElementMatch<"ref", "result">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>]> {
  let summary = "Moves the value out of a reference";
  let description = [{
    Reads the value and leaves the reference uninitialised. The write it
    declares on the reference keeps an unused move in place until the
    lifetime checker has seen it.
  }];
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = "$ref attr-dict `:` qualified(type($ref))";
}

def LIT_RefStoreOp : LIT_Op<"ref.store", [
    LIT_RefElementMatch<"dest", "value">]> {
  let summary = "Writes a value through a reference";
  let arguments = (ins BROX_NonTokenType:$value, LIT_RefTypeConstraint:$dest);
  let assemblyFormat = "$value `,` $dest attr-dict `:` type($dest)";
}

def LIT_RefImmutOp : LIT_Op<"ref.immut", [
    TypesMatchWith<"reference with mutability removed", "ref", "result",
                   "::llvm::cast<::Q::BROX::LIT::RefType>($_self)"
                   ".getWithMutability(false)">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The same reference with an immutable origin";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs LIT_RefTypeConstraint:$result);
  let assemblyFormat = "$ref `:` type($ref) attr-dict";
  let hasFolder = 1;
  let extraClassDeclaration = [{
    /// The reference `value` was made from, through core rebinds,
    /// immutable views and upcasts.
    static ::mlir::Value stripRebinds(::mlir::Value value);
  }];
}

def LIT_RefUpcastOp : LIT_Op<"ref.upcast", [Pure]> {
  let summary = "The same reference with a wider origin";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs LIT_RefTypeConstraint:$result);
  let assemblyFormat = "$ref attr-dict `:` type($ref) `->` type($result)";
  let hasVerifier = 1;
}

//===----------------------------------------------------------------------===//
// Conversions
//===----------------------------------------------------------------------===//

def LIT_RefFromPointerOp : LIT_Op<"ref.from_pointer", [
    LIT_RefAsPointerMatch<"ref", "ptr">]> {
  let summary = "A reference with a given origin to the memory of a pointer";
  let description = [{
    `startUninit` says that the memory holds no value when the reference is
    made, `endUninit` that it holds none when the reference's use ends.
  }];
  let arguments = (ins LIT_PointerTypeConstraint:$ptr, UnitAttr:$startUninit,
                       UnitAttr:$endUninit);
  let results = (outs LIT_RefTypeConstraint:$ref);
  let assemblyFormat = [{
    $ptr (`start_uninit` $startUninit^)? (`end_uninit` $endUninit^)? `:`
    type($ref) attr-dict
  }];
  let builders = [
    OpBuilder<(ins "::mlir::Value":$ptr, "::mlir::TypedAttr":$origin,
                   "bool":$startUninit, "bool":$endUninit)>
  ];
}

def LIT_RefFromPointerREPLOp : LIT_Op<"ref.from_pointer.repl", [
    LIT_RefAsPointerMatch<"ref", "ptr">]> {
  let summary = "A reference to a variable the interactive session keeps";
  let arguments = (ins LIT_PointerTypeConstraint:$ptr, StrAttr:$name);
  let results = (outs LIT_RefTypeConstraint:$ref);
  let assemblyFormat = "$ptr `:` type($ref) attr-dict";
}

def LIT_RefToPointerOp : LIT_Op<"ref.to_pointer", [
    LIT_RefAsPointerMatch<"ref", "result">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The pointer that matches a reference";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs LIT_PointerTypeConstraint:$result);
  let assemblyFormat = "$ref `:` type($ref) attr-dict";
}

def LIT_RefFromBroxPtrOp : LIT_Op<"ref.from_brox_ptr", [Pure]> {
  let summary = "Any reference to the memory of a pointer of its address "
                "space";
  let arguments = (ins LIT_PointerTypeConstraint:$pointer);
  let results = (outs LIT_RefTypeConstraint:$result);
  let assemblyFormat =
      "$pointer attr-dict `:` type($pointer) `->` type($result)";
  let hasVerifier = 1;
}

def LIT_RefToBroxPtrOp : LIT_Op<"ref.to_brox_ptr", [Pure]> {
  let summary = "Any pointer of a reference's address space to its memory";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs LIT_PointerTypeConstraint:$result);
  let assemblyFormat = "$ref attr-dict `:` type($ref) `->` type($result)";
  let hasVerifier = 1;
}

#endif // DIALECT_LIT_IR_LITREFOPS_TD
