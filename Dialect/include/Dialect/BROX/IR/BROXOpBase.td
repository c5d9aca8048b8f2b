//===- BROXOpBase.td - Base of the brox operations ---------*- tablegen -*-===//
//
// What every operation definition of the core dialect builds on: the
// operation base class, the interfaces the operations implement and the
// constraints they share.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXOPBASE_TD
#define BROX_BROXDIALECT_BROXOPBASE_TD

include "Dialect/BROX/IR/BROXBase.td"
include "Dialect/BROX/IR/BROXEnums.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXTypeInterfaces.td"
include "Dialect/BROX/IR/BROXAttrs.td"
include "Dialect/BROX/IR/BROXTypes.td"
include "Dialect/BROX/IR/BROXOpInterfaces.td"
include "Dialect/HLCF/IR/HLCFInterfaces.td"
include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.td"

include "mlir/Bytecode/BytecodeOpInterface.td"
include "mlir/IR/OpAsmInterface.td"
include "mlir/IR/SymbolInterfaces.td"
include "mlir/Interfaces/CallInterfaces.td"
include "mlir/Interfaces/ControlFlowInterfaces.td"
include "mlir/Interfaces/FunctionInterfaces.td"
include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

class BROX_Op<string mnemonic, list<Trait> traits = []>
    : Op<BROX_Dialect, mnemonic, traits>;

// Operands and results that may be anything but an LLVM token.
def BROX_NonTokenType
    : Type<CPred<"!::llvm::isa<::mlir::LLVM::LLVMTokenType>($_self)">,
           "any non-token type">;

//===----------------------------------------------------------------------===//
// Constraints shared by the operation families
//===----------------------------------------------------------------------===//

// The type of a function value: a generator whose body is a function type.
def BROX_FuncTypeGeneratorType
    : Type<CPred<"::llvm::isa<::Q::BROX::FuncTypeGeneratorType>($_self)">,
           "BROX GeneratorType wrapping a FuncType",
           "::Q::BROX::FuncTypeGeneratorType">;

// A function-type generator held in a type attribute.
def BROX_FuncTypeGeneratorAttr : TypeAttrOf<BROX_FuncTypeGeneratorType>;

def BROX_StringValueType
    : Type<CPred<"::llvm::isa<::Q::BROX::StringType>($_self)">,
           "String type for parameters", "::Q::BROX::StringType">;

// One bool lane whose count and dtype are known. Sugar is not looked
// through, as types compare by identity.
def BROX_ScalarBoolType
    : Type<CPred<"::llvm::isa<::Q::BROX::SIMDType>($_self) && "
                 "::llvm::cast<::Q::BROX::SIMDType>($_self).getResolvedSize() "
                 "== 1 && "
                 "::llvm::cast<::Q::BROX::SIMDType>($_self).getResolvedDType() "
                 "== ::Q::BROX::BROXDType(::Q::BROX::BROXDType::kBool)">,
           "!brox.scalar<bool>">;

// A parameter value: any typed attribute whose type satisfies `type`. The
// type is tested by the constraint, so a value of another type still
// converts into the property and is reported by the verifier. The test reads
// the type once, without the interface for the common kinds of values
// (BROXTypedAttrOf.h).
class BROX_TypedAttrOf<Type type>
    : Attr<Concat<"::Q::BROX::isTypedAttrOf($_self, "
                  "[](::mlir::Type typedAttrType) { return ",
                  SubstLeaves<"$_self", "typedAttrType", type.predicate>,
                  "; })">,
           "TypedAttr instance " # type.summary> {
  let storageType = "::mlir::TypedAttr";
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

def BROX_AnyTypedAttr
    : Attr<TypedAttrInterface.predicate, "TypedAttr instance"> {
  let storageType = "::mlir::TypedAttr";
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

// A function value: a callee, an iterator step or a generator argument.
def BROX_FuncValueAttr : BROX_TypedAttrOf<BROX_FuncTypeGeneratorType>;

def BROX_ParamDeclProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::ParamDeclAttr>($_self)">,
           "Parameter declaration"> {
  let storageType = "::Q::BROX::ParamDeclAttr";
  let returnType = "::Q::BROX::ParamDeclAttr";
  let convertFromStorage = "$_self";
}

def BROX_ExportKindProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::ExportKindAttr>($_self)">,
           "Defines the export semantics of a symbol."> {
  let storageType = "::Q::BROX::ExportKindAttr";
  let returnType = "::Q::BROX::ExportKind";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::Q::BROX::ExportKindAttr::get($_builder.getContext(), $0)";
}

// The decorator values. The function interfaces hand them out as plain
// attributes, which the context keeps alive as an array of its own.
def BROX_DecoratorsProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::DecoratorsAttr>($_self)">,
           "Compile-time decorator invocations."> {
  let storageType = "::Q::BROX::DecoratorsAttr";
  let returnType = "::llvm::ArrayRef<::mlir::Attribute>";
  let convertFromStorage = [{
    ::mlir::ArrayAttr::get($_self.getContext(),
        ::llvm::SmallVector<::mlir::Attribute>($_self.getValue().begin(),
                                               $_self.getValue().end()))
        .getValue()
  }];
}

def BROX_LinkageNameProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::LinkageNameAttr>($_self)">,
           "Linkage name with an optional mangle flag."> {
  let storageType = "::Q::BROX::LinkageNameAttr";
  let returnType = "::Q::BROX::LinkageNameAttr";
  let convertFromStorage = "$_self";
}

// An inline level: a signless i32 holding one of the five levels.
def BROX_InlineLevelAttr : Attr<And<[
    CPred<"::llvm::isa<::mlir::IntegerAttr>($_self)">,
    CPred<"::llvm::cast<::mlir::IntegerAttr>($_self).getType()"
          ".isSignlessInteger(32)">,
    CPred<"::Q::BROX::symbolizeInlineLevel(static_cast<uint32_t>("
          "::llvm::cast<::mlir::IntegerAttr>($_self).getInt())).has_value()"
          " && ::llvm::cast<::mlir::IntegerAttr>($_self).getInt() >= 0">]>,
    "Whether and how to inline this function"> {
  let storageType = "::mlir::IntegerAttr";
  let returnType = "::Q::BROX::InlineLevel";
  let convertFromStorage =
      "static_cast<::Q::BROX::InlineLevel>($_self.getInt())";
  let constBuilderCall =
      "$_builder.getI32IntegerAttr(static_cast<int32_t>($0))";
}

// The value getter answers the name under which the symbol is linked: the
// explicit name when it is a string, null when it is another value, and
// the symbol name without an explicit one.
def BROX_OptionalLinkageNameProp : OptionalAttr<BROX_LinkageNameProp> {
  let returnType = "::mlir::StringAttr";
  let convertFromStorage = [{
    ($_self ? ::llvm::dyn_cast<::mlir::StringAttr>($_self.getName())
            : getSymNameAttr())
  }];
}

#endif // BROX_BROXDIALECT_BROXOPBASE_TD
