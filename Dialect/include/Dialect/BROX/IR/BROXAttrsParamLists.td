//===- BROXAttrsParamLists.td - Parameter lists ------------*- tablegen -*-===//
//
// Parameter lists of the core dialect: compile-time lists and the reductions,
// tabulations, sizes, elements and concatenations over them. Each kind carries
// its number in the order of registration; BROXAttrs.td includes the families
// in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSPARAMLISTS_TD
#define DIALECT_BROX_IR_BROXATTRSPARAMLISTS_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 8
def BROX_ParamListAttr : BROX_Attr<"ParamList", "param_list", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["isConstant"]>]> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$values,
      AttributeSelfTypeParameter<"", "ParamListType">:$type);
  // Elements read against the list's element type and checked before the
  // list is made (BROXAttrsParamLists.cpp). Builders inside the dialect that
  // make lists of mixed values as scratch containers unique them unchecked.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    static ::llvm::LogicalResult verify(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::llvm::ArrayRef<::mlir::TypedAttr> values, ParamListType type);
    /// Checks first; null after a diagnostic.
    static ParamListAttr getChecked(
        ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
        ::mlir::MLIRContext *context, ::llvm::ArrayRef<::mlir::TypedAttr> values,
        ParamListType type);
  }];
}

// 9
def BROX_ParamListReduceAttr : BROX_Attr<"ParamListReduce", "param_list.reduce", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type,
      AttrParameter<"TypedAttr", "">:$base,
      AttrParameter<"TypedAttr", "">:$paramList,
      AttrParameter<"TypedAttr", "">:$generator);
  // Without a written type the accumulator is `none` (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
}

// 10
def BROX_ParamListTabulateAttr : BROX_Attr<"ParamListTabulate", "param_list.tabulate", [TypedAttrInterface, BROX_ParameterAttr, DeclareAttrInterfaceMethods<BROX_ContextuallyEvaluatedAttrInterface, ["evaluateWithContext"]>]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "ParamListType">:$type,
      AttrParameter<"TypedAttr", "">:$count,
      AttrParameter<"TypedAttr", "">:$generator);
  // Read through the checked folding builder (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // The rebuild after a sub-element replacement: an empty list for a zero
  // count (BROXSubElements.cpp); its checked form verifies first
  // (BROXAttrsParamLists.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "ParamListType":$type,
      "TypedAttr":$count, "TypedAttr":$generator), [{}], "::mlir::TypedAttr">];
  let extraClassDeclaration = [{
    /// The most elements a tabulation may have: larger lists are refused
    /// before anything is allocated for them.
    static constexpr uint64_t kMaxCount = uint64_t(1) << 20;
  }];
}

// 11
def BROX_ParamListSizeAttr : BROX_Attr<"ParamListSize", "param_list.size", [TypedAttrInterface, BROX_ParameterAttr, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttrParameter<"TypedAttr", "">:$paramList);
  // '<' the list as a colon-typed value '>', checked and kept unfolded when
  // read (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
  // The size of a literal list is its length (BROXSubElements.cpp); the form
  // with the context and the index type is the same builder.
  let builders = [AttrBuilderWithInferredContext<(ins "TypedAttr":$paramList),
      [{}], "::mlir::TypedAttr">,
    AttrBuilder<(ins "IndexType":$type, "TypedAttr":$paramList), [{
      return get(paramList);
    }], "::mlir::TypedAttr">];
}

// 12
def BROX_ParamListGetAttr : BROX_Attr<"ParamListGet", "param_list.get", [TypedAttrInterface, DeclareAttrInterfaceMethods<BROX_ParameterAttr, ["validateForElaborator"]>, BROX_ContextuallyEvaluatedAttrInterface]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "Type">:$type,
      AttrParameter<"TypedAttr", "">:$paramList,
      AttrParameter<"TypedAttr", "">:$index);
  // Read through the checked folding builder (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // An element of a literal list at a constant index is that element; the
  // rebuild over the whole key ignores the type it is given and recomputes it
  // (BROXSubElements.cpp).
  let builders = [
    AttrBuilderWithInferredContext<(ins "TypedAttr":$paramList,
        "TypedAttr":$index), [{}], "::mlir::TypedAttr">,
    AttrBuilderWithInferredContext<(ins "Type":$type, "TypedAttr":$paramList,
        "TypedAttr":$index), [{}], "::mlir::TypedAttr">];
}

// 13
def BROX_ParamListConcatAttr : BROX_Attr<"ParamListConcat", "param_list.concat", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttributeSelfTypeParameter<"", "ParamListType">:$type,
      AttrParameter<"TypedAttr", "">:$paramLists);
  // Read through the checked folding builder (BROXAttrsParamLists.cpp).
  let hasCustomAssemblyFormat = 1;
  let genVerifyDecl = 1;
  // A literal list of literal lists concatenates (BROXSubElements.cpp).
  let builders = [AttrBuilderWithInferredContext<(ins "ParamListType":$type,
      "TypedAttr":$paramLists), [{}], "::mlir::TypedAttr">];
}

#endif // DIALECT_BROX_IR_BROXATTRSPARAMLISTS_TD
