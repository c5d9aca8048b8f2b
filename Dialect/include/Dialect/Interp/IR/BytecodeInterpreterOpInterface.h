//===- BytecodeInterpreterOpInterface.h - Compile-time op hooks -*- C++ -*-===//
//
// An operation runs at compile time through the hooks of the record its
// `BytecodeInterpreterOpInterface` returns. Most operations get the record
// from one of two traits: `InterpreterDelegate` forwards to the operation's
// own `interpret` methods, `BytecodeDelegate` adds a payload that is prepared
// once per translation (or once per parametric execution) and read on every
// run.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_BYTECODEINTERPRETEROPINTERFACE_H
#define BROX_INTERPRETER_BYTECODEINTERPRETEROPINTERFACE_H

#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/Support/ErrorHandling.h"

#include <concepts>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>

namespace Q {

class InterpreterState;
class ParametricInterpreterState;

/// The hooks through which the interpreters run one kind of operation. The
/// record is returned by value; null hooks are absent.
struct OpBytecodeGenerator {
  /// Fills the payload when a function is translated to bytecode.
  using CompileFn = ErrorOrSuccess (*)(mlir::Operation *op, void *payload,
                                       TargetInfoAttr target);
  /// Runs the operation in the bytecode interpreter.
  using InterpretFn = ErrorTreeOrSuccess (*)(
      mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
      const void *payload, InterpreterState &state);
  /// Fills the payload before each execution in the parametric interpreter;
  /// it sees the operand values.
  using ParametricCompileFn = ErrorOrSuccess (*)(
      mlir::Operation *op, void *payload, TargetInfoAttr target,
      llvm::ArrayRef<mlir::Attribute> operands,
      ParametricInterpreterState &state);
  /// Runs the operation in the parametric interpreter.
  using ParametricInterpretFn = ErrorTreeOrSuccess (*)(
      mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
      const void *payload, ParametricInterpreterState &state);
  /// The one value the operation gives, read from the translated payload,
  /// when running it does nothing but map that value to its one result;
  /// null when it does more (a value that reaches memory, for one).
  using ConstantFn = mlir::Attribute (*)(mlir::Operation *op,
                                         const void *payload);
  /// For an operation of two index operands and one result: what it
  /// computes from the operands' 64-bit values at the target's index width
  /// `width`, as its `interpret` hook would, or none where only that hook
  /// can answer (an overflow or an operand out of range, which it reports).
  using UnboxedBinaryFn = std::optional<int64_t> (*)(mlir::Operation *op,
                                                     int64_t lhs, int64_t rhs,
                                                     unsigned width);

  /// Every payload starts on a boundary of this many bytes.
  static constexpr uint32_t payloadAlignment = 8;

  uint32_t payloadSize = 0;
  /// The `interpret` hook may be handed index values that the bytecode
  /// interpreter keeps unboxed, outside the attribute uniquer: it reads
  /// operands through `InterpreterState::getIndexValue` and passes operands
  /// on only as the array (or a slice of the array) it was given.
  bool takesUnboxedValues = false;
  CompileFn compile = nullptr;
  InterpretFn interpret = nullptr;
  ParametricCompileFn parametric_compile = nullptr;
  ParametricInterpretFn parametric_interpret = nullptr;
  /// Set for constants: the bytecode interpreter may then place the value
  /// when a call begins instead of running the operation.
  ConstantFn constant = nullptr;
  /// The parametric interpreter's hook maps the same value, called with no
  /// payload: the operation has nothing to rebind, so that interpreter may
  /// map the value without running the hook.
  bool constantIsUnbound = false;
  /// Set for the index arithmetic loops and recursions run most: both
  /// interpreters then compute on values they hold unboxed without calling
  /// `interpret`. The result is an index value, or an `i1` truth value when
  /// `unboxedBinaryGivesBool` is set.
  UnboxedBinaryFn unboxedBinary = nullptr;
  bool unboxedBinaryGivesBool = false;
};

} // namespace Q

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h.inc"

namespace Q {

/// The operation's hooks, or an all-null record when it has none.
inline OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *op) {
  if (auto iface = llvm::dyn_cast<BytecodeInterpreterOpInterface>(op))
    return iface.getBytecodeGenerator();
  return OpBytecodeGenerator();
}

namespace InterpreterTraits {

/// The operation's hooks do nothing with their operand values but pass them
/// on, to a region, a parent, a callee or the caller, so the bytecode
/// interpreter may hand them index values it keeps unboxed.
template <typename ConcreteOp>
class ForwardsInterpreterValues
    : public mlir::OpTrait::TraitBase<ConcreteOp, ForwardsInterpreterValues> {};

/// The operation's hooks read every operand through the state's
/// `getIndexValue`, `getPointerValue` or `box`, so the interpreters may hand
/// them index values and pointers they keep unboxed.
template <typename ConcreteOp>
class ReadsUnboxedInterpreterValues
    : public mlir::OpTrait::TraitBase<ConcreteOp,
                                      ReadsUnboxedInterpreterValues> {};

/// Whether the interpreters may hand the hooks of `ConcreteOp` unboxed values.
template <typename ConcreteOp> constexpr bool takesUnboxedValues() {
  return ConcreteOp::template hasTrait<ForwardsInterpreterValues>() ||
         ConcreteOp::template hasTrait<ReadsUnboxedInterpreterValues>();
}

} // namespace InterpreterTraits

namespace detail {

/// Payloads live in bytecode buffers and are never destroyed, so they must
/// be plain bytes that fit the record's alignment.
template <typename Payload> constexpr bool isValidPayload() {
  return std::is_trivially_copyable_v<Payload> &&
         std::is_trivially_destructible_v<Payload> &&
         alignof(Payload) <= OpBytecodeGenerator::payloadAlignment;
}

inline void checkPayloadAlignment(const void *payload) {
  if (reinterpret_cast<uintptr_t>(payload) %
          OpBytecodeGenerator::payloadAlignment !=
      0)
    llvm::report_fatal_error("payload is not properly aligned");
}

// The hooks below are only ever called with an operation whose own record
// they came from, so they take it as their class unchecked: a checked cast
// costs as much as a small operation's whole step.

/// For operations that define
///   ErrorTreeOrSuccess interpret(ArrayRef<Attribute>, InterpreterState &);
///   ErrorTreeOrSuccess parametric_interpret(ArrayRef<Attribute>,
///                                           ParametricInterpreterState &);
struct InterpreterDelegateOpInterface {
  template <typename ConcreteOp>
  class Trait : public mlir::OpTrait::TraitBase<ConcreteOp, Trait> {
  public:
    static OpBytecodeGenerator getInterpretHook() {
      OpBytecodeGenerator generator;
      generator.takesUnboxedValues =
          InterpreterTraits::takesUnboxedValues<ConcreteOp>();
      generator.interpret =
          [](mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
             const void *, InterpreterState &state) -> ErrorTreeOrSuccess {
        return ConcreteOp(op).interpret(operands, state);
      };
      generator.parametric_interpret =
          [](mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
             const void *,
             ParametricInterpreterState &state) -> ErrorTreeOrSuccess {
        return ConcreteOp(op).parametric_interpret(operands, state);
      };
      return generator;
    }

    OpBytecodeGenerator getBytecodeGenerator() { return getInterpretHook(); }
  };
};

/// For operations with a nested `Payload` type that define
///   ErrorOrSuccess compile(Payload &, TargetInfoAttr);
///   ErrorOrSuccess parametric_compile(Payload &, TargetInfoAttr,
///                                     ArrayRef<Attribute>,
///                                     ParametricInterpreterState &);
///   ErrorTreeOrSuccess interpret(ArrayRef<Attribute>, const Payload &,
///                                InterpreterState &);
///   ErrorTreeOrSuccess parametric_interpret(ArrayRef<Attribute>,
///                                           const Payload &,
///                                           ParametricInterpreterState &);
/// and, for constants whose run only maps a value, may define
///   Attribute getInterpretedConstant(const Payload &);
/// which answers that value, or null when the run does more.
struct BytecodeDelegateOpInterface {
  template <typename ConcreteOp>
  class Trait : public mlir::OpTrait::TraitBase<ConcreteOp, Trait> {
  public:
    static OpBytecodeGenerator getInterpretHook() {
      using Payload = typename ConcreteOp::Payload;
      static_assert(isValidPayload<Payload>(),
                    "a payload must be trivially copyable and destructible "
                    "and aligned to at most 8 bytes");
      OpBytecodeGenerator generator;
      generator.payloadSize = sizeof(Payload);
      generator.takesUnboxedValues =
          InterpreterTraits::takesUnboxedValues<ConcreteOp>();
      generator.compile = [](mlir::Operation *op, void *payload,
                             TargetInfoAttr target) -> ErrorOrSuccess {
        checkPayloadAlignment(payload);
        return ConcreteOp(op).compile(*new (payload) Payload(), target);
      };
      generator.interpret = [](mlir::Operation *op,
                               llvm::ArrayRef<mlir::Attribute> operands,
                               const void *payload,
                               InterpreterState &state) -> ErrorTreeOrSuccess {
        checkPayloadAlignment(payload);
        return ConcreteOp(op).interpret(
            operands, *std::launder(static_cast<const Payload *>(payload)),
            state);
      };
      generator.parametric_compile =
          [](mlir::Operation *op, void *payload, TargetInfoAttr target,
             llvm::ArrayRef<mlir::Attribute> operands,
             ParametricInterpreterState &state) -> ErrorOrSuccess {
        checkPayloadAlignment(payload);
        return ConcreteOp(op).parametric_compile(*new (payload) Payload(),
                                                 target, operands, state);
      };
      generator.parametric_interpret =
          [](mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
             const void *payload,
             ParametricInterpreterState &state) -> ErrorTreeOrSuccess {
        checkPayloadAlignment(payload);
        return ConcreteOp(op).parametric_interpret(
            operands, *std::launder(static_cast<const Payload *>(payload)),
            state);
      };
      if constexpr (requires(ConcreteOp op, const Payload &payload) {
                      {
                        op.getInterpretedConstant(payload)
                      } -> std::convertible_to<mlir::Attribute>;
                    })
        generator.constant = [](mlir::Operation *op,
                                const void *payload) -> mlir::Attribute {
          checkPayloadAlignment(payload);
          return ConcreteOp(op).getInterpretedConstant(
              *std::launder(static_cast<const Payload *>(payload)));
        };
      return generator;
    }

    OpBytecodeGenerator getBytecodeGenerator() { return getInterpretHook(); }
  };
};

} // namespace detail
} // namespace Q

#endif // BROX_INTERPRETER_BYTECODEINTERPRETEROPINTERFACE_H
