//===- BytecodeControlOpInterface.h - Interpreter control --*- C++ -*-===//
//
// What the hooks of the operations that move control do, so that the
// interpreters run branches, region exits, calls, returns and conversions
// of constants without a call through the hook, an operand array and the
// state's virtual transfers for each.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_BYTECODECONTROLOPINTERFACE_H
#define BROX_INTERPRETER_BYTECODECONTROLOPINTERFACE_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OpDefinition.h"

#include <cstdint>
#include <optional>

namespace Q {

/// What an operation's `interpret` hook does, in the terms of the state's
/// control operations.
struct BytecodeControl {
  enum class Kind : uint8_t {
    /// Anything else: the hook runs.
    None,
    /// Continues at the first of the operation's two regions when its one
    /// operand is true and at the second when it is false, with no block
    /// arguments (`transferControlFlowTo(region, {})`); `condition` gives
    /// the truth value of a constant, none for one that is not a truth
    /// value.
    Branch,
    /// Hands its operands to its parent operation as the parent's results
    /// and continues after it (`transferControlFlowTo(parent, operands)`).
    YieldToParent,
    /// Returns its operands to the caller (`returnFromFunction`).
    Return,
    /// Calls the one function it always calls with its operands
    /// (`callFunctionFrom(op, callee, operands)`).
    DirectCall,
    /// Maps its one result to the conversion of its one constant operand to
    /// the result's type, remembered by the state's `rememberConversion`:
    /// a conversion the state remembers is the result.
    RememberedConversion,
  };
  using ConditionFn = std::optional<bool> (*)(mlir::Attribute value);
  /// The function a call names when it carries no parameter values, so
  /// that no binding can change what it calls; null otherwise.
  using UnboundCalleeFn = mlir::SymbolRefAttr (*)(mlir::Operation *call);

  Kind kind = Kind::None;
  ConditionFn condition = nullptr;
  /// The operation's `parametric_interpret` hook does what `kind` says as
  /// well, so the parametric interpreter may run it the same way.
  bool sameWhenParametric = false;
  /// For a `DirectCall` whose parametric hook calls as compile-time calls
  /// do: it rebinds the callee, looks it up, opens a parameter-value frame
  /// with the callee's parameter values and a scope tagged `scopeTag` for
  /// the callee's owner (its body's parent without one), calls the body and
  /// binds the owner's declarations to those values
  /// (`setDeclBindings`). Null for any other hook.
  UnboundCalleeFn unboundCallee = nullptr;
  int scopeTag = 0;
};

} // namespace Q

#include "Dialect/Interp/IR/BytecodeControlOpInterface.h.inc"

namespace Q {

/// The truth values of the two branch conditions read last, true's and
/// false's: a condition is one of two constants nearly always, so asking
/// for their truth value once each spares a lookup of the dialect that
/// knows it on every branch.
class KnownConditions {
public:
  /// The truth value of the constant `value` by `condition`.
  std::optional<bool> read(BytecodeControl::ConditionFn condition,
                           mlir::Attribute value) {
    for (unsigned truth = 0; truth < 2; ++truth)
      if (entries[truth].value == value &&
          entries[truth].condition == condition)
        return truth == 1;
    std::optional<bool> truth = condition(value);
    if (truth)
      entries[*truth ? 1 : 0] = {value, condition};
    return truth;
  }

private:
  struct Entry {
    mlir::Attribute value;
    BytecodeControl::ConditionFn condition = nullptr;
  };
  Entry entries[2];
};

/// What the operation's hook does; `None` when it does not say.
inline BytecodeControl getBytecodeControl(mlir::Operation *op) {
  if (auto iface = llvm::dyn_cast<BytecodeControlOpInterface>(op))
    return iface.getBytecodeControl();
  return BytecodeControl();
}

} // namespace Q

#endif // BROX_INTERPRETER_BYTECODECONTROLOPINTERFACE_H
