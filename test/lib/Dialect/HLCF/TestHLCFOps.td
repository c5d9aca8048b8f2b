//===- TestHLCFOps.td - Stand-ins for the core operations -*- tablegen -*-===//
//
// The control-flow verifier and the lookups work with function-like
// operations, returns and constants of the core dialect. These stand-ins
// have just the traits that matter there, so the `hlcf` operations can be
// tested on their own. Developer tooling only: zarn-opt and the unit tests
// register the dialect, nothing else does.
//
//===----------------------------------------------------------------------===//

include "mlir/IR/OpBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/Interfaces/ControlFlowInterfaces.td"
include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"
include "Dialect/BROX/IR/BROXOpInterfaces.td"
include "Dialect/HLCF/IR/HLCFInterfaces.td"
include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.td"

def TestHLCF_Dialect : Dialect {
  let name = "test_hlcf";
  let cppNamespace = "::Q::HLCF::Testing";
}

class TestHLCF_Op<string mnemonic, list<Trait> traits = []>
    : Op<TestHLCF_Dialect, mnemonic, traits>;

// A function: being function-like, its body is checked before anything
// nested in it is verified, as the core dialect's functions are.
def TestHLCF_FuncOp : TestHLCF_Op<"func", [
    DeclareOpInterfaceMethods<BROX_FunctionLike>]> {
  let regions = (region AnyRegion:$body);
  let assemblyFormat = "attr-dict-with-keyword $body";
}

// A function return: return-like, and a control-flow terminator of any
// function-like parent.
def TestHLCF_ReturnOp : TestHLCF_Op<"return", [
    Pure, ReturnLike, Terminator,
    DeclareOpInterfaceMethods<HLCF_ControlFlowTerminator,
                              ["isParentNode", "getBranchTargets"]>]> {
  let arguments = (ins Variadic<AnyType>:$values);
  let assemblyFormat = "attr-dict ($values^ `:` type($values))?";
}

// A constant of any typed value; it folds to its value.
def TestHLCF_ConstantOp : TestHLCF_Op<"constant", [
    ConstantLike, Pure, InferTypeOpAdaptor]> {
  let arguments = (ins TypedAttrInterface:$value);
  let results = (outs AnyType:$result);
  let assemblyFormat = "attr-dict $value";
  let hasFolder = 1;
}

// A node with any regions and operands: it enters every region in order
// and forwards nothing. Its layout is unchecked, so the node check and the
// body check meet any shape through it.
def TestHLCF_NodeOp : TestHLCF_Op<"node", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>]> {
  let arguments = (ins Variadic<AnyType>:$inputs);
  let results = (outs Variadic<AnyType>:$results);
  let regions = (region VariadicRegion<AnyRegion>:$regions);
}

// A node like `test_hlcf.node` but without results, so that nothing can
// give it new ones: passes that would have to keep it apart.
def TestHLCF_FixedNodeOp : TestHLCF_Op<"fixed_node", [
    DeclareOpInterfaceMethods<HLCF_ControlFlowNode,
                              ["getEntryTargets", "getEntryArguments"]>]> {
  let arguments = (ins Variadic<AnyType>:$inputs);
  let regions = (region VariadicRegion<AnyRegion>:$regions);
}

// An operation with a region that is not a node: nodes inside it are still
// part of the body.
def TestHLCF_WrapperOp : TestHLCF_Op<"wrapper", [
    SingleBlock, NoTerminator]> {
  let regions = (region SizedRegion<1>:$body);
  let assemblyFormat = "attr-dict-with-keyword $body";
}

// A comparison result as a condition: folds an `i1` constant to the scalar
// bool constant, so interpreters can run loops whose exits are computed.
// Its interpreter hooks give what the folder gives, as the operations that
// make conditions in front-end output do, rather than through the folding
// machinery at every step.
def TestHLCF_ToBoolOp : TestHLCF_Op<"to_bool", [Pure, InterpreterDelegate]> {
  let arguments = (ins I1:$value);
  let results = (outs AnyType:$result);
  let assemblyFormat = "$value attr-dict `:` type($result)";
  let hasFolder = 1;
  let extraClassDeclaration = [{
    ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                      ::Q::InterpreterState &state);
    ::Q::ErrorTreeOrSuccess
    parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                         ::Q::ParametricInterpreterState &state);
  }];
}
