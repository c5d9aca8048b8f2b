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
include "mlir/IR/BuiltinAttributeInterfaces.td"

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
