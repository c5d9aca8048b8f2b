//===- BROXStructValueOps.td ---------------------------------*- tablegen -*-===//
//
// brox.struct.create/extract/replace/gep/load_indirect and brox.variant.create/get/is.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXSTRUCTVALUEOPS_TD
#define BROX_BROXDIALECT_BROXSTRUCTVALUEOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

//===----------------------------------------------------------------------===//
// Constraints
//===----------------------------------------------------------------------===//

def BROX_StructValueType
    : Type<CPred<"::llvm::isa<::Q::BROX::StructType>($_self)">,
           "parameterized struct type", "::Q::BROX::StructType">;

def BROX_StructPointerType
    : Type<CPred<"::llvm::isa<::Q::BROX::PointerType>($_self)">,
           "parameterized pointer type", "::Q::BROX::PointerType">;

def BROX_VariantValueType
    : Type<CPred<"::llvm::isa<::Q::BROX::VariantType>($_self)">,
           "A parametric variant type.", "::Q::BROX::VariantType">;

def BROX_VariantTestType
    : Type<CPred<"::Q::BROX::VariantIsOp::isScalarBool($_self)">,
           "!brox.scalar<bool>">;

// A field index that may still be a parameter expression.
def BROX_FieldIndexParamAttr
    : Attr<And<[CPred<"::llvm::isa<::mlir::TypedAttr>($_self)">,
                CPred<"::llvm::isa<::mlir::IndexType>("
                      "::llvm::cast<::mlir::TypedAttr>($_self).getType())">]>,
           "TypedAttr instance index"> {
  let storageType = "::mlir::TypedAttr";
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

// A constant element or alternative index, read as an unsigned 64-bit
// number.
def BROX_ConstantFieldIndexAttr
    : Attr<And<[CPred<"::llvm::isa<::mlir::IntegerAttr>($_self)">,
                CPred<"::llvm::isa<::mlir::IndexType>("
                      "::llvm::cast<::mlir::IntegerAttr>($_self).getType())">]>,
           "index attribute"> {
  let storageType = "::mlir::IntegerAttr";
  let returnType = "uint64_t";
  let convertFromStorage = "$_self.getValue().getZExtValue()";
  let constBuilderCall =
      "$_builder.getIntegerAttr($_builder.getIndexType(), $0)";
}

class BROX_StructValueOp<string mnemonic, list<Trait> traits = []>
    : BROX_Op<mnemonic, traits> {
  code interpreterHooks = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
  let hasCustomAssemblyFormat = 1;
}

//===----------------------------------------------------------------------===//
// Struct values
//===----------------------------------------------------------------------===//

def BROX_StructCreateOp : BROX_StructValueOp<"struct.create", [
    Pure, InterpreterDelegate,
    PredOpTrait<"operand types match struct element types",
                CPred<"elementTypesMatch($_op)">>]> {
  let summary = "Builds a struct value from one value per element";
  let description = [{
    The operands are the elements in order; the result's struct type has a
    literal element list whose types are the operands' types.
  }];
  let arguments = (ins Variadic<BROX_NonTokenType>:$elements);
  let results = (outs BROX_StructValueType:$result);
  let hasFolder = 1;
  let extraClassDeclaration = interpreterHooks # [{
    /// Whether the result's element list is literal and the operands have
    /// its types, one by one.
    static bool elementTypesMatch(::mlir::Operation &op);
  }];
}

def BROX_StructExtractOp : BROX_StructValueOp<"struct.extract", [
    Pure, InterpreterDelegate, InferTypeOpAdaptor]> {
  let summary = "Reads one element of a struct value";
  let description = [{
    The index may be a parameter expression; the result type is the element
    type at the index, a parameter type when it is not known yet.
  }];
  let arguments = (ins BROX_StructValueType:$container,
                   BROX_FieldIndexParamAttr:$index);
  let results = (outs BROX_NonTokenType:$result);
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = interpreterHooks;
}

def BROX_StructReplaceOp : BROX_StructValueOp<"struct.replace", [
    Pure, InterpreterDelegate,
    AllTypesMatch<["container", "result"]>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "A copy of a struct value with one element replaced";
  let description = [{
    The first operand is the new element, the second the struct value; the
    index is a constant.
  }];
  let arguments = (ins BROX_NonTokenType:$value,
                   BROX_StructValueType:$container,
                   BROX_ConstantFieldIndexAttr:$index);
  let results = (outs BROX_StructValueType:$result);
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = interpreterHooks;
}

//===----------------------------------------------------------------------===//
// Struct addresses
//===----------------------------------------------------------------------===//

def BROX_StructGEPOp : BROX_StructValueOp<"struct.gep", [
    Pure, InterpreterDelegate, ReadsUnboxedInterpreterValues]> {
  let summary = "The address of one field of a struct behind a pointer";
  let description = [{
    The pointee may also be a parameter type and the index a parameter
    expression; the result type is then written explicitly.
  }];
  let arguments = (ins BROX_StructPointerType:$container,
                   BROX_FieldIndexParamAttr:$index);
  let results = (outs BROX_StructPointerType:$result);
  let hasFolder = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$container, "uint64_t":$field)>,
    OpBuilder<(ins "::mlir::Type":$result, "::mlir::Value":$container,
                   "::mlir::TypedAttr":$index), [{
      $_state.addOperands(container);
      $_state.getOrAddProperties<Properties>().index = index;
      $_state.addTypes(result);
    }]>,
    OpBuilder<(ins "::mlir::TypeRange":$resultTypes,
                   "::mlir::ValueRange":$operands,
                   CArg<"::llvm::ArrayRef<::mlir::NamedAttribute>", "{}">:$attributes), [{
      assert(resultTypes.size() == 1u && "one result type expected");
      $_state.addOperands(operands);
      $_state.addAttributes(attributes);
      $_state.addTypes(resultTypes);
    }]>
  ];
  let extraClassDeclaration = interpreterHooks # [{
    /// The pointer to field `field` of the struct behind `container`: the
    /// container's address space and non-null flag, the field's type as
    /// pointee. Null unless the pointee is a struct with a literal element
    /// list that has such a field.
    static ::Q::BROX::PointerType getFieldPointerType(::mlir::Type container,
                                                      uint64_t field);
  }];
}

def BROX_StructLoadIndirectOp : BROX_StructValueOp<"struct.load_indirect", [
    DeclareOpInterfaceMethods<ConditionallySpeculatable>,
    MemoryEffects<[MemRead]>, InferTypeOpAdaptor, InterpreterDelegate]> {
  let summary = "Loads every element of a struct of pointers";
  let description = [{
    Turns a struct value whose elements are pointers into the struct of the
    values they point to. It reads memory, so it is neither moved across
    writes nor hoisted past the checks that guard it.
  }];
  let arguments = (ins BROX_StructValueType:$structValue);
  let results = (outs BROX_StructValueType:$result);
  let extraClassDeclaration = interpreterHooks;
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

def BROX_VariantCreateOp : BROX_StructValueOp<"variant.create", [
    Pure, InterpreterDelegate]> {
  let summary = "A variant value holding one alternative";
  let arguments = (ins BROX_NonTokenType:$value,
                   BROX_ConstantFieldIndexAttr:$index);
  let results = (outs BROX_VariantValueType:$result);
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = interpreterHooks;
}

def BROX_VariantGetOp : BROX_StructValueOp<"variant.get", [
    Pure, InterpreterDelegate, InferTypeOpAdaptor]> {
  let summary = "Reads one alternative out of a variant value";
  let arguments = (ins BROX_VariantValueType:$variant,
                   BROX_ConstantFieldIndexAttr:$index);
  let results = (outs BROX_NonTokenType:$result);
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = interpreterHooks;
}

def BROX_VariantIsOp : BROX_StructValueOp<"variant.is", [
    Pure, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "Whether a variant value holds one alternative";
  let description = [{
    The compile-time interpreter evaluates it through its folder.
  }];
  let arguments = (ins BROX_VariantValueType:$variant,
                   BROX_ConstantFieldIndexAttr:$index);
  let results = (outs BROX_VariantTestType:$result);
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    /// Whether `type` is the scalar boolean: one lane of `bool`.
    static bool isScalarBool(::mlir::Type type);
  }];
}

#endif // BROX_BROXDIALECT_BROXSTRUCTVALUEOPS_TD
