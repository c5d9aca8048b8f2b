//===- QTypes.td - Q dialect types ------------------------*- tablegen -*-===//
//
// The two one-dimensional shaped types of the Q dialect.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QTYPES_TD
#define SUPPORT_QDIALECT_QTYPES_TD

include "Dialect/Q/IR/QBase.td"
include "mlir/IR/BuiltinTypeInterfaces.td"

def Q_ArrayType : Q_Type<"Array", "array", [ShapedTypeInterface]> {
  let summary = "a fixed number of elements of one type";
  let description = [{
    A one-dimensional shaped type: `size` elements of any type, another
    array included. It is the type of every `#Q.aligned_bytes` attribute.

    Example:

    ```mlir
    !Q.array<3xi32>
    !Q.array<0xf32>
    !Q.array<2x!Q.array<4xui8>>
    ```
  }];
  // `Type` unqualified: the parse error names the parameter's type so.
  let parameters = (ins TypeParameter<"int64_t", "number of elements">:$size,
                        TypeParameter<"Type", "element type">:$elementType);
  let builders = [
    TypeBuilderWithInferredContext<(ins "int64_t":$size,
                                        "::mlir::Type":$elementType), [{
      return $_get(elementType.getContext(), size, elementType);
    }]>
  ];
  let genVerifyDecl = 1;
  // The size is written as a one-dimension shape, "3x", so the element type
  // follows it without a space.
  let assemblyFormat = "`<` custom<ArraySize>($size) `` $elementType `>`";
  let extraClassDeclaration = [{
    bool hasRank() const { return true; }
    ::llvm::ArrayRef<int64_t> getShape() const;
    ArrayType cloneWith(std::optional<::llvm::ArrayRef<int64_t>> shape,
                        ::mlir::Type elementType) const;

  private:
    static ::mlir::ParseResult parseArraySize(::mlir::AsmParser &parser,
                                              int64_t &size);
    static void printArraySize(::mlir::AsmPrinter &printer, int64_t size);

  public:
  }];
  let extraClassDefinition = [{
    ::llvm::ArrayRef<int64_t> $cppClass::getShape() const {
      return getImpl()->size;
    }
  }];
}

def Q_AlignedBytesType : Q_Type<"AlignedBytes", "aligned_bytes",
                                [ShapedTypeInterface]> {
  let summary = "a number of bytes kept at an alignment";
  let description = [{
    A number of bytes and the alignment they are kept at; as a shaped type,
    one dimension of ui8. The alignment is not checked here: only the
    attributes that store bytes need it to be a power of two.

    Example:

    ```mlir
    !Q.aligned_bytes<16, align 8>
    ```
  }];
  let parameters = (ins TypeParameter<"uint64_t", "number of bytes">:$size,
                        TypeParameter<"uint64_t", "alignment in bytes">:$align);
  let assemblyFormat = "`<` $size `,` `align` $align `>`";
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    bool hasRank() const { return true; }
    ::llvm::ArrayRef<int64_t> getShape() const;
    ::mlir::Type getElementType() const;
    AlignedBytesType cloneWith(std::optional<::llvm::ArrayRef<int64_t>> shape,
                               ::mlir::Type elementType) const;
  }];
  let extraClassDefinition = [{
    ::llvm::ArrayRef<int64_t> $cppClass::getShape() const {
      // The verifier keeps the size within int64_t, and a signed view of an
      // unsigned object is allowed to alias it.
      return ::llvm::ArrayRef<int64_t>(
          reinterpret_cast<const int64_t *>(&getImpl()->size), 1);
    }
  }];
}

#endif // SUPPORT_QDIALECT_QTYPES_TD
