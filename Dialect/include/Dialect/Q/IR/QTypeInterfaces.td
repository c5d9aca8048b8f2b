//===- QTypeInterfaces.td - Type interfaces of Q ----------*- tablegen -*-===//

#ifndef SUPPORT_QDIALECT_QTYPEINTERFACES_TD
#define SUPPORT_QDIALECT_QTYPEINTERFACES_TD

include "mlir/IR/Interfaces.td"

def Q_DataLayoutInterface : TypeInterface<"DataLayoutInterface"> {
  let cppNamespace = "::Q";
  let description = [{
    How many bytes a value of the type takes on a target, and how it is
    aligned. An absent answer means the type has no layout on that target.
  }];

  let methods = [
    InterfaceMethod<
      "The size in bytes of a value of this type on `target`.",
      "std::optional<uint64_t>", "getTypeSize",
      (ins "::Q::TargetInfoAttr":$target)>,
    InterfaceMethod<
      "The ABI alignment in bytes of this type on `target`.",
      "std::optional<uint64_t>", "getTypeAlign",
      (ins "::Q::TargetInfoAttr":$target)>,
  ];

  let extraClassDeclaration = [{
    /// The type's own size, or none without the interface.
    static std::optional<uint64_t> getTypeStoreSize(::Q::TargetInfoAttr target,
                                                    ::mlir::Type type);

    /// The type's ABI alignment, or none without the interface.
    static std::optional<uint64_t> getTypeABIAlign(::Q::TargetInfoAttr target,
                                                   ::mlir::Type type);

    /// The size rounded up to a multiple of the alignment: the distance
    /// between consecutive elements of an array.
    static std::optional<uint64_t> getTypeAllocSize(::Q::TargetInfoAttr target,
                                                    ::mlir::Type type);
  }];
}

#endif // SUPPORT_QDIALECT_QTYPEINTERFACES_TD
