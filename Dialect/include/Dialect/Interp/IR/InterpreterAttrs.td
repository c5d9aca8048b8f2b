//===- InterpreterAttrs.td - Attributes of the interp dialect -*- tablegen -*-===//
//
// Interpreter pointers, constants bound for memory, uninitialized values and
// memory images. The order of the definitions is the order in which the
// dialect registers the attributes and in which its parser tries their
// mnemonics.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_INTERPRETERATTRS_TD
#define BROX_INTERPRETER_INTERPRETERATTRS_TD

include "Dialect/Interp/IR/InterpreterDialect.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

// The bytes of a memory handle are copied into the context, at their
// alignment, when the handle is first made.
def Interp_AlignedBlobParameter
    : AttrParameter<"::Q::AlignedBlob", "bytes with their alignment"> {
  let allocator = [{ $_dst = $_self.copyInto($_allocator); }];
}

def Interp_PointerAttr
    : Interp_Attr<"Pointer", "pointer", [TypedAttrInterface]> {
  let summary = "an address in interpreter memory with its pointer type";
  let description = [{
    The interpreter's value of every pointer: an address in one of the
    interpreter's four address ranges (0 is null) and the pointer type.

    ```mlir
    #interp.pointer<1000000000> : !llvm.ptr
    ```
  }];
  let parameters = (ins "int64_t":$addr, AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "int64_t":$addr, "::mlir::Type":$type),
    [{ return $_get(type.getContext(), addr, type); }]>
  ];
  let hasCustomAssemblyFormat = 1;
}

def Interp_StoreToMemAttr
    : Interp_Attr<"StoreToMem", "store_to_mem", [TypedAttrInterface]> {
  let summary = "a pointer to memory that holds a constant";
  let description = [{
    Becomes a pointer to fresh interpreter stack memory holding `value` when
    it enters the interpreter.

    ```mlir
    #interp.store_to_mem<5 : i64> : !llvm.ptr
    ```
  }];
  let parameters = (ins "::mlir::TypedAttr":$value,
                        AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::TypedAttr":$value,
                                        "::mlir::Type":$type),
    [{ return $_get(value.getContext(), value, type); }]>
  ];
  let hasCustomAssemblyFormat = 1;
}

def Interp_MemoryHandleAttr : Interp_Attr<"MemoryHandle", "memory_handle"> {
  let summary = "constant bytes with their alignment";
  let description = [{
    Bytes owned by the context at the given alignment, written as text
    (`string`) or in hexadecimal.

    ```mlir
    #interp.memory_handle<16, "hello" string>
    #interp.memory_handle<8, "0x0100000000000000">
    ```
  }];
  let parameters = (ins Interp_AlignedBlobParameter:$memory);
  let builders = [
    AttrBuilder<(ins "::llvm::StringRef":$text)>,
    AttrBuilder<(ins "uint64_t":$alignment, "::llvm::ArrayRef<uint8_t>":$bytes)>
  ];
  let genVerifyDecl = 1;
  let hasCustomAssemblyFormat = 1;
}

def Interp_CoordinateAttr
    : Interp_Attr<"Coordinate", "coord", [TypedAttrInterface]> {
  let summary = "a pointer given as byte offset and blob slot of an image";
  let description = [{
    A pointer stored in a symbol of a memory model, naming a blob of that
    model without repeating the model.

    ```mlir
    #interp<coord(8, 1)> : !llvm.ptr
    ```
  }];
  let parameters = (ins "uint64_t":$offset, "uint64_t":$refSlot,
                        AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "int64_t":$offset, "int64_t":$refSlot,
                                        "::mlir::Type":$type),
    [{
      return $_get(type.getContext(), static_cast<uint64_t>(offset),
                   static_cast<uint64_t>(refSlot), type);
    }]>
  ];
  let hasCustomAssemblyFormat = 1;
}

def Interp_MemoryBlobAttr : Interp_Attr<"MemoryBlob", "memory_blob"> {
  let summary = "one allocation of a memory image";
  let description = [{
    The bytes of one blob, the table it came from, the pointers stored in it
    (offset, index of the blob pointed into, offset there), the offsets of its
    symbol slots and its address space (omitted when 0).

    ```mlir
    #interp<memory_blob(#interp.memory_handle<8, "0x00">, heap, [(0, 1, 4)], [], 1)>
    ```
  }];
  let parameters = (ins "MemoryHandleAttr":$handle, "MemoryKind":$kind,
                        ArrayRefParameter<"PointerRegion">:$pointerRegions,
                        ArrayRefParameter<"int64_t">:$symbolRegions,
                        "uint32_t":$addressSpace);
  let builders = [
    AttrBuilderWithInferredContext<(ins "MemoryHandleAttr":$handle,
        "MemoryKind":$kind,
        "::llvm::ArrayRef<PointerRegion>":$pointerRegions,
        "::llvm::ArrayRef<int64_t>":$symbolRegions,
        "uint32_t":$addressSpace),
    [{
      return $_get(handle.getContext(), handle, kind, pointerRegions,
                   symbolRegions, addressSpace);
    }]>
  ];
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The syntax after its opening token, which the caller has read; the
    /// same syntax is the bare form used inside an enclosing attribute.
    static ::mlir::Attribute parseBody(::mlir::AsmParser &parser,
                                       ::llvm::SMLoc start);
    void printBare(::mlir::AsmPrinter &printer) const;
  }];
}

def Interp_MemorySpaceAttr : Interp_Attr<"MemorySpace", "memory_space"> {
  let summary = "the blobs of a memory image";
  let description = [{
    A blob's position in the list is its blob index. Constant blobs hold no
    pointers, and every stored pointer names a blob of the list.

    ```mlir
    #interp<memory_space[(#interp.memory_handle<1, "0x00">, stack, [], [])]>
    ```
  }];
  let parameters = (ins ArrayRefParameter<"MemoryBlobAttr">:$value);
  let genVerifyDecl = 1;
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    static ::mlir::Attribute parseBody(::mlir::AsmParser &parser,
                                       ::llvm::SMLoc start);
    void printBare(::mlir::AsmPrinter &printer) const;
  }];
}

def Interp_SymbolArrayAttr : Interp_Attr<"SymbolArray", "symbols"> {
  let summary = "the symbolic values a memory image refers to";
  let description = [{
    ```mlir
    #interp<symbols[@f : () -> ()]>
    ```
  }];
  let parameters = (ins ArrayRefParameter<"::mlir::TypedAttr">:$value);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    static ::mlir::Attribute parseBody(::mlir::AsmParser &parser,
                                       ::llvm::SMLoc start);
    void printBare(::mlir::AsmPrinter &printer) const;
  }];
}

def Interp_MemoryModelAttr : Interp_Attr<"MemoryModel", "model"> {
  let summary = "a memory image: blobs, symbols and an optional self blob";
  let description = [{
    ```mlir
    #interp<model{[], [], self = 0}>
    ```
  }];
  let parameters = (ins "MemorySpaceAttr":$memory, "SymbolArrayAttr":$symbols,
                        OptionalParameter<"std::optional<int64_t>">:$selfBlobIndex);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    static ::mlir::Attribute parseBody(::mlir::AsmParser &parser,
                                       ::llvm::SMLoc start);
    void printBare(::mlir::AsmPrinter &printer) const;
  }];
}

def Interp_MemRefAttr : Interp_Attr<"MemRef", "memref", [TypedAttrInterface]> {
  let summary = "a pointer into a memory image";
  let description = [{
    The blob index and byte offset of the pointed-to byte in the model, and
    the pointer type.

    ```mlir
    #interp.memref<{[(#interp.memory_handle<8, "0x00">, heap, [], [])], []}, 0, 0> : !llvm.ptr
    ```
  }];
  let parameters = (ins "MemoryModelAttr":$model, "int64_t":$index,
                        "int64_t":$offset, AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "MemoryModelAttr":$model,
        "int64_t":$index, "int64_t":$offset, "::mlir::Type":$type),
    [{ return $_get(type.getContext(), model, index, offset, type); }]>
  ];
  let genVerifyDecl = 1;
  let hasCustomAssemblyFormat = 1;
}

def Interp_UninitMemAttr
    : Interp_Attr<"UninitMem", "uninitmem", [TypedAttrInterface]> {
  let summary = "a value whose contents were never set";
  let description = [{
    ```mlir
    #interp.uninitmem : i32
    ```
  }];
  let parameters = (ins AttributeSelfTypeParameter<"">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::Type":$type),
    [{ return $_get(type.getContext(), type); }]>
  ];
  let hasCustomAssemblyFormat = 1;
}

#endif // BROX_INTERPRETER_INTERPRETERATTRS_TD
