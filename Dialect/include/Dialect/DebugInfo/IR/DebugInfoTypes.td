//===- DebugInfoTypes.td - Debug types ---------------------*- tablegen -*-===//
//
// The eleven source-level types of the debuginfo dialect. Sizes and
// alignments count bits; 0 means unknown. Parameter C++ types are written
// as the parse messages name them (`uint64_t`, `unsigned`, `StringAttr`).
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD

include "Dialect/DebugInfo/IR/DebugInfoBase.td"

class DebugInfo_DIType<string name, string typeMnemonic>
    : DebugInfo_Type<name, typeMnemonic, [], "::Q::DebugInfo::DIType">;

// A name written as a bare keyword when it is one, else as a quoted string.
def DebugInfo_NameParameter : AttrOrTypeParameter<"StringAttr", "name">;

// DWARF codes, written by their DWARF names and by number when they have
// none, so that every stored code reads back.
def DebugInfo_EncodingParameter
    : AttrOrTypeParameter<"unsigned", "DWARF base-type encoding (DW_ATE_*)"> {
  let parser = "::Q::DebugInfo::detail::parseDWARFEncoding($_parser)";
  let printer = "::Q::DebugInfo::detail::printDWARFEncoding($_printer, $_self)";
}
def DebugInfo_CallingConventionParameter
    : AttrOrTypeParameter<"unsigned", "DWARF calling convention (DW_CC_*)"> {
  let parser = "::Q::DebugInfo::detail::parseDWARFCallingConvention($_parser)";
  let printer =
      "::Q::DebugInfo::detail::printDWARFCallingConvention($_printer, $_self)";
}

// Members of a struct or variant; the list may be empty.
def DebugInfo_MemberListParameter : ArrayRefParameter<"DIMemberType"> {
  let parser = "::Q::DebugInfo::detail::parseDIMembers($_parser)";
}

def DebugInfo_DIArrayType : DebugInfo_DIType<"DIArray", "array"> {
  let summary = "a fixed number of elements of one debug type";
  let description = [{
    `elementCount` elements laid out without padding.

    ```mlir
    !debuginfo.array<4 x !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>>
    ```
  }];
  let parameters = (ins "DIType":$elementType, "uint64_t":$elementCount);
  let builders = [
    TypeBuilderWithInferredContext<(ins "DIType":$elementType,
                                        "uint64_t":$elementCount), [{
      return $_get(elementType.getContext(), elementType, elementCount);
    }]>
  ];
  let genVerifyDecl = 1;
  let assemblyFormat =
      "`<` $elementCount `x` custom<DIType>($elementType) `>`";
}

def DebugInfo_DIBasicType : DebugInfo_DIType<"DIBasic", "basic"> {
  let summary = "a scalar with a DWARF base-type encoding";
  let parameters = (ins DebugInfo_NameParameter:$name,
                        "uint64_t":$sizeInBits,
                        "uint32_t":$alignInBits,
                        DebugInfo_EncodingParameter:$encoding);
  let assemblyFormat = [{
    `<` custom<DIName>($name) ` ` `{` struct($sizeInBits, $alignInBits, $encoding) `}` `>`
  }];
}

def DebugInfo_DIMemberType : DebugInfo_DIType<"DIMember", "member"> {
  let summary = "a named member of a struct or variant";
  let parameters = (ins DebugInfo_NameParameter:$name, "DIType":$type);
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::StringAttr":$name,
                                        "DIType":$type), [{
      return $_get(name.getContext(), name, type);
    }]>,
    TypeBuilderWithInferredContext<(ins "::llvm::StringRef":$name,
                                        "DIType":$type), [{
      return $_get(type.getContext(),
                   ::mlir::StringAttr::get(type.getContext(), name), type);
    }]>
  ];
  let assemblyFormat =
      "`<` custom<DIName>($name) `` `:` custom<DIType>($type) `>`";
}

def DebugInfo_PointerType : DebugInfo_DIType<"DIPointer", "ptr"> {
  let summary = "a pointer of a known width";
  let parameters = (ins "DIType":$elementType,
                        "unsigned":$sizeInBits,
                        "unsigned":$alignInBits,
                        OptionalParameter<"std::optional<unsigned>">:$addressSpace);
  let builders = [
    TypeBuilderWithInferredContext<(ins
        "DIType":$elementType, "unsigned":$sizeInBits,
        "unsigned":$alignInBits,
        CArg<"std::optional<unsigned>", "std::nullopt">:$addressSpace), [{
      return $_get(elementType.getContext(), elementType, sizeInBits,
                   alignInBits, addressSpace);
    }]>
  ];
  let assemblyFormat = [{
    `<` custom<DIType>($elementType) ` ` `{` `sizeInBits` `=` $sizeInBits `,`
    `alignInBits` `=` $alignInBits (`,` `addressSpace` `=` $addressSpace^)? `}`
    `>`
  }];
}

def DebugInfo_DIStructType : DebugInfo_DIType<"DIStruct", "struct"> {
  let summary = "a named struct of members laid out in order";
  let parameters = (ins DebugInfo_NameParameter:$name,
                        DebugInfo_MemberListParameter:$members);
  let builders = [
    TypeBuilderWithInferredContext<(ins
        "::mlir::StringAttr":$name,
        "::llvm::ArrayRef<DIMemberType>":$members), [{
      return $_get(name.getContext(), name, members);
    }]>
  ];
  let genVerifyDecl = 1;
  let assemblyFormat =
      "`<` custom<DIName>($name) `(` $members `)` `>`";
  let extraClassDeclaration = [{
    /// The size in bits: each member at the running offset rounded up to its
    /// alignment, the end rounded up to the largest alignment; 0 when a
    /// member's alignment is unknown.
    uint64_t getSizeInBits() const;
    /// The largest member alignment, 1 without members, 0 when one is
    /// unknown.
    uint32_t getAlignInBits() const;
  }];
}

def DebugInfo_DISubroutineType
    : DebugInfo_DIType<"DISubroutine", "subroutine"> {
  let summary = "the debug type of a subprogram";
  let parameters = (ins DebugInfo_CallingConventionParameter:$callingConvention,
                        ArrayRefParameter<"DIType">:$argumentTypes,
                        ArrayRefParameter<"DIType">:$resultTypes);
  let builders = [
    TypeBuilder<(ins "::llvm::ArrayRef<DIType>":$argumentTypes,
                     "::llvm::ArrayRef<DIType>":$resultTypes), [{
      return $_get($_ctxt, ::llvm::dwarf::DW_CC_normal, argumentTypes,
                   resultTypes);
    }]>
  ];
  let assemblyFormat = [{
    `<` custom<DITypes>($argumentTypes) `->` custom<DITypes>($resultTypes) ``
    `:` $callingConvention `>`
  }];
}

def DebugInfo_DITargetIndependentPointerType
    : DebugInfo_DIType<"DITargetIndependentPointer", "ti.ptr"> {
  let summary = "a pointer whose width the target decides later";
  let parameters = (ins "DIType":$elementType);
  let builders = [
    TypeBuilderWithInferredContext<(ins "DIType":$elementType), [{
      return $_get(elementType.getContext(), elementType);
    }]>
  ];
  let assemblyFormat = "`<` custom<DIType>($elementType) `>`";
}

def DebugInfo_DIUnresolvedMLIRType
    : DebugInfo_DIType<"DIUnresolvedMLIR", "unresolved"> {
  let summary = "an IR type whose debug type is not known yet";
  let description = [{
    Wraps any IR type but another wrapper: the builders hand a wrapper back
    unchanged instead of wrapping it again.
  }];
  let parameters = (ins "Type":$type);
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilder<(ins "::mlir::Type":$type), [{
      if (auto wrapper = ::llvm::dyn_cast<DIUnresolvedMLIRType>(type))
        return wrapper;
      return $_get($_ctxt, type);
    }]>,
    TypeBuilderWithInferredContext<(ins "::mlir::Type":$type), [{
      if (auto wrapper = ::llvm::dyn_cast<DIUnresolvedMLIRType>(type))
        return wrapper;
      return $_get(type.getContext(), type);
    }]>
  ];
  let genVerifyDecl = 1;
  // The parser verifies before building: the builders' short cut would
  // otherwise accept a wrapper written inside another.
  let hasCustomAssemblyFormat = 1;
}

def DebugInfo_DIUnspecifiedType
    : DebugInfo_DIType<"DIUnspecified", "unspecified"> {
  let summary = "a type the debugger knows only by name";
  let parameters = (ins "StringAttr":$name);
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::StringAttr":$name), [{
      return $_get(name.getContext(), name);
    }]>,
    TypeBuilder<(ins "::llvm::StringRef":$name), [{
      return $_get($_ctxt, ::mlir::StringAttr::get($_ctxt, name));
    }]>
  ];
  let assemblyFormat = "`<` $name `>`";
}

def DebugInfo_DIVariantType : DebugInfo_DIType<"DIVariant", "variant"> {
  let summary = "a tagged union with an optional discriminator member";
  let parameters = (ins DebugInfo_NameParameter:$name,
                        "uint64_t":$sizeInBits,
                        "uint32_t":$alignInBits,
                        DebugInfo_MemberListParameter:$variants,
                        OptionalParameter<"DIMemberType">:$discriminatorRef);
  let builders = [
    TypeBuilderWithInferredContext<(ins
        "::mlir::StringAttr":$name, "uint64_t":$sizeInBits,
        "uint32_t":$alignInBits, "::llvm::ArrayRef<DIMemberType>":$variants,
        "DIMemberType":$discriminatorRef), [{
      return $_get(name.getContext(), name, sizeInBits, alignInBits, variants,
                   discriminatorRef);
    }]>
  ];
  let assemblyFormat = [{
    `<` custom<DIName>($name) `(` $variants `)` (`,` $discriminatorRef^)?
    ` ` `{` struct($sizeInBits, $alignInBits) `}` `>`
  }];
}

def DebugInfo_DIVectorType : DebugInfo_DIType<"DIVector", "vector"> {
  let summary = "a SIMD vector of elements of one debug type";
  let parameters = (ins "DIType":$elementType, "uint64_t":$elementCount,
                        OptionalParameter<"StringAttr">:$name);
  let builders = [
    TypeBuilderWithInferredContext<(ins
        "DIType":$elementType, "uint64_t":$elementCount,
        CArg<"::mlir::StringAttr", "{}">:$name), [{
      return $_get(elementType.getContext(), elementType, elementCount, name);
    }]>
  ];
  let genVerifyDecl = 1;
  let assemblyFormat = [{
    `<` $elementCount `x` custom<DIType>($elementType)
    (` ` `{` struct($name)^ `}`)? `>`
  }];
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOTYPES_TD
