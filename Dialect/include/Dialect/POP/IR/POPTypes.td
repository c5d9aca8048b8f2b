//===- POPTypes.td - Types of pop --------------------------*- tablegen -*-===//
//
// The four types of the dialect, in registration order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPTYPES_TD
#define DIALECT_POP_IR_POPTYPES_TD

include "Dialect/BROX/IR/BROXTypeInterfaces.td"
include "Dialect/Interp/IR/MemoryableTypeInterface.td"
include "Dialect/Q/IR/QTypeInterfaces.td"
include "Dialect/POP/IR/POPBase.td"

// An array whose length may still be a parameter expression of type index.
def POP_ArrayType : POP_Type<"Array", "array", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let parameters = (ins "::mlir::TypedAttr":$size, "::mlir::Type":$elementType);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$size,
                                        "::mlir::Type":$elementType), [{
      return $_get(elementType.getContext(), size, elementType);
    }]>,
    TypeBuilderWithInferredContext<(ins "int64_t":$size,
                                        "::mlir::Type":$elementType)>,
    // The array of these values: as many as there are, of the first one's
    // type; the values are not empty and all of one type.
    TypeBuilderWithInferredContext<(ins "::mlir::ValueRange":$elements)>
  ];
  let extraClassDeclaration = [{
    /// The length when it is a constant.
    std::optional<int64_t> getResolvedSize() const;
  }];
}

// An untagged union whose member list may still be a variadic parameter.
def POP_UnionType : POP_Type<"Union", "union", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]> {
  let parameters = (ins "::mlir::TypedAttr":$variadic);
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let builders = [
    // The resolved union of these members, in order.
    TypeBuilder<(ins "::llvm::ArrayRef<::mlir::Type>":$types)>
  ];
  let extraClassDeclaration = [{
    /// Whether the members are a concrete list.
    bool isResolved() const;
    /// The members of a resolved union in order; empty otherwise.
    auto getTypes() const {
      return ::llvm::map_range(getMemberValues(), unwrapTypeAttr);
    }
    static ::mlir::Type unwrapTypeAttr(::mlir::TypedAttr value);

  private:
    ::llvm::ArrayRef<::mlir::TypedAttr> getMemberValues() const;
  public:
  }];
}

def POP_IntLiteralType : POP_Type<"IntLiteral", "int_literal", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<BROX_ParameterTypeInterface,
                                ["parseValue", "printValue"]>]>;

def POP_FloatLiteralType : POP_Type<"FloatLiteral", "float_literal", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<Q_MemoryableTypeInterface>]>;

#endif // DIALECT_POP_IR_POPTYPES_TD
