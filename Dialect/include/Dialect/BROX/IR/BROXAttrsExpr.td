//===- BROXAttrsExpr.td - Parameter expressions ------------*- tablegen -*-===//
//
// Parameter expressions of the core dialect: the compile-time defines,
// parameter operators, identity tests and constants folded by an MLIR
// operation. Each kind carries its number in the order of registration;
// BROXAttrs.td includes the families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSEXPR_TD
#define DIALECT_BROX_IR_BROXATTRSEXPR_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 60
def BROX_EnvAttr : BROX_Attr<"Env", "env"> {
  let parameters = (ins AttrParameter<"DictionaryAttr", "">:$values);
  let assemblyFormat = "`<` $values `>`";
  // Values are index integers, strings or units (BROXAttrsExprEnv.cpp).
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// The environment of -D defines, each "NAME" or "NAME=VALUE", in the
    /// order given; a repeated name is an error (BROXAttrsEnv.cpp).
    static ::Q::ErrorOr<EnvAttr>
    parseDefines(::mlir::MLIRContext *context,
                 ::llvm::ArrayRef<std::string> defines);
    /// This environment with every entry of `other` put in, replacing the
    /// entry of the same name.
    EnvAttr extend(EnvAttr other) const;
    /// The define `name` as a value of `type`: index, `!brox.string`, or
    /// i1 for whether it is defined at all.
    ::Q::ErrorOr<::mlir::TypedAttr> queryValue(::llvm::StringRef name,
                                               ::mlir::Type type) const;
  }];
}

// 61
def BROX_ParamOperatorAttr : BROX_Attr<"ParamOperator", "param.expr", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan", "validateForElaborator"]>, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttrParameter<"POC", "">:$opcode,
      BROX_ArrayParameter<"TypedAttr">:$operands,
      AttributeSelfTypeParameter<"", "Type">:$type);
  // "<keyword, a, b>" (BROXAttrsExpr.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // No expression is uniqued as written: every builder simplifies through
  // `getParamOperator` and may return a constant, an operand or a cast
  // (BROXAttrsExpr.cpp).
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilder<(ins "POC":$opcode, "::llvm::ArrayRef<TypedAttr>":$operands,
        "Type":$type), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "POC":$opcode,
        "::llvm::ArrayRef<TypedAttr>":$operands, "Type":$type), [{}],
        "::mlir::TypedAttr">,
    // The result type inferred from the operands.
    AttrBuilderWithInferredContext<(ins "POC":$opcode,
        "::llvm::ArrayRef<TypedAttr>":$operands), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "POC":$opcode, "TypedAttr":$lhs,
        "TypedAttr":$rhs), [{}], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// `-x`: the product of x and minus one of its type.
    static ::mlir::TypedAttr getNeg(TypedAttr x);
    /// `a - b`: the sum of a and the negation of b.
    static ::mlir::TypedAttr getSub(TypedAttr a, TypedAttr b);
    /// The logical not of a boolean value: its xor with true.
    static ::mlir::TypedAttr getNot(TypedAttr x);
    /// The operand of a "rebind" expression, else `value` unchanged.
    static ::mlir::TypedAttr stripRebind(TypedAttr value);

    /// The uniqued expression of exactly these fields, which must verify.
    static ParamOperatorAttr getUniqued(::mlir::MLIRContext *context,
                                        POC opcode,
                                        ::llvm::ArrayRef<TypedAttr> operands,
                                        Type type);

    /// Sub-element replacement rebuilds through the simplifying builder, so
    /// a substitution that makes operands constant folds the expression; new
    /// parts that do not verify give no attribute.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<ParamOperatorAttr>(instance), attrs,
                       types);
      };
    }
    static ::mlir::TypedAttr rebuild(ParamOperatorAttr expr,
                                     ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                     ::llvm::ArrayRef<::mlir::Type> types);
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(::mlir::MLIRContext *context, POC opcode,
                                    ::llvm::ArrayRef<TypedAttr> operands,
                                    Type type) {
      // The construction verifies before it uniques; MLIR's checked paths
      // would verify a second time.
      return ::mlir::detail::AttributeUniquer::get<$cppClass>(
          context, opcode, operands, type);
    }
  }];
}

// 62
def BROX_ParamIdenticalAttr : BROX_Attr<"ParamIdentical", "param.identical", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["validateForElaborator"]>, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$operands);
  // "<a, b>": the operands without brackets (BROXAttrsIdentity.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // Built only decided as far as it can be: a test whose answer is known is
  // the constant true or false; the survivors are sorted and one per class
  // of operands not proven equal (BROXAttrsIdentity.cpp). The same builder
  // is the rebuild after a replacement of sub-elements.
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<TypedAttr>":$operands),
      [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "TypedAttr":$lhs, "TypedAttr":$rhs),
      [{}], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;

  private:
    static ParamIdenticalAttr getUniqued(::mlir::MLIRContext *context,
                                         ::llvm::ArrayRef<TypedAttr> operands);
  public:
  }];
  let extraClassDefinition = [{
    $cppClass $cppClass::getUniqued(::mlir::MLIRContext *context,
                                    ::llvm::ArrayRef<TypedAttr> operands) {
      return Base::get(context, operands);
    }
  }];
}

// 63
def BROX_MLIROpAttr : BROX_Attr<"MLIROp", "param.mlir_op", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"DictionaryAttr", "">:$attrs,
      AttributeSelfTypeParameter<"", "FuncTypeGeneratorType">:$type);
  let assemblyFormat = "`<` $name `,` $attrs `>`";
  // A concrete signature with one result (BROXAttrsIdentity.cpp).
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    /// A replacement that breaks the signature's rules gives no attribute
    /// (BROXAttrsSymbols.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type> types) -> ::mlir::Attribute {
        return rebuild(attrs, types);
      };
    }
    static MLIROpAttr rebuild(::llvm::ArrayRef<::mlir::Attribute> attrs,
                              ::llvm::ArrayRef<::mlir::Type> types);
  }];
}

#endif // DIALECT_BROX_IR_BROXATTRSEXPR_TD
