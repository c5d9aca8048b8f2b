//===- LITOpBase.td - Base of the lit operations -----------*- tablegen -*-===//
//
// What every operation family of the dialect builds on: the operation base
// class, the declaration interfaces, and the attribute and type constraints
// the families share. The summaries are the texts that end the messages of
// the generated checks; a constraint without a summary ends the message
// after "failed to satisfy constraint: ".
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITOPBASE_TD
#define DIALECT_LIT_IR_LITOPBASE_TD

include "Dialect/LIT/IR/LITBase.td"
include "Dialect/LIT/IR/LITEnums.td"
include "Dialect/LIT/IR/LITAttrs.td"
include "Dialect/LIT/IR/LITTypes.td"
include "Dialect/LIT/IR/LITOpInterfaces.td"
include "Dialect/BROX/IR/BROXOpBase.td"
include "Dialect/DebugInfo/IR/DebugInfoInterfaces.td"
include "Dialect/HLCF/IR/HLCFInterfaces.td"

class LIT_Op<string mnemonic, list<Trait> traits = []>
    : Op<LIT_Dialect, mnemonic, traits>;

// An attribute of one class, stored and returned as that class.
class LIT_AttrOfClass<string cppClass, string summary>
    : Attr<CPred<"::llvm::isa<" # cppClass # ">($_self)">, summary> {
  let storageType = cppClass;
  let returnType = cppClass;
  let convertFromStorage = "$_self";
}

//===----------------------------------------------------------------------===//
// Type constraints
//===----------------------------------------------------------------------===//

// Every core generator with a function-type body is one.
def LIT_FnTypeGeneratorType
    : Type<CPred<"::llvm::isa<::Q::BROX::LIT::FnTypeGeneratorType>($_self)">,
           "LIT function type generator type",
           "::Q::BROX::LIT::FnTypeGeneratorType">;

def LIT_RefTypeConstraint
    : Type<CPred<"::llvm::isa<::Q::BROX::LIT::RefType>($_self)">,
           "pointer type that tracks an origin", "::Q::BROX::LIT::RefType">;

def LIT_RefPackTypeConstraint
    : Type<CPred<"::llvm::isa<::Q::BROX::LIT::RefPackType>($_self)">,
           "a parameterized pack of by-ref values",
           "::Q::BROX::LIT::RefPackType">;

def LIT_StructTypeConstraint
    : Type<CPred<"::llvm::isa<::Q::BROX::LIT::StructType>($_self)">,
           "Reference to a type declaration.", "::Q::BROX::LIT::StructType">;

//===----------------------------------------------------------------------===//
// Attribute constraints
//===----------------------------------------------------------------------===//

def LIT_DocStringProp : LIT_AttrOfClass<"::Q::BROX::LIT::DocStringAttr",
                                        "A source documentation string">;
def LIT_DeprecationInfoProp
    : LIT_AttrOfClass<"::Q::BROX::LIT::DeprecationInfoAttr",
                      "Deprecation information for a declaration">;
def LIT_UnavailableInfoProp
    : LIT_AttrOfClass<"::Q::BROX::LIT::UnavailableInfoAttr",
                      "Unavailability information for a declaration">;
def LIT_TraitSymbolProp : LIT_AttrOfClass<"::Q::BROX::TraitSymbolAttr",
                                          "A reference to a trait declaration.">;
def LIT_TraitSymbolArrayProp
    : LIT_AttrOfClass<"::Q::BROX::TraitSymbolArrayAttr",
                      "List of trait symbols.">;
def LIT_ImportPathProp : LIT_AttrOfClass<"::Q::BROX::LIT::ImportPathAttr",
                                         "A structured module import path">;
def LIT_LinkDependencyArrayProp
    : LIT_AttrOfClass<"::Q::BROX::LinkDependencyArrayAttr",
                      "List of references to link dependencies.">;
def LIT_SymbolConstantProp
    : LIT_AttrOfClass<"::Q::BROX::SymbolConstantAttr",
                      "brox.func or brox.generator reference">;
def LIT_SourceNameProp
    : LIT_AttrOfClass<"::Q::DebugInfo::SourceNameAttr",
                      "full source name information about a symbol">;
def LIT_ConstraintProp
    : LIT_AttrOfClass<"::Q::BROX::ConstraintAttr",
                      "A constraint with proposition, location and optional "
                      "message">;
def LIT_VarDeclKindProp
    : LIT_AttrOfClass<"::Q::BROX::LIT::VarDeclKindAttr",
                      "origin of a VarDeclOp">;
def LIT_DenseResourceElementsArrayProp
    : LIT_AttrOfClass<"::Q::BROX::LIT::DenseResourceElementsArrayAttr", "">;

// Parameter declarations and parameter values come without a summary; the
// declarations read as their list.
def LIT_ParamDeclArrayProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::ParamDeclArrayAttr>($_self)">, ""> {
  let storageType = "::Q::BROX::ParamDeclArrayAttr";
  let returnType = "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>";
  let convertFromStorage = "$_self.getValue()";
}
def LIT_ParameterExprArrayProp
    : LIT_AttrOfClass<"::Q::BROX::ParameterExprArrayAttr", "">;

def LIT_TailKindProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::TailKindAttr>($_self)">,
           "Defines the tail call type."> {
  let storageType = "::Q::BROX::TailKindAttr";
  let returnType = "::Q::BROX::TailKind";
  let convertFromStorage =
      "$_self ? $_self.getValue() : ::Q::BROX::TailKind::none";
  let constBuilderCall =
      "::Q::BROX::TailKindAttr::get($_builder.getContext(), $0)";
}

def LIT_ImplicitConversionKindProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::LIT::ImplicitConversionKindAttr>("
                 "$_self)">,
           "implicit conversion kind"> {
  let storageType = "::Q::BROX::LIT::ImplicitConversionKindAttr";
  let returnType = "::Q::BROX::LIT::ImplicitConversionKind";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::Q::BROX::LIT::ImplicitConversionKindAttr::get($_builder.getContext(), "
      "$0)";
}

// Function values and signatures.
def LIT_FnValueAttr : BROX_TypedAttrOf<LIT_FnTypeGeneratorType>;
def LIT_FnTypeGeneratorTypeAttr : TypeAttrOf<LIT_FnTypeGeneratorType>;
def LIT_FunctionTypeAttr : TypeAttrOf<FunctionType>;
def LIT_TypeSignatureTypeAttr
    : TypeAttrOf<Type<CPred<"::llvm::isa<::Q::BROX::LIT::TypeSignatureType>("
                            "$_self)">, "type parameter signature">>;
// A special-method kind: absent reads as 0, the ordinary function.
def LIT_SpecialFnKindProp
    : Attr<I8Attr.predicate, "8-bit signless integer attribute"> {
  let storageType = "::mlir::IntegerAttr";
  let returnType = "uint8_t";
  let convertFromStorage =
      "static_cast<uint8_t>($_self ? $_self.getValue().getZExtValue() : 0)";
  let isOptional = 1;
}

def LIT_TraitTypeAttr
    : TypeAttrOf<Type<CPred<"::llvm::isa<::Q::BROX::LIT::TraitType>($_self)">,
                      "Type of a trait value.">>;

#endif // DIALECT_LIT_IR_LITOPBASE_TD
