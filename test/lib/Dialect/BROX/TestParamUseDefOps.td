//===- TestParamUseDefOps.td - Parameter ops for graph tests -*- tablegen -*-===//
//
// A parameter op whose declarations and definitions are written out as
// attributes, so that the parameter use-def graph can be shown every shape
// of body, including those no core operation produces (a declaration
// without definition, a definition without declaration). Developer tooling
// only: zarn-opt and the unit tests register the dialect, nothing else does.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_PARAM_USE_DEF_OPS_TD
#define TEST_PARAM_USE_DEF_OPS_TD

include "mlir/IR/OpBase.td"
include "Dialect/BROX/IR/BROXOpInterfaces.td"

def TestParam_Dialect : Dialect {
  let name = "test_param";
  let cppNamespace = "::Q::BROX::Testing";
}

// Declares each entry of `declares` and defines each entry of `defines`;
// the i-th definition's value is the i-th entry of `values` when there is
// one. Entries that are not declarations are ignored.
def TestParam_DeclareOp : Op<TestParam_Dialect, "declare", [
    DeclareOpInterfaceMethods<BROX_ParamOpInterface,
                              ["isImplicitlyParametric"]>]> {
  let arguments = (ins OptionalAttr<ArrayAttr>:$declares,
                       OptionalAttr<ArrayAttr>:$defines,
                       OptionalAttr<ArrayAttr>:$values,
                       UnitAttr:$implicit);
  let assemblyFormat = "attr-dict";
}

#endif // TEST_PARAM_USE_DEF_OPS_TD
