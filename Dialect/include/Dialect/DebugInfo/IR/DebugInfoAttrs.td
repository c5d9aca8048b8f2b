//===- DebugInfoAttrs.td - Debug scopes, variables and names -*- tablegen -*-===//
//
// Parameter types are written as the C++ names the generated parse messages
// show ("which is to be a `DIFileAttr`"); DebugInfoAttrs.h makes the MLIR
// names visible in the dialect's namespace for that.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_TD

include "Dialect/DebugInfo/IR/DebugInfoBase.td"
include "Dialect/DebugInfo/IR/DebugInfoAttrInterfaces.td"
include "Dialect/DebugInfo/IR/DebugInfoEnums.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

//===----------------------------------------------------------------------===//
// Parameters
//===----------------------------------------------------------------------===//

// A DWARF language code, written as its DWARF name; a code without a name
// is written as its number, so that it reads back.
def DebugInfo_LanguageParameter
    : AttrOrTypeParameter<"unsigned", "debug info language"> {
  let parser = "::Q::DebugInfo::detail::parseDWARFLanguage($_parser)";
  let printer = "::Q::DebugInfo::detail::printDWARFLanguage($_printer, $_self)";
}

def DebugInfo_OptionalUnsigned : OptionalParameter<"unsigned">;

//===----------------------------------------------------------------------===//
// Source names
//===----------------------------------------------------------------------===//

def DebugInfo_SourceNameAttr
    : DebugInfo_Attr<"SourceName", "source_name", [], "::mlir::Attribute"> {
  let summary = "the name of a program entity as written in the source";
  let description = [{
    The identifier with what it names, the entity that encloses it, the
    compile-time parameters and argument types that tell one instantiation or
    overload from another, and its decorators. `encode` gives the compact
    form attached to the subprograms of the generated debug information.

    ```mlir
    #debuginfo.source_name<(fn)"area"(<(struct)"Shape">) from <(module)"geometry">>
    ```
  }];
  let parameters = (ins
    "StringAttr":$name,
    ArrayRefParameter<"SourceNameAttr">:$paramTypes,
    ArrayRefParameter<"SourceNameAttr">:$argTypes,
    ArrayRefParameter<"StringAttr">:$paramValues,
    "SourceNameAttr":$parent,
    "SourceNameKind":$kind,
    ArrayRefParameter<"SourceNameAttr">:$decorators
  );
  let builders = [
    AttrBuilderWithInferredContext<(ins
      "StringAttr":$name,
      "::llvm::ArrayRef<SourceNameAttr>":$paramTypes,
      "::llvm::ArrayRef<SourceNameAttr>":$argTypes,
      "::llvm::ArrayRef<StringAttr>":$paramValues,
      "SourceNameAttr":$parent,
      "SourceNameKind":$kind,
      "::llvm::ArrayRef<SourceNameAttr>":$decorators), [{
      return $_get(name.getContext(), name, paramTypes, argTypes, paramValues,
                   parent, kind, decorators);
    }]>,
    AttrBuilderWithInferredContext<(ins
      "StringAttr":$name, "SourceNameKind":$kind, "SourceNameAttr":$parent), [{
      return $_get(name.getContext(), name, ::llvm::ArrayRef<SourceNameAttr>(),
                   ::llvm::ArrayRef<SourceNameAttr>(),
                   ::llvm::ArrayRef<StringAttr>(), parent, kind,
                   ::llvm::ArrayRef<SourceNameAttr>());
    }]>,
    AttrBuilderWithInferredContext<(ins
      "::llvm::StringRef":$text, "SourceNameAttr":$parent), [{
      return get(StringAttr::get(parent.getContext(), text),
                 SourceNameKind::unknown, parent);
    }]>
  ];
  let extraClassDeclaration = [{
    /// Writes the compact form read by tools outside the compiler.
    void encode(::llvm::raw_ostream &os) const;
    /// The compact form as a string attribute of this attribute's context.
    StringAttr encode() const;
  }];
  let hasCustomAssemblyFormat = 1;
}

//===----------------------------------------------------------------------===//
// Scopes, files and variables
//===----------------------------------------------------------------------===//

def DebugInfo_DICompileUnitAttr
    : DebugInfo_Attr<"DICompileUnit", "compile_unit", [],
                     "::Q::DebugInfo::DIScopeAttr"> {
  let summary = "a compile unit";
  let parameters = (ins
    DebugInfo_LanguageParameter:$sourceLanguage,
    "DIFileAttr":$file,
    "StringAttr":$producer,
    "bool":$isOptimized,
    "EmissionKind":$emissionKind,
    DefaultValuedParameter<"NameTableKind", "NameTableKind::Default">
      :$nameTableKind
  );
  let builders = [
    AttrBuilderWithInferredContext<(ins
      "unsigned":$sourceLanguage, "DIFileAttr":$file,
      "::llvm::StringRef":$producer, "bool":$isOptimized,
      "EmissionKind":$emissionKind,
      CArg<"NameTableKind", "NameTableKind::Default">:$nameTableKind), [{
      return $_get(file.getContext(), sourceLanguage, file,
                   StringAttr::get(file.getContext(), producer), isOptimized,
                   emissionKind, nameTableKind);
    }]>
  ];
  let assemblyFormat = "`<` struct(params) `>`";
}

def DebugInfo_DIFileAttr
    : DebugInfo_Attr<"DIFile", "file", [], "::Q::DebugInfo::DIScopeAttr"> {
  let summary = "a source file";
  let parameters = (ins "StringAttr":$name, "StringAttr":$directory);
  let builders = [
    AttrBuilder<(ins "::llvm::StringRef":$name, "::llvm::StringRef":$directory), [{
      return $_get($_ctxt, StringAttr::get($_ctxt, name),
                   StringAttr::get($_ctxt, directory));
    }]>
  ];
  let assemblyFormat = "`<` $name `in` $directory `>`";
}

def DebugInfo_DILexicalBlockAttr
    : DebugInfo_Attr<"DILexicalBlock", "lexical_block", [],
                     "::Q::DebugInfo::DILocalScopeAttr"> {
  let summary = "a block nested in a subprogram";
  let parameters = (ins
    "DILocalScopeAttr":$scope,
    "DIFileAttr":$file,
    "unsigned":$line,
    "unsigned":$column
  );
  let builders = [
    AttrBuilderWithInferredContext<(ins
      "DILocalScopeAttr":$scope, "DIFileAttr":$file, "unsigned":$line,
      "unsigned":$column), [{
      return $_get(file.getContext(), scope, file, line, column);
    }]>
  ];
  let assemblyFormat = "`<` struct(params) `>`";
}

def DebugInfo_DILocalVariableAttr
    : DebugInfo_Attr<"DILocalVariable", "local_variable", [TypedAttrInterface],
                     "::Q::DebugInfo::DIAttr"> {
  let summary = "a local variable or an argument of a subprogram";
  let description = [{
    `arg` counts arguments from 1 as LLVM does; 0 is a variable that is no
    argument. The variable's debug type follows the body.
  }];
  let parameters = (ins
    "DILocalScopeAttr":$scope,
    "StringAttr":$name,
    OptionalParameter<"DIFileAttr">:$file,
    DebugInfo_OptionalUnsigned:$line,
    DebugInfo_OptionalUnsigned:$arg,
    DebugInfo_OptionalUnsigned:$alignInBits,
    AttributeSelfTypeParameter<"", "DIType">:$type,
    OptionalParameter<"DIFlags">:$flags
  );
  let builders = [
    AttrBuilderWithInferredContext<(ins
      "DILocalScopeAttr":$scope, "StringAttr":$name, "DIFileAttr":$file,
      "unsigned":$line, "unsigned":$arg, "unsigned":$alignInBits,
      "DIType":$type, "DIFlags":$flags), [{
      return $_get(type.getContext(), scope, name, file, line, arg,
                   alignInBits, type, flags);
    }]>,
    AttrBuilderWithInferredContext<(ins
      "DILocalScopeAttr":$scope, "::llvm::StringRef":$name,
      "DIFileAttr":$file, "unsigned":$line, "unsigned":$arg,
      "unsigned":$alignInBits, "DIType":$type, "DIFlags":$flags), [{
      return $_get(type.getContext(), scope,
                   StringAttr::get(type.getContext(), name), file, line, arg,
                   alignInBits, type, flags);
    }]>
  ];
  let assemblyFormat = "`<` struct(params) `>`";
}

def DebugInfo_DICallLocAttr
    : DebugInfo_Attr<"DICallLoc", "call_loc", [], "::Q::DebugInfo::DIAttr"> {
  let summary = "the call site at which an operation was inlined";
  let parameters = (ins "LocationAttr":$callLoc);
  let assemblyFormat = "`<` $callLoc `>`";
}

def DebugInfo_DISubprogramAttr
    : DebugInfo_Attr<"DISubprogram", "subprogram", [TypedAttrInterface],
                     "::Q::DebugInfo::DILocalScopeAttr"> {
  let summary = "a function as the debugger sees it";
  let description = [{
    Only the source name is required; the subroutine type follows the body.
  }];
  let parameters = (ins
    OptionalParameter<"DICompileUnitAttr">:$compileUnit,
    OptionalParameter<"DIScopeAttr">:$scope,
    "SourceNameAttr":$sourceName,
    OptionalParameter<"StringAttr">:$linkageName,
    OptionalParameter<"DIFileAttr">:$file,
    DebugInfo_OptionalUnsigned:$line,
    DebugInfo_OptionalUnsigned:$scopeLine,
    OptionalParameter<"SubprogramFlags">:$subprogramFlags,
    AttributeSelfTypeParameter<"", "DISubroutineType">:$type
  );
  let builders = [
    AttrBuilderWithInferredContext<(ins
      "DICompileUnitAttr":$compileUnit, "DIScopeAttr":$scope,
      "SourceNameAttr":$sourceName, "StringAttr":$linkageName,
      "DIFileAttr":$file, "unsigned":$line, "unsigned":$scopeLine,
      "SubprogramFlags":$subprogramFlags, "DISubroutineType":$type), [{
      return $_get(type.getContext(), compileUnit, scope, sourceName,
                   linkageName, file, line, scopeLine, subprogramFlags, type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// This subprogram with another source name, linkage name (both as
    /// given, null included) and subroutine type (this one's when null).
    DISubprogramAttr cloneWith(SourceNameAttr sourceName,
                               StringAttr linkageName,
                               DISubroutineType type) const;
  }];
  let assemblyFormat = "`<` struct(params) `>`";
}

//===----------------------------------------------------------------------===//
// Debug expressions
//===----------------------------------------------------------------------===//

class DebugInfo_ExprAttr<string name, string attrMnemonic>
    : DebugInfo_Attr<name, attrMnemonic,
                     [TypedAttrInterface, DebugInfo_DIExprAttr],
                     "::Q::DebugInfo::DIAttr">;

def DebugInfo_DIAggregatesIntoExprAttr
    : DebugInfo_ExprAttr<"DIAggregatesIntoExpr", "expr.agg"> {
  let summary = "an aggregate of which an expression's value is one field";
  let parameters = (ins
    "DIExprAttr":$fieldExpr,
    "unsigned":$fieldIndex,
    AttributeSelfTypeParameter<"">:$type
  );
  let builders = [
    AttrBuilderWithInferredContext<(ins
      "DIExprAttr":$fieldExpr, "unsigned":$fieldIndex, "Type":$type), [{
      return $_get(type.getContext(), fieldExpr, fieldIndex, type);
    }]>
  ];
  let genVerifyDecl = 1;
  let assemblyFormat = "`<` $fieldExpr `,` $fieldIndex `>`";
}

def DebugInfo_DIDerefExprAttr : DebugInfo_ExprAttr<"DIDerefExpr", "expr.deref"> {
  let summary = "the value a pointer expression points to";
  let parameters = (ins
    "DIExprAttr":$ptrExpr,
    AttributeSelfTypeParameter<"">:$type
  );
  let extraClassDeclaration = [{
    /// The dereference of `ptrExpr`; of a reference-of x, x itself.
    static DIExprAttr get(DIExprAttr ptrExpr, Type type);
  }];
  let genVerifyDecl = 1;
  let assemblyFormat = "`<` $ptrExpr `>`";
}

def DebugInfo_DIIRValueExprAttr
    : DebugInfo_ExprAttr<"DIIRValueExpr", "expr.irvalue"> {
  let summary = "the IR value bound to the variable";
  let parameters = (ins AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "Type":$type), [{
      return $_get(type.getContext(), type);
    }]>
  ];
  let assemblyFormat = "";
}

def DebugInfo_DIRefOfExprAttr : DebugInfo_ExprAttr<"DIRefOfExpr", "expr.refof"> {
  let summary = "a pointer to the value of an expression without an address";
  let parameters = (ins
    "DIExprAttr":$valueExpr,
    AttributeSelfTypeParameter<"">:$type
  );
  let extraClassDeclaration = [{
    /// The reference to `valueExpr`; of a dereference of p, p itself.
    static DIExprAttr get(DIExprAttr valueExpr, Type type);
  }];
  let assemblyFormat = "`<` $valueExpr `>`";
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOATTRS_TD
