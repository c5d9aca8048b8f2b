//===- QTargetAttrs.td - The target description attribute --*- tablegen -*-===//

#ifndef SUPPORT_QDIALECT_QTARGETATTRS_TD
#define SUPPORT_QDIALECT_QTARGETATTRS_TD

include "Dialect/Q/IR/QBase.td"

// The triple is kept as written and printed normalized; triples with the same
// normalized text are the same key.
def Q_TripleParameter : AttrOrTypeParameter<"llvm::Triple", "target triple"> {
  let parser = "::Q::detail::parseTriple($_parser)";
  let printer = "$_printer.printString($_self.normalize())";
}

// A data layout is written as its LLVM data layout string; an empty one means
// the target says nothing about layouts.
def Q_DataLayoutParameter
    : AttrOrTypeParameter<"DataLayout", "data layout", "const DataLayout &"> {
  let parser = "::Q::detail::parseDataLayout($_parser)";
  let printer = "$_printer.printString($_self.getLayoutString())";
  let defaultValue = "DataLayout()";
}

def Q_RelocationModelParameter
    : AttrOrTypeParameter<"llvm::Reloc::Model", "relocation model"> {
  let parser = "::Q::detail::parseRelocationModel($_parser)";
  let printer = "$_printer.printString(::Q::stringifyRelocationModel($_self))";
  let defaultValue = "llvm::Reloc::Static";
}

def Q_TargetInfoAttr : Q_Attr<"TargetInfo", "target"> {
  let summary = "the compilation target of a module";
  let description = [{
    Which triple and CPU to generate code for, which CPU features are on, how
    data is laid out, the relocation model, the widths of the language's SIMD
    and index types, and the accelerator, ABI and standard-library plug-in
    names. A module carries its target as the attribute "Q.target_info".

    The pairs may be written in any order; only `triple` and `arch` are
    required, and values equal to their defaults are not printed.
    `index_bit_width`, when given, is 1 to 64; `simd_bit_width` is a
    multiple of 8 up to 65536, or 0 (the default), which states no width. The
    triple prints normalized, and triples that normalize to the same text
    are the same target.

    Example:

    ```mlir
    #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake",
              features = "+avx2", simd_bit_width = 256>
    ```
  }];

  let parameters = (ins
    Q_TripleParameter:$triple,
    StringRefParameter<"CPU name">:$arch,
    StringRefParameter<"standard-library plug-in", "\"default\"">
      :$stdlib_plugin,
    StringRefParameter<"CPU features, each with a '+' or '-'", "\"\"">
      :$features,
    Q_DataLayoutParameter:$data_layout,
    Q_RelocationModelParameter:$relocation_model,
    DefaultValuedParameter<"int64_t", "0",
                           "widest native SIMD register in bits">
      :$simd_bit_width,
    OptionalParameter<"std::optional<int64_t>", "index width in bits">
      :$index_bit_width,
    StringRefParameter<"CPU to tune for", "\"\"">:$tune_cpu,
    StringRefParameter<"accelerator architecture", "\"\"">:$accelerator_arch,
    StringRefParameter<"ABI name", "\"\"">:$abi
  );

  let assemblyFormat = "`<` struct(params) `>`";
  let genVerifyDecl = 1;

  let extraClassDeclaration = [{
    /// The width of index values: the explicit index width, else the width
    /// of a pointer in address space 0. None when neither is a usable width
    /// (1 to 64 bits; index values are held in 64 bits).
    std::optional<unsigned> resolveIndexBitWidth() const;
  }];

  // Written by hand: the key compares and hashes triples by their normalized
  // text. Generated storage hashes each parameter with hash_value, which
  // llvm::Triple lacks, and a wrapper type would rename the parameter's type
  // in the parse errors users see ("which is to be a `llvm::Triple`").
  let genStorageClass = 0;
}

#endif // SUPPORT_QDIALECT_QTARGETATTRS_TD
