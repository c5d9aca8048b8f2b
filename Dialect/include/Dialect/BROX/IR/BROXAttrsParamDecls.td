//===- BROXAttrsParamDecls.td - Parameter declarations -----*- tablegen -*-===//
//
// Parameter declarations of the core dialect: the comparison predicate,
// expression lists, parameter declarations and the declarations of function-
// type generator builders. Each kind carries its number in the order of
// registration; BROXAttrs.td includes the families in that order.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_IR_BROXATTRSPARAMDECLS_TD
#define DIALECT_BROX_IR_BROXATTRSPARAMDECLS_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"

// 1
def BROX_CmpPredicateAttr : BROX_Attr<"CmpPredicate", "cmp_pred"> {
  let parameters = (ins AttrParameter<"::Q::BROX::CmpPredicate", "">:$value);
  // " eq": the keyword after a space (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 2
def BROX_ParameterExprArrayAttr : BROX_Attr<"ParameterExprArray", "exprs"> {
  let parameters = (ins BROX_ArrayParameter<"TypedAttr">:$value);
  // "[a, b]" right after the mnemonic (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 3
def BROX_ParamDeclAttr : BROX_Attr<"ParamDecl", "param.decl"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"Type", "">:$type);
  // " name : type" (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(type.getContext(), name, type);
    }]>,
    AttrBuilderWithInferredContext<(ins "::llvm::StringRef":$name, "Type":$type), [{
      return $_get(type.getContext(), StringAttr::get(type.getContext(), name), type);
    }]>,
    AttrBuilderWithInferredContext<(ins "ParamDeclRefAttr":$ref), [{}]>
  ];
  let extraClassDeclaration = [{
    /// The short form: the body without its leading space.
    void printShort(::mlir::AsmPrinter &printer) const;
    static ParamDeclAttr parseShort(::mlir::AsmParser &parser);
  }];
}

// 4
def BROX_ParamDeclArrayAttr : BROX_Attr<"ParamDeclArray", "param.decls"> {
  let parameters = (ins BROX_ArrayParameter<"ParamDeclAttr">:$value);
  // "[a : T, b : U]" right after the mnemonic (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
}

// 5
def BROX_FnGenBuilderParamDeclAttr : BROX_Attr<"FnGenBuilderParamDecl", "fn_gen_builder.param.decl"> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"Type", "">:$type);
  // " name : type" (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(name.getContext(), name, type);
    }]>
  ];
  let extraClassDeclaration = [{
    /// The short form: the body without its leading space.
    void printShort(::mlir::AsmPrinter &printer) const;
    static FnGenBuilderParamDeclAttr parseShort(::mlir::AsmParser &parser);
  }];
}

// 6
def BROX_FnGenBuilderParamDeclRefAttr : BROX_Attr<"FnGenBuilderParamDeclRef", "fn_gen_builder.param.decl.ref", [TypedAttrInterface, BROX_ParameterAttr]> {
  let parameters = (ins AttrParameter<"StringAttr", "">:$name,
      AttrParameter<"Type", "">:$type);
  let assemblyFormat = "`<` $name `,` $type `>`";
  let builders = [
    AttrBuilderWithInferredContext<(ins "StringAttr":$name, "Type":$type), [{
      return $_get(name.getContext(), name, type);
    }]>
  ];
}

// 7
def BROX_FnGenBuilderParamDeclArrayAttr : BROX_Attr<"FnGenBuilderParamDeclArray", "fn_gen_builder.param.decls", [TypedAttrInterface]> {
  let parameters = (ins BROX_ArrayParameter<"FnGenBuilderParamDeclAttr">:$value);
  // "[a : T, b : U]" right after the mnemonic (BROXAttrsParams.cpp).
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::mlir::Type getType() const;
  }];
}

#endif // DIALECT_BROX_IR_BROXATTRSPARAMDECLS_TD
