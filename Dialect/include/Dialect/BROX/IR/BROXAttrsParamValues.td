//===- BROXAttrsParamValues.td - Parameter values ----------*- tablegen -*-===//
//
// Parameter values of the core dialect: the unknown, singleton, unbound and
// none values, references to declared parameters by name and by index, and type
// values. Each kind carries its number in the order of registration;
// BROXAttrs.td includes the families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSPARAMVALUES_TD
#define DIALECT_BROX_IR_BROXATTRSPARAMVALUES_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 14
def BROX_UnknownAttr : BROX_Attr<"Unknown", "unknown", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type);
  // No body; without a written type the value is of type none
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

// 15
def BROX_SingletonAttr : BROX_Attr<"Singleton", "singleton", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type);
  // No body; without a written type the value is of type none
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

// 16
def BROX_UnboundAttr : BROX_Attr<"Unbound", "unbound", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type);
  // No body; without a written type the value is of type none
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

// 17
def BROX_NoneAttr : BROX_Attr<"None", "none", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  // No body; the type is always the core none type.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

// 18
def BROX_ParamDeclRefAttr : BROX_Attr<"ParamDeclRef", "param.decl.ref", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan"]>]> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // '<' name '>'; without a written type the reference is of type none
  // (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(name.getContext(), name, type);
    }]>,
    AttrBuilderWithInferredContext<(ins "::llvm::StringRef":$name, "Type":$type), [{
      return $_get(type.getContext(), StringAttr::get(type.getContext(), name), type);
    }]>,
    AttrBuilderWithInferredContext<(ins "ParamDeclAttr":$decl), [{
      return $_get(decl.getContext(), decl.getName(), decl.getType());
    }]>
  ];
}

// 19
def BROX_ParamIndexRefAttr : BROX_Attr<"ParamIndexRef", "param.index.ref", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan"]>]> {
  let parameters = (ins AttrParameter<"size_t", "">:$depth,
      AttrParameter<"size_t", "">:$index,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // '<' depth ", " index '>'; without a written type the reference is of
  // type none (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "size_t":$depth, "size_t":$index, "Type":$type), [{
      return $_get(type.getContext(), depth, index, type);
    }]>,
    AttrBuilderWithInferredContext<(ins "size_t":$index, "Type":$type), [{
      return $_get(type.getContext(), size_t(0), index, type);
    }]>
  ];
}

// 20
def BROX_TypeParamAttr : BROX_Attr<"TypeParam", "type", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"Type", "">:$typeValue,
      AttrParameter<"Type", "">:$mlirType,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // '<' the type, then ", " and the representation when it differs '>', in
  // the short type syntax; read through the folding builder
  // (BROXAttrsTypeRelations.cpp).
  let hasCustomAssemblyFormat = 1;
  // A type value that only wraps a parameter value is that value
  // (BROXSubElements.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "Type":$typeValue,
      "Type":$mlirType, "Type":$type), [{}], "::mlir::TypedAttr">,
    // A type value represented by itself.
    AttrBuilderWithInferredContext<(ins "Type":$typeValue, "Type":$type), [{
      return get(typeValue, typeValue, type);
    }], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    /// Whether the representation type is the type value itself.
    bool hasIdenticalRepresentation() const {
      return getMlirType() == getTypeValue();
    }
    /// The attribute of exactly these fields, without folding; null when
    /// they are invalid (damaged bytecode).
    static TypeParamAttr getFromBytecode(::mlir::Type typeValue,
        ::mlir::Type mlirType, ::mlir::Type type);
  }];
}

#endif // DIALECT_BROX_IR_BROXATTRSPARAMVALUES_TD
