//===- COTypes.td - The coroutine handle -------------------*- tablegen -*-===//

#ifndef DIALECT_CO_IR_COTYPES_TD
#define DIALECT_CO_IR_COTYPES_TD

include "Dialect/CO/IR/COBase.td"
include "Dialect/Q/IR/QTypeInterfaces.td"

def CO_CoroutineType : CO_Type<"Coroutine", "routine", [
    DeclareTypeInterfaceMethods<Q_DataLayoutInterface>]> {
  let summary = "A coroutine handle.";
  let description = [{
    The handle of one running or suspended activation of an asynchronous
    function or of a `co.execute` body. It has no parameters and is laid out
    like a pointer of address space 0.

    Example:

    ```mlir
    !co.routine
    ```
  }];
}

#endif // DIALECT_CO_IR_COTYPES_TD
