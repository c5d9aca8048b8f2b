//===- BROXAttrsCasts.cpp - Builtin conversion casts and SIMD splats ------===//
//
// Arithmetic is simplified on SIMD values only, so builtin integer, index
// and float values cross into SIMD form and back through two casts. Both
// fold as soon as their argument is constant, cancel in opposite pairs and
// move into the operands of arithmetic and conditional expressions, so a
// cast never hides a value that could be computed.
//
// Also here: the value casts of type values (upcast, downcast), whose
// folding rebuilds live with the other sub-element rebuilds.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "Dialect/Q/IR/QArrayAttrs.h"
#include "IR/Support/DTypeMLIR.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"

using namespace mlir;

namespace Q::BROX {

namespace {

/// Whether a value of `dtype` converts to the builtin `type`.
bool isConvertibleTo(BROXDType dtype, Type type) {
  // Sugar is removed first because the isa and dyn_cast tests below look at the outer type and
  // would miss a builtin type wrapped in sugar.
  type = SugarAttr::strip(type);
  // The builtin index has no sign, so the signed and the unsigned index dtype both convert to it.
  if (dtype.isIndex() || dtype.isUIndex())
    return isa<IndexType>(type);
  // The i1 has to be signless: si1 and ui1 are refused here, unlike the wider integers below,
  // which accept their own signedness too.
  if (dtype.isBool())
    return type.isSignlessInteger(1);
  if (dtype.isInt()) {
    auto integer = dyn_cast<IntegerType>(type);
    if (!integer ||
        static_cast<int64_t>(integer.getWidth()) != dtype.getWidthInBits())
      return false;
    // A signless integer fits both signs, a signed or unsigned one just its own. A signed 32-bit
    // dtype therefore accepts i32 and si32 and refuses ui32, while i64 has already failed on its
    // width.
    return integer.isSignless() ||
           (dtype.isSignedInt() ? integer.isSigned() : integer.isUnsigned());
  }
  if (dtype.isFloat()) {
    auto floatType = dyn_cast<FloatType>(type);
    return floatType && areEquivalentFloatTypes(dtype.getDType(), floatType);
  }
  // A dtype that matched no group above, complex for one, converts to no builtin type.
  return false;
}

/// The dtype name of a SIMD type for messages, also when it is symbolic.
std::string dtypeName(SIMDType type) {
  if (std::optional<BROXDType> dtype = type.getResolvedDType())
    return dtype->getAsString();
  std::string text;
  llvm::raw_string_ostream os(text);
  type.getDType().print(os);
  return text;
}

/// The element of a builtin constant in `dtype`, or none when the constant
/// does not hold a value of that dtype.
std::optional<DTypeValue> fromBuiltinScalar(Attribute constant,
                                            BROXDType dtype) {
  if (auto integer = dyn_cast<IntegerAttr>(constant)) {
    const APInt &bits = integer.getValue();
    if (dtype.isIndex() || dtype.isUIndex()) {
      // An index dtype takes constants of index type alone; an i64 constant of the same value
      // gives none.
      if (!isa<IndexType>(integer.getType()))
        return std::nullopt;
      // DTypeValue holds an index in kIndexWidth bits, so the builtin value is resized to that;
      // extending by sign keeps a negative index negative.
      return DTypeValue(bits.sextOrTrunc(DTypeValue::kIndexWidth), dtype);
    }
    if (dtype.isBool()) {
      if (bits.getBitWidth() != 1)
        return std::nullopt;
      return DTypeValue(!bits.isZero(), dtype);
    }
    // Widths must be equal, as no value is extended or truncated here. The bits are passed on
    // unchanged and take their sign from the dtype.
    if (dtype.isInt() &&
        static_cast<int64_t>(bits.getBitWidth()) == dtype.getWidthInBits())
      return DTypeValue(bits, dtype);
    return std::nullopt;
  }
  if (auto real = dyn_cast<FloatAttr>(constant)) {
    const llvm::fltSemantics *semantics = dtype.getFloatSemantics();
    // LLVM keeps one fltSemantics object per format, so comparing addresses compares formats. A
    // dtype without float semantics ends here as well, and a constant of another format is refused
    // rather than rounded.
    if (!semantics || &real.getValue().getSemantics() != semantics)
      return std::nullopt;
    return DTypeValue(real.getValue(), dtype);
  }
  return std::nullopt;
}

/// The elements of a builtin vector constant in `dtype`, or none.
std::optional<SmallVector<DTypeValue>> fromBuiltinVector(Attribute constant,
                                                         BROXDType dtype) {
  SmallVector<DTypeValue> values;
  if (dtype.isIndex() || dtype.isUIndex()) {
    // Each dtype group has its own dense array kind. An array of another kind yields none, so the
    // caller leaves the cast unfolded.
    auto array = dyn_cast<Q::IndexArrayElementsAttr>(constant);
    if (!array)
      return std::nullopt;
    for (int64_t value : array.getValues())
      values.emplace_back(value, dtype);
    return values;
  }
  if (dtype.isBool() || dtype.isInt()) {
    auto array = dyn_cast<Q::IntArrayElementsAttr>(constant);
    if (!array)
      return std::nullopt;
    for (const APInt &bits : array.getValues()) {
      if (dtype.isBool()) {
        // Every non-zero element is true.
        values.emplace_back(!bits.isZero(), dtype);
        continue;
      }
      // One element of the wrong width drops the whole result; a partly converted vector is never
      // returned.
      if (static_cast<int64_t>(bits.getBitWidth()) != dtype.getWidthInBits())
        return std::nullopt;
      values.emplace_back(bits, dtype);
    }
    return values;
  }
  // Index, bool and integer dtypes have returned by now, so what remains must be a float dtype.
  // Null semantics catch whatever is not.
  const llvm::fltSemantics *semantics = dtype.getFloatSemantics();
  auto array = dyn_cast<Q::FloatArrayElementsAttr>(constant);
  if (!semantics || !array)
    return std::nullopt;
  for (const APFloat &value : array.getValues()) {
    if (&value.getSemantics() != semantics)
      return std::nullopt;
    values.emplace_back(value, dtype);
  }
  return values;
}

/// The builtin scalar constant of `type` holding `value`, or null.
TypedAttr toBuiltinScalar(const DTypeValue &value, Type type) {
  BROXDType dtype = value.getDType();
  // This check has to come first: the attribute builders below rely on a type that matches the
  // dtype, for instance an integer type exactly as wide as getData().
  if (!isConvertibleTo(dtype, type))
    return {};
  if (dtype.isIndex() || dtype.isUIndex())
    return IntegerAttr::get(type, value.getIndexVal());
  if (dtype.isBool())
    return IntegerAttr::get(type, value.getBoolVal() ? 1 : 0);
  if (dtype.isInt())
    return IntegerAttr::get(type, value.getData());
  return FloatAttr::get(type, value.getFloatVal());
}

/// The dense array of `type` holding `values`, or null.
TypedAttr toBuiltinVector(ArrayRef<DTypeValue> values, VectorType type) {
  // The vector must be fixed in size, of rank 1 and exactly as long as the list: four values fit
  // vector<4xi32> but neither vector<8xi32> nor vector<2x2xi32>.
  if (type.getRank() != 1 || type.isScalable() ||
      type.getNumElements() != static_cast<int64_t>(values.size()))
    return {};
  // The first value's dtype stands for the whole list. An empty list has no first value, so
  // front() is avoided and the next test returns null.
  BROXDType dtype = values.empty() ? BROXDType() : values.front().getDType();
  if (values.empty() || !isConvertibleTo(dtype, type.getElementType()))
    return {};
  if (dtype.isIndex() || dtype.isUIndex()) {
    SmallVector<int64_t> elements;
    for (const DTypeValue &value : values)
      elements.push_back(value.getIndexVal());
    return cast<TypedAttr>(Q::IndexArrayElementsAttr::get(type, elements));
  }
  if (dtype.isBool() || dtype.isInt()) {
    SmallVector<APInt> elements;
    // A bool is written as a 1-bit integer because the element type is i1; other integers already
    // have the element's width and hand over their bits directly.
    for (const DTypeValue &value : values)
      elements.push_back(dtype.isBool() ? APInt(1, value.getBoolVal() ? 1 : 0)
                                        : value.getData());
    return cast<TypedAttr>(Q::IntArrayElementsAttr::get(type, elements));
  }
  SmallVector<APFloat> elements;
  for (const DTypeValue &value : values)
    elements.push_back(value.getFloatVal());
  return cast<TypedAttr>(Q::FloatArrayElementsAttr::get(type, elements));
}

/// The uniqued cast, or the diagnostic through `emitError` and null when
/// the parts do not verify (fatal without an emitter).
template <typename CastT, typename TypeT>
TypedAttr uniqueCast(function_ref<InFlightDiagnostic()> emitError,
                     TypedAttr arg, TypeT type) {
  // Callers with an emitter get a diagnostic and null. Without one, a mismatch is first reported
  // at an unknown location and then ends the process, so the unchecked get() must be given parts
  // that fit.
  if (emitError) {
    if (failed(CastT::verify(emitError, arg, type)))
      return {};
  } else if (failed(CastT::verify(
                 [&] {
                   return mlir::emitError(UnknownLoc::get(type.getContext()));
                 },
                 arg, type))) {
    llvm::report_fatal_error("a builtin conversion cast of mismatched types");
  }
  // getUniqued() and not get(): the casts' get() runs the folding again and would come straight
  // back here.
  return CastT::getUniqued(arg, type);
}

/// A branch of a conditional in its SIMD form, or null when it has none.
TypedAttr pushCastFromBuiltin(MLIRContext *context, TypedAttr operand) {
  SIMDType simd = getEquivalentSIMDType(operand.getType());
  if (!simd)
    return {};
  // Going through get() folds the branch or pushes the cast further down, so conditionals nested
  // in a branch are handled by the same steps.
  return CastFromBuiltinAttr::get(context, operand, simd);
}

/// The expression of `opcode` over `operands` with the type inferred from
/// them, or null when they infer none.
TypedAttr rebuildInferred(MLIRContext *context, POC opcode,
                          ArrayRef<TypedAttr> operands) {
  // A failed inference is no error here. The null result tells the caller to keep the cast around
  // the whole expression.
  Q::ErrorOr<Type> type = inferParamOperatorResultType(opcode, operands);
  if (!type)
    return {};
  return getParamOperator(context, opcode, operands, *type);
}

/// The cast from a builtin type moved into the expression `expr`, or null
/// when it cannot move: an operand without a SIMD form keeps the cast
/// outside, where it still says what the value is.
TypedAttr pushIntoExpression(MLIRContext *context, ParamOperatorAttr expr,
                             SIMDType type) {
  ArrayRef<TypedAttr> operands = expr.getOperands();
  // Testing the first operand is a quick way out before any splat is built; the loop still checks
  // each operand, and one without a SIMD form abandons the push.
  if (isMigratedPOC(expr.getOpcode()) && !operands.empty() &&
      getEquivalentSIMDType(operands.front().getType())) {
    SmallVector<TypedAttr> simdOperands;
    for (TypedAttr operand : operands) {
      // The target type supplies just the count, which may be symbolic; the dtype comes from the
      // operand's own builtin type. A cast of an i32 expression over x and y thus becomes the same
      // operator over the SIMD forms of x and y.
      TypedAttr splat = splatBuiltinToSIMD(operand, type.getSize());
      if (!splat)
        return {};
      simdOperands.push_back(splat);
    }
    return rebuildInferred(context, expr.getOpcode(), simdOperands);
  }
  if (expr.getOpcode() == POC::cond && operands.size() == 3) {
    // Operand 0 is the condition and stays as it is. The cast moves into the two alternatives,
    // since the conditional's value is one of them.
    TypedAttr branches[3] = {operands[0],
                             pushCastFromBuiltin(context, operands[1]),
                             pushCastFromBuiltin(context, operands[2])};
    // Both branches must reach the same SIMD type, otherwise the conditional would have no single
    // type and the cast stays outside.
    if (!branches[1] || !branches[2] ||
        branches[1].getType() != branches[2].getType())
      return {};
    return rebuildInferred(context, POC::cond, branches);
  }
  return {};
}

// Tries three results in order: a folded value, the cast pushed into the argument's expression,
// and last the cast itself. The result is therefore often not a CastFromBuiltinAttr, which is why
// TypedAttr is returned.
TypedAttr getCastFromBuiltin(function_ref<InFlightDiagnostic()> emitError,
                             MLIRContext *context, TypedAttr arg,
                             SIMDType type) {
  if (TypedAttr folded = foldCastFromBuiltin(arg, type)) {
    // Folding looked through the sugar, so returning the folded value alone would lose the written
    // form. An argument without sugar has nothing to keep.
    auto sugar = dyn_cast<SugarAttr>(arg);
    if (!sugar)
      return folded;
    // Keep how the value was written: the cast of the written form, which
    // stands for the folded value.
    TypedAttr written =
        uniqueCast<CastFromBuiltinAttr>(emitError, sugar.getSugared(), type);
    // Null can be seen here just with an emitter, which has then reported the problem; without one
    // uniqueCast does not return on failure.
    if (!written)
      return {};
    return SugarAttr::get(context, SugarKind::preserved, StringAttr(), written,
                          folded, getCanonicalAttr(folded));
  }
  if (auto expr = dyn_cast<ParamOperatorAttr>(arg))
    if (TypedAttr pushed = pushIntoExpression(context, expr, type))
      return pushed;
  return uniqueCast<CastFromBuiltinAttr>(emitError, arg, type);
}

// The opposite direction pushes into conditionals but not into arithmetic, because arithmetic is
// simplified in SIMD form and has to stay there. It also returns a folded value without the sugar
// of its argument.
TypedAttr getCastToBuiltin(function_ref<InFlightDiagnostic()> emitError,
                           MLIRContext *context, TypedAttr arg, Type type) {
  if (TypedAttr folded = foldCastToBuiltin(arg, type))
    return folded;
  if (auto expr = dyn_cast<ParamOperatorAttr>(arg);
      expr && expr.getOpcode() == POC::cond && expr.getOperands().size() == 3) {
    ArrayRef<TypedAttr> operands = expr.getOperands();
    // Each branch is cast by this same function, so constants in a branch fold and nested
    // conditionals are entered in turn. The condition is left alone.
    TypedAttr operandsOut[3] = {
        operands[0], getCastToBuiltin(emitError, context, operands[1], type),
        getCastToBuiltin(emitError, context, operands[2], type)};
    // A branch that failed has already produced its diagnostic, so null is passed on instead of
    // trying the outer cast and reporting again.
    if (!operandsOut[1] || !operandsOut[2])
      return {};
    // If no type can be inferred for the new conditional, control falls through and the cast is
    // kept around the original one.
    if (TypedAttr pushed = rebuildInferred(context, POC::cond, operandsOut))
      return pushed;
  }
  return uniqueCast<CastToBuiltinAttr>(emitError, arg, type);
}

/// A text emitter over an attribute's error callback, or none.
struct TextEmitter {
  // function_ref does not own its callable, so this object must not outlive the call it is made
  // for. The callback is invoked without a null test; uniqueCast supplies a fallback for callers
  // that have none.
  function_ref<InFlightDiagnostic()> emitError;
  InFlightDiagnostic operator()(const Twine &text) const {
    return emitError() << text;
  }
};

} // namespace

//===----------------------------------------------------------------------===//
// Shared rules
//===----------------------------------------------------------------------===//

LogicalResult verifyConversionCast(ConversionErrorFn emitError,
                                   SIMDType simdType, Type builtinType,
                                   bool toBuiltin) {
  // The direction changes the wording alone, not the rule: "cannot convert from scalar dtype ...
  // to ..." one way, "cannot convert to scalar dtype ... from ..." the other.
  StringRef from = toBuiltin ? "from" : "to";
  StringRef middle = toBuiltin ? " to " : " from ";
  // No trailing space here, unlike `middle`, because the text appended after it starts with one.
  StringRef vectorMiddle = toBuiltin ? " to" : " from";
  std::optional<int64_t> size = simdType.getResolvedSize();
  std::optional<BROXDType> dtype = simdType.getResolvedDType();
  // An unresolved size does not equal 1, so a symbolic count is held to the vector rule below. One
  // element pairs with the plain scalar: with a resolved dtype, vector<1xT> is refused.
  if (size == 1) {
    // A symbolic dtype cannot be compared yet and is accepted; the check takes effect once the
    // dtype is resolved and the cast is rebuilt.
    if (!dtype || isConvertibleTo(*dtype, builtinType))
      return success();
    // The emitter is optional: the rebuild() methods pass null to test a pair silently.
    if (emitError)
      emitError(Twine("cannot convert ") + from + " scalar dtype " +
                dtype->getAsString() + middle)
          << printedText(builtinType);
    return failure();
  }
  auto vector = dyn_cast<VectorType>(SugarAttr::strip(builtinType));
  if (!vector || vector.getRank() != 1 || vector.isScalable()) {
    if (emitError)
      emitError("expected a rank 1 non-scalable vector");
    return failure();
  }
  // The length is compared once the size is known. A size of 4 against vector<8xi32> fails with
  // "expected vector<4xT>"; a symbolic size passes with a vector of whatever length.
  if (size && *size != vector.getDimSize(0)) {
    if (emitError)
      emitError(Twine("expected vector<") + Twine(*size) + "xT>");
    return failure();
  }
  if (!dtype || isConvertibleTo(*dtype, vector.getElementType()))
    return success();
  if (emitError)
    emitError(Twine("cannot convert ") + from + " SIMD dtype " +
              dtypeName(simdType) + vectorMiddle + " vector element ")
        << printedText(vector.getElementType());
  return failure();
}

// Returns the builtin value a cast would give, or null when the cast has to remain. Null is not an
// error and nothing is reported.
TypedAttr foldCastToBuiltin(TypedAttr input, Type type) {
  TypedAttr stripped = SugarAttr::strip(input);
  // Opposite casts cancel only if the inner argument already has the requested type. From i32 into
  // SIMD and out to si32 is a valid pair of casts, but it changes the type, so both are kept.
  if (auto cast = dyn_cast<CastFromBuiltinAttr>(stripped))
    return cast.getArg().getType() == type ? cast.getArg() : TypedAttr();
  auto constant = dyn_cast<SIMDAttr>(stripped);
  // The elements can be written as builtin values only when their dtype is known.
  if (!constant || !constant.getType().getResolvedDType())
    return {};
  ArrayRef<DTypeValue> values = constant.getValues();
  if (auto vector = dyn_cast<VectorType>(type))
    return toBuiltinVector(values, vector);
  // A scalar type takes a constant of exactly one element; a wider constant is left unfolded
  // rather than cut to its first value.
  if (values.size() != 1)
    return {};
  return toBuiltinScalar(values.front(), type);
}

// Mirror of foldCastToBuiltin: cancels an opposite cast of the same SIMD type or converts a
// builtin constant, and returns null when the cast has to remain.
TypedAttr foldCastFromBuiltin(TypedAttr input, SIMDType type) {
  TypedAttr stripped = SugarAttr::strip(input);
  if (auto cast = dyn_cast<CastToBuiltinAttr>(stripped))
    return cast.getArg().getType() == type ? cast.getArg() : TypedAttr();
  // The target dtype decides how the constant's bits are read, so nothing folds while it is
  // symbolic. The cancelling above needs no dtype and therefore comes first.
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!dtype)
    return {};
  if (isa<Q::ArrayElementsAttr>(stripped)) {
    std::optional<SmallVector<DTypeValue>> values =
        fromBuiltinVector(stripped, *dtype);
    if (!values)
      return {};
    return SIMDAttr::get(*values, type);
  }
  // What is neither a dense array nor a scalar constant, such as an expression, has no value to
  // convert yet.
  if (!isa<IntegerAttr, FloatAttr>(stripped))
    return {};
  std::optional<DTypeValue> value = fromBuiltinScalar(stripped, *dtype);
  if (!value)
    return {};
  // Null when the count is not one: a scalar fills no wider type.
  return SIMDAttr::get(ArrayRef<DTypeValue>(*value), type);
}

// Folds a splat in an operation, where `constant` is the scalar's known value or null. Returns an
// attribute, the scalar itself, or an empty result when nothing folds.
OpFoldResult foldSIMDSplat(Value scalar, Attribute constant, SIMDType type) {
  std::optional<int64_t> count = type.getResolvedSize();
  auto simd = dyn_cast_if_present<SIMDAttr>(
      constant ? SugarAttr::strip(constant) : Attribute());
  // Only a one-value constant is a scalar; a wider one is no splat operand.
  if (simd && simd.getValues().size() != 1)
    return {};
  // A splat to one element changes nothing, so an operand already of the result type is the
  // answer. The SSA value is returned only without a constant; it needs no resolved dtype.
  if (count == 1) {
    if (simd && simd.getType() == type)
      return simd;
    if (!constant && scalar && scalar.getType() == type)
      return scalar;
  }
  // Repeating the value needs a known, positive count, and kMaxCount bounds how many elements are
  // built.
  if (!simd || !count || *count <= 0 || *count > SIMDType::kMaxCount)
    return {};
  // A splat repeats a value but does not convert it, so differing dtypes are left alone.
  if (simd.getType().getResolvedDType() != type.getResolvedDType())
    return {};
  // With a count of 4 and a constant 7 this gives 7, 7, 7, 7.
  SmallVector<DTypeValue> values(*count, simd.getValues().front());
  return SIMDAttr::get(values, type);
}

// Null in gives null out, and null also means that the type has no SIMD form; callers use that to
// decide whether a cast can be made at all.
SIMDType getEquivalentSIMDType(Type type) {
  if (!type)
    return {};
  if (auto vector = dyn_cast<VectorType>(type))
    if (vector.getRank() != 1 || vector.isScalable() ||
        vector.getNumElements() > SIMDType::kMaxCount)
      return {};
  auto [dtype, count] = BROXDType::getEquivalentDType(type);
  if (dtype.isInvalid() || dtype.isComplex())
    return {};
  // A scalar type reports no count and becomes a SIMD of one element: i32 gives size 1,
  // vector<4xf32> gives size 4.
  return SIMDType::get(type.getContext(), count.value_or(1), dtype);
}

// Builds a one-element constant from the literal and splats it to `type`. The count may be
// symbolic, but the dtype must be resolved and integer-like; otherwise the result is null.
TypedAttr splatIntLiteralToSIMD(uint64_t literal, SIMDType type) {
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!dtype || !dtype->isIntLike())
    return {};
  // The APInt must be exactly as wide as the dtype's stored value: 8 bits for a bool, kIndexWidth
  // for an index, the dtype's own width for the rest. A 64-bit dtype takes the literal unchanged.
  unsigned width = dtype->isBool() ? 8
                   : dtype->isIndexLike()
                       ? DTypeValue::kIndexWidth
                       : static_cast<unsigned>(dtype->getWidthInBits());
  APInt bits(64, literal);
  if (dtype->isBool()) {
    // A bool holds 0 or 1: the literal's lowest bit, as in an i1.
    bits = APInt(8, literal & 1);
  } else if (width < 64) {
    // A literal wider than the dtype (the all-ones -1 for an unsigned dtype)
    // keeps its low bits, two's complement.
    bits = bits.trunc(width);
  } else if (width > 64) {
    // The sign fills the upper bits of a wider signed dtype, so an all-ones literal is still -1 in
    // 128 bits; an unsigned dtype is filled with zeros.
    bits = dtype->isSignedInt() ? bits.sext(width) : bits.zext(width);
  }
  MLIRContext *context = type.getContext();
  SIMDAttr scalar = SIMDAttr::get(DTypeValue(bits, *dtype),
                                  SIMDType::get(context, 1, *dtype));
  return SIMDSplatAttr::get(context, scalar, type);
}

// Works in two steps, a cast to the value's own SIMD form and then a splat to `count`. Either step
// may fold, so a constant operand can come back as a constant. Null when the type has no SIMD
// form.
TypedAttr splatBuiltinToSIMD(TypedAttr value, TypedAttr count) {
  SIMDType simd = getEquivalentSIMDType(value.getType());
  if (!simd)
    return {};
  MLIRContext *context = value.getContext();
  TypedAttr cast = CastFromBuiltinAttr::get(context, value, simd);
  return SIMDSplatAttr::get(context, cast,
                            SIMDType::get(context, count, simd.getDType()));
}

//===----------------------------------------------------------------------===//
// Cast from a builtin type
//===----------------------------------------------------------------------===//

LogicalResult
CastFromBuiltinAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                            TypedAttr arg, SIMDType type) {
  // The null test has to precede the shared rule, which reads the argument's type.
  if (!arg || !type)
    return emitError() << "a cast from a builtin type needs an argument and "
                          "a SIMD type";
  return verifyConversionCast(TextEmitter{emitError}, type, arg.getType(),
                              /*toBuiltin=*/false);
}

SIMDType CastFromBuiltinAttr::getInferredResultType(TypedAttr arg) {
  return getEquivalentSIMDType(arg.getType());
}

// Has no emitter, so a pair that neither folds nor verifies is fatal. Use getChecked() for input
// that may not fit.
TypedAttr CastFromBuiltinAttr::get(MLIRContext *context, TypedAttr arg,
                                   SIMDType type) {
  return getCastFromBuiltin(nullptr, context, arg, type);
}

TypedAttr CastFromBuiltinAttr::get(TypedAttr arg, SIMDType type) {
  return get(arg.getContext(), arg, type);
}

TypedAttr CastFromBuiltinAttr::get(TypedAttr arg) {
  SIMDType type = getInferredResultType(arg);
  // A type without a SIMD form gives null here instead of the fatal error, because no cast is
  // attempted.
  return type ? get(arg.getContext(), arg, type) : TypedAttr();
}

TypedAttr
CastFromBuiltinAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                MLIRContext *context, TypedAttr arg,
                                SIMDType type) {
  // The pair is verified before folding, as a fold that fails returns null without saying why.
  if (failed(verify(emitError, arg, type)))
    return {};
  return getCastFromBuiltin(emitError, context, arg, type);
}

TypedAttr
CastFromBuiltinAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                TypedAttr arg, SIMDType type) {
  return getChecked(emitError, arg.getContext(), arg, type);
}

TypedAttr
CastFromBuiltinAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                TypedAttr arg) {
  SIMDType type = getInferredResultType(arg);
  // verify() would only see a null type and report a missing one, so the real cause is named here.
  if (!type) {
    emitError() << "type " << printedText(arg.getType())
                << " has no SIMD form; use a signed or unsigned integer, "
                   "index or float type";
    return {};
  }
  return getChecked(emitError, arg.getContext(), arg, type);
}

TypedAttr CastFromBuiltinAttr::rebuild(ArrayRef<Attribute> attrs,
                                       ArrayRef<Type> types) {
  auto arg = dyn_cast_if_present<TypedAttr>(attrs.empty() ? Attribute()
                                                          : attrs.front());
  auto type =
      dyn_cast_if_present<SIMDType>(types.empty() ? Type() : types.front());
  // Replaced parts may no longer fit together. They are tested silently first, since get() would
  // end the process on a mismatch; null reports the failure to the caller.
  if (!arg || !type ||
      failed(verifyConversionCast(nullptr, type, arg.getType(), false)))
    return {};
  // Rebuilding through get() folds again, so an argument replaced by a constant turns the cast
  // into a constant.
  return get(arg.getContext(), arg, type);
}

bool CastFromBuiltinAttr::isConstant() const {
  // A cast is as constant as its argument, even where it could not fold, for example because the
  // dtype is still symbolic.
  return ParameterAttr::isSimpleConstant(getArg());
}

namespace {
/// The "<arg>" body of a cast read against the written trailing type.
template <typename CastT>
TypedAttr parseCastBody(AsmParser &parser, Type type, StringRef className) {
  // Taken before anything is read, so that errors about the cast as a whole point at its start.
  SMLoc loc = parser.getCurrentLocation();
  if (!parseTrailingType<Type>(parser, type))
    return {};
  if constexpr (std::is_same_v<CastT, CastFromBuiltinAttr>) {
    // The cast<SIMDType> at the end would assert on another type, so the kind is checked while an
    // error can still be given.
    if (!isa<SIMDType>(type)) {
      parser.emitError(loc, "invalid kind of type specified");
      return {};
    }
  }
  Attribute value;
  if (parser.parseLess())
    return {};
  // The order matters: isa runs only after a successful parse, when `value` is not null.
  if (parser.parseAttribute(value) || !isa<TypedAttr>(value)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse " + className +
                         " parameter 'arg' which is to be a `TypedAttr`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  auto emitError = [&] { return parser.emitError(loc); };
  // getChecked() folds, so the text of a cast over a constant is read as the resulting constant.
  if constexpr (std::is_same_v<CastT, CastFromBuiltinAttr>)
    return CastT::getChecked(emitError, cast<TypedAttr>(value),
                             cast<SIMDType>(type));
  else
    return CastT::getChecked(emitError, cast<TypedAttr>(value), type);
}
} // namespace

Attribute CastFromBuiltinAttr::parse(AsmParser &parser, Type type) {
  return parseCastBody<CastFromBuiltinAttr>(parser, type,
                                            "BROX_CastFromBuiltinAttr");
}

// Only the argument is printed; the type is left to the trailing type that parseCastBody reads.
void CastFromBuiltinAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getArg());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Cast to a builtin type
//===----------------------------------------------------------------------===//

LogicalResult
CastToBuiltinAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          TypedAttr arg, Type type) {
  // The argument's type may itself be sugared, so it is stripped before the test; a null argument
  // becomes a null type and fails with the same message.
  auto simd = dyn_cast_if_present<SIMDType>(
      arg ? SugarAttr::strip(arg.getType()) : Type());
  if (!simd)
    return emitError() << "Invalid operand type: must be SIMDType";
  if (!type)
    return emitError() << "a cast to a builtin type needs a result type";
  return verifyConversionCast(TextEmitter{emitError}, simd, type,
                              /*toBuiltin=*/true);
}

Type CastToBuiltinAttr::getInferredResultType(TypedAttr arg) {
  auto simd = dyn_cast<SIMDType>(SugarAttr::strip(arg.getType()));
  if (!simd)
    return {};
  std::optional<int64_t> count = simd.getResolvedSize();
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  // Both parts must be known, as a builtin vector type has a fixed length and a concrete element
  // type.
  if (!count || !dtype || *count < 0)
    return {};
  Type element = dtype->getEquivalentBuiltinType(arg.getContext());
  // One element maps to the scalar, as verifyConversionCast demands: size 1 of a 32-bit float
  // gives f32, size 4 gives vector<4xf32>.
  if (!element || *count == 1)
    return element;
  return VectorType::get({*count}, element);
}

// As in the other direction, a mismatch that reaches the uniquing step is fatal here, and the
// result may be a folded value or a conditional.
TypedAttr CastToBuiltinAttr::get(MLIRContext *context, TypedAttr arg,
                                 Type type) {
  return getCastToBuiltin(nullptr, context, arg, type);
}

TypedAttr CastToBuiltinAttr::get(TypedAttr arg, Type type) {
  return get(arg.getContext(), arg, type);
}

TypedAttr CastToBuiltinAttr::get(TypedAttr arg) {
  Type type = getInferredResultType(arg);
  return type ? get(arg.getContext(), arg, type) : TypedAttr();
}

TypedAttr
CastToBuiltinAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              MLIRContext *context, TypedAttr arg, Type type) {
  if (failed(verify(emitError, arg, type)))
    return {};
  return getCastToBuiltin(emitError, context, arg, type);
}

TypedAttr
CastToBuiltinAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              TypedAttr arg, Type type) {
  return getChecked(emitError, arg.getContext(), arg, type);
}

TypedAttr
CastToBuiltinAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              TypedAttr arg) {
  Type type = getInferredResultType(arg);
  // A null inferred type has two causes, told apart here: the argument is not SIMD at all, or it
  // is SIMD with a symbolic part or a dtype without a builtin form.
  if (!type && !isa<SIMDType>(SugarAttr::strip(arg.getType()))) {
    emitError() << "Invalid operand type: must be SIMDType";
    return {};
  }
  if (!type) {
    emitError() << "type " << printedText(arg.getType())
                << " has no builtin form; use a SIMD type of a resolved "
                   "count and an integer, index, bool or float dtype";
    return {};
  }
  return getChecked(emitError, arg.getContext(), arg, type);
}

TypedAttr CastToBuiltinAttr::rebuild(ArrayRef<Attribute> attrs,
                                     ArrayRef<Type> types) {
  auto arg = dyn_cast_if_present<TypedAttr>(attrs.empty() ? Attribute()
                                                          : attrs.front());
  Type type = types.empty() ? Type() : types.front();
  if (!arg || !type)
    return {};
  auto simd = dyn_cast<SIMDType>(SugarAttr::strip(arg.getType()));
  // The argument may have lost its SIMD type in the replacement, and the shared rule needs one, so
  // that is tested before the silent check and the fatal get().
  if (!simd || failed(verifyConversionCast(nullptr, simd, type, true)))
    return {};
  return get(arg.getContext(), arg, type);
}

bool CastToBuiltinAttr::isConstant() const {
  return ParameterAttr::isSimpleConstant(getArg());
}

Attribute CastToBuiltinAttr::parse(AsmParser &parser, Type type) {
  return parseCastBody<CastToBuiltinAttr>(parser, type,
                                          "BROX_CastToBuiltinAttr");
}

void CastToBuiltinAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getArg());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Casts of type values
//===----------------------------------------------------------------------===//

/// A list casts only to a list.
static LogicalResult verifyValueCast(function_ref<InFlightDiagnostic()> emit,
                                     Type type, TypedAttr input) {
  if (!type || !input)
    return emit() << "a cast needs a type and a value";
  // Both must be lists or neither; comparing the two answers refuses a mix in both directions. The
  // elements are not looked at here.
  if (isa<ParamListType>(type) != isa<ParamListType>(input.getType()))
    return emit() << "must be casting from a variadic type to a variadic type";
  return success();
}

LogicalResult UpcastAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 Type type, TypedAttr inputTypeValue) {
  return verifyValueCast(emitError, type, inputTypeValue);
}

LogicalResult DowncastAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                   Type type, TypedAttr inputTypeValue) {
  return verifyValueCast(emitError, type, inputTypeValue);
}

TypedAttr UpcastAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                 Type type, TypedAttr inputTypeValue) {
  if (failed(verify(emitError, type, inputTypeValue)))
    return {};
  // get() may still return null for a verified pair, when the elements of a list do not cast, so
  // callers have to test the result.
  return get(type, inputTypeValue);
}

TypedAttr DowncastAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                   Type type, TypedAttr inputTypeValue) {
  if (failed(verify(emitError, type, inputTypeValue)))
    return {};
  return get(type, inputTypeValue);
}

// Removes one upcast, not a chain of them. Another value, null included, comes back unchanged.
TypedAttr UpcastAttr::strip(TypedAttr value) {
  if (auto upcast = dyn_cast_if_present<UpcastAttr>(value))
    return upcast.getInputTypeValue();
  return value;
}

TypedAttr DowncastAttr::strip(TypedAttr value) {
  if (auto downcast = dyn_cast_if_present<DowncastAttr>(value))
    return downcast.getInputTypeValue();
  return value;
}

/// The cast read from text: checked, then folded. A list whose elements do
/// not cast to the target's elements fails the same way as the list itself.
template <typename CastT>
static Attribute parseCastResult(AsmParser &parser, SMLoc start, Type type,
                                 TypedAttr input) {
  auto emitError = [&] { return parser.emitError(start); };
  if (failed(CastT::verify(emitError, type, input)))
    return {};
  TypedAttr result = CastT::get(type, input);
  // verify() reports its own failures, but get() returns null silently, so the error must be
  // raised here or the parse would fail without a message.
  if (!result)
    emitError() << "must be casting from a variadic type to a variadic type";
  return result;
}

// Both casts are checked before they are built, and a cast that folds (to
// the input, a retyped type value or a list of element casts) reads as what
// it folds to.

Attribute UpcastAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  if (!parseTrailingType<Type>(parser, type) || parser.parseLess())
    return {};
  TypedAttr input;
  // Reads a general typed attribute, matching printAttribute in print(); the two have to change
  // together.
  if (parseTypedOperand(parser, "BROX_UpcastAttr", "inputTypeValue", input) ||
      parser.parseGreater())
    return {};
  return parseCastResult<UpcastAttr>(parser, start, type, input);
}

void UpcastAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getInputTypeValue());
  printer << '>';
}

Attribute DowncastAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  if (!parseTrailingType<Type>(parser, type) || parser.parseLess())
    return {};
  TypedAttr input;
  // The operand of a downcast is written as a type parameter value, unlike that of an upcast.
  // printTypeParamValue in print() is its counterpart, and text would not read back if just one of
  // them changed.
  if (parseRequiredOperand(
          parser, "inputTypeValue", input,
          [&] { return parseTypeParamValue(parser, input); }) ||
      parser.parseGreater())
    return {};
  return parseCastResult<DowncastAttr>(parser, start, type, input);
}

void DowncastAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeParamValue(printer, getInputTypeValue());
  printer << '>';
}

} // namespace Q::BROX
