//===- FoldUtils.h - One folding rule, four places to run it ----*- C++ -*-===//
//
// A constant-folding rule of the core and POP dialects is written once, as a
// `TargetAwareFoldFn` from operand values and a target (or null) to a
// `FoldValue`, and runs unchanged at attribute construction (`tryFoldAttr`),
// in parameter evaluation (`foldAttrWithTarget`), in the compile-time
// interpreter (`interpretOpWithFold`) and in MLIR folding
// (`foldOpWithTarget`, which also sees the operands' SSA values).
//
// The element-wise driver `Detail::foldSIMDOp` does the per-element work of
// such rules on SIMD constants; `IndexFold` says how it treats elements whose
// width is the target's index width.
//
// `PreparedConstant` and `areSimpleConstantsEqual` decide equality of
// constants whose index-like data mean different numbers on different
// targets.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_FOLDUTILS_H
#define BROX_BROXDIALECT_FOLDUTILS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Value.h"
#include "mlir/IR/ValueRange.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APSInt.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/ErrorHandling.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Q {
class InterpreterState;
class ParametricInterpreterState;
} // namespace Q

namespace Q::BROX {

class ParameterEvaluationContext;

//===----------------------------------------------------------------------===//
// Fold values
//===----------------------------------------------------------------------===//

/// One operand or one result of a fold. A result holding an attribute is a
/// new value; a result holding only an SSA value is that existing value. An
/// empty result means the rule does not fold.
class FoldValue {
public:
  FoldValue() = default;
  FoldValue(mlir::Value value) : value(value) {}
  FoldValue(mlir::TypedAttr attr) : attr(attr) {}
  FoldValue(mlir::Value value, mlir::TypedAttr attr)
      : value(value), attr(attr) {}

  explicit operator bool() const { return value || attr; }

  mlir::Value getValue() const { return value; }
  mlir::TypedAttr getAttr() const { return attr; }

  /// The SSA value's type when one is held, else the attribute's.
  mlir::Type getType() const {
    if (value)
      return value.getType();
    if (!attr)
      llvm::report_fatal_error("expected fold value");
    return attr.getType();
  }

private:
  mlir::Value value;
  mlir::TypedAttr attr;
};

/// The operands of one fold: one attribute per operand (null where it is not
/// a known attribute) and either no SSA values or one per attribute.
class FoldValues {
public:
  FoldValues(llvm::ArrayRef<mlir::Attribute> attrs,
             mlir::ValueRange values = {})
      : attrs(attrs), values(values) {
    if (!values.empty() && values.size() != attrs.size())
      llvm::report_fatal_error("expected one value per attribute");
  }

  size_t size() const { return attrs.size(); }
  llvm::ArrayRef<mlir::Attribute> getAttrs() const { return attrs; }
  mlir::ValueRange getValues() const { return values; }

  /// Operand `i` as an `AttrT`, or null when unknown or of another kind.
  template <typename AttrT = mlir::TypedAttr> AttrT getAttr(size_t i) const {
    checkIndex(i);
    return llvm::dyn_cast_if_present<AttrT>(attrs[i]);
  }

  /// The SSA value of operand `i`, or null when no values were given.
  mlir::Value getValue(size_t i) const {
    checkIndex(i);
    return values.empty() ? mlir::Value() : values[i];
  }

  FoldValue operator[](size_t i) const {
    return FoldValue(getValue(i), getAttr<mlir::TypedAttr>(i));
  }

private:
  void checkIndex(size_t i) const {
    if (i >= attrs.size())
      llvm::report_fatal_error("operand index out of bounds");
  }

  llvm::ArrayRef<mlir::Attribute> attrs;
  mlir::ValueRange values;
};

/// A folding rule: the operands and the target (null when unknown). A rule
/// whose answer depends on the target declines when it is null.
using TargetAwareFoldFn =
    llvm::function_ref<FoldValue(FoldValues, TargetInfoAttr)>;

/// The bit width at which `target` computes index-like values,
/// `TargetInfoAttr::resolveIndexBitWidth`; none without a target.
std::optional<unsigned> getFoldIndexBitWidth(TargetInfoAttr target);

//===----------------------------------------------------------------------===//
// Drivers
//===----------------------------------------------------------------------===//

namespace Detail {
/// The attribute of a successful attribute-only fold.
inline mlir::TypedAttr getFoldedAttr(const FoldValue &result) {
  if (!result.getAttr())
    llvm::report_fatal_error("attribute fold should produce an attribute");
  return result.getAttr();
}
} // namespace Detail

/// Runs `fn` at attribute construction, where no target is known. Null when
/// the rule does not fold.
inline mlir::TypedAttr tryFoldAttr(llvm::ArrayRef<mlir::Attribute> attrs,
                                   TargetAwareFoldFn fn) {
  FoldValue result = fn(FoldValues(attrs), TargetInfoAttr());
  if (!result)
    return {};
  return Detail::getFoldedAttr(result);
}

/// Runs `fn` with `target`; failure when there is no target (the rule is not
/// called) or when the rule does not fold.
mlir::FailureOr<mlir::TypedAttr>
foldAttrForTarget(TargetInfoAttr target, llvm::ArrayRef<mlir::Attribute> attrs,
                  TargetAwareFoldFn fn);

/// Runs `fn` with the target of a parameter evaluation context. A template
/// only because the context's class belongs to the parameter evaluator,
/// which is built above this library; any class with `getTargetInfo()`
/// works.
template <typename EvaluationContextT = ParameterEvaluationContext>
mlir::FailureOr<mlir::TypedAttr>
foldAttrWithTarget(EvaluationContextT &ctx,
                   llvm::ArrayRef<mlir::Attribute> attrs,
                   TargetAwareFoldFn fn) {
  return foldAttrForTarget(ctx.getTargetInfo(), attrs, fn);
}

/// Runs `fn` in the compile-time interpreter with the state's target and maps
/// the folded attribute as the operation's one result. A rule that does not
/// fold, or answers with an SSA value, fails with "failed to interpret "
/// followed by `opName`, at `loc`.
ErrorTreeOrSuccess interpretOpWithFold(mlir::Location loc,
                                       llvm::StringRef opName,
                                       llvm::ArrayRef<mlir::Attribute> operands,
                                       InterpreterState &state,
                                       TargetAwareFoldFn fn);
/// Whether `value` is an integer SIMD constant with a zero element.
bool hasIntegerZeroElement(SIMDAttr value);

/// Whether the divisor (the second operand) of an interpreted division is
/// an integer SIMD constant with a zero element, which no rule folds: the
/// program's error "integer division by zero" rather than a failure of the
/// interpreter.
bool hasIntegerZeroDivisor(llvm::ArrayRef<mlir::Attribute> operands);
ErrorTreeOrSuccess interpretOpWithFold(mlir::Location loc,
                                       llvm::StringRef opName,
                                       llvm::ArrayRef<mlir::Attribute> operands,
                                       ParametricInterpreterState &state,
                                       TargetAwareFoldFn fn);

/// MLIR folding of an operation with one result through its rule: the
/// constant operands and the SSA operands go to `fn` with the target of the
/// enclosing module. Null when the rule does not fold.
mlir::OpFoldResult foldOpWithTarget(mlir::Operation *op,
                                    llvm::ArrayRef<mlir::Attribute> operands,
                                    TargetAwareFoldFn fn);

/// Swallows the diagnostics that the installing thread emits in `context`
/// while it lives, as verifying and folding a temporary operation does.
/// Threads build attributes in one context at the same time, so the
/// diagnostics of every other thread go on to the handlers installed before.
class ScopedThreadDiagnosticSilencer {
public:
  explicit ScopedThreadDiagnosticSilencer(mlir::MLIRContext *context);
  /// Also writes each swallowed diagnostic to `capture`: its message and a
  /// line break, then "  note: ", the message and a line break per note.
  ScopedThreadDiagnosticSilencer(mlir::MLIRContext *context,
                                 std::string &capture);
  ~ScopedThreadDiagnosticSilencer();
  ScopedThreadDiagnosticSilencer(const ScopedThreadDiagnosticSilencer &) =
      delete;
  ScopedThreadDiagnosticSilencer &
  operator=(const ScopedThreadDiagnosticSilencer &) = delete;

private:
  mlir::MLIRContext *context;
  mlir::DiagnosticEngine::HandlerID handler;
};

/// Runs `check` (a verifier taking an error emitter) so that what it
/// reports is dropped: rebuilds from replaced parts test them and answer
/// "no attribute" without a diagnostic. Only this thread is silenced.
template <typename CheckT>
mlir::LogicalResult checkQuietly(mlir::MLIRContext *context, CheckT &&check) {
  ScopedThreadDiagnosticSilencer silencer(context);
  auto emit = [context] {
    return mlir::emitError(mlir::UnknownLoc::get(context));
  };
  return check(llvm::function_ref<mlir::InFlightDiagnostic()>(emit));
}

//===----------------------------------------------------------------------===//
// Element-wise folding of SIMD constants
//===----------------------------------------------------------------------===//

/// How the element-wise driver treats index-like elements (index, uindex,
/// address), whose width is the target's. With a known index width every
/// mode computes at that width. Without one:
enum class IndexFold : uint8_t {
  /// Index-like elements are outside the rule's domain ("unhandled dtype").
  None = 0,
  /// The result is an index value: the rule runs on the 64-bit values and on
  /// their low 32 bits, and the element folds only when both runs answer and
  /// the low 32 bits of the 64-bit answer equal the 32-bit answer.
  IndexResult = 1,
  /// The result is no index value (a comparison, a cast): both runs must
  /// give the same element, else the whole fold declines.
  SameAtBothWidths = 2,
};

namespace Detail {

/// Passed in place of an element rule that an operation does not have;
/// reaching it is the broken invariant "unhandled dtype".
struct NoFoldRule {};

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

/// A rule's answer as an element of `dtype`; none when the rule declined.
template <typename R>
std::optional<DTypeValue> toFoldElement(R &&result, BROXDType dtype) {
  using T = std::decay_t<R>;
  if constexpr (IsOptional<T>::value) {
    if (!result)
      return std::nullopt;
    return toFoldElement(*std::forward<R>(result), dtype);
  } else if constexpr (std::is_same_v<T, DTypeValue>) {
    return std::forward<R>(result);
  } else if constexpr (std::is_same_v<T, bool>) {
    return DTypeValue(static_cast<bool>(result), dtype);
  } else if constexpr (std::is_same_v<T, llvm::APFloat>) {
    return DTypeValue(result, dtype);
  } else {
    static_assert(std::is_convertible_v<const T &, const llvm::APInt &>,
                  "an element rule answers an integer, a float, a bool or a "
                  "DTypeValue, possibly optional");
    return DTypeValue(static_cast<const llvm::APInt &>(result), dtype);
  }
}

/// The integer answer of an index-result rule; none when it declined.
template <typename R> std::optional<llvm::APInt> toFoldInteger(R &&result) {
  using T = std::decay_t<R>;
  if constexpr (IsOptional<T>::value) {
    if (!result)
      return std::nullopt;
    return toFoldInteger(*std::forward<R>(result));
  } else {
    static_assert(std::is_convertible_v<const T &, const llvm::APInt &>,
                  "an index-result rule answers an integer");
    return static_cast<const llvm::APInt &>(result);
  }
}

[[noreturn]] inline void unhandledDType() {
  llvm::report_fatal_error("unhandled dtype");
}

/// An index-like element as an integer of `width` bits, signed only for
/// index.
inline llvm::APSInt readIndexElement(const DTypeValue &element,
                                     unsigned width) {
  bool isSigned = element.getDType().isIndex();
  llvm::APInt bits(DTypeValue::kIndexWidth,
                   static_cast<uint64_t>(element.getIndexVal()));
  return llvm::APSInt(isSigned ? bits.sextOrTrunc(width)
                               : bits.zextOrTrunc(width),
                      /*isUnsigned=*/!isSigned);
}

template <size_t N, typename ReadFn, size_t... Is>
auto readElements(const std::array<llvm::ArrayRef<DTypeValue>, N> &elements,
                  size_t i, ReadFn &&read, std::index_sequence<Is...>) {
  return std::make_tuple(read(elements[Is][i])...);
}

/// Calls `rule` with element `i` of every operand, each read by `read`.
template <size_t N, typename Rule, typename ReadFn>
decltype(auto)
applyElementRule(Rule &rule,
                 const std::array<llvm::ArrayRef<DTypeValue>, N> &elements,
                 size_t i, ReadFn &&read) {
  return std::apply(
      rule, readElements<N>(elements, i, read, std::make_index_sequence<N>()));
}

/// The element-wise driver. `operands` are `Arity` SIMD constants (the
/// caller checks that they are); element i of the result is the rule of the
/// input dtype's class applied to element i of every operand. Integer rules
/// take `const llvm::APSInt &` (index-like elements too, see `IndexFold`),
/// float rules `const llvm::APFloat &`, bool rules `bool`; a rule answers an
/// element value (integer, float, bool or `DTypeValue`) or an optional one,
/// and one that declines makes the whole fold decline (null). The result
/// has the element count of operand 0's type and `resultDType`.
template <IndexFold Mode, size_t Arity = 2, typename IntFn,
          typename FloatFn = NoFoldRule, typename BoolFn = NoFoldRule>
SIMDAttr foldSIMDOp(llvm::ArrayRef<mlir::Attribute> operands,
                    BROXDType inputDType, BROXDType resultDType,
                    std::optional<unsigned> indexBitWidth, IntFn intFn,
                    FloatFn floatFn = {}, BoolFn boolFn = {}) {
  static_assert(Arity >= 1, "a fold has operands");
  if (operands.size() != Arity)
    llvm::report_fatal_error("element-wise fold of the wrong operand count");
  std::array<llvm::ArrayRef<DTypeValue>, Arity> elements;
  for (size_t k = 0; k < Arity; ++k)
    elements[k] = llvm::cast<SIMDAttr>(operands[k]).getValues();
  size_t count = elements[0].size();
  for (size_t k = 1; k < Arity; ++k)
    if (elements[k].size() < count)
      llvm::report_fatal_error(
          "element-wise fold of an operand with too few elements");

  llvm::SmallVector<DTypeValue, 8> results;
  results.reserve(count);
  auto append = [&](std::optional<DTypeValue> element) {
    if (!element)
      return false;
    results.push_back(std::move(*element));
    return true;
  };

  for (size_t i = 0; i < count; ++i) {
    bool folded;
    if (inputDType.isBool()) {
      if constexpr (std::is_same_v<BoolFn, NoFoldRule>)
        unhandledDType();
      else
        folded = append(
            toFoldElement(applyElementRule<Arity>(boolFn, elements, i,
                                                  [](const DTypeValue &e) {
                                                    return e.getBoolVal();
                                                  }),
                          resultDType));
    } else if (inputDType.isIndexLike()) {
      if constexpr (Mode == IndexFold::None) {
        unhandledDType();
      } else if (indexBitWidth) {
        unsigned width = *indexBitWidth;
        folded = append(toFoldElement(
            applyElementRule<Arity>(intFn, elements, i,
                                    [width](const DTypeValue &e) {
                                      return readIndexElement(e, width);
                                    }),
            resultDType));
      } else {
        auto run = [&](unsigned width) {
          return applyElementRule<Arity>(intFn, elements, i,
                                         [width](const DTypeValue &e) {
                                           return readIndexElement(e, width);
                                         });
        };
        if constexpr (Mode == IndexFold::IndexResult) {
          std::optional<llvm::APInt> wide = toFoldInteger(run(64));
          std::optional<llvm::APInt> narrow;
          if (wide)
            narrow = toFoldInteger(run(32));
          folded = wide && narrow &&
                   wide->getBitWidth() == DTypeValue::kIndexWidth &&
                   narrow->getBitWidth() == 32 && wide->trunc(32) == *narrow &&
                   append(toFoldElement(*wide, resultDType));
        } else {
          std::optional<DTypeValue> wide = toFoldElement(run(64), resultDType);
          std::optional<DTypeValue> narrow;
          if (wide)
            narrow = toFoldElement(run(32), resultDType);
          folded = wide && narrow && *wide == *narrow && append(wide);
        }
      }
    } else if (inputDType.isIntLike()) {
      folded =
          append(toFoldElement(applyElementRule<Arity>(intFn, elements, i,
                                                       [](const DTypeValue &e) {
                                                         return e.getIntVal();
                                                       }),
                               resultDType));
    } else if (inputDType.isFloat()) {
      if constexpr (std::is_same_v<FloatFn, NoFoldRule>)
        unhandledDType();
      else
        folded = append(
            toFoldElement(applyElementRule<Arity>(floatFn, elements, i,
                                                  [](const DTypeValue &e) {
                                                    return e.getFloatVal();
                                                  }),
                          resultDType));
    } else {
      unhandledDType();
    }
    if (!folded)
      return {};
  }

  auto type = llvm::cast<SIMDType>(llvm::cast<SIMDAttr>(operands[0]).getType());
  return SIMDAttr::get(results, SIMDType::get(type.getSize(), resultDType));
}

} // namespace Detail

//===----------------------------------------------------------------------===//
// Equality of constants across targets
//===----------------------------------------------------------------------===//

/// What the leaf scan of a value found: an unknown placeholder (the scan
/// stops there), and SIMD constants of a resolved index-like dtype.
struct NonCanonicalLeaves {
  bool hasUnknown = false;
  bool hasIndexData = false;
};

/// Scans every attribute reachable from `attr`, in post-order, through
/// nested attributes and the attributes of nested types.
NonCanonicalLeaves findNonCanonicalLeaves(mlir::Attribute attr);

/// Whether an unknown placeholder occurs anywhere in `attr`.
bool containsUnknownValue(mlir::Attribute attr);

/// A constant made ready for equality tests. The caller sets `value` (the
/// canonical form of a parameter value) and `target`; the queries fill the
/// caches, so an object belongs to one caller at a time.
class PreparedConstant {
public:
  PreparedConstant(mlir::TypedAttr value, TargetInfoAttr target = {})
      : value(value), target(target) {}

  mlir::TypedAttr getValue() const { return value; }
  TargetInfoAttr getTarget() const { return target; }

  bool hasUnknown();
  /// Whether the value holds index-like data. The value must hold no
  /// unknown.
  bool isTargetDependent();
  /// The value with its index-like data at the target's index width, or at
  /// 64 bits without a target. The value must hold no unknown.
  mlir::Attribute getKey();
  /// The value with its index-like data at 32 bits. Only without a target:
  /// a target fixes the one width that matters.
  mlir::Attribute get32BitKey();

private:
  const NonCanonicalLeaves &getLeaves();
  mlir::Attribute getKeyImpl(mlir::Attribute &cache, int64_t width);

  mlir::TypedAttr value;
  TargetInfoAttr target;
  std::optional<NonCanonicalLeaves> leaves;
  mlir::Attribute key64;
  mlir::Attribute key32;
};

/// Whether two prepared constants (of the same target) are equal: true,
/// false, or none while the answer depends on what is still unknown (an
/// unknown placeholder, or the index width of a target not chosen yet).
std::optional<bool> areSimpleConstantsEqual(PreparedConstant &lhs,
                                            PreparedConstant &rhs);

//===----------------------------------------------------------------------===//
// Comparisons (BROXFoldSIMDCmp.cpp)
//===----------------------------------------------------------------------===//

/// The fold rule of the element-wise comparison `lhs pred rhs` of two SIMD
/// operands: a bool SIMD constant with one element per compared element, one
/// of the operands, or nothing. Index-like constants without a target fold
/// only when the answer is the same at 32 and at 64 bits.
FoldValue foldSIMDCmp(CmpPredicate pred, FoldValues operands,
                      TargetInfoAttr target);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_FOLDUTILS_H
