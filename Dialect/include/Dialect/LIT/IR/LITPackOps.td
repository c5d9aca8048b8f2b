//===- LITPackOps.td - Reference packs and copies of lit ---*- tablegen -*-===//
//
// The packs of references that carry variadic arguments (built from element
// references, taken apart by index, viewed from a struct of pointers), and
// the two writes of a whole value through a reference without running any
// of its methods: the bit copy from another reference and the store of a
// compile-time constant. The writes declare no memory effects, so every
// analysis sees them as having any. The hand-written parts live in
// Dialect/lib/LIT/IR/LITPackOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITPACKOPS_TD
#define DIALECT_LIT_IR_LITPACKOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"

def LIT_PointerPackType
    : Type<CPred<"::llvm::isa<::Q::BROX::StructType>($_self)">,
           "parameterized struct type", "::Q::BROX::StructType">;

// A position in a pack, possibly a parameter expression.
def LIT_PackIndexProp : BROX_TypedAttrOf<Index>;

def LIT_RefPackCreateOp : LIT_Op<"ref.pack.create", [Pure]> {
  let summary = "Bundles references into a reference pack";
  let description = [{
    One operand per element of the pack type's list of element types, each
    a reference to that element with the pack's origin and address space,
    up to canonical equality. The text leaves out the operand types that
    follow from the pack type and writes the others as a function type.
  }];
  let arguments = (ins Variadic<LIT_RefTypeConstraint>:$elements);
  let results = (outs LIT_RefPackTypeConstraint:$result);
  let assemblyFormat = [{
    `(` $elements `)` attr-dict `:`
    custom<PackElementTypes>(type($result), type($elements))
  }];
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType,
                   "::mlir::ValueRange":$elements), [{
      $_state.addTypes(resultType);
      $_state.addOperands(elements);
    }]>
  ];
}

def LIT_RefPackExtractOp : LIT_Op<"ref.pack.extract", [
    Pure, InferTypeOpAdaptor]> {
  let summary = "The reference to one element of a reference pack";
  let description = [{
    The index may be a parameter expression: the element type is then the
    symbolic access into the pack's element list.
  }];
  let arguments = (ins LIT_RefPackTypeConstraint:$pack,
                       LIT_PackIndexProp:$index);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = [{
    $pack `[` custom<IndexParamValue>($index) `]` attr-dict `:` type($pack)
  }];
  let hasVerifier = 1;
}

def LIT_RefPackFromPointerPackOp : LIT_Op<"ref.pack.from_pointer_pack", [
    Pure]> {
  let summary = "Views a struct of pointers as a reference pack";
  let arguments = (ins LIT_PointerPackType:$pack);
  let results = (outs LIT_RefPackTypeConstraint:$result);
  let assemblyFormat = "$pack attr-dict `:` type($pack) `->` type($result)";
  let hasVerifier = 1;
}

def LIT_MemcpyOp : LIT_Op<"memcpy", [
    PredOpTrait<"all of {src, dst} have same element types",
                CPred<"::llvm::cast<::Q::BROX::LIT::RefType>($src.getType())"
                      ".getElementType() == "
                      "::llvm::cast<::Q::BROX::LIT::RefType>($dst.getType())"
                      ".getElementType()">>]> {
  let summary = "Copies the value behind one reference into another";
  let description = [{
    A bit copy, for values whose type is trivially copyable: no copy method
    runs. Origins, mutabilities and address spaces may differ; the element
    types are the same type.
  }];
  let arguments = (ins LIT_RefTypeConstraint:$src,
                       LIT_RefTypeConstraint:$dst);
  let assemblyFormat = "$src `,` $dst attr-dict `:` type($src) `->` type($dst)";
}

def LIT_MaterializeIntoOp : LIT_Op<"materialize_into", [
    PredOpTrait<"reference element type",
                CPred<"::llvm::cast<::Q::BROX::LIT::RefType>($dest.getType())"
                      ".getElementType() == $value.getType()">>]> {
  let summary = "Stores a compile-time constant behind a reference";
  let arguments = (ins TypedAttrInterface:$value,
                       LIT_RefTypeConstraint:$dest);
  let assemblyFormat = "$dest `[` $value `]` attr-dict `:` type($dest)";
}

#endif // DIALECT_LIT_IR_LITPACKOPS_TD
