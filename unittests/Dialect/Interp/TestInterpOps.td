//===- TestInterpOps.td - Operations with interpreter hooks for tests -*- tablegen -*-===//
//
// Two operations that take part in compile-time interpretation the way the
// system's operations do: through the delegate traits, declared in ODS.
//
//===----------------------------------------------------------------------===//

include "mlir/IR/OpBase.td"
include "mlir/IR/BuiltinAttributes.td"
include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.td"

def TestInterp_Dialect : Dialect {
  let name = "test_interp";
  let cppNamespace = "::Q::Testing";
  let usePropertiesForAttributes = 0;
}

// Adds its operands to a base that its payload carries: the base attribute
// after translation, ten times that before a parametric execution.
def TestInterp_PayloadOp
    : Op<TestInterp_Dialect, "payload", [BytecodeDelegate]> {
  let arguments = (ins Variadic<AnyInteger>:$values, I64Attr:$base);
  let results = (outs AnyInteger:$result);
  let extraClassDeclaration = [{
    struct Payload {
      int64_t base;
      int64_t scale;
    };
    ErrorOrSuccess compile(Payload &payload, TargetInfoAttr target);
    ErrorOrSuccess parametric_compile(Payload &payload, TargetInfoAttr target,
                                      llvm::ArrayRef<mlir::Attribute> operands,
                                      ParametricInterpreterState &state);
    ErrorTreeOrSuccess interpret(llvm::ArrayRef<mlir::Attribute> operands,
                                 const Payload &payload,
                                 InterpreterState &state);
    ErrorTreeOrSuccess
    parametric_interpret(llvm::ArrayRef<mlir::Attribute> operands,
                         const Payload &payload,
                         ParametricInterpreterState &state);
  }];
}

// Adds one to its operand, through the operation's own methods.
def TestInterp_IncrementOp
    : Op<TestInterp_Dialect, "increment", [InterpreterDelegate]> {
  let arguments = (ins AnyInteger:$value);
  let results = (outs AnyInteger:$result);
  let extraClassDeclaration = [{
    ErrorTreeOrSuccess interpret(llvm::ArrayRef<mlir::Attribute> operands,
                                 InterpreterState &state);
    ErrorTreeOrSuccess
    parametric_interpret(llvm::ArrayRef<mlir::Attribute> operands,
                         ParametricInterpreterState &state);
  }];
}
