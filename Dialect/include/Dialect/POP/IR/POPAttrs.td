//===- POPAttrs.td - Attributes of pop ---------------------*- tablegen -*-===//
//
// The attributes of the dialect in registration order: the nine
// enumerations, then the compile-time values. Every expression attribute is
// built through a folding builder that answers the computed constant when
// its operands are constants, so an expression that exists stands for a
// value not known yet; the builders are written by hand (POPAttrs*.cpp).
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPATTRS_TD
#define DIALECT_POP_IR_POPATTRS_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/POP/IR/POPBase.td"
include "Dialect/POP/IR/POPEnums.td"

//===----------------------------------------------------------------------===//
// Enumerations
//===----------------------------------------------------------------------===//

def POP_FastmathFlagsAttr
    : EnumAttr<POP_Dialect, POP_FastmathFlags, "fmf">;
def POP_GlobalAllocAddressSpaceAttr
    : EnumAttr<POP_Dialect, POP_GlobalAllocAddressSpace,
               "global_alloc_addr_space">;
def POP_AtomicOrderingAttr
    : EnumAttr<POP_Dialect, POP_AtomicOrdering, "atomic_ordering">;
def POP_AtomicBinOpAttr : EnumAttr<POP_Dialect, POP_AtomicBinOp, "bin_op">;
def POP_IntLiteralBinKindAttr
    : EnumAttr<POP_Dialect, POP_IntLiteralBinKind, "int_literal.bin_kind">;
def POP_IntLiteralCmpPredAttr
    : EnumAttr<POP_Dialect, POP_IntLiteralCmpPred, "int_literal.cmp_pred">;
def POP_FloatLiteralSpecialValuesAttr
    : EnumAttr<POP_Dialect, POP_FloatLiteralSpecialValues,
               "float_literal.special_values">;
def POP_FloatLiteralBinKindAttr
    : EnumAttr<POP_Dialect, POP_FloatLiteralBinKind, "float_literal.bin_kind">;
def POP_FloatLiteralCmpPredAttr
    : EnumAttr<POP_Dialect, POP_FloatLiteralCmpPred, "float_literal.cmp_pred">;

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

def POP_IPIntParameter : AttrParameter<"::Q::IPInt", "an exact integer">;
def POP_OptionalRationalParameter
    : AttrParameter<"std::optional<::Q::IPRational>", "an exact rational">;

// An expression attribute: typed, a parameter value, rebuilt through its
// folding builder when its sub-elements are replaced.
class POP_ExprAttr<string name, string attrMnemonic,
                   list<string> parameterMethods = [],
                   list<Trait> extraTraits = []>
    : POP_Attr<name, attrMnemonic, !listconcat([TypedAttrInterface,
          DeclareAttrInterfaceMethods<BROX_ParameterAttr, parameterMethods>],
          extraTraits)> {
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  code exprClassDeclaration = [{
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    /// The value of the replaced sub-elements, through the folding builder;
    /// null when they do not fit the builder.
    static ::mlir::TypedAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 10
def POP_UnionAttr : POP_Attr<"Union", "union", [TypedAttrInterface]> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$value,
      AttributeSelfTypeParameter<"", "UnionType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value,
                                        "UnionType":$type), [{
      return $_get(type.getContext(), value, type);
    }]>
  ];
  // A replacement that breaks the invariant keeps the original.
  let extraClassDeclaration = [{
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto self, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<UnionAttr>(self), attrs, types);
      };
    }
    static ::mlir::Attribute rebuild(UnionAttr self,
                                     ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 11
def POP_ArrayAttr : POP_Attr<"Array", "array", [TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins ArrayRefParameter<"::mlir::TypedAttr", "">:$values,
      AttributeSelfTypeParameter<"", "ArrayType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values, "ArrayType":$type), [{
      return $_get(type.getContext(), values, type);
    }]>
  ];
  let extraClassDeclaration = [{
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto self, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<ArrayAttr>(self), attrs, types);
      };
    }
    static ::mlir::Attribute rebuild(ArrayAttr self,
                                     ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

// 12
def POP_IntLiteralAttr : POP_Attr<"IntLiteral", "int_literal", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr,
                                ["isConstant", "isLessThan"]>]> {
  let parameters = (ins POP_IPIntParameter:$value);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

// 13
def POP_IntLiteralConvertAttr
    : POP_ExprAttr<"IntLiteralConvert", "int_literal_convert",
                   ["validateForElaborator"]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "::mlir::Type">:$type,
      AttrParameter<"::mlir::TypedAttr", "">:$input);
  let builders = [AttrBuilder<(ins "::mlir::Type":$type,
                                   "::mlir::TypedAttr":$input),
                              [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration;
}

// 14
def POP_IntLiteralBinAttr : POP_ExprAttr<"IntLiteralBin", "int_literal_bin",
                                         ["validateForElaborator"]> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$lhs,
      AttrParameter<"::mlir::TypedAttr", "">:$rhs,
      AttrParameter<"IntLiteralBinKindAttr", "">:$oper);
  let builders = [AttrBuilder<(ins "::mlir::TypedAttr":$lhs,
                                   "::mlir::TypedAttr":$rhs,
                                   "IntLiteralBinKindAttr":$oper),
                              [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 15
def POP_IntLiteralCmpAttr : POP_ExprAttr<"IntLiteralCmp", "int_literal_cmp"> {
  let parameters = (ins AttrParameter<"IntLiteralCmpPredAttr", "">:$pred,
      AttrParameter<"::mlir::TypedAttr", "">:$lhs,
      AttrParameter<"::mlir::TypedAttr", "">:$rhs);
  let builders = [AttrBuilder<(ins "IntLiteralCmpPredAttr":$pred,
                                   "::mlir::TypedAttr":$lhs,
                                   "::mlir::TypedAttr":$rhs),
                              [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 16
def POP_FloatLiteralAttr : POP_Attr<"FloatLiteral", "float_literal", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr,
                                ["isConstant", "isLessThan"]>]> {
  let parameters = (ins
      AttrParameter<"FloatLiteralSpecialValuesAttr", "">:$special,
      POP_OptionalRationalParameter:$rational);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // A rational given with a kind other than normal is dropped.
    AttrBuilder<(ins "FloatLiteralSpecialValuesAttr":$special,
                     "std::optional<::Q::IPRational>":$rational), [{
      if (special.getValue() != FloatLiteralSpecialValues::normal)
        rational = std::nullopt;
      return $_get($_ctxt, special, std::move(rational));
    }]>,
    AttrBuilder<(ins "FloatLiteralSpecialValues":$special), [{
      return get($_ctxt, FloatLiteralSpecialValuesAttr::get($_ctxt, special),
                 std::nullopt);
    }]>,
    AttrBuilder<(ins "const ::Q::IPRational &":$value), [{
      return $_get($_ctxt,
          FloatLiteralSpecialValuesAttr::get($_ctxt,
                                             FloatLiteralSpecialValues::normal),
          value);
    }]>
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    FloatLiteralSpecialValues getKind() const {
      return getSpecial().getValue();
    }
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto self, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        auto literal = ::llvm::cast<FloatLiteralAttr>(self);
        auto special = attrs.empty() ? FloatLiteralSpecialValuesAttr() :
            ::llvm::dyn_cast_or_null<FloatLiteralSpecialValuesAttr>(attrs[0]);
        if (!special)
          return literal;
        return get(literal.getContext(), special, literal.getRational());
      };
    }
  }];
}

// 17
def POP_FloatLiteralIsaAttr
    : POP_ExprAttr<"FloatLiteralIsa", "float_literal_isa"> {
  let parameters = (ins
      AttrParameter<"FloatLiteralSpecialValuesAttr", "">:$kind,
      AttrParameter<"::mlir::TypedAttr", "">:$input);
  let builders = [AttrBuilder<(ins "FloatLiteralSpecialValuesAttr":$kind,
                                   "::mlir::TypedAttr":$input),
                              [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 18
def POP_FloatLiteralConvertAttr
    : POP_ExprAttr<"FloatLiteralConvert", "float_literal_convert",
                   ["validateForElaborator"]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "::mlir::Type">:$type,
      AttrParameter<"::mlir::TypedAttr", "">:$input);
  let builders = [AttrBuilder<(ins "::mlir::Type":$type,
                                   "::mlir::TypedAttr":$input),
                              [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration;
}

// 19
def POP_IntToFloatLiteralAttr
    : POP_ExprAttr<"IntToFloatLiteral", "int_to_float_literal"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$input);
  let builders = [AttrBuilder<(ins "::mlir::TypedAttr":$input), [{}],
                              "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 20
def POP_FloatToIntLiteralAttr
    : POP_ExprAttr<"FloatToIntLiteral", "float_to_int_literal"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$input);
  let builders = [AttrBuilder<(ins "::mlir::TypedAttr":$input), [{}],
                              "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 21
def POP_FloatLiteralBinAttr
    : POP_ExprAttr<"FloatLiteralBin", "float_literal_bin"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$lhs,
      AttrParameter<"::mlir::TypedAttr", "">:$rhs,
      AttrParameter<"FloatLiteralBinKindAttr", "">:$oper);
  let builders = [AttrBuilder<(ins "::mlir::TypedAttr":$lhs,
                                   "::mlir::TypedAttr":$rhs,
                                   "FloatLiteralBinKindAttr":$oper),
                              [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 22
def POP_FloatLiteralCmpAttr
    : POP_ExprAttr<"FloatLiteralCmp", "float_literal_cmp"> {
  let parameters = (ins AttrParameter<"FloatLiteralCmpPredAttr", "">:$pred,
      AttrParameter<"::mlir::TypedAttr", "">:$lhs,
      AttrParameter<"::mlir::TypedAttr", "">:$rhs);
  let builders = [AttrBuilder<(ins "FloatLiteralCmpPredAttr":$pred,
                                   "::mlir::TypedAttr":$lhs,
                                   "::mlir::TypedAttr":$rhs),
                              [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 23
def POP_StringSizeAttr : POP_ExprAttr<"StringSize", "string_size"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$str);
  let genVerifyDecl = 1;
  let builders = [AttrBuilder<(ins "::mlir::TypedAttr":$str), [{}],
                              "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 24
def POP_StringConcatAttr : POP_ExprAttr<"StringConcat", "string_concat"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$lhs,
      AttrParameter<"::mlir::TypedAttr", "">:$rhs);
  let genVerifyDecl = 1;
  let builders = [AttrBuilder<(ins "::mlir::TypedAttr":$lhs,
                                   "::mlir::TypedAttr":$rhs), [{}],
                              "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 25
def POP_CastAttr : POP_ExprAttr<"Cast", "cast", [],
    [DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface>]> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$arg,
      AttributeSelfTypeParameter<"", "::mlir::Type">:$type);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$arg, "::mlir::Type":$type), [{}],
                "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$arg,
                                        "::mlir::Type":$type),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration;
}

// 26
def POP_DTypeToUI8Attr : POP_ExprAttr<"DTypeToUI8", "dtype_to_ui8"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$value);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$value), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value), [{}],
                                   "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 27
def POP_DTypeFromUI8Attr : POP_ExprAttr<"DTypeFromUI8", "dtype_from_ui8"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$value);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$value), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value), [{}],
                                   "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 28
def POP_SIMDNegAttr : POP_ExprAttr<"SIMDNeg", "simd_neg"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$operand);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$operand), [{}],
                  "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 29
def POP_SIMDFloorAttr : POP_ExprAttr<"SIMDFloor", "simd_floor"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$operand);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$operand), [{}],
                  "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 30
def POP_SIMDCeilAttr : POP_ExprAttr<"SIMDCeil", "simd_ceil"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$operand);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$operand), [{}],
                  "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 31
def POP_SIMDTruncAttr : POP_ExprAttr<"SIMDTrunc", "simd_trunc"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$operand);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$operand), [{}],
                  "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 32
def POP_SIMDAbsAttr : POP_ExprAttr<"SIMDAbs", "simd_abs", [],
    [DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface,
                                 ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$operand);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
    /// The checked builder with the context given, as the bytecode readers
    /// of other kinds call theirs.
    static ::mlir::TypedAttr
    getChecked(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
               ::mlir::MLIRContext *context, ::mlir::TypedAttr operand);
  }];
}

// 33
def POP_SIMDRoundAttr : POP_ExprAttr<"SIMDRound", "simd_round"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$operand);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$operand), [{}],
                  "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 34
def POP_SIMDSubAttr : POP_ExprAttr<"SIMDSub", "simd_sub"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$lhs,
      AttrParameter<"::mlir::TypedAttr", "">:$rhs);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$lhs, "::mlir::TypedAttr":$rhs), [{}],
                "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$lhs,
                                        "::mlir::TypedAttr":$rhs),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 35
def POP_SIMDShlAttr : POP_ExprAttr<"SIMDShl", "simd_shl", [],
    [DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface,
                                 ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$val,
      AttrParameter<"::mlir::TypedAttr", "">:$shft);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$val, "::mlir::TypedAttr":$shft), [{}],
                "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$val,
                                        "::mlir::TypedAttr":$shft),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 36
def POP_SIMDShrAttr : POP_ExprAttr<"SIMDShr", "simd_shr", [],
    [DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface,
                                 ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$val,
      AttrParameter<"::mlir::TypedAttr", "">:$shft);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$val, "::mlir::TypedAttr":$shft), [{}],
                "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$val,
                                        "::mlir::TypedAttr":$shft),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
  }];
}

// 37
def POP_SIMDReduceOrAttr : POP_ExprAttr<"SIMDReduceOr", "simd_reduce_or"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$vector,
      AttributeSelfTypeParameter<"", "::Q::BROX::SIMDType">:$type);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$vector, "::Q::BROX::SIMDType":$type),
                [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$vector,
                                        "::Q::BROX::SIMDType":$type),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration;
}

// 38
def POP_SIMDReduceAndAttr : POP_ExprAttr<"SIMDReduceAnd", "simd_reduce_and"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$vector,
      AttributeSelfTypeParameter<"", "::Q::BROX::SIMDType">:$type);
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "::mlir::TypedAttr":$vector, "::Q::BROX::SIMDType":$type),
                [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$vector,
                                        "::Q::BROX::SIMDType":$type),
                                   [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration;
}

// 39
def POP_VariadicToArrayAttr
    : POP_ExprAttr<"VariadicToArray", "variadic_to_array"> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$variadic);
  let genVerifyDecl = 1;
  let builders = [AttrBuilderWithInferredContext<(ins
                      "::mlir::TypedAttr":$variadic),
                  [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = exprClassDeclaration # [{
    ::mlir::Type getType() const;
    /// The element type of the operand's list type.
    ::mlir::Type getElementType() const;
  }];
}

#endif // DIALECT_POP_IR_POPATTRS_TD
