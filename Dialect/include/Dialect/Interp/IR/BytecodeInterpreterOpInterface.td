//===- BytecodeInterpreterOpInterface.td - Compile-time hooks -*- tablegen -*-===//
//
// The one way an operation takes part in compile-time interpretation: it
// hands both interpreters a record of hooks. Operations without it are run
// through their folders.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_BYTECODEINTERPRETEROPINTERFACE_TD
#define BROX_INTERPRETER_BYTECODEINTERPRETEROPINTERFACE_TD

include "mlir/IR/Interfaces.td"
include "mlir/IR/OpBase.td"

def BytecodeInterpreterOpInterface
    : OpInterface<"BytecodeInterpreterOpInterface"> {
  let cppNamespace = "::Q";
  let description = [{
    An operation that the compile-time interpreters run through hooks of its
    own rather than its folder. The record it returns says how many payload
    bytes its bytecode record needs, how to fill them when a function is
    translated (or before each parametric run), and how to run the operation
    in the bytecode and the parametric interpreter.
  }];
  let methods = [
    InterfaceMethod<[{
      Returns the operation's hooks; fields it does not use are null.
    }], "::Q::OpBytecodeGenerator", "getBytecodeGenerator">,
  ];
}

def InterpreterDelegateTrait
    : NativeOpTrait<"InterpreterDelegateOpInterface::Trait",
                    [BytecodeInterpreterOpInterface]> {
  let cppNamespace = "::Q::detail";
}

def BytecodeDelegateTrait
    : NativeOpTrait<"BytecodeDelegateOpInterface::Trait",
                    [BytecodeInterpreterOpInterface]> {
  let cppNamespace = "::Q::detail";
}

// The operation defines `interpret` and `parametric_interpret` and needs no
// payload. Listing this alone gives the operation the interface.
def InterpreterDelegate
    : TraitList<[BytecodeInterpreterOpInterface, InterpreterDelegateTrait]>;

// The operation defines a nested `Payload` type, fills it in `compile` and
// `parametric_compile`, and reads it in `interpret` and
// `parametric_interpret`.
def BytecodeDelegate
    : TraitList<[BytecodeInterpreterOpInterface, BytecodeDelegateTrait]>;

// The operation's hooks only pass their operand values on (to a region, a
// parent, a callee or the caller), so the bytecode interpreter may hand them
// index values it keeps unboxed.
def ForwardsInterpreterValues : NativeOpTrait<"ForwardsInterpreterValues"> {
  let cppNamespace = "::Q::InterpreterTraits";
}

// The operation's hooks read every operand through the state's
// `getIndexValue`, `getPointerValue` or `box`, so the interpreters may hand
// them index values and pointers they keep unboxed.
def ReadsUnboxedInterpreterValues
    : NativeOpTrait<"ReadsUnboxedInterpreterValues"> {
  let cppNamespace = "::Q::InterpreterTraits";
}

#endif // BROX_INTERPRETER_BYTECODEINTERPRETEROPINTERFACE_TD
