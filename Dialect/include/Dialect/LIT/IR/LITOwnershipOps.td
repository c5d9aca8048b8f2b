//===- LITOwnershipOps.td - Ownership markers and versions -*- tablegen -*-===//
//
// The markers that tell the initialisation and lifetime checks what no
// other operation shows (a use, an initialisation, a move out, a
// destruction), and the three queries of the language version. The markers
// declare no memory effects, so no generic pass erases or moves them before
// the checker has read them; they do nothing at run time. The version
// queries are pure and have only the generic form. The hand-written parts
// live in Dialect/lib/LIT/IR/LITOwnershipOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITOWNERSHIPOPS_TD
#define DIALECT_LIT_IR_LITOWNERSHIPOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"

// One index lane whose count and dtype are known; sugar is not looked
// through, as types compare by identity.
def LIT_ScalarIndexType
    : Type<CPred<"::llvm::isa<::Q::BROX::SIMDType>($_self) && "
                 "::llvm::cast<::Q::BROX::SIMDType>($_self).getResolvedSize() "
                 "== 1 && "
                 "::llvm::cast<::Q::BROX::SIMDType>($_self).getResolvedDType() "
                 "== ::Q::BROX::BROXDType::getIndex()">,
           "!brox.scalar<index>">;

def LIT_OwnershipUseOp : LIT_Op<"ownership.use"> {
  let summary = "A use of a value";
  let arguments = (ins BROX_NonTokenType:$value);
  let assemblyFormat = "$value `:` type($value) attr-dict";
}

class LIT_OwnershipMarkOp<string mnemonic, string summaryText>
    : LIT_Op<mnemonic> {
  let summary = summaryText;
  let arguments = (ins LIT_RefTypeConstraint:$value);
  let assemblyFormat = "$value `:` type($value) attr-dict";
}

def LIT_OwnershipMarkInitializedOp
    : LIT_OwnershipMarkOp<"ownership.mark_initialized",
                          "The memory behind a reference is initialised">;
def LIT_OwnershipMarkConsumedOp
    : LIT_OwnershipMarkOp<"ownership.mark_consumed",
                          "The value behind a reference has been moved out">;
def LIT_OwnershipMarkDestroyedOp
    : LIT_OwnershipMarkOp<"ownership.mark_destroyed",
                          "The value behind a reference has been destroyed">;
// Moves the value out of the reference as a consume does, and destroys it
// right there rather than handing it on (`_ = value^`).
def LIT_OwnershipDiscardOp
    : LIT_OwnershipMarkOp<"ownership.discard",
                          "The value behind a reference ends here">;

class LIT_ZarnVersionOp<string mnemonic, string component>
    : LIT_Op<mnemonic, [Pure, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The " # component # " number of the language version";
  let results = (outs LIT_ScalarIndexType:$result);
}

def LIT_ZarnVersionMajorOp : LIT_ZarnVersionOp<"zarn.version.major", "major">;
def LIT_ZarnVersionMinorOp : LIT_ZarnVersionOp<"zarn.version.minor", "minor">;
def LIT_ZarnVersionPatchOp : LIT_ZarnVersionOp<"zarn.version.patch", "patch">;

#endif // DIALECT_LIT_IR_LITOWNERSHIPOPS_TD
