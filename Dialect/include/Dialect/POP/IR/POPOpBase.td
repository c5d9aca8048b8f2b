//===- POPOpBase.td - Base of the pop operations -----------*- tablegen -*-===//
//
// What every operation family of the dialect builds on: the operation base
// class, the SIMD type constraints with their diagnostics, the property
// constraints several families share and the unified-folding trait.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPOPBASE_TD
#define DIALECT_POP_IR_POPOPBASE_TD

include "Dialect/POP/IR/POPBase.td"
include "Dialect/POP/IR/POPEnums.td"
include "Dialect/POP/IR/POPAttrs.td"
include "Dialect/BROX/IR/BROXOpBase.td"

include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

class POP_Op<string mnemonic, list<Trait> traits = []>
    : Op<POP_Dialect, mnemonic, traits>;

//===----------------------------------------------------------------------===//
// SIMD type constraints
//===----------------------------------------------------------------------===//

// Each tests the type's class first, then the dtype (or the count) where it
// is already constant; an unresolved dtype passes the class tests.
class POP_SIMDConstraint<string predicate, string summary>
    : Type<CPred<"::Q::BROX::POP::" # predicate # "($_self)">, summary,
           "::Q::BROX::SIMDType">;

def POP_SIMDBoolOrNumericType
    : POP_SIMDConstraint<"isSIMDBoolOrNumericType",
                         "SIMD type whose element type is either unbound, "
                         "boolean, index, uindex, integral, or float dtype">;
def POP_SIMDNumericType
    : POP_SIMDConstraint<"isSIMDNumericType",
                         "SIMD type whose element type is either unbound, "
                         "index, uindex, integer or float dtype">;
def POP_AnySIMDType
    : POP_SIMDConstraint<"isAnySIMDType", "parameterized SIMD vector type">;
def POP_SIMDBoolType
    : POP_SIMDConstraint<"isSIMDBoolType", "!brox.simd<N, bool>">;
def POP_SIMDSingleElementType
    : POP_SIMDConstraint<"isSIMDSingleElementType", "SIMD with size 1">;

// `!brox.simd<1, D>` with D the very dtype parameter of the SIMD type
// `$_self`; types compare by identity, so D is not evaluated.
defvar POP_SingleElementOf =
    "::Q::BROX::POP::getSingleElementOfSameDType($_self)";
defvar POP_BoolOfSameParent =
    "::Q::BROX::POP::getBoolOfSameParentType($_self)";

// Any core pointer, whatever its pointee, address space and non-null flag.
def POP_PointerType
    : Type<CPred<"::llvm::isa<::Q::BROX::PointerType>($_self)">,
           "parameterized pointer type", "::Q::BROX::PointerType">;

// An index operand stored as a property: a constant or a parameter.
def POP_IndexParamProp : BROX_TypedAttrOf<Index>;

//===----------------------------------------------------------------------===//
// Property constraints
//===----------------------------------------------------------------------===//

def POP_FastmathFlagsPropAttr
    : Attr<CPred<"::llvm::isa<::Q::BROX::POP::FastmathFlagsAttr>($_self)">,
           "fastmath flags"> {
  let storageType = "::Q::BROX::POP::FastmathFlagsAttr";
  let returnType = "::Q::BROX::POP::FastmathFlags";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::Q::BROX::POP::FastmathFlagsAttr::get($_builder.getContext(), $0)";
}

// Stored as the attribute; an operation created without flags gets
// `default`, and the text leaves flags equal to it out.
class POP_FastmathFlagsProp<string default>
    : DefaultValuedAttr<POP_FastmathFlagsPropAttr, default>;

def POP_CmpPredicateProp
    : Attr<CPred<"::llvm::isa<::Q::BROX::CmpPredicateAttr>($_self)">,
           "cmp comparison predicate"> {
  let storageType = "::Q::BROX::CmpPredicateAttr";
  let returnType = "::Q::BROX::CmpPredicate";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::Q::BROX::CmpPredicateAttr::get($_builder.getContext(), $0)";
}

//===----------------------------------------------------------------------===//
// Traits
//===----------------------------------------------------------------------===//

// One `static FoldValue unifiedFold(FoldValues, TargetInfoAttr)` of the
// operation serves as its fold and as both interpreter hooks; list it with
// `InterpreterDelegate` (POPUnifiedFolding.h).
def POP_UnifiedFolding : NativeOpTrait<"UnifiedFoldingOpInterfaceTrait"> {
  let cppNamespace = "::Q::detail";
}

#endif // DIALECT_POP_IR_POPOPBASE_TD
