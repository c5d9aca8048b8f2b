//===- BytecodeControlOpInterface.td - Interpreter control -*- tablegen -*-===//
//
// The operations that move control run at every step of a compile-time
// call or branch. This interface says what such an operation's `interpret`
// hook does (and whether its `parametric_interpret` hook does the same), so
// that the interpreters can do the same on the values they hold without
// calling the hook.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_BYTECODECONTROLOPINTERFACE_TD
#define BROX_INTERPRETER_BYTECODECONTROLOPINTERFACE_TD

include "mlir/IR/Interfaces.td"
include "mlir/IR/OpBase.td"

def BytecodeControlOpInterface : OpInterface<"BytecodeControlOpInterface"> {
  let cppNamespace = "::Q";
  let description = [{
    An operation whose `interpret` hook does one of the things that
    `BytecodeControl` names, and nothing else where its operands are what
    that hook expects. The hook stays the authority: every case the
    interpreter does not take itself (an operand without a value, a
    condition that is not a truth value, a call not yet resolved, a frame
    beyond the depth limit) runs the hook, which reports what is wrong.
  }];
  let methods = [
    InterfaceMethod<[{
      Returns what the operation's hook does.
    }], "::Q::BytecodeControl", "getBytecodeControl">,
  ];
}

#endif // BROX_INTERPRETER_BYTECODECONTROLOPINTERFACE_TD
