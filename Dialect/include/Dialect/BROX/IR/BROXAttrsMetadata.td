//===- BROXAttrsMetadata.td - Constraints and metadata -----*- tablegen -*-===//
//
// Constraints and metadata of the core dialect: constraints, parameter and
// function metadata, parameter lists of generators and the LLVM bitcode
// libraries to link. Each kind carries its number in the order of registration;
// BROXAttrs.td includes the families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSMETADATA_TD
#define DIALECT_BROX_IR_BROXATTRSMETADATA_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 75
def BROX_ConstraintAttr : BROX_Attr<"Constraint", "constraint"> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$proposition,
      AttrParameter<"LocationAttr", "">:$loc,
      OptionalParameter<"StringAttr">:$message);
  let assemblyFormat = "`<` custom<ScalarBoolParamValue>($proposition) `,` $loc (`,` $message^)? `>`";
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "TypedAttr":$proposition,
                                        "LocationAttr":$loc,
                                        "StringAttr":$message), [{
      return $_get(proposition.getContext(), proposition, loc, message);
    }]>
  ];
}

// 76
def BROX_PogMetadataAttr : BROX_Attr<"PogMetadata", "pog_metadata"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"PassingKind", "">:$passingKind,
      AttrParameter<"VariadicKind", "">:$variadic,
      OptionalParameter<"TypedAttr">:$defaultValue);
  let assemblyFormat = "`<` $name `,` $passingKind `,` $variadic (`,` `default` custom<ColonTypeParamValue>($defaultValue)^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name,
                                        "PassingKind":$passingKind,
                                        "VariadicKind":$variadic,
                                        "TypedAttr":$defaultValue), [{
      return $_get(name.getContext(), name, passingKind, variadic,
                   defaultValue);
    }]>,
    AttrBuilder<(ins), [{
      return $_get($_ctxt, StringAttr::get($_ctxt), PassingKind::pos_or_kw,
                   VariadicKind::not_vararg, TypedAttr());
    }]>
  ];
}

// 77
def BROX_FnMetadataAttr : BROX_Attr<"FnMetadata", "fn_metadata", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins ArrayRefParameter<"::Q::BROX::ArgConvention">:$argConventions,
      AttrParameter<"FnEffects", "">:$fnEffects,
      OptionalParameter<"FnMetadataAttrInterface">:$metadata);
  // `<[conventions], "effects"[, metadata]>` (BROXAttrsMetadata.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
    FnMetadataAttr getWithFnEffects(FnEffects effects) const;
    FnMetadataAttr getWithMetadata(FnMetadataAttrInterface metadata) const;
  }];
}

// 78
def BROX_PogListAttr : BROX_Attr<"PogList", "pog_list"> {
  let parameters = (ins BROX_ArrayParameter<"PogMetadataAttr">:$pogs,
      BROX_ArrayParameter<"ConstraintAttr">:$bodyConstraints,
      AttrParameter<"::Q::BROX::ArgConvention", "">:$origVariadicConvention);
  // `<[entries] {constraints}, convention>`, the last two only when given
  // (BROXAttrsSignature.cpp).
  let hasCustomAssemblyFormat = 1;
  // The builders, queries, verifier and specialization are in
  // BROXAttrsPogList.cpp.
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins), [{
      return $_get($_ctxt, ::llvm::ArrayRef<PogMetadataAttr>(),
                   ::llvm::ArrayRef<ConstraintAttr>(),
                   ArgConvention::byref_error);
    }]>,
    AttrBuilder<(ins "size_t":$count), [{}]>,
    AttrBuilder<(ins "size_t":$count,
        "::llvm::ArrayRef<ConstraintAttr>":$bodyConstraints), [{}]>,
    AttrBuilder<(ins "::llvm::ArrayRef<PogMetadataAttr>":$pogs), [{}]>,
    AttrBuilder<(ins "::llvm::ArrayRef<StringAttr>":$names,
        "::llvm::ArrayRef<PassingKind>":$passingKinds), [{}]>,
    AttrBuilder<(ins "::llvm::ArrayRef<StringAttr>":$names,
        "::llvm::ArrayRef<PassingKind>":$passingKinds,
        "::llvm::ArrayRef<VariadicKind>":$variadicKinds,
        "::llvm::ArrayRef<TypedAttr>":$defaults,
        "std::optional<::Q::BROX::ArgConvention>":$variadicConvention,
        "::llvm::ArrayRef<ConstraintAttr>":$bodyConstraints), [{}]>
  ];
  let extraClassDeclaration = [{
    /// One entry per name: names and passing kinds are parallel; variadic
    /// kinds and defaults are each empty or parallel too.
    static ::llvm::SmallVector<PogMetadataAttr>
    toPogs(::mlir::MLIRContext *context, ::llvm::ArrayRef<StringAttr> names,
           ::llvm::ArrayRef<PassingKind> passingKinds,
           ::llvm::ArrayRef<VariadicKind> variadicKinds,
           ::llvm::ArrayRef<TypedAttr> defaults);
    /// These entries with this list's constraints and convention.
    PogListAttr cloneWith(::llvm::ArrayRef<PogMetadataAttr> pogs) const;

    /// Per-entry queries; an empty list answers for every index as for an
    /// unnamed, positional-only, non-variadic entry without default.
    StringAttr getName(size_t index) const;
    PassingKind getPassingKind(size_t index) const;
    VariadicKind getVariadicKind(size_t index) const;
    bool isAnyVarArg(size_t index) const;
    bool isPosVarArg(size_t index) const;
    bool isPack(size_t index) const;
    bool isKwVarArg(size_t index) const;
    TypedAttr getDefault(size_t index) const;
    bool hasAnyVarArg() const;

    /// The list of a generator whose entries marked in `boundMask` are
    /// bound: those are dropped, the rest rewritten with `evaluator`, and
    /// the constraints marked in `dischargedMask` dropped. Null when a
    /// rewrite fails or the discharge mask does not fit the constraints.
    PogListAttr getSpecializedMetadata(
        ::Q::BROX::ParameterEvaluator &evaluator,
        const ::llvm::BitVector &boundMask,
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        const ::llvm::BitVector &dischargedMask) const;
    /// New "inferred" entries for `names` in front of this list's.
    PogListAttr prependAsInferredParams(
        ::llvm::ArrayRef<StringAttr> names,
        ::llvm::ArrayRef<TypedAttr> defaults,
        ::llvm::ArrayRef<ConstraintAttr> constraints) const;
    PogListAttr prependContextualParamsFromOps(
        ::llvm::ArrayRef<StringAttr> names,
        ::llvm::ArrayRef<::mlir::Operation *> ops) const;

    /// Writes `generator`, whose list this is, with its signature.
    void printGenerator(::mlir::AsmPrinter &printer,
                        ::Q::BROX::GeneratorType generator) const;
  }];
}

// 79
def BROX_LLVMBitcodeLibAttr : BROX_Attr<"LLVMBitcodeLib", "llvm.bitcode.lib"> {
  let parameters = (ins AttrParameter<"BoolAttr", "">:$used,
      BROX_FullAttrParameter<"Attribute">:$library);
  let assemblyFormat = "`<` `used` `=` $used `,` `library` `=` $library `>`";
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "bool":$used, "Attribute":$library), [{
      return $_get(library.getContext(),
                   BoolAttr::get(library.getContext(), used), library);
    }]>,
    AttrBuilderWithInferredContext<(ins "BoolAttr":$used, "Attribute":$library), [{
      return $_get(library.getContext(), used, library);
    }]>
  ];
  let extraClassDeclaration = [{
    /// A replacement that breaks the invariants gives no attribute
    /// (BROXAttrsLinkage.cpp).
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return rebuild(::llvm::cast<LLVMBitcodeLibAttr>(instance), attrs);
      };
    }
    static LLVMBitcodeLibAttr rebuild(LLVMBitcodeLibAttr instance,
                      ::llvm::ArrayRef<::mlir::Attribute> attrs);
  }];
}

// 80
def BROX_LLVMBitcodeLibArrayAttr : BROX_Attr<"LLVMBitcodeLibArray", "llvm.bitcode.libs"> {
  let parameters = (ins BROX_ArrayParameter<"LLVMBitcodeLibAttr">:$value);
  // `[` the libraries `]` right after the mnemonic (BROXAttrsSignature.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Replaces `out` with one (used, library) pair per library, in order.
    void externalize(
        ::llvm::SmallVectorImpl<std::pair<bool, ::mlir::Attribute>> &out) const;
  }];
}

#endif // DIALECT_BROX_IR_BROXATTRSMETADATA_TD
