//===- IndexInterpreterInterface.cpp - index operations at compile time ---===//
//
// `index` has no width of its own: its folders compute at 64 bits and give
// up when the 32-bit result differs. Compile-time code knows its target, so
// these models compute at the target's index width and refuse operands that
// do not fit it instead. Without a target they fall back to the folders.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/IndexInterpreterInterface.h"

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/OpFolding.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/APInt.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/MathExtras.h"

#include <cstdint>
#include <optional>
#include <type_traits>

using namespace mlir;
using llvm::APInt;

namespace Q::BROX {

namespace {

ErrorTree makeError(Operation *op, const llvm::Twine &message) {
  return ErrorTree(op->getLoc(), Error(message));
}

/// The operand as the integer it holds at its own width.
std::optional<APInt> readOperand(const Attribute &operand,
                                 const InterpreterState &state) {
  if (!operand)
    return std::nullopt;
  // Index values the interpreter keeps unboxed are 64-bit.
  if (std::optional<int64_t> value = state.getIndexValue(operand))
    return APInt(64, uint64_t(*value), /*isSigned=*/true);
  if (auto integer = dyn_cast<IntegerAttr>(operand))
    return integer.getValue();
  return std::nullopt;
}

/// The target's index width, or none when there is none to use.
std::optional<unsigned> getIndexWidth(const InterpreterState &state) {
  return state.getTargetInfo() ? state.getIndexBitWidth() : std::nullopt;
}

/// Whether `value` fits an `width`-bit index read as the operation reads it.
bool fitsIndexWidth(const APInt &value, unsigned width, bool isSigned) {
  if (width >= value.getBitWidth())
    return true;
  if (isSigned || value.isNegative())
    return value.isSignedIntN(width);
  return value.isIntN(width);
}

/// Checks both operands against the index width and narrows them to it.
ErrorTreeOr<std::pair<APInt, APInt>>
readOperands(Operation *op, ArrayRef<Attribute> operands,
             const InterpreterState &state, bool isSigned, unsigned &width) {
  std::optional<APInt> lhs =
      operands.size() > 0 ? readOperand(operands[0], state) : std::nullopt;
  if (!lhs)
    return makeError(op, "non-constant lhs input");
  std::optional<APInt> rhs =
      operands.size() > 1 ? readOperand(operands[1], state) : std::nullopt;
  if (!rhs)
    return makeError(op, "non-constant rhs input");
  std::optional<unsigned> indexWidth = getIndexWidth(state);
  if (!indexWidth)
    return makeError(op, "target has no usable index bit width");
  width = *indexWidth;
  for (const APInt *value : {&*lhs, &*rhs}) {
    if (fitsIndexWidth(*value, width, isSigned))
      continue;
    llvm::SmallString<24> text;
    value->toStringSigned(text);
    return makeError(op, "value '" + text + "' of the operation `" +
                             op->getName().getStringRef() +
                             "` is too large for " + llvm::Twine(width) +
                             "-bit index");
  }
  // An operand narrower than the index is read as the signed number it is.
  return std::make_pair(lhs->sextOrTrunc(width), rhs->sextOrTrunc(width));
}

/// Both operands as 64-bit integers that fit the index width as the
/// operation reads them, with that width.
struct NarrowOperands {
  uint64_t lhs;
  uint64_t rhs;
  unsigned width;

  int64_t signedLhs() const { return llvm::SignExtend64(lhs, width); }
  int64_t signedRhs() const { return llvm::SignExtend64(rhs, width); }
  uint64_t unsignedLhs() const {
    return lhs & llvm::maskTrailingOnes<uint64_t>(width);
  }
  uint64_t unsignedRhs() const {
    return rhs & llvm::maskTrailingOnes<uint64_t>(width);
  }
};

/// The operands of a step whose values the interpreter holds as 64-bit
/// integers, as `readOperands` would accept them, without making an APInt
/// of either. None for any other operands: `readOperands` then decides, and
/// reports what is wrong.
std::optional<NarrowOperands> narrowOperands(int64_t lhs, int64_t rhs,
                                             unsigned width, bool isSigned) {
  auto fits = [&](int64_t value) {
    return isSigned || value < 0 ? llvm::isIntN(width, value)
                                 : llvm::isUIntN(width, uint64_t(value));
  };
  if (!fits(lhs) || !fits(rhs))
    return std::nullopt;
  return NarrowOperands{uint64_t(lhs), uint64_t(rhs), width};
}

std::optional<NarrowOperands> readNarrowOperands(ArrayRef<Attribute> operands,
                                                 const InterpreterState &state,
                                                 bool isSigned) {
  if (operands.size() != 2)
    return std::nullopt;
  std::optional<unsigned> width = getIndexWidth(state);
  std::optional<int64_t> lhs = state.getIndexValue(operands[0]);
  std::optional<int64_t> rhs = state.getIndexValue(operands[1]);
  if (!width || !lhs || !rhs)
    return std::nullopt;
  return narrowOperands(*lhs, *rhs, *width, isSigned);
}

/// What a user whose program stopped on an overflow writes instead: the
/// subtraction is 'Int' and 'UInt' arithmetic, which wraps at run time.
constexpr llvm::StringLiteral kOverflowHint =
    "code run at compile time stops where a subtraction or negation of 'Int' "
    "would wrap: keep its values in range, or compute it at run time";

/// The shared body of the binary operations: check and narrow the operands,
/// compute at the index width and extend the result back to 64 bits.
/// `fast`, unless null, computes the same from `NarrowOperands` and gives
/// none where only the APInt computation can answer (an overflow, which it
/// reports).
template <bool IsSigned, bool CheckOverflow, typename ComputeFn,
          typename FastFn = std::nullptr_t>
ErrorTreeOrSuccess
interpretBinaryOp(Operation *op, ArrayRef<Attribute> operands,
                  ComputeFn compute, InterpreterState &state,
                  llvm::StringRef name, FastFn fast = nullptr) {
  if constexpr (!std::is_same_v<FastFn, std::nullptr_t>) {
    if (std::optional<NarrowOperands> narrow =
            readNarrowOperands(operands, state, IsSigned))
      if (std::optional<int64_t> result = fast(*narrow)) {
        state.mapIndexResult(*result);
        return SuccessType();
      }
  }
  unsigned width = 0;
  auto values = readOperands(op, operands, state, IsSigned, width);
  if (!values)
    return values.takeError();
  auto [lhs, rhs] = *values;
  std::optional<APInt> result;
  if constexpr (CheckOverflow) {
    bool overflow = false;
    result = compute(lhs, rhs, overflow);
    if (overflow)
      return makeError(op, "`index." + name + "` failed due to overflow; " +
                               kOverflowHint);
  } else {
    result = compute(lhs, rhs);
    if (!result)
      return makeError(op, "division by zero in `index." + name + "`");
  }
  APInt wide = IsSigned ? result->sext(64) : result->zext(64);
  state.mapIndexResult(int64_t(wide.getZExtValue()));
  return SuccessType();
}

/// Divisions refuse a zero divisor, which APInt would assert on.
template <typename Fn> auto divisor(Fn fn) {
  return [fn](const APInt &lhs, const APInt &rhs) -> std::optional<APInt> {
    if (rhs.isZero())
      return std::nullopt;
    return fn(lhs, rhs);
  };
}

/// Shifts by an amount read as unsigned; `overshift` answers amounts of the
/// width or more.
template <typename Fn, typename OvershiftFn>
auto shift(Fn fn, OvershiftFn overshift) {
  return [fn, overshift](const APInt &lhs,
                         const APInt &rhs) -> std::optional<APInt> {
    if (rhs.uge(lhs.getBitWidth()))
      return overshift(lhs);
    return fn(lhs, unsigned(rhs.getZExtValue()));
  };
}

template <typename OpT> struct IndexOpInterpretInterfaceImplementation;

#define INDEX_BINARY_OP(OP, NAME, SIGNED, ...)                                 \
  template <> struct IndexOpInterpretInterfaceImplementation<index::OP> {      \
    static ErrorTreeOrSuccess interpret(Operation *op,                         \
                                        ArrayRef<Attribute> operands,          \
                                        InterpreterState &state) {             \
      return interpretBinaryOp<SIGNED, false>(                                 \
          op, operands,                                                        \
          [](const APInt &lhs, const APInt &rhs) -> std::optional<APInt> {     \
            return __VA_ARGS__;                                                \
          },                                                                   \
          state, NAME);                                                        \
    }                                                                          \
  };

/// The operations the interpreted loops and recursions run most compute on
/// 64-bit integers; the others go through APInt alone.
#define INDEX_FAST_BINARY_OP(OP, NAME, SIGNED, SLOW, FAST)                     \
  template <> struct IndexOpInterpretInterfaceImplementation<index::OP> {      \
    static std::optional<int64_t> fast(const NarrowOperands &x) {              \
      return FAST;                                                             \
    }                                                                          \
    static ErrorTreeOrSuccess interpret(Operation *op,                         \
                                        ArrayRef<Attribute> operands,          \
                                        InterpreterState &state) {             \
      return interpretBinaryOp<SIGNED, false>(                                 \
          op, operands,                                                        \
          [](const APInt &lhs, const APInt &rhs) -> std::optional<APInt> {     \
            return SLOW;                                                       \
          },                                                                   \
          state, NAME, fast);                                                  \
    }                                                                          \
    static std::optional<int64_t> unboxed(Operation *, int64_t lhs,            \
                                          int64_t rhs, unsigned width) {       \
      std::optional<NarrowOperands> narrow =                                   \
          narrowOperands(lhs, rhs, width, SIGNED);                             \
      return narrow ? fast(*narrow) : std::nullopt;                            \
    }                                                                          \
  };

// Signed results are sign-extended from the index width, unsigned ones
// zero-extended; the low bits of a product or of a bitwise operation depend
// only on the low bits of the operands.
INDEX_FAST_BINARY_OP(MulOp, "mul", true, lhs *rhs,
                     llvm::SignExtend64(x.lhs *x.rhs, x.width))
INDEX_FAST_BINARY_OP(AndOp, "and", false, lhs &rhs,
                     int64_t(x.unsignedLhs() & x.unsignedRhs()))
INDEX_FAST_BINARY_OP(OrOp, "or", false, lhs | rhs,
                     int64_t(x.unsignedLhs() | x.unsignedRhs()))
INDEX_FAST_BINARY_OP(XOrOp, "xor", false, lhs ^ rhs,
                     int64_t(x.unsignedLhs() ^ x.unsignedRhs()))

#undef INDEX_FAST_BINARY_OP

INDEX_BINARY_OP(DivUOp, "divu", false,
                divisor([](const APInt &l, const APInt &r) {
                  return l.udiv(r);
                })(lhs, rhs))
// The smallest value divided by -1 wraps to itself, as APInt's sdiv does.
INDEX_BINARY_OP(DivSOp, "divs", true,
                divisor([](const APInt &l, const APInt &r) {
                  return l.sdiv(r);
                })(lhs, rhs))
INDEX_BINARY_OP(CeilDivSOp, "ceildivs", true,
                divisor([](const APInt &l, const APInt &r) {
                  return llvm::APIntOps::RoundingSDiv(l, r,
                                                      APInt::Rounding::UP);
                })(lhs, rhs))
INDEX_BINARY_OP(CeilDivUOp, "ceildivu", false,
                divisor([](const APInt &l, const APInt &r) {
                  return llvm::APIntOps::RoundingUDiv(l, r,
                                                      APInt::Rounding::UP);
                })(lhs, rhs))
INDEX_BINARY_OP(FloorDivSOp, "floordivs", true,
                divisor([](const APInt &l, const APInt &r) {
                  return llvm::APIntOps::RoundingSDiv(l, r,
                                                      APInt::Rounding::DOWN);
                })(lhs, rhs))
INDEX_BINARY_OP(RemSOp, "rems", true,
                divisor([](const APInt &l, const APInt &r) {
                  return l.srem(r);
                })(lhs, rhs))
INDEX_BINARY_OP(RemUOp, "remu", false,
                divisor([](const APInt &l, const APInt &r) {
                  return l.urem(r);
                })(lhs, rhs))
INDEX_BINARY_OP(MaxSOp, "maxs", true, llvm::APIntOps::smax(lhs, rhs))
INDEX_BINARY_OP(MaxUOp, "maxu", false, llvm::APIntOps::umax(lhs, rhs))
INDEX_BINARY_OP(MinSOp, "mins", true, llvm::APIntOps::smin(lhs, rhs))
INDEX_BINARY_OP(MinUOp, "minu", false, llvm::APIntOps::umin(lhs, rhs))
INDEX_BINARY_OP(ShlOp, "shl", false,
                shift([](const APInt &l, unsigned n) { return l.shl(n); },
                      [](const APInt &l) {
                        return APInt::getZero(l.getBitWidth());
                      })(lhs, rhs))
INDEX_BINARY_OP(ShrSOp, "shrs", true,
                shift([](const APInt &l, unsigned n) { return l.ashr(n); },
                      [](const APInt &l) {
                        return l.isNegative()
                                   ? APInt::getAllOnes(l.getBitWidth())
                                   : APInt::getZero(l.getBitWidth());
                      })(lhs, rhs))
INDEX_BINARY_OP(ShrUOp, "shru", false,
                shift([](const APInt &l, unsigned n) { return l.lshr(n); },
                      [](const APInt &l) {
                        return APInt::getZero(l.getBitWidth());
                      })(lhs, rhs))

#undef INDEX_BINARY_OP

template <> struct IndexOpInterpretInterfaceImplementation<index::SubOp> {
  static std::optional<int64_t> fast(const NarrowOperands &x) {
    int64_t difference;
    if (llvm::SubOverflow(x.signedLhs(), x.signedRhs(), difference) ||
        !llvm::isIntN(x.width, difference))
      return std::nullopt;
    return difference;
  }
  static ErrorTreeOrSuccess interpret(Operation *op,
                                      ArrayRef<Attribute> operands,
                                      InterpreterState &state) {
    return interpretBinaryOp<true, true>(
        op, operands,
        [](const APInt &lhs, const APInt &rhs, bool &overflow) {
          return lhs.ssub_ov(rhs, overflow);
        },
        state, "sub", fast);
  }
  static std::optional<int64_t> unboxed(Operation *, int64_t lhs, int64_t rhs,
                                        unsigned width) {
    std::optional<NarrowOperands> narrow =
        narrowOperands(lhs, rhs, width, /*isSigned=*/true);
    return narrow ? fast(*narrow) : std::nullopt;
  }
};

constexpr bool isSignedPredicate(index::IndexCmpPredicate predicate) {
  using P = index::IndexCmpPredicate;
  return predicate == P::SLT || predicate == P::SLE || predicate == P::SGT ||
         predicate == P::SGE;
}

bool compare(index::IndexCmpPredicate predicate, const APInt &lhs,
             const APInt &rhs) {
  using P = index::IndexCmpPredicate;
  switch (predicate) {
  case P::EQ:
    return lhs == rhs;
  case P::NE:
    return lhs != rhs;
  case P::SLT:
    return lhs.slt(rhs);
  case P::SLE:
    return lhs.sle(rhs);
  case P::SGT:
    return lhs.sgt(rhs);
  case P::SGE:
    return lhs.sge(rhs);
  case P::ULT:
    return lhs.ult(rhs);
  case P::ULE:
    return lhs.ule(rhs);
  case P::UGT:
    return lhs.ugt(rhs);
  case P::UGE:
    return lhs.uge(rhs);
  }
  llvm_unreachable("unknown index comparison predicate");
}

bool compareSigned(index::IndexCmpPredicate predicate, int64_t lhs,
                   int64_t rhs) {
  using P = index::IndexCmpPredicate;
  switch (predicate) {
  case P::SLT:
    return lhs < rhs;
  case P::SLE:
    return lhs <= rhs;
  case P::SGT:
    return lhs > rhs;
  case P::SGE:
    return lhs >= rhs;
  default:
    llvm_unreachable("not a signed index comparison predicate");
  }
}

bool compareUnsigned(index::IndexCmpPredicate predicate, uint64_t lhs,
                     uint64_t rhs) {
  using P = index::IndexCmpPredicate;
  switch (predicate) {
  case P::EQ:
    return lhs == rhs;
  case P::NE:
    return lhs != rhs;
  case P::ULT:
    return lhs < rhs;
  case P::ULE:
    return lhs <= rhs;
  case P::UGT:
    return lhs > rhs;
  case P::UGE:
    return lhs >= rhs;
  default:
    llvm_unreachable("not an unsigned index comparison predicate");
  }
}

// Operands are range-checked like the binary operations': saturating them
// would make two different values compare equal.
template <> struct IndexOpInterpretInterfaceImplementation<index::CmpOp> {
  static ErrorTreeOrSuccess interpret(Operation *op,
                                      ArrayRef<Attribute> operands,
                                      InterpreterState &state) {
    index::IndexCmpPredicate predicate = cast<index::CmpOp>(op).getPred();
    bool isSigned = isSignedPredicate(predicate);
    if (std::optional<NarrowOperands> narrow =
            readNarrowOperands(operands, state, isSigned)) {
      bool outcome = compareNarrow(predicate, isSigned, *narrow);
      state.mapResults(Attribute(BoolAttr::get(op->getContext(), outcome)));
      return SuccessType();
    }
    unsigned width = 0;
    auto values = readOperands(op, operands, state, isSigned, width);
    if (!values)
      return values.takeError();
    bool outcome = compare(predicate, values->first, values->second);
    state.mapResults(Attribute(BoolAttr::get(op->getContext(), outcome)));
    return SuccessType();
  }
  static bool compareNarrow(index::IndexCmpPredicate predicate, bool isSigned,
                            const NarrowOperands &x) {
    return isSigned
               ? compareSigned(predicate, x.signedLhs(), x.signedRhs())
               : compareUnsigned(predicate, x.unsignedLhs(), x.unsignedRhs());
  }
  template <index::IndexCmpPredicate predicate>
  static std::optional<int64_t> unboxedAs(Operation *, int64_t lhs, int64_t rhs,
                                          unsigned width) {
    constexpr bool isSigned = isSignedPredicate(predicate);
    std::optional<NarrowOperands> narrow =
        narrowOperands(lhs, rhs, width, isSigned);
    if (!narrow)
      return std::nullopt;
    return compareNarrow(predicate, isSigned, *narrow);
  }
  /// The unboxed comparison of `op`'s predicate, chosen once when its hooks
  /// are made rather than read from the op at every step.
  static OpBytecodeGenerator::UnboxedBinaryFn unboxedFor(Operation *op) {
    using P = index::IndexCmpPredicate;
    switch (cast<index::CmpOp>(op).getPred()) {
    case P::EQ:
      return &unboxedAs<P::EQ>;
    case P::NE:
      return &unboxedAs<P::NE>;
    case P::SLT:
      return &unboxedAs<P::SLT>;
    case P::SLE:
      return &unboxedAs<P::SLE>;
    case P::SGT:
      return &unboxedAs<P::SGT>;
    case P::SGE:
      return &unboxedAs<P::SGE>;
    case P::ULT:
      return &unboxedAs<P::ULT>;
    case P::ULE:
      return &unboxedAs<P::ULE>;
    case P::UGT:
      return &unboxedAs<P::UGT>;
    case P::UGE:
      return &unboxedAs<P::UGE>;
    }
    llvm_unreachable("unknown index comparison predicate");
  }
};

/// Constants and additions compute exactly what their folders compute at
/// every width; their hooks only spare the interpreter boxing the unboxed
/// index values that loops count with.
template <> struct IndexOpInterpretInterfaceImplementation<index::AddOp> {
  static ErrorTreeOrSuccess interpret(Operation *op,
                                      ArrayRef<Attribute> operands,
                                      InterpreterState &state) {
    std::optional<int64_t> lhs =
        operands.size() == 2 ? state.getIndexValue(operands[0]) : std::nullopt;
    std::optional<int64_t> rhs =
        operands.size() == 2 ? state.getIndexValue(operands[1]) : std::nullopt;
    if (!lhs || !rhs)
      return state.interpretOpWithFolder(op, operands);
    state.mapIndexResult(int64_t(uint64_t(*lhs) + uint64_t(*rhs)));
    return SuccessType();
  }
  static std::optional<int64_t> unboxed(Operation *, int64_t lhs, int64_t rhs,
                                        unsigned) {
    return int64_t(uint64_t(lhs) + uint64_t(rhs));
  }
};

template <typename OpT> struct ConstantInterpretation {
  static ErrorTreeOrSuccess interpret(Operation *op, ArrayRef<Attribute>,
                                      InterpreterState &state) {
    state.mapResults(Attribute(cast<OpT>(op).getValueAttr()));
    return SuccessType();
  }
};
template <>
struct IndexOpInterpretInterfaceImplementation<index::ConstantOp>
    : ConstantInterpretation<index::ConstantOp> {};
template <>
struct IndexOpInterpretInterfaceImplementation<index::BoolConstantOp>
    : ConstantInterpretation<index::BoolConstantOp> {};

/// Constants and additions need no target; the other operations fold
/// without one, as their folders decide.
template <typename OpT> constexpr bool needsTarget() {
  return !std::is_same_v<OpT, index::AddOp> &&
         !std::is_same_v<OpT, index::ConstantOp> &&
         !std::is_same_v<OpT, index::BoolConstantOp>;
}

/// Without a target MLIR's folder decides, on the operands as attributes.
ErrorTreeOrSuccess foldWithoutTarget(Operation *op,
                                     ArrayRef<Attribute> operands,
                                     InterpreterState &state) {
  SmallVector<Attribute, 2> boxed;
  for (const Attribute &operand : operands)
    boxed.push_back(state.box(operand));
  // A folder may answer with one of the operands.
  auto lookupOperand = [&](Value value) -> Attribute {
    for (auto [index, operand] : llvm::enumerate(op->getOperands()))
      if (operand == value && index < boxed.size())
        return boxed[index];
    return {};
  };
  SmallVector<OpFoldResult, 1> scratch;
  SmallVector<Attribute, 1> results;
  if (auto folded =
          foldToAttributes(op, boxed, scratch, results, lookupOperand);
      !folded)
    return folded.takeError();
  state.mapResults(results);
  return SuccessType();
}

template <typename ImplT, typename OpT>
ErrorTreeOrSuccess dispatch(Operation *op, ArrayRef<Attribute> operands,
                            InterpreterState &state) {
  if (needsTarget<OpT>() && !state.getTargetInfo())
    return foldWithoutTarget(op, operands, state);
  return ImplT::interpret(op, operands, state);
}

template <typename ImplT, typename OpT>
struct IndexOpInterpretInterface
    : public BytecodeInterpreterOpInterface::ExternalModel<
          IndexOpInterpretInterface<ImplT, OpT>, OpT> {
  OpBytecodeGenerator getBytecodeGenerator(Operation *op) const {
    OpBytecodeGenerator generator;
    generator.takesUnboxedValues = true;
    generator.interpret = [](Operation *op, ArrayRef<Attribute> operands,
                             const void *, InterpreterState &state) {
      return dispatch<ImplT, OpT>(op, operands, state);
    };
    generator.parametric_interpret =
        [](Operation *op, ArrayRef<Attribute> operands, const void *,
           ParametricInterpreterState &state) {
          return dispatch<ImplT, OpT>(op, operands, state);
        };
    if constexpr (requires { ImplT::unboxedFor(op); }) {
      generator.unboxedBinary = ImplT::unboxedFor(op);
      generator.unboxedBinaryGivesBool = true;
    } else if constexpr (requires { &ImplT::unboxed; }) {
      generator.unboxedBinary = &ImplT::unboxed;
    }
    if constexpr (std::is_same_v<OpT, index::ConstantOp> ||
                  std::is_same_v<OpT, index::BoolConstantOp>) {
      generator.constant = [](Operation *op, const void *) -> Attribute {
        return cast<OpT>(op).getValueAttr();
      };
      generator.constantIsUnbound = true;
    }
    return generator;
  }
};

template <typename... OpTs> void attach(MLIRContext *context) {
  (OpTs::template attachInterface<IndexOpInterpretInterface<
       IndexOpInterpretInterfaceImplementation<OpTs>, OpTs>>(*context),
   ...);
}

} // namespace

void attachIndexInterpreterModels(MLIRContext *context) {
  using namespace index;
  attach<CmpOp, SubOp, ShlOp, ShrSOp, ShrUOp, AndOp, CeilDivUOp, CeilDivSOp,
         DivUOp, DivSOp, MaxUOp, MaxSOp, MinUOp, MinSOp, MulOp, OrOp, RemSOp,
         RemUOp, XOrOp, FloorDivSOp, AddOp, ConstantOp, BoolConstantOp>(
      context);
}

} // namespace Q::BROX
