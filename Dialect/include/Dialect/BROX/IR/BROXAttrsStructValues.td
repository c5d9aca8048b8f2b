//===- BROXAttrsStructValues.td - Struct and variant values *- tablegen -*-===//
//
// Struct and variant values of the core dialect: struct fields, struct values,
// field extraction and variants. Each kind carries its number in the order of
// registration; BROXAttrs.td includes the families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSSTRUCTVALUES_TD
#define DIALECT_BROX_IR_BROXATTRSSTRUCTVALUES_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 56
def BROX_StructDefFieldAttr : BROX_Attr<"StructDefField", "struct_def.field"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"TypedAttr", "">:$typeValue);
  // `<"name" : value>` with the value in full (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 57
def BROX_StructAttr : BROX_Attr<"Struct", "struct", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$elements,
      AttributeSelfTypeParameter<"", "StructType">:$type);
  // `<v1, v2>`, each value read against its element type; the struct type
  // after it is required (BROXAttrsStructValues.cpp).
  let hasCustomAssemblyFormat = 1;
  // One value of the very element type per field (BROXAttrsStructValues.cpp).
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values,
        "StructType":$type), [{
      return $_get(type.getContext(), values, type);
    }]>,
    // The struct of the values' own types; `values` must not be empty.
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values), [{}]>,
  ];
  let extraClassDeclaration = [{
    ::llvm::ArrayRef<::mlir::TypedAttr> getValues() const {
      return getElements();
    }
  }];
}

// 58
def BROX_StructExtractAttr : BROX_Attr<"StructExtract", "struct.extract", [TypedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$structValue,
      AttrParameter<"TypedAttr", "">:$fieldNo,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // `<value, field>`: the struct value with its type before it, the field
  // number as an index value; the none type when none is written
  // (BROXAttrsSymbols.cpp).
  let hasCustomAssemblyFormat = 1;
  // The extraction of a known field is that field (BROXAttrsValues.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "TypedAttr":$structValue,
      "TypedAttr":$fieldNo, "Type":$type), [{}], "::mlir::TypedAttr">,
    // Field `fieldNo` of a value of a resolved struct type.
    AttrBuilderWithInferredContext<(ins "TypedAttr":$structValue,
      "unsigned":$fieldNo), [{}], "::mlir::TypedAttr">];
  // A constant field number lies within a resolved struct's fields
  // (BROXAttrsValues.cpp).
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The attribute as stored, without folding; null when the parts are
    /// invalid (damaged bytecode).
    static StructExtractAttr getFromBytecode(::mlir::TypedAttr structValue,
        ::mlir::TypedAttr fieldNo, ::mlir::Type type);
  }];
}

// 59
def BROX_VariantAttr : BROX_Attr<"Variant", "variant", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$value,
      AttrParameter<"unsigned", "">:$index,
      AttributeSelfTypeParameter<"", "VariantType">:$type);
  // `<:T value, index>`; the variant type after it is required
  // (BROXAttrsStructValues.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value,
        "unsigned":$index, "VariantType":$type), [{
      return $_get(type.getContext(), value, index, type);
    }]>,
  ];
  // An alternative in range, of the very alternative type
  // (BROXAttrsStructValues.cpp).
  let genVerifyDecl = 1;
}

#endif // DIALECT_BROX_IR_BROXATTRSSTRUCTVALUES_TD
