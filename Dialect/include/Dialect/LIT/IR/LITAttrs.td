//===- LITAttrs.td - Attributes of lit ---------------------*- tablegen -*-===//
//
// The attribute kinds of the dialect, in registration order: the dialect
// parser tries the mnemonics and the dialect printer tests the kinds in this
// order. Definitions keep the names the front end's messages use
// ("LIT_<Class>", a few without the prefix).
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITATTRS_TD
#define DIALECT_LIT_IR_LITATTRS_TD

include "Dialect/LIT/IR/LITBase.td"
include "Dialect/LIT/IR/LITEnums.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

//===----------------------------------------------------------------------===//
// Values other than origins
//===----------------------------------------------------------------------===//

def LIT_DenseResourceElementsArrayAttr
    : LIT_Attr<"DenseResourceElementsArray", "dense_resource_elements_array"> {
  let summary = "an ordered array of dense resource elements";
  let parameters = (ins
      ArrayRefParameter<"DenseResourceElementsAttr">:$value);
  let hasCustomAssemblyFormat = 1;
}

def LIT_SymbolAttr : LIT_Attr<"Symbol", "symbol"> {
  let summary = "a symbol reference of the dialect";
  let parameters = (ins "SymbolRefAttr":$value);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "SymbolRefAttr":$value), [{
      return $_get(value.getContext(), value);
    }]>
  ];
}

def LIT_FnMetaOriginDataAttr
    : LIT_Attr<"FnMetaOriginData", "fn_meta_origin_data", [
    DeclareAttrInterfaceMethods<BROX_FnMetadataAttrInterface,
                                ["verifyArgList"]>]> {
  let summary = "the origins a function type declares and captures";
  let description = [{
    The metadata of a core function type that makes it a lit one:
    `numImplicitOriginDecls` origin parameters of its own (named by
    `#lit.implicit.origin.ref` at depth 0), the origin set a closure
    captures (never null) and two flags of call emission.
  }];
  let parameters = (ins "size_t":$numImplicitOriginDecls,
                        "::mlir::TypedAttr":$captureOrigins,
                        "bool":$isNestedOriginsReadOnly,
                        "bool":$definesInteriorOrigins);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // A null capture value is the empty origin set.
    AttrBuilder<(ins "size_t":$numImplicitOriginDecls,
                     "::mlir::TypedAttr":$captureOrigins,
                     CArg<"bool", "false">:$isNestedOriginsReadOnly,
                     CArg<"bool", "false">:$definesInteriorOrigins)>
  ];
  let extraClassDeclaration = [{
    /// The metadata that also captures `origins` (an origin set value).
    FnMetaOriginDataAttr addCaptureOrigins(::mlir::TypedAttr origins) const;
  }];
}

//===----------------------------------------------------------------------===//
// Declaration metadata
//===----------------------------------------------------------------------===//

def LIT_DeprecationInfoAttr : LIT_Attr<"DeprecationInfo", "deprecation"> {
  let summary = "why a declaration is deprecated, and what replaces it";
  let parameters = (ins "StringAttr":$warning,
                        OptionalParameter<"StringAttr">:$replacement);
  let assemblyFormat = "`<` $warning (`,` $replacement^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$warning,
                                        "StringAttr":$replacement), [{
      return $_get(warning.getContext(), warning, replacement);
    }]>
  ];
}

def LIT_UnavailableInfoAttr : LIT_Attr<"UnavailableInfo", "unavailable"> {
  let summary = "why a declaration is unavailable, and what replaces it";
  let parameters = (ins "StringAttr":$reason,
                        OptionalParameter<"StringAttr">:$replacement);
  let assemblyFormat = "`<` $reason (`,` $replacement^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$reason,
                                        "StringAttr":$replacement), [{
      return $_get(reason.getContext(), reason, replacement);
    }]>
  ];
}

def LIT_DocStringAttr : LIT_Attr<"DocString", "doc.string"> {
  let summary = "a declaration's doc string and where it was written";
  let parameters = (ins "StringAttr":$string,
                        OptionalParameter<"FileLineColLoc">:$location);
  let assemblyFormat = "`<` $string (`,` $location^)? `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$string,
                                        "FileLineColLoc":$location), [{
      return $_get(string.getContext(), string, location);
    }]>
  ];
}

def LIT_ImportPathAttr : LIT_Attr<"ImportPath", "import_path"> {
  let summary = "the module path of an import";
  let description = [{
    `relativeLevel` counts the leading dots of a relative import (0 for an
    absolute path); `components` are the dotted names in order. A path is
    relative or has a component.
  }];
  let parameters = (ins "unsigned":$relativeLevel,
                        OptionalArrayRefParameter<"StringAttr">:$components);
  let assemblyFormat = "`<` $relativeLevel (`,` `[` $components^ `]`)? `>`";
  let genVerifyDecl = 1;
  let builders = [
    AttrBuilder<(ins "unsigned":$relativeLevel,
                     "::llvm::ArrayRef<::llvm::StringRef>":$names)>
  ];
}

// The message names the bare class: the front end's messages predate the
// prefix.
def UnboundMLIROperationAttr
    : LIT_Attr<"UnboundMLIROperation", "unbound_mlir_operation",
               [TypedAttrInterface]> {
  let summary = "an MLIR operation named in source but not built yet";
  let parameters = (ins "StringAttr":$name, "DictionaryAttr":$attrs);
  let assemblyFormat = "$name $attrs";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name,
                                        "DictionaryAttr":$attrs), [{
      return $_get(name.getContext(), name, attrs);
    }]>
  ];
  let extraClassDeclaration = [{
    /// A compile-time value without a type of its own.
    ::mlir::Type getType() const {
      return ::mlir::NoneType::get(getContext());
    }
  }];
}

//===----------------------------------------------------------------------===//
// Unpacked arguments, the ellipsis, modules
//===----------------------------------------------------------------------===//

def LIT_UnpackedAttr : LIT_Attr<"Unpacked", "unpacked", [TypedAttrInterface]> {
  let summary = "a value unpacked into a parameter list";
  let parameters = (ins "::mlir::TypedAttr":$value, "bool":$kwOnly,
                        AttributeSelfTypeParameter<"", "::mlir::Type">:$type);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value,
                                        "bool":$kwOnly, "::mlir::Type":$type), [{
      return $_get(type.getContext(), value, kwOnly, type);
    }]>
  ];
}

def LIT_EllipsisAttr : LIT_Attr<"Ellipsis", "ellipsis", [TypedAttrInterface]> {
  let summary = "the ellipsis value";
  let extraClassDeclaration = [{
    ::mlir::Type getType() const { return EllipsisType::get(getContext()); }
  }];
}

def LIT_ModuleAttr : LIT_Attr<"Module", "module", [TypedAttrInterface]> {
  let summary = "a module used as a value";
  let parameters = (ins
      AttributeSelfTypeParameter<"", "::Q::BROX::LIT::ModuleType">:$type);
  let assemblyFormat = "";
  let builders = [
    AttrBuilderWithInferredContext<(ins "ModuleType":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

def LIT_OriginTypeParameter
    : AttributeSelfTypeParameter<"", "::Q::BROX::LIT::OriginType">;

// The leaves: no body, the origin type follows.
class LIT_LeafOrigin<string name, string mnemonic, list<Trait> traits>
    : LIT_Attr<name, mnemonic, !listconcat([TypedAttrInterface], traits)> {
  let parameters = (ins LIT_OriginTypeParameter:$type);
  let assemblyFormat = "";
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::Type":$type), [{
      return $_get(type.getContext(), ::llvm::cast<OriginType>(type));
    }]>,
    AttrBuilder<(ins "bool":$isMutable), [{
      return $_get($_ctxt, OriginType::get($_ctxt, isMutable));
    }]>,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$isMutable), [{
      return $_get(isMutable.getContext(), OriginType::get(isMutable));
    }]>
  ];
}

def LIT_AnyOriginAttr : LIT_LeafOrigin<"AnyOrigin", "any.origin", []> {
  let summary = "the origin that may be anything";
}

def LIT_ComptimeOriginAttr : LIT_LeafOrigin<"ComptimeOrigin", "comptime.origin",
    [DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let summary = "the origin of compile-time values";
}

def LIT_StaticOriginAttr : LIT_Attr<"StaticOrigin", "static.origin", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let summary = "the origin of static data";
  let parameters = (ins LIT_OriginTypeParameter:$type);
  let assemblyFormat = "";
}

def LIT_OriginUnionAttr : LIT_Attr<"OriginUnion", "origin.union", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let summary = "one origin that stands for several of one origin type";
  let parameters = (ins ArrayRefParameter<"::mlir::TypedAttr">:$operands,
                        LIT_OriginTypeParameter:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // The canonical union: flattened, deduplicated, absorbed and sorted.
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$operands,
        "OriginType":$type), [{}], "::mlir::TypedAttr">,
    // The union with the mutability all operands share.
    AttrBuilder<(ins "::llvm::ArrayRef<::mlir::TypedAttr>":$operands), [{}],
        "::mlir::TypedAttr">,
    // The empty union of an origin type.
    AttrBuilderWithInferredContext<(ins "::mlir::Type":$type), [{
      return get(::llvm::ArrayRef<::mlir::TypedAttr>(),
                 ::llvm::cast<OriginType>(type));
    }], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// The union of exactly these members, for the bytecode reader.
    static OriginUnionAttr getFromBytecode(
        ::llvm::ArrayRef<::mlir::TypedAttr> operands, OriginType type);
    ::mlir::TypedAttr getOperand(size_t index) const {
      return getOperands()[index];
    }
  }];
}

def OriginEqAttr : LIT_Attr<"OriginEq", "origin.eq", [
    TypedAttrInterface,
    // Never reduced by itself: an evaluation context may answer it.
    BROX_ContextuallyEvaluatedAttrInterface]> {
  let summary = "the proposition that two origins are the same";
  let parameters = (ins "::mlir::TypedAttr":$lhs, "::mlir::TypedAttr":$rhs);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // The proposition, or the boolean when it is decided.
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$lhs,
                                        "::mlir::TypedAttr":$rhs), [{}],
        "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    ::mlir::Type getType() const {
      return ::mlir::IntegerType::get(getContext(), 1);
    }
    /// The proposition of exactly these operands, not folded.
    static OriginEqAttr getUniqued(::mlir::TypedAttr lhs,
                                   ::mlir::TypedAttr rhs);
  }];
}

def OriginMutCastAttr : LIT_Attr<"OriginMutCast", "origin.mutcast", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr,
                                ["isConstant", "isLessThan"]>]> {
  let summary = "an origin seen with another mutability";
  let parameters = (ins "::mlir::TypedAttr":$operand,
                        LIT_OriginTypeParameter:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand,
                                        "::mlir::TypedAttr":$isMutable), [{}],
        "::mlir::TypedAttr">,
    // The operand brought to an origin type that may carry sugar.
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand,
                                        "::mlir::Type":$type), [{}],
        "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$operand,
                                        "bool":$isMutable), [{}],
        "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    static OriginMutCastAttr getFromBytecode(::mlir::TypedAttr operand,
                                             OriginType type);
    /// The operand of a cast (one level, sugar not looked through), else
    /// `value`.
    static ::mlir::TypedAttr strip(::mlir::TypedAttr value);
  }];
}

def OriginFieldAttr : LIT_Attr<"OriginField", "origin.field", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr,
                                ["isConstant", "isLessThan"]>]> {
  let summary = "the part of an origin a named struct field occupies";
  let parameters = (ins "::mlir::TypedAttr":$base, "StringAttr":$field,
                        LIT_OriginTypeParameter:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$base,
                                        "StringAttr":$field), [{}],
        "::mlir::TypedAttr">,
    // Rebuilt from its parts: the type comes from the base again.
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$base,
        "StringAttr":$field, "OriginType":$type), [{
      return get(base, field);
    }], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    static OriginFieldAttr getFromBytecode(::mlir::TypedAttr base,
                                           StringAttr field, OriginType type);
  }];
}

def InteriorOriginAttr : LIT_Attr<"InteriorOrigin", "interior.origin", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr,
                                ["isConstant", "isLessThan"]>]> {
  let summary = "a named interior of an origin";
  let parameters = (ins "::mlir::TypedAttr":$base,
                        "::mlir::TypedAttr":$userName,
                        LIT_OriginTypeParameter:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$base,
                                        "::mlir::TypedAttr":$userName), [{}],
        "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$base,
                                        "::llvm::StringRef":$userName), [{}],
        "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$base,
        "::mlir::TypedAttr":$userName, "OriginType":$type), [{
      return get(base, userName);
    }], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// Exactly these parameters; null when the user name is not a string.
    static InteriorOriginAttr getFromBytecode(::mlir::TypedAttr base,
                                              ::mlir::TypedAttr userName,
                                              OriginType type);
  }];
}

def ImplicitOriginRefAttr
    : LIT_Attr<"ImplicitOriginRef", "implicit.origin.ref", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_IndexRefAttrInterface>,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr,
                                ["isConstant", "isLessThan"]>]> {
  let summary = "an implicit origin parameter of an enclosing function type";
  let description = [{
    `depth` counts binders outward (0 is the function type that directly
    encloses the reference); `index` is the position among that function
    type's implicit origin declarations.
  }];
  let parameters = (ins "size_t":$depth, "size_t":$index,
                        LIT_OriginTypeParameter:$type);
  let assemblyFormat = "`<` $depth `,` $index `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "size_t":$depth, "size_t":$index,
                                        "::mlir::Type":$type), [{
      return $_get(type.getContext(), depth, index,
                   ::llvm::cast<OriginType>(type));
    }]>
  ];
}

def OriginSubtreeAttr : LIT_Attr<"OriginSubtree", "origin.subtree", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr,
                                ["isConstant", "isLessThan"]>]> {
  let summary = "an origin with everything reachable below it";
  let parameters = (ins "::mlir::TypedAttr":$base,
                        LIT_OriginTypeParameter:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$base), [{}],
        "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$base,
                                        "OriginType":$type), [{
      return get(base);
    }], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    static OriginSubtreeAttr getFromBytecode(::mlir::TypedAttr base,
                                             OriginType type);
  }];
}

def LIT_OriginSetAttr : LIT_Attr<"OriginSet", "origin.set",
                                 [TypedAttrInterface]> {
  let summary = "a list of origins as one value";
  let parameters = (ins ArrayRefParameter<"::mlir::TypedAttr">:$operands,
      AttributeSelfTypeParameter<"", "::Q::BROX::LIT::OriginSetType">:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$operands,
        "OriginSetType":$type), [{}], "::mlir::TypedAttr">,
    AttrBuilder<(ins "::llvm::ArrayRef<::mlir::TypedAttr>":$operands), [{
      return get(operands, OriginSetType::get($_ctxt));
    }], "::mlir::TypedAttr">,
    AttrBuilder<(ins "::llvm::ArrayRef<::mlir::TypedAttr>":$operands,
                     "OriginSetType":$type), [{
      return get(operands, type);
    }], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    static OriginSetAttr getFromBytecode(
        ::llvm::ArrayRef<::mlir::TypedAttr> operands, OriginSetType type);
    /// The set of `operands` as `get` makes it, except that a member only
    /// read, cast to immutable from a writable origin, stays so: the set
    /// of what a coroutine borrows tells a borrow that only reads from one
    /// that may write. An origin also met writable is writable.
    static ::mlir::TypedAttr getKeepingReadOnly(::mlir::MLIRContext *context,
        ::llvm::ArrayRef<::mlir::TypedAttr> operands);
    /// A substitution into a set keeps its members only read read-only:
    /// an immutable origin parameter bound to a writable origin cast to
    /// immutable (a closure's origin that its captures only read) stays a
    /// read-only member, which `get` would make writable.
    static auto getReplaceImmediateSubElementsFn() {
      return [](auto instance, ::llvm::ArrayRef<::mlir::Attribute> attrs,
                ::llvm::ArrayRef<::mlir::Type>) -> ::mlir::Attribute {
        return replaceMembers(::llvm::cast<OriginSetAttr>(instance), attrs);
      };
    }
    static ::mlir::Attribute replaceMembers(OriginSetAttr set,
        ::llvm::ArrayRef<::mlir::Attribute> members);
  }];
}

def LIT_OriginSetUnionAttr : LIT_Attr<"OriginSetUnion", "origin.set.union",
                                      [TypedAttrInterface]> {
  let summary = "one origin that stands for the members of an origin set";
  let parameters = (ins "::mlir::TypedAttr":$value,
                        LIT_OriginTypeParameter:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value,
                                        "OriginType":$type), [{}],
        "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    static OriginSetUnionAttr getFromBytecode(::mlir::TypedAttr value,
                                              OriginType type);
  }];
}

def LIT_UnresolvedAliasValueAttr
    : LIT_Attr<"UnresolvedAliasValue", "unresolved.alias",
               [TypedAttrInterface]> {
  let summary = "the value of an alias not resolved yet";
  let parameters = (ins AttributeSelfTypeParameter<"", "::mlir::Type">:$type);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
}

def LIT_LITStructAttr : LIT_Attr<"LITStruct", "struct", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>,
    DeclareAttrInterfaceMethods<BROX_DeclRefAttrInterface, ["verifySymbolUses"]>]> {
  let summary = "a compile-time struct value";
  let description = [{
    Named field values in order, and the struct type of the value.
  }];
  let parameters = (ins
      ArrayRefParameter<"::Q::BROX::LIT::StructFieldValue">:$values,
      AttributeSelfTypeParameter<"", "::Q::BROX::LIT::StructType">:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // A one-field value rebuilt from that very field of a value of the type
    // is that value.
    AttrBuilder<(ins
        "::llvm::ArrayRef<::Q::BROX::LIT::StructFieldValue>":$values,
        "StructType":$type), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::Q::BROX::LIT::StructFieldValue>":$values,
        "StructType":$type), [{
      return get(type.getContext(), values, type);
    }], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// Exactly these fields, not folded.
    static LITStructAttr getUniqued(
        ::llvm::ArrayRef<::Q::BROX::LIT::StructFieldValue> values,
        StructType type);
  }];
}

def LIT_StructExtractAttr : LIT_Attr<"StructExtract", "struct.extract", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isLessThan"]>]> {
  let summary = "the value of one named field of a struct value";
  let parameters = (ins "::mlir::TypedAttr":$structValue, "StringAttr":$field,
                        AttributeSelfTypeParameter<"", "::mlir::Type">:$type);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // Folds when the struct value is a literal with the field.
    AttrBuilder<(ins "::mlir::TypedAttr":$structValue, "StringAttr":$field,
                     "::mlir::Type":$type), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$structValue,
        "StringAttr":$field, "::mlir::Type":$type), [{
      return get(structValue.getContext(), structValue, field, type);
    }], "::mlir::TypedAttr">,
    // The field of the declaration the value's struct type names, its type
    // seen through the struct type's parameter values.
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$structValue,
        "StructFieldOp":$field), [{}], "::mlir::TypedAttr">
  ];
  let extraClassDeclaration = [{
    /// Exactly these parameters, not folded.
    static StructExtractAttr getFromBytecode(::mlir::TypedAttr structValue,
                                             StringAttr field,
                                             ::mlir::Type type);
  }];
}

def LIT_RefPackAttr : LIT_Attr<"RefPack", "ref.pack", [
    TypedAttrInterface,
    DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let summary = "a compile-time value of a reference pack type";
  let description = [{
    One value per element type of the pack, value i of exactly the reference
    type of element i; the pack's element types are a concrete list.
  }];
  let parameters = (ins ArrayRefParameter<"::mlir::TypedAttr">:$values,
      AttributeSelfTypeParameter<"", "::Q::BROX::LIT::RefPackType">:$type);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins
        "::llvm::ArrayRef<::mlir::TypedAttr>":$values, "RefPackType":$type)>
  ];
}

//===----------------------------------------------------------------------===//
// Enumerations
//===----------------------------------------------------------------------===//

// The dialect printer writes the mnemonic, a space and the keyword; a
// quoted keyword is read too.
def LIT_TypeConventionAttr
    : EnumAttr<LIT_Dialect, LIT_TypeConvention, "type_convention"> {
  let assemblyFormat = "$value";
}

def LIT_VarDeclKindAttr
    : EnumAttr<LIT_Dialect, LIT_VarDeclKind, "var.decl.kind"> {
  let assemblyFormat = "$value";
}

def LIT_ImplicitConversionKindAttr
    : EnumAttr<LIT_Dialect, LIT_ImplicitConversionKind, "implicit_conversion"> {
  let assemblyFormat = "$value";
}

#endif // DIALECT_LIT_IR_LITATTRS_TD
