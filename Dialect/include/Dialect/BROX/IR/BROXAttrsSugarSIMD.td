//===- BROXAttrsSugarSIMD.td - Sugar and SIMD values -------*- tablegen -*-===//
//
// Sugar and SIMD values of the core dialect: named sugar over types and values,
// casts from and to builtin attributes, and SIMD values and splats. Each kind
// carries its number in the order of registration; BROXAttrs.td includes the
// families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSSUGARSIMD_TD
#define DIALECT_BROX_IR_BROXATTRSSUGARSIMD_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 81
def BROX_SugarAttr : BROX_Attr<"Sugar", "sugar", [TypedAttrInterface, OpAsmAttrInterface]> {
  let parameters = (ins AttrParameter<"SugarKind", "">:$kind,
      OptionalParameter<"StringAttr">:$memberName,
      AttrParameter<"TypedAttr", "">:$sugared,
      AttrParameter<"TypedAttr", "">:$expanded,
      AttrParameter<"TypedAttr", "">:$canonical);
  // ` kind[, "member"], T, sugared, expanded` in the shared value syntax;
  // the canonical form is computed, never written (BROXAttrsSugar.cpp).
  let hasCustomAssemblyFormat = 1;
  // Sugar that its value's kind makes pointless is not made; the canonical
  // form is always computed from the expansion (BROXAttrsSugar.cpp).
  let skipDefaultBuilders = 1;
  let genVerifyDecl = 1;
  let builders = [AttrBuilder<(ins "SugarKind":$kind, "StringAttr":$memberName,
      "TypedAttr":$sugared, "TypedAttr":$expanded, "TypedAttr":$canonical),
      [{}], "::mlir::TypedAttr">,
    // The rebuild after a replacement of sub-elements: null when the new
    // parts do not verify.
    AttrBuilderWithInferredContext<(ins "SugarKind":$kind,
      "StringAttr":$memberName, "TypedAttr":$sugared, "TypedAttr":$expanded,
      "TypedAttr":$canonical), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;

    /// The sugar naming `value` as the member `memberName` of `aggregate`.
    static ::mlir::TypedAttr getMemberAlias(::mlir::Type aggregate,
                                            StringAttr memberName,
                                            TypedAttr value);
    /// The sugar naming `expanded` by the alias `sugared`.
    static ::mlir::TypedAttr getAlias(TypedAttr sugared, TypedAttr expanded);
    /// The builtin type that the member alias's aggregate value denotes.
    ::mlir::Type getMemberAliasType() const;
    /// The printer's alias of an alias named by a parameter reference.
    ::mlir::OpAsmAliasResult getAlias(::llvm::raw_ostream &os) const;

    /// `value` without its sugar, or only without its alias sugar.
    static TypedAttr strip(TypedAttr value, bool aliasesOnly = false);
    static ::mlir::Attribute strip(::mlir::Attribute value,
                                   bool aliasesOnly = false);
    /// `type` without its top-level sugar.
    static ::mlir::Type strip(::mlir::Type type, bool aliasesOnly = false);
    /// Whether `type` is a parameter type holding sugar.
    static bool hasTopLevelSugar(::mlir::Type type);

  private:
    /// The uniqued sugar of exactly these fields.
    static SugarAttr getUniqued(SugarKind kind, StringAttr memberName,
                                TypedAttr sugared, TypedAttr expanded,
                                TypedAttr canonical);
  public:
  }];
  // The storage is known only where the generated classes are defined.
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(SugarKind kind, StringAttr memberName,
                                    TypedAttr sugared, TypedAttr expanded,
                                    TypedAttr canonical) {
      return Base::get(sugared.getContext(), kind, memberName, sugared,
                       expanded, canonical);
    }
  }];
}

// 82
def BROX_CastFromBuiltinAttr : BROX_Attr<"CastFromBuiltin", "cast_from_builtin", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$arg,
      AttributeSelfTypeParameter<"", "SIMDType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // A constant argument folds and the cast moves into arithmetic and
  // conditional expressions (BROXAttrsCasts.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "TypedAttr":$arg, "SIMDType":$type), [{}],
      "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg, "SIMDType":$type),
      [{}], "::mlir::TypedAttr">,
    // To the SIMD type equivalent to the argument's type; null when none.
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg), [{}],
      "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// The SIMD type equivalent to the argument's builtin type, or null.
    static SIMDType getInferredResultType(TypedAttr arg);

    /// The uniqued cast of exactly these fields, which must verify.
    static CastFromBuiltinAttr getUniqued(TypedAttr arg, SIMDType type);

    /// Sub-element replacement rebuilds through the folding builder; new
    /// parts that do not verify give no attribute.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    static ::mlir::TypedAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(TypedAttr arg, SIMDType type) {
      return ::mlir::detail::AttributeUniquer::get<$cppClass>(
          type.getContext(), arg, type);
    }
  }];
}

// 83
def BROX_CastToBuiltinAttr : BROX_Attr<"CastToBuiltin", "cast_to_builtin", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$arg,
      AttributeSelfTypeParameter<"", "Type">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // As for the cast from a builtin type (BROXAttrsCasts.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "TypedAttr":$arg, "Type":$type), [{}],
      "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg, "Type":$type),
      [{}], "::mlir::TypedAttr">,
    // To the builtin type equivalent to the argument's SIMD type; null when
    // none.
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg), [{}],
      "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// The builtin scalar or rank-1 vector type equivalent to the argument's
    /// resolved SIMD type, or null.
    static Type getInferredResultType(TypedAttr arg);

    /// The uniqued cast of exactly these fields, which must verify.
    static CastToBuiltinAttr getUniqued(TypedAttr arg, Type type);

    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    static ::mlir::TypedAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(TypedAttr arg, Type type) {
      return ::mlir::detail::AttributeUniquer::get<$cppClass>(
          type.getContext(), arg, type);
    }
  }];
}

// 84
def BROX_SIMDAttr : BROX_Attr<"SIMD", "simd", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins BROX_OwnedDTypeValuesParameter:$values,
      AttributeSelfTypeParameter<"", "SIMDType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genStorageClass = 0;
  let genVerifyDecl = 1;
  let builders = [
    // Null when the values do not fit the type, so that a substitution that
    // breaks a constant fails instead of stopping the process.
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<DTypeValue>":$values,
        "SIMDType":$type), [{
      if (!fitsType(values, type))
        return {};
      return $_get(type.getContext(), values, type);
    }]>,
    // A one-element constant.
    AttrBuilderWithInferredContext<(ins "const DTypeValue &":$value,
        "SIMDType":$type), [{
      return $_get(type.getContext(), ::llvm::ArrayRef<DTypeValue>(value),
                   type);
    }]>,
    // A one-element constant of the type's dtype holding `value`.
    AttrBuilderWithInferredContext<(ins "uint64_t":$value, "SIMDType":$type)>
  ];
  let extraClassDeclaration = [{
    /// The all-zero constant of `type`; null for an unresolved or too wide
    /// type and for index-like dtypes, whose width depends on the target.
    static SIMDAttr getZeroValue(SIMDType type);
    /// The scalar bool constant.
    static SIMDAttr getScalarBool(::mlir::MLIRContext *context, bool value);
    /// The value of a scalar bool constant.
    bool getAsBool() const;
    /// Whether `values` pass the verifier against `type`.
    static bool fitsType(::llvm::ArrayRef<DTypeValue> values, SIMDType type);
  }];
}

// 85
def BROX_SIMDSplatAttr : BROX_Attr<"SIMDSplat", "simd_splat", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$arg,
      AttributeSelfTypeParameter<"", "SIMDType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // The splat of a constant folds into a constant (BROXAttrsSIMD.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "TypedAttr":$arg, "SIMDType":$type), [{}],
      "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$arg, "SIMDType":$type),
      [{}], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
  private:
    static SIMDSplatAttr getUniqued(TypedAttr arg, SIMDType type);
  public:
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(TypedAttr arg, SIMDType type) {
      return Base::get(type.getContext(), arg, type);
    }
  }];
}

#endif // DIALECT_BROX_IR_BROXATTRSSUGARSIMD_TD
