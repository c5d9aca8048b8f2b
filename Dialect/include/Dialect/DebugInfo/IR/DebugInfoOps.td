//===- DebugInfoOps.td - Debug-info operations -------------*- tablegen -*-===//
//
// The operations that bind source-level variables to IR values, end their
// live ranges and mark line-table positions. Their attributes are stored as
// properties.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_TD

include "mlir/IR/OpBase.td"
include "Dialect/DebugInfo/IR/DebugInfoBase.td"

// The constraint texts are the ones the verifier messages quote.
def DebugInfo_ValueInfoAttr
    : Attr<CPred<"::llvm::isa<::Q::DebugInfo::DILocalVariableAttr>($_self)">,
           "A variable or subprogram argument description."> {
  let storageType = "::Q::DebugInfo::DILocalVariableAttr";
  let returnType = "::Q::DebugInfo::DILocalVariableAttr";
  let convertFromStorage = "$_self";
}

def DebugInfo_ExprAttrConstraint
    : Attr<CPred<"::llvm::isa<::Q::DebugInfo::DIExprAttr>($_self)">,
           "DIExprAttr instance"> {
  let storageType = "::Q::DebugInfo::DIExprAttr";
  let returnType = "::Q::DebugInfo::DIExprAttr";
  let convertFromStorage = "$_self";
}

def DebugInfo_NonTokenType
    : Type<CPred<"!::llvm::isa<::mlir::LLVM::LLVMTokenType>($_self)">,
           "any non-token type">;

class DebugInfo_Op<string mnemonic, list<Trait> traits = []>
    : Op<DebugInfo_Dialect, mnemonic, traits>;

def DebugInfo_KillOp : DebugInfo_Op<"kill"> {
  let summary = "ends the live range of a local variable";
  let description = [{
    From this point the variable has no value.

    ```mlir
    debuginfo.kill #local_variable
    ```
  }];
  let arguments = (ins DebugInfo_ValueInfoAttr:$valueInfo);
  let hasCustomAssemblyFormat = 1;
}

def DebugInfo_LineTableLocOp : DebugInfo_Op<"line_table_loc"> {
  let summary = "a line-table entry for its location";
  let description = [{
    Carries nothing but its location, so that the line table gets an entry
    where no other operation stands.
  }];
  let assemblyFormat = "attr-dict";
}

def DebugInfo_ValueOp : DebugInfo_Op<"value"> {
  let summary = "gives a local variable a value from this point on";
  let description = [{
    The variable `valueInfo` has the value obtained from `value` through the
    debug expression `conversionExpr`. An expression that is the value
    itself, of the operand's type, is not written.

    ```mlir
    debuginfo.value #local_variable = %0 : i64
    debuginfo.value #local_variable #debuginfo.expr.deref<...> : ... = %p : !llvm.ptr
    ```
  }];
  let arguments = (ins DebugInfo_NonTokenType:$value,
                       DebugInfo_ExprAttrConstraint:$conversionExpr,
                       DebugInfo_ValueInfoAttr:$valueInfo);
  let builders = [
    OpBuilder<(ins "::mlir::Value":$value,
                   "::Q::DebugInfo::DILocalVariableAttr":$valueInfo,
                   "::Q::DebugInfo::DIExprAttr":$conversionExpr), [{
      build($_builder, $_state, value, conversionExpr, valueInfo);
    }]>
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOOPS_TD
