//===- QArrayAttrs.td - Q dialect packed array attributes --*- tablegen -*-===//
//
// Constant arrays kept as packed bytes rather than one attribute per element.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QARRAYATTRS_TD
#define SUPPORT_QDIALECT_QARRAYATTRS_TD

include "Dialect/Q/IR/QAttrInterfaces.td"
include "Dialect/Q/IR/QBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

// Bytes copied into the context's storage at an address that is a multiple
// of `alignment`, a C++ expression that may name the other parameters of the
// definition. Readers reinterpret the bytes in place, so the copy must honour
// the alignment its attribute promises.
class Q_AlignedBytesParameter<string alignment, string desc = "">
    : ArrayRefParameter<"uint8_t", desc> {
  let allocator = [{
    if (!$_self.empty()) {
      auto *copy = static_cast<uint8_t *>(
          $_allocator.allocate($_self.size(), }] # alignment # [{));
      std::memcpy(copy, $_self.data(), $_self.size());
      $_dst = ::llvm::ArrayRef<uint8_t>(copy, $_self.size());
    }
  }];
}

def Q_PrimitiveArrayAttr : Q_Attr<"PrimitiveArray", "primitives_array"> {
  let summary = "packed elements of an integer, index or float type";
  let description = [{
    A flat run of bytes and the element type that gives them meaning. Each
    element takes the element type's bit width (64 for index) rounded up to
    whole bytes, least significant byte first, with nothing between
    elements; the bits that pad an element to whole bytes are zero.

    Integers print in decimal with their type's signedness (`true` and
    `false` for 1-bit types); those wider than 128 bits print as their bit
    pattern in hexadecimal. Floats print so that they read back to the same
    bits. An empty array prints without the colon.

    Example:

    ```mlir
    #Q.primitives_array<i32: 1, -2, 2147483647>
    #Q.primitives_array<i1: true, false>
    #Q.primitives_array<f32: 1.500000e+00, 0x7FC00000>
    #Q.primitives_array<f32>
    ```
  }];
  let parameters = (ins
    Q_AlignedBytesParameter<
        "::Q::PrimitiveArrayAttr::getStorageAlignment(elementType)",
        "packed elements">:$data,
    AttrParameter<"::mlir::Type", "integer, index or float type">
      :$elementType
  );
  let builders = [
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<uint8_t>":$data,
                                        "::mlir::Type":$elementType), [{
      return $_get(elementType.getContext(), data, elementType);
    }]>
  ];
  let skipDefaultBuilders = 1;
  let genVerifyDecl = 1;
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Bytes one element of `elementType` takes; 8 for index.
    static uint64_t getElementByteWidth(::mlir::Type elementType);
    /// Alignment of the stored bytes: the element byte width rounded up to a
    /// power of two.
    static uint64_t getStorageAlignment(::mlir::Type elementType);

    uint64_t getElementByteWidth() const {
      return getElementByteWidth(getElementType());
    }
    /// Number of whole elements in the data.
    int64_t getNumElements() const;
  }];
}

def Q_ArrayElementsAttr : Q_Attr<"ArrayElements", "dense_array", [
    TypedAttrInterface, ElementsAttrInterface,
    DeclareAttrInterfaceMethods<Q_HasAlignedBytesInterface>]> {
  let summary = "a statically shaped constant array of packed elements";
  let description = [{
    Packed elements together with the statically shaped type that gives
    them a shape. The elements lie in row-major order; the data's element
    type is the shaped type's element type. The shaped type follows the
    attribute, as for every typed attribute, and decides how the elements
    are read.

    Example:

    ```mlir
    #Q.dense_array<1, 2, 3, 4> : tensor<2x2xi32>
    #Q.dense_array<5.000000e-01, -2.000000e+00> : vector<2xf64>
    #Q.dense_array<> : tensor<2x0xf32>
    ```
  }];
  let parameters = (ins
    AttrParameter<"::Q::PrimitiveArrayAttr", "packed elements">:$data,
    AttributeSelfTypeParameter<"statically shaped type", "::mlir::ShapedType">
      :$type
  );
  let genVerifyDecl = 1;
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// Packs `data` with the element type of `type`; both must be valid.
    /// Outside input goes through the checked builders instead.
    static ArrayElementsAttr get(::llvm::ArrayRef<uint8_t> data,
                                 ::mlir::ShapedType type);

    ::llvm::ArrayRef<uint8_t> getRawData() const {
      return getData().getData();
    }

    // Elements are served as attributes only; the typed views decode the
    // other value kinds without creating attributes.
    using ContiguousIterableTypesT = std::tuple<>;
    using NonContiguousIterableTypesT = std::tuple<::mlir::Attribute>;
    ::mlir::FailureOr<::Q::detail::AttrIterator>
    try_value_begin_impl(OverloadToken<::mlir::Attribute>) const;
  }];
}

def Q_AlignedBytesAttr : Q_Attr<"AlignedBytes", "aligned_bytes", [
    DeclareAttrInterfaceMethods<TypedAttrInterface>, ElementsAttrInterface,
    DeclareAttrInterfaceMethods<Q_HasAlignedBytesInterface>]> {
  let summary = "a blob of bytes kept at a given alignment";
  let description = [{
    Constant bytes that the context stores at an address that is a multiple
    of `align`, a power of two no larger than 65536. The bytes are written
    as "0x" and two hexadecimal digits per byte (either case when read,
    upper case when printed), or as the empty string. As an elements
    attribute it is a one-dimensional array of ui8, and its type,
    `!Q.array<Nxui8>`, prints after it.

    Example:

    ```mlir
    #Q.aligned_bytes<"0x01AB", align 4> : !Q.array<2xui8>
    #Q.aligned_bytes<"", align 1> : !Q.array<0xui8>
    ```
  }];
  let parameters = (ins Q_AlignedBytesParameter<"align", "the bytes">:$data,
                        AttrParameter<"uint64_t", "alignment in bytes">:$align);
  let assemblyFormat = "`<` custom<HexBytes>($data) `,` `align` $align `>`";
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::ShapedType getShapedType() const {
      return ::llvm::cast<::mlir::ShapedType>(getType());
    }

    using ContiguousIterableTypesT = std::tuple<uint8_t>;
    using NonContiguousIterableTypesT = std::tuple<>;
    ::mlir::FailureOr<const uint8_t *>
    try_value_begin_impl(OverloadToken<uint8_t>) const {
      return getData().data();
    }

  private:
    // The bytes as a quoted string: empty, or "0x" and two hexadecimal
    // digits per byte.
    static ::mlir::ParseResult
    parseHexBytes(::mlir::AsmParser &parser,
                  ::llvm::SmallVector<uint8_t> &data);
    static void printHexBytes(::mlir::AsmPrinter &printer,
                              ::llvm::ArrayRef<uint8_t> data);

  public:
  }];
}

#endif // SUPPORT_QDIALECT_QARRAYATTRS_TD
