//===- LITVarOps.td - Local variables of lit ---------------*- tablegen -*-===//
//
// The storage of a local variable, with the origin parameter its reference
// lives in, and the markers of where that storage is live. The hand-written
// parts live in Dialect/lib/LIT/IR/LITVarOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITVAROPS_TD
#define DIALECT_LIT_IR_LITVAROPS_TD

include "Dialect/LIT/IR/LITOpBase.td"
include "mlir/IR/OpAsmInterface.td"

// The kind, read and set as the enumeration.
def LIT_VarDeclKindValueProp
    : LIT_AttrOfClass<"::Q::BROX::LIT::VarDeclKindAttr",
                      "origin of a VarDeclOp"> {
  let returnType = "::Q::BROX::LIT::VarDeclKind";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::Q::BROX::LIT::VarDeclKindAttr::get($_builder.getContext(), $0)";
}

def LIT_VarDeclOp : LIT_Op<"var.decl", [
    DeclareOpInterfaceMethods<LIT_ASTDeclInterface, ["isSynthetic"]>,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>,
    DeclareOpInterfaceMethods<BROX_ParamOpInterface, ["walkDeclarations",
        "walkDefinitions", "renameDeclarations"]>]> {
  let summary = "A local variable";
  let description = [{
    The storage of one variable of a function body. The result's origin is
    the by-name reference to `paramDecl`, a mutable origin parameter that
    the variable declares, so that every variable has an origin of its own.
  }];
  // Checked in this order; stored and written in the order of the names.
  let arguments = (ins
      StrAttr:$name,
      LIT_VarDeclKindValueProp:$kind,
      BROX_ParamDeclProp:$paramDecl);
  let results = (outs LIT_RefTypeConstraint:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$elementType, "::llvm::StringRef":$name,
                   "::llvm::StringRef":$originName,
                   "::Q::BROX::LIT::VarDeclKind":$kind)>
  ];
  let extraClassDeclaration = [{
    /// Whether the lifetime checker reports the variable when it is never
    /// used.
    bool shouldWarnAboutUnused();

    /// Gives the result the same reference type with another element type.
    void changeElementType(::mlir::Type elementType);
  }];
}

class LIT_VarLifetimeOp<string mnemonic, string summaryText>
    : LIT_Op<mnemonic> {
  let summary = summaryText;
  let arguments = (ins LIT_RefTypeConstraint:$arg);
  let assemblyFormat = "$arg attr-dict `:` type($arg)";
}

def LIT_VarLifetimeStartOp
    : LIT_VarLifetimeOp<"var.lifetime.start",
                        "The storage behind a variable becomes live">;
def LIT_VarLifetimeEndOp
    : LIT_VarLifetimeOp<"var.lifetime.end",
                        "The storage behind a variable dies">;

#endif // DIALECT_LIT_IR_LITVAROPS_TD
