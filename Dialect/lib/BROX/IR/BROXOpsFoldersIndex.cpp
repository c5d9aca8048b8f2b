//===- BROXOpsFoldersIndex.cpp - The index dialect at compile time --------===//
//
// Each hook answers exactly what the operation's folder answers: the 64-bit
// result of the arithmetic, and for a comparison its result when the 64-bit
// and the 32-bit comparison agree (the width of `index` is not known here).
// Operands that are not integers, and comparisons whose two widths disagree,
// go to the folder, which reports the failure.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXIndexInterpret.h"

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/BuiltinAttributes.h"

#include <cstdint>
#include <optional>

using namespace mlir;

namespace Q::BROX {

namespace {

/// Both operands as 64-bit integers, when both are index constants.
std::optional<std::pair<int64_t, int64_t>>
getIntegerOperands(ArrayRef<Attribute> operands,
                   const InterpreterState &state) {
  if (operands.size() != 2)
    return std::nullopt;
  std::optional<int64_t> lhs = state.getIndexValue(operands[0]);
  std::optional<int64_t> rhs = state.getIndexValue(operands[1]);
  if (!lhs || !rhs)
    return std::nullopt;
  return std::make_pair(*lhs, *rhs);
}

/// Arithmetic whose 32-bit result is the truncation of its 64-bit one, so
/// that the folder always folds constant operands. Wrapping is computed
/// unsigned, as the folder's APInt arithmetic does.
template <typename OpT>
std::optional<int64_t> compute(int64_t lhs, int64_t rhs);
template <> std::optional<int64_t> compute<index::AddOp>(int64_t l, int64_t r) {
  return int64_t(uint64_t(l) + uint64_t(r));
}
template <> std::optional<int64_t> compute<index::SubOp>(int64_t l, int64_t r) {
  return int64_t(uint64_t(l) - uint64_t(r));
}
template <> std::optional<int64_t> compute<index::MulOp>(int64_t l, int64_t r) {
  return int64_t(uint64_t(l) * uint64_t(r));
}
template <> std::optional<int64_t> compute<index::AndOp>(int64_t l, int64_t r) {
  return l & r;
}
template <> std::optional<int64_t> compute<index::OrOp>(int64_t l, int64_t r) {
  return l | r;
}
template <> std::optional<int64_t> compute<index::XOrOp>(int64_t l, int64_t r) {
  return l ^ r;
}

template <typename T>
bool compare(index::IndexCmpPredicate predicate, T l, T r) {
  using U = std::make_unsigned_t<T>;
  switch (predicate) {
  case index::IndexCmpPredicate::EQ:
    return l == r;
  case index::IndexCmpPredicate::NE:
    return l != r;
  case index::IndexCmpPredicate::SGE:
    return l >= r;
  case index::IndexCmpPredicate::SGT:
    return l > r;
  case index::IndexCmpPredicate::SLE:
    return l <= r;
  case index::IndexCmpPredicate::SLT:
    return l < r;
  case index::IndexCmpPredicate::UGE:
    return U(l) >= U(r);
  case index::IndexCmpPredicate::UGT:
    return U(l) > U(r);
  case index::IndexCmpPredicate::ULE:
    return U(l) <= U(r);
  case index::IndexCmpPredicate::ULT:
    return U(l) < U(r);
  }
  return false;
}

/// Maps the operation's one result; false when the folder must decide.
template <typename OpT>
bool evaluate(OpT op, ArrayRef<Attribute> operands, InterpreterState &state) {
  if constexpr (std::is_same_v<OpT, index::ConstantOp> ||
                std::is_same_v<OpT, index::BoolConstantOp>) {
    state.mapResults(Attribute(op.getValueAttr()));
    return true;
  } else if constexpr (std::is_same_v<OpT, index::CmpOp>) {
    std::optional<std::pair<int64_t, int64_t>> values =
        getIntegerOperands(operands, state);
    if (!values)
      return false;
    index::IndexCmpPredicate predicate = op.getPred();
    bool wide = compare(predicate, values->first, values->second);
    bool narrow =
        compare(predicate, int32_t(values->first), int32_t(values->second));
    if (wide != narrow)
      return false;
    state.mapResults(Attribute(BoolAttr::get(op.getContext(), wide)));
    return true;
  } else {
    std::optional<std::pair<int64_t, int64_t>> values =
        getIntegerOperands(operands, state);
    if (!values)
      return false;
    std::optional<int64_t> result = compute<OpT>(values->first, values->second);
    if (!result)
      return false;
    state.mapIndexResult(*result);
    return true;
  }
}

template <typename OpT>
ErrorTreeOrSuccess interpretIndexOp(Operation *op, ArrayRef<Attribute> operands,
                                    InterpreterState &state) {
  if (evaluate(cast<OpT>(op), operands, state))
    return SuccessType();
  return state.interpretOpWithFolder(op, operands);
}

template <typename OpT>
struct IndexOpInterpretInterface
    : public BytecodeInterpreterOpInterface::ExternalModel<
          IndexOpInterpretInterface<OpT>, OpT> {
  OpBytecodeGenerator getBytecodeGenerator(Operation *) const {
    OpBytecodeGenerator generator;
    generator.takesUnboxedValues = true;
    generator.interpret = [](Operation *op, ArrayRef<Attribute> operands,
                             const void *, InterpreterState &state) {
      return interpretIndexOp<OpT>(op, operands, state);
    };
    generator.parametric_interpret =
        [](Operation *op, ArrayRef<Attribute> operands, const void *,
           ParametricInterpreterState &state) {
          return interpretIndexOp<OpT>(op, operands, state);
        };
    return generator;
  }
};

template <typename... OpTs> void attach(MLIRContext *context) {
  (OpTs::template attachInterface<IndexOpInterpretInterface<OpTs>>(*context),
   ...);
}

} // namespace

void registerIndexOpInterpretModels(DialectRegistry &registry) {
  registry.addExtension(+[](MLIRContext *context, index::IndexDialect *) {
    using namespace index;
    attach<ConstantOp, BoolConstantOp, AddOp, SubOp, MulOp, AndOp, OrOp, XOrOp,
           CmpOp>(context);
  });
}

} // namespace Q::BROX
