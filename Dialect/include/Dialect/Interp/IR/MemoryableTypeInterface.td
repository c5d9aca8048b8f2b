//===- MemoryableTypeInterface.td - Types stored in interpreter memory ----===//

#ifndef BROX_INTERPRETER_MEMORYABLETYPEINTERFACE_TD
#define BROX_INTERPRETER_MEMORYABLETYPEINTERFACE_TD

include "mlir/IR/Interfaces.td"

def Q_MemoryableTypeInterface : TypeInterface<"MemoryableTypeInterface"> {
  let cppNamespace = "::Q";
  let description = [{
    A type whose values the compile-time interpreter can store in its memory
    and read back. Integers, indices and floats are encoded by the interpreter
    itself; every other type that may live in interpreter memory encodes its
    values through this interface.

    An implementation writes only through the state's writable-memory access
    and reads through its readable-memory access; nested values of other types
    go through the state's attribute write and read at the nested address. A
    stored pointer carries the pointer mark and a stored function value a
    symbol slot with the symbol mark: the interpreter finds them only through
    these marks when it carries memory out of a run and back in. Reading what
    was written yields an equal attribute.
  }];

  let methods = [
    InterfaceMethod<
      "Stores `value`, a value of this type, at `address` of `state`'s "
      "memory.",
      "::Q::ErrorOrSuccess", "writeTo",
      (ins "::mlir::TypedAttr":$value, "int64_t":$address,
           "::Q::InterpreterState &":$state)>,
    InterfaceMethod<
      "Reads the value of this type stored at `address` of `state`'s memory.",
      "::Q::ErrorOr<::mlir::TypedAttr>", "readFrom",
      (ins "int64_t":$address, "::Q::InterpreterState &":$state)>,
  ];
}

#endif // BROX_INTERPRETER_MEMORYABLETYPEINTERFACE_TD
