//===- POPAttrs.cpp - Attributes of pop ----------------------------------===//
//
// The attribute classes and their registration, their folding builders,
// invariants, types and parameter-value answers. The text is in
// POPAttrsText.cpp, the literal arithmetic in POPLiteralFolds.cpp.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"

#include "POPSIMDFolds.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"

using mlir::Attribute;
using mlir::InFlightDiagnostic;
using mlir::LogicalResult;
using mlir::MLIRContext;
using mlir::Type;
using mlir::TypedAttr;
using namespace Q::BROX::POP;

using EmitErrorFn = llvm::function_ref<InFlightDiagnostic()>;

#include "Dialect/POP/IR/POPEnums.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/POP/IR/POPAttrs.cpp.inc"

// The template argument list comes from the same generated file whose class definitions are
// included above. That include has to come first, because addAttributes needs the complete
// attribute and storage classes when it is instantiated.
void POPDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "Dialect/POP/IR/POPAttrs.cpp.inc"
      >();
}

namespace {
/// The replacement at `index`, when it is of class T.
template <typename T, typename RangeT> T getPart(RangeT parts, size_t index) {
  // An index past the end, a null entry and an entry of another class all give the same null T.
  // The rebuild functions below rely on this: one null test per part covers a short list as well
  // as a wrongly typed replacement.
  return index < parts.size() ? llvm::dyn_cast_if_present<T>(parts[index])
                              : T();
}

/// The rebuild of an operator expression from (lhs, rhs, oper).
template <typename AttrT, typename OperT>
TypedAttr rebuildOperator(llvm::ArrayRef<Attribute> attrs) {
  // The positions must match the order in which the attribute's parts are handed over: operands at
  // 0 and 1, the operator at 2. A comparison differs, with its predicate first, hence the separate
  // helper below.
  auto lhs = getPart<TypedAttr>(attrs, 0), rhs = getPart<TypedAttr>(attrs, 1);
  auto oper = getPart<OperT>(attrs, 2);
  // With any part absent there is nothing valid to build, so the answer is a null attribute.
  // Unlike the union and array rebuilds, this helper has no old attribute to fall back on.
  if (!lhs || !rhs || !oper)
    return {};
  // Building through AttrT::get rather than the base builder reruns the folding. If replacement
  // turned a symbolic operand into a literal, the result may therefore be a plain literal and not
  // an AttrT.
  return AttrT::get(lhs.getContext(), lhs, rhs, oper);
}

/// The rebuild of a comparison from (pred, lhs, rhs).
template <typename AttrT, typename PredT>
TypedAttr rebuildComparison(llvm::ArrayRef<Attribute> attrs) {
  // The predicate is part 0 and the operands are parts 1 and 2. Reading them in operator order
  // would find a predicate where an operand is expected and the rebuild would give null.
  auto pred = getPart<PredT>(attrs, 0);
  auto lhs = getPart<TypedAttr>(attrs, 1), rhs = getPart<TypedAttr>(attrs, 2);
  if (!lhs || !rhs || !pred)
    return {};
  // As with operators, the folding builder is used, so a comparison whose operands have both
  // become literals comes back as a boolean constant.
  return AttrT::get(lhs.getContext(), pred, lhs, rhs);
}

/// The rebuild of a literal conversion from (type; input).
template <typename AttrT>
TypedAttr rebuildConversion(llvm::ArrayRef<Attribute> attrs,
                            llvm::ArrayRef<Type> types) {
  auto input = getPart<TypedAttr>(attrs, 0);
  // The target type arrives in the separate type list, not among the attributes. An empty list is
  // turned into a null type so that the test below rejects it instead of reading a missing entry.
  Type type = types.empty() ? Type() : types.front();
  if (!input || !type)
    return {};
  // The conversion is attempted again with the replaced input and type. It comes back as the
  // converted value if that now works, and as a symbolic conversion otherwise.
  return AttrT::get(input.getContext(), type, input);
}

/// A stored literal conversion is one whose conversion failed: its error.
Q::ErrorOrSuccess conversionError(Q::ErrorOr<TypedAttr> converted) {
  // The caller reruns the conversion that the builder tried. The builder dropped the error when it
  // stored the symbolic form, so this second run is how the message is recovered.
  if (!converted)
    return converted.takeError();
  // Reaching this point means that an attribute was stored although its conversion succeeds, which
  // breaks the rule kept by the get functions. The process ends here in release builds too, as
  // this is not an assert.
  llvm::report_fatal_error("a literal conversion that converts is never left "
                           "symbolic");
}

/// `value` without its sugar.
TypedAttr stripSugar(TypedAttr value) {
  // Null is passed through, so callers can strip first and then use a null-tolerant cast on the
  // result.
  return value ? Q::BROX::SugarAttr::strip(value) : value;
}

/// A failure with the message built by `message`, reported when there is an
/// emitter.
template <typename MessageFn>
LogicalResult fail(EmitErrorFn emitError, MessageFn &&message) {
  // The rebuild functions pass a null emitter to test validity silently. In that case the message
  // callback is not run at all, so no text is formatted. Callbacks may capture locals by reference
  // because they are called before this function returns.
  if (emitError) {
    InFlightDiagnostic diagnostic = emitError();
    // The message is streamed in before the diagnostic goes out of scope, since an in-flight
    // diagnostic is reported when it is destroyed.
    message(diagnostic);
  }
  return mlir::failure();
}
} // namespace

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

static LogicalResult checkUnion(EmitErrorFn emitError, TypedAttr value,
                                UnionType type) {
  // This test must come first: the checks below call members on both the value and the type.
  if (!value || !type)
    return fail(emitError, [](InFlightDiagnostic &d) {
      d << "expected a union value and its union type";
    });
  // While the union type is unresolved its element list cannot settle the question, so any value
  // is accepted. Once resolved, the value's type must be one of the elements: for a union of A and
  // B, a value of type A passes and one of type C is refused.
  if (!type.isResolved() ||
      llvm::is_contained(type.getTypes(), value.getType()))
    return mlir::success();
  return fail(emitError, [&](InFlightDiagnostic &d) {
    d << "value type " << value.getType() << " is not a union element type of "
      << type;
  });
}

LogicalResult UnionAttr::verify(EmitErrorFn emitError, TypedAttr value,
                                UnionType type) {
  return checkUnion(emitError, value, type);
}

Attribute UnionAttr::rebuild(UnionAttr self, llvm::ArrayRef<Attribute> attrs,
                             llvm::ArrayRef<Type> types) {
  // The held value is attribute part 0 and the union type is type part 0. Either may come back
  // null, which checkUnion rejects.
  auto value = getPart<TypedAttr>(attrs, 0);
  auto type = getPart<UnionType>(types, 0);
  // A replacement that does not satisfy the union rule leaves the old attribute in place instead
  // of giving null. The check is silent, as a failed rebuild is not reported here.
  if (failed(checkUnion(nullptr, value, type)))
    return self;
  return get(value, type);
}

//===----------------------------------------------------------------------===//
// Arrays
//===----------------------------------------------------------------------===//

static LogicalResult checkArray(EmitErrorFn emitError,
                                llvm::ArrayRef<TypedAttr> values,
                                ArrayType type) {
  // A null type and a type whose size is still symbolic both end up as an empty optional, so one
  // test rejects both. An array attribute therefore needs a known element count, unlike a union
  // value, which may have an unresolved type.
  std::optional<int64_t> size = type ? type.getResolvedSize() : std::nullopt;
  if (!size)
    return fail(emitError, [](InFlightDiagnostic &d) {
      d << "array attribute expected a concrete size";
    });
  // The cast makes both sides signed for the comparison. A type of size 4 with 3 values fails here
  // with a message naming 4 and 3, before any element is looked at.
  if (*size != static_cast<int64_t>(values.size()))
    return fail(emitError, [&](InFlightDiagnostic &d) {
      d << "array attribute type requires " << *size
        << " elements but value has " << values.size();
    });
  // Element types are compared for identity, with no conversion. The first mismatch stops the
  // loop, so at most one element is reported. The index and value are copied into the lambda by
  // name because structured bindings cannot be captured portably by a default reference capture.
  for (auto [index, value] : llvm::enumerate(values))
    if (!value || value.getType() != type.getElementType())
      return fail(emitError,
                  [&, index = index, value = value](InFlightDiagnostic &d) {
                    d << "array element #" << index << " has type "
                      << (value ? value.getType() : Type()) << " but expected "
                      << type.getElementType();
                  });
  return mlir::success();
}

LogicalResult Q::BROX::POP::ArrayAttr::verify(EmitErrorFn emitError,
                                              llvm::ArrayRef<TypedAttr> values,
                                              ArrayType type) {
  return checkArray(emitError, values, type);
}

Attribute Q::BROX::POP::ArrayAttr::rebuild(Q::BROX::POP::ArrayAttr self,
                                           llvm::ArrayRef<Attribute> attrs,
                                           llvm::ArrayRef<Type> types) {
  llvm::SmallVector<TypedAttr> values;
  // Each attribute handed over is one element, in order, so the number of replacements becomes the
  // number of values. An entry that is null or has no type abandons the rebuild and keeps the old
  // array.
  for (Attribute attr : attrs) {
    auto value = llvm::dyn_cast_if_present<TypedAttr>(attr);
    if (!value)
      return self;
    values.push_back(value);
  }
  auto type = getPart<ArrayType>(types, 0);
  // Size and element types are checked again because the replaced type may differ from the old
  // one. For example, 2 values with a type now of size 3 keep the old attribute.
  if (failed(checkArray(nullptr, values, type)))
    return self;
  return get(values, type);
}

// An array counts as constant when its elements are all simple constants. An empty array is
// constant too, since there is no element to contradict it.
bool Q::BROX::POP::ArrayAttr::isConstant() const {
  return llvm::all_of(getValues(), [](TypedAttr value) {
    return Q::BROX::ParameterAttr::isSimpleConstant(value);
  });
}

//===----------------------------------------------------------------------===//
// Variadic to array
//===----------------------------------------------------------------------===//

LogicalResult VariadicToArrayAttr::verify(EmitErrorFn emitError,
                                          TypedAttr variadic) {
  // Only the type matters here: a symbolic variadic is as acceptable as a literal list, because
  // the attribute exists to hold the symbolic case.
  if (variadic && llvm::isa<Q::BROX::ParamListType>(variadic.getType()))
    return mlir::success();
  return fail(emitError, [&](InFlightDiagnostic &d) {
    d << "expected a 'variadic' type for the input, got: "
      << (variadic ? variadic.getType() : Type());
  });
}

TypedAttr VariadicToArrayAttr::get(TypedAttr variadic) {
  // The assert disappears in release builds and the cast below then relies on the caller.
  // Unverified input belongs in getChecked, which tests before it calls this builder.
  assert(succeeded(verify(nullptr, variadic)) && "a variadic operand");
  // The element type is taken from the list type and not from the first value, so an empty list
  // still gives a properly typed array of size 0.
  auto listType = llvm::cast<Q::BROX::ParamListType>(variadic.getType());
  // A literal list, even behind sugar, becomes an array attribute at once: a list of 3 values
  // gives an array type of size 3 holding those values. Anything else is stored as a symbolic
  // conversion.
  if (auto list = llvm::dyn_cast<Q::BROX::ParamListAttr>(stripSugar(variadic)))
    return Q::BROX::POP::ArrayAttr::get(
        list.getValues(),
        ArrayType::get(static_cast<int64_t>(list.getValues().size()),
                       listType.getElementType()));
  return Base::get(variadic.getContext(), variadic);
}

TypedAttr VariadicToArrayAttr::getChecked(EmitErrorFn emitError,
                                          TypedAttr variadic) {
  if (failed(verify(emitError, variadic)))
    return {};
  return get(variadic);
}

TypedAttr VariadicToArrayAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                       llvm::ArrayRef<Type>) {
  auto variadic = getPart<TypedAttr>(attrs, 0);
  // Verification guards the call below, since get reads the operand's type without a null test.
  if (failed(verify(nullptr, variadic)))
    return {};
  return get(variadic);
}

// The element type is known from the operand's type alone, so it can be asked for while the list
// itself is still symbolic.
Type VariadicToArrayAttr::getElementType() const {
  return llvm::cast<Q::BROX::ParamListType>(getVariadic().getType())
      .getElementType();
}

Type VariadicToArrayAttr::getType() const {
  // An unfolded conversion does not know its length, so the array size is itself an expression:
  // the size of the operand list. After folding, the array attribute carries a plain number
  // instead.
  return ArrayType::get(Q::BROX::ParamListSizeAttr::get(getVariadic()),
                        getElementType());
}

//===----------------------------------------------------------------------===//
// Integer literals
//===----------------------------------------------------------------------===//

Type IntLiteralAttr::getType() const {
  return IntLiteralType::get(getContext());
}

bool IntLiteralAttr::isConstant() const { return true; }

// This orders literals only among themselves. Compared with an attribute of another class the
// answer is false. The argument must not be null, as the cast used here does not accept it.
bool IntLiteralAttr::isLessThan(Attribute other) const {
  auto literal = llvm::dyn_cast<IntLiteralAttr>(other);
  return literal && getValue() < literal.getValue();
}

/// The literal behind `value`'s sugar, or null.
static IntLiteralAttr getIntLiteral(TypedAttr value) {
  // The folds below use this helper so that a sugared literal folds exactly like a bare one, while
  // a null or symbolic operand gives null and so prevents folding.
  return llvm::dyn_cast_if_present<IntLiteralAttr>(stripSugar(value));
}

TypedAttr IntLiteralBinAttr::get(MLIRContext *context, TypedAttr lhs,
                                 TypedAttr rhs, IntLiteralBinKindAttr oper) {
  // Folding needs both operands to be literals and the operator to be present. The fold may still
  // decline by returning an empty optional, and then the expression is stored symbolically with
  // its operands unchanged, sugar included.
  IntLiteralAttr a = getIntLiteral(lhs), b = getIntLiteral(rhs);
  if (a && b && oper)
    if (std::optional<Q::IPInt> result =
            foldIntLiteralBin(oper.getValue(), a.getValue(), b.getValue()))
      return IntLiteralAttr::get(context, *result);
  return Base::get(context, lhs, rhs, oper);
}

TypedAttr IntLiteralBinAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                     llvm::ArrayRef<Type>) {
  return rebuildOperator<IntLiteralBinAttr, IntLiteralBinKindAttr>(attrs);
}

Type IntLiteralBinAttr::getType() const {
  return IntLiteralType::get(getContext());
}

// Building an expression does not report a declined fold; the error surfaces here. Operands are
// unwrapped in the same way as in get, so the two agree on what counts as a literal. An expression
// with a symbolic operand passes, as it may still fold later.
Q::ErrorOrSuccess IntLiteralBinAttr::validateForElaborator() const {
  // Only a result too wide to be worth computing leaves two literal
  // operands unfolded.
  if (getIntLiteral(getLhs()) && getIntLiteral(getRhs()))
    return Q::Error("integer literal result too large");
  return Q::ErrorOrSuccess();
}

TypedAttr IntLiteralCmpAttr::get(MLIRContext *context,
                                 IntLiteralCmpPredAttr pred, TypedAttr lhs,
                                 TypedAttr rhs) {
  // Unlike the arithmetic fold, a comparison of two literals always has an answer. Only a missing
  // or symbolic part leads to a stored comparison, which is why no elaborator check accompanies
  // it.
  IntLiteralAttr a = getIntLiteral(lhs), b = getIntLiteral(rhs);
  if (a && b && pred)
    return mlir::BoolAttr::get(
        context,
        foldIntLiteralCmp(pred.getValue(), a.getValue(), b.getValue()));
  return Base::get(context, pred, lhs, rhs);
}

TypedAttr IntLiteralCmpAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                     llvm::ArrayRef<Type>) {
  return rebuildComparison<IntLiteralCmpAttr, IntLiteralCmpPredAttr>(attrs);
}

Type IntLiteralCmpAttr::getType() const {
  // This is the same one-bit type that a folded result has, so replacing the expression with its
  // boolean constant does not change the type seen by users.
  return mlir::IntegerType::get(getContext(), 1);
}

TypedAttr IntLiteralConvertAttr::get(MLIRContext *context, Type type,
                                     TypedAttr input) {
  // The conversion is tried on every build. A failure is not reported here: its error is dropped
  // and the symbolic form is stored, so the same attempt can be repeated by the elaborator check,
  // which does return the error.
  Q::ErrorOr<TypedAttr> converted = foldIntLiteralConvert(input, type);
  if (converted)
    return *converted;
  return Base::get(context, type, input);
}

TypedAttr IntLiteralConvertAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                         llvm::ArrayRef<Type> types) {
  return rebuildConversion<IntLiteralConvertAttr>(attrs, types);
}

Q::ErrorOrSuccess IntLiteralConvertAttr::validateForElaborator() const {
  // The stored input and type are converted again just to obtain the error. A success at this
  // point would be fatal, because get would have returned the converted value.
  return conversionError(foldIntLiteralConvert(getInput(), getType()));
}

//===----------------------------------------------------------------------===//
// Float literals
//===----------------------------------------------------------------------===//

Type FloatLiteralAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

bool FloatLiteralAttr::isConstant() const { return true; }

// Kinds are compared first, by enumerator order, and the rational decides only between literals of
// the same kind. This is a sorting order for attributes, not the numeric comparison, which
// FloatLiteralCmpAttr performs through its helper.
bool FloatLiteralAttr::isLessThan(Attribute other) const {
  auto literal = llvm::dyn_cast<FloatLiteralAttr>(other);
  if (!literal)
    return false;
  if (getKind() != literal.getKind())
    return getKind() < literal.getKind();
  // If either literal has no rational the answer is false in both directions, so two special
  // values of the same kind rank as equal.
  std::optional<Q::IPRational> lhs = getRational(), rhs = literal.getRational();
  return lhs && rhs && *lhs < *rhs;
}

namespace {
/// The kind and rational of a float literal operand (0 for a kind other
/// than normal).
FloatLiteralValue getFloatValue(FloatLiteralAttr literal) {
  // The kind travels together with the rational, so the 0 given to a special value can be told
  // from a normal zero. Code that uses the pair must look at the kind before it trusts the number.
  return {literal.getKind(), literal.getRational().value_or(Q::IPRational())};
}

FloatLiteralAttr getFloatLiteral(TypedAttr value) {
  return llvm::dyn_cast_if_present<FloatLiteralAttr>(stripSugar(value));
}

// This is the inverse of getFloatValue. The rational is kept only for the normal kind, so that a
// number left over from arithmetic cannot make two otherwise equal special values into different
// attributes.
TypedAttr makeFloatLiteral(MLIRContext *context, FloatLiteralValue value) {
  return FloatLiteralAttr::get(
      context, FloatLiteralSpecialValuesAttr::get(context, value.first),
      value.first == FloatLiteralSpecialValues::normal
          ? std::optional<Q::IPRational>(value.second)
          : std::nullopt);
}
} // namespace

TypedAttr FloatLiteralIsaAttr::get(MLIRContext *context,
                                   FloatLiteralSpecialValuesAttr kind,
                                   TypedAttr input) {
  // The question is about the kind alone and the rational is not consulted. A normal literal asked
  // whether it is normal gives true, and asked about any special kind gives false.
  if (FloatLiteralAttr literal = getFloatLiteral(input); literal && kind)
    return mlir::BoolAttr::get(context, literal.getKind() == kind.getValue());
  return Base::get(context, kind, input);
}

TypedAttr FloatLiteralIsaAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                       llvm::ArrayRef<Type>) {
  auto kind = getPart<FloatLiteralSpecialValuesAttr>(attrs, 0);
  auto input = getPart<TypedAttr>(attrs, 1);
  // Both parts are needed before the builder is called, because the context is taken from the
  // input.
  if (!kind || !input)
    return {};
  return get(input.getContext(), kind, input);
}

Type FloatLiteralIsaAttr::getType() const {
  return mlir::IntegerType::get(getContext(), 1);
}

TypedAttr IntToFloatLiteralAttr::get(MLIRContext *context, TypedAttr input) {
  // The rational is built straight from the integer, with no fixed-width floating-point format in
  // between, so the literal 3 becomes the float literal 3 whatever its magnitude.
  if (IntLiteralAttr literal = getIntLiteral(input))
    return FloatLiteralAttr::get(context, Q::IPRational(literal.getValue()));
  return Base::get(context, input);
}

TypedAttr IntToFloatLiteralAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                         llvm::ArrayRef<Type>) {
  auto input = getPart<TypedAttr>(attrs, 0);
  // A missing input gives null; otherwise the folding builder is used, so an input that has become
  // a literal yields a float literal.
  return input ? get(input.getContext(), input) : TypedAttr();
}

Type IntToFloatLiteralAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

TypedAttr FloatToIntLiteralAttr::get(MLIRContext *context, TypedAttr input) {
  if (FloatLiteralAttr literal = getFloatLiteral(input)) {
    std::optional<Q::IPRational> rational = literal.getRational();
    // Special values have no integer counterpart and are mapped to a default-constructed integer
    // instead of being left symbolic. The folding of a literal therefore always completes, and no
    // elaborator check is needed. The test on the optional also protects the access below.
    if (literal.getKind() != FloatLiteralSpecialValues::normal || !rational)
      return IntLiteralAttr::get(context, Q::IPInt());
    // The integer is the quotient of numerator and denominator, so 6/2 gives 3. When the division
    // is not exact, the rounding is whatever the integer type's division operator does.
    return IntLiteralAttr::get(context, rational->getNumerator() /
                                            rational->getDenominator());
  }
  return Base::get(context, input);
}

TypedAttr FloatToIntLiteralAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                         llvm::ArrayRef<Type>) {
  auto input = getPart<TypedAttr>(attrs, 0);
  return input ? get(input.getContext(), input) : TypedAttr();
}

Type FloatToIntLiteralAttr::getType() const {
  return IntLiteralType::get(getContext());
}

TypedAttr FloatLiteralBinAttr::get(MLIRContext *context, TypedAttr lhs,
                                   TypedAttr rhs,
                                   FloatLiteralBinKindAttr oper) {
  using OperatorFn = FloatLiteralValue (*)(
      FloatLiteralSpecialValues, FloatLiteralSpecialValues,
      const Q::IPRational &, const Q::IPRational &);
  // The table is indexed by the numeric value of the operator enumerator, so its order must follow
  // the enum: value 0 selects addition and value 3 true division. Reordering either side alone
  // would silently compute the wrong operation.
  static constexpr OperatorFn operators[] = {
      floatLiteralAdd, floatLiteralSub, floatLiteralMul, floatLiteralTrueDiv,
      floatLiteralFloorDiv};
  FloatLiteralAttr a = getFloatLiteral(lhs), b = getFloatLiteral(rhs);
  if (a && b && oper) {
    auto index = static_cast<uint32_t>(oper.getValue());
    // An enumerator added without a table entry ends here in a fatal error rather than in a read
    // past the array. With 5 entries, index 4 is the last one accepted.
    if (index >= std::size(operators))
      llvm::report_fatal_error("unknown FloatLiteralBinop type");
    // The helpers receive kinds and rationals for both sides, so special values are handled inside
    // them and do not need a separate path here. The resulting pair is turned back into an
    // attribute by makeFloatLiteral.
    auto [lhsKind, lhsValue] = getFloatValue(a);
    auto [rhsKind, rhsValue] = getFloatValue(b);
    return makeFloatLiteral(
        context, operators[index](lhsKind, rhsKind, lhsValue, rhsValue));
  }
  return Base::get(context, lhs, rhs, oper);
}

TypedAttr FloatLiteralBinAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                       llvm::ArrayRef<Type>) {
  return rebuildOperator<FloatLiteralBinAttr, FloatLiteralBinKindAttr>(attrs);
}

Type FloatLiteralBinAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

TypedAttr FloatLiteralCmpAttr::get(MLIRContext *context,
                                   FloatLiteralCmpPredAttr pred, TypedAttr lhs,
                                   TypedAttr rhs) {
  FloatLiteralAttr a = getFloatLiteral(lhs), b = getFloatLiteral(rhs);
  if (a && b && pred) {
    // As in the arithmetic above, the kinds go along with the numbers. Without them a special
    // value would be compared as the 0 that getFloatValue supplies.
    auto [lhsKind, lhsValue] = getFloatValue(a);
    auto [rhsKind, rhsValue] = getFloatValue(b);
    return mlir::BoolAttr::get(
        context, floatLiteralCmpHelper(pred.getValue(), lhsKind, rhsKind,
                                       lhsValue, rhsValue));
  }
  return Base::get(context, pred, lhs, rhs);
}

TypedAttr FloatLiteralCmpAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                       llvm::ArrayRef<Type>) {
  return rebuildComparison<FloatLiteralCmpAttr, FloatLiteralCmpPredAttr>(attrs);
}

Type FloatLiteralCmpAttr::getType() const {
  return mlir::IntegerType::get(getContext(), 1);
}

//===----------------------------------------------------------------------===//
// Float literal conversion
//===----------------------------------------------------------------------===//

TypedAttr FloatLiteralConvertAttr::get(MLIRContext *context, Type type,
                                       TypedAttr input) {
  // This follows the same scheme as the integer conversion: a failed attempt is stored without a
  // message, and validateForElaborator repeats it to obtain the error.
  Q::ErrorOr<TypedAttr> converted = foldFloatLiteralConvert(input, type);
  if (converted)
    return *converted;
  return Base::get(context, type, input);
}

TypedAttr FloatLiteralConvertAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                           llvm::ArrayRef<Type> types) {
  return rebuildConversion<FloatLiteralConvertAttr>(attrs, types);
}

Q::ErrorOrSuccess FloatLiteralConvertAttr::validateForElaborator() const {
  return conversionError(foldFloatLiteralConvert(getInput(), getType()));
}

//===----------------------------------------------------------------------===//
// Strings and dtypes
//===----------------------------------------------------------------------===//

static LogicalResult checkString(EmitErrorFn emitError, TypedAttr value) {
  // Only the operand's type is tested, so symbolic string expressions are accepted along with
  // constants. For a null operand the message prints a null type instead of reading one.
  if (value && llvm::isa<Q::BROX::StringType>(value.getType()))
    return mlir::success();
  return fail(emitError, [&](InFlightDiagnostic &d) {
    d << "expected a string operand, got: "
      << (value ? value.getType() : Type());
  });
}

LogicalResult StringSizeAttr::verify(EmitErrorFn emitError, TypedAttr str) {
  return checkString(emitError, str);
}

TypedAttr StringSizeAttr::get(MLIRContext *context, TypedAttr str) {
  // The size is the number of bytes in the stored string, so "abc" gives 3, while a character that
  // takes several bytes in its encoding counts more than once. The result has index type, matching
  // getType of the unfolded form.
  if (auto constant = llvm::dyn_cast_if_present<mlir::StringAttr>(str))
    return mlir::IntegerAttr::get(mlir::IndexType::get(context),
                                  int64_t(constant.getValue().size()));
  return Base::get(context, str);
}

TypedAttr StringSizeAttr::getChecked(EmitErrorFn emitError,
                                     MLIRContext *context, TypedAttr str) {
  if (failed(verify(emitError, str)))
    return {};
  return get(context, str);
}

TypedAttr StringSizeAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                  llvm::ArrayRef<Type>) {
  auto str = getPart<TypedAttr>(attrs, 0);
  // The check comes before the context is read from the operand, which would fail on null.
  if (failed(checkString(nullptr, str)))
    return {};
  return get(str.getContext(), str);
}

Type StringSizeAttr::getType() const {
  return mlir::IndexType::get(getContext());
}

LogicalResult StringConcatAttr::verify(EmitErrorFn emitError, TypedAttr lhs,
                                       TypedAttr rhs) {
  // The left operand is checked first and a failure stops there, so two bad operands produce one
  // diagnostic and not two.
  if (failed(checkString(emitError, lhs)))
    return mlir::failure();
  return checkString(emitError, rhs);
}

TypedAttr StringConcatAttr::get(MLIRContext *context, TypedAttr lhs,
                                TypedAttr rhs) {
  auto a = llvm::dyn_cast_if_present<mlir::StringAttr>(lhs);
  auto b = llvm::dyn_cast_if_present<mlir::StringAttr>(rhs);
  // Folding needs both sides constant: "ab" and "c" give "abc". The left operand's type is passed
  // on explicitly, because a string attribute made without a type would have the builtin none type
  // and no longer pass checkString.
  if (a && b)
    return mlir::StringAttr::get(a.getValue() + b.getValue(), a.getType());
  return Base::get(context, lhs, rhs);
}

TypedAttr StringConcatAttr::getChecked(EmitErrorFn emitError,
                                       MLIRContext *context, TypedAttr lhs,
                                       TypedAttr rhs) {
  if (failed(verify(emitError, lhs, rhs)))
    return {};
  return get(context, lhs, rhs);
}

TypedAttr StringConcatAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                    llvm::ArrayRef<Type>) {
  auto lhs = getPart<TypedAttr>(attrs, 0), rhs = getPart<TypedAttr>(attrs, 1);
  if (failed(verify(nullptr, lhs, rhs)))
    return {};
  return get(lhs.getContext(), lhs, rhs);
}

Type StringConcatAttr::getType() const {
  return Q::BROX::StringType::get(getContext());
}

LogicalResult CastAttr::verify(EmitErrorFn emitError, TypedAttr arg,
                               Type type) {
  // A null operand and an operand of a non-SIMD type both leave this null, so the single test
  // below covers them together with a bad target type.
  auto from = arg ? llvm::dyn_cast<Q::BROX::SIMDType>(arg.getType())
                  : Q::BROX::SIMDType();
  auto to = llvm::dyn_cast_if_present<Q::BROX::SIMDType>(type);
  if (!from || !to)
    return fail(emitError, [](InFlightDiagnostic &d) {
      d << "Invalid cast operands: input and output must be SIMD types";
    });
  // Element counts are compared only when both are known. A cast from 4 to 8 elements is refused,
  // while one with a symbolic count on either side is accepted for now and checked again when it
  // is rebuilt with resolved types.
  std::optional<int64_t> fromCount = from.getResolvedSize(),
                         toCount = to.getResolvedSize();
  if (fromCount && toCount && *fromCount != *toCount)
    return fail(emitError, [&](InFlightDiagnostic &d) {
      d << "Invalid cast operands: input has " << *fromCount
        << " elements but output has " << *toCount;
    });
  return mlir::success();
}

TypedAttr CastAttr::get(MLIRContext *context, TypedAttr arg, Type type) {
  // The casts below depend on this condition, and the assert vanishes in release builds. Callers
  // with unverified operands should go through getChecked.
  assert(succeeded(verify(nullptr, arg, type)) && "a cast of SIMD types");
  auto to = llvm::cast<Q::BROX::SIMDType>(type);
  mlir::OpFoldResult folded = foldCast(
      arg, to, llvm::cast<Q::BROX::SIMDType>(arg.getType()), to, std::nullopt);
  // The fold result can hold an attribute, an SSA value or nothing. Only a typed attribute can
  // serve as a parameter expression, so in the other cases the cast is stored symbolically.
  if (auto attr = llvm::dyn_cast_if_present<Attribute>(folded))
    if (auto typed = llvm::dyn_cast<TypedAttr>(attr))
      return typed;
  return Base::get(context, arg, type);
}

TypedAttr CastAttr::get(TypedAttr arg, Type type) {
  return get(arg.getContext(), arg, type);
}

TypedAttr CastAttr::getChecked(EmitErrorFn emitError, MLIRContext *context,
                               TypedAttr arg, Type type) {
  if (failed(verify(emitError, arg, type)))
    return {};
  return get(context, arg, type);
}

TypedAttr CastAttr::getChecked(EmitErrorFn emitError, TypedAttr arg,
                               Type type) {
  if (failed(verify(emitError, arg, type)))
    return {};
  return get(arg.getContext(), arg, type);
}

TypedAttr CastAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                            llvm::ArrayRef<Type> types) {
  auto arg = getPart<TypedAttr>(attrs, 0);
  // The type is taken as it comes, without a cast to the SIMD class, because verify rejects both a
  // null type and one of another class.
  Type type = types.empty() ? Type() : types.front();
  if (failed(verify(nullptr, arg, type)))
    return {};
  return get(arg.getContext(), arg, type);
}

LogicalResult DTypeToUI8Attr::verify(EmitErrorFn emitError, TypedAttr value) {
  if (value && llvm::isa<Q::BROX::DTypeType>(value.getType()))
    return mlir::success();
  return fail(emitError, [&](InFlightDiagnostic &d) {
    d << "DType type " << (value ? value.getType() : Type()) << " is invalid";
  });
}

static Type getUI8Type(MLIRContext *context) {
  // The unsigned form is a different type from the signless 8-bit integer. Types are uniqued, so
  // the equality tests below refuse a plain i8 even though the width is the same.
  return mlir::IntegerType::get(context, 8, mlir::IntegerType::Unsigned);
}

TypedAttr DTypeToUI8Attr::get(MLIRContext *context, TypedAttr value) {
  // A constant dtype becomes its code as an 8-bit unsigned integer. This is the direction that
  // always succeeds for a constant; the reverse also has to check that the code is a valid one.
  if (auto constant =
          llvm::dyn_cast_if_present<Q::BROX::DTypeConstantAttr>(value))
    return mlir::IntegerAttr::get(
        getUI8Type(context), llvm::APInt(8, constant.getDType().getCode()));
  return Base::get(context, value);
}

TypedAttr DTypeToUI8Attr::get(TypedAttr value) {
  return get(value.getContext(), value);
}

TypedAttr DTypeToUI8Attr::getChecked(EmitErrorFn emitError,
                                     MLIRContext *context, TypedAttr value) {
  if (failed(verify(emitError, value)))
    return {};
  return get(context, value);
}

TypedAttr DTypeToUI8Attr::getChecked(EmitErrorFn emitError, TypedAttr value) {
  if (failed(verify(emitError, value)))
    return {};
  return get(value.getContext(), value);
}

TypedAttr DTypeToUI8Attr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                  llvm::ArrayRef<Type>) {
  auto value = getPart<TypedAttr>(attrs, 0);
  if (failed(verify(nullptr, value)))
    return {};
  return get(value.getContext(), value);
}

Type DTypeToUI8Attr::getType() const { return getUI8Type(getContext()); }

LogicalResult DTypeFromUI8Attr::verify(EmitErrorFn emitError, TypedAttr value) {
  // The type must be exactly ui8. The value itself is not examined, so a code that names no dtype
  // still passes verification and is dealt with by the fold.
  if (value && value.getType() == getUI8Type(value.getContext()))
    return mlir::success();
  return fail(emitError, [&](InFlightDiagnostic &d) {
    d << "Input type " << (value ? value.getType() : Type())
      << " is invalid: must be ui8";
  });
}

/// Whether `code` names a dtype: its name reads back as it.
static bool isValidDTypeCode(uint8_t code) {
  // Two tests are applied in turn: the code must not be marked invalid, and its printed name must
  // parse back to the same dtype. The second rejects codes that can be wrapped but whose name is
  // unknown or belongs to another dtype.
  Q::BROX::BROXDType dtype(code);
  if (dtype.isInvalid())
    return false;
  std::optional<Q::BROX::BROXDType> named =
      Q::BROX::BROXDType::getFromString(dtype.getAsString());
  return named && *named == dtype;
}

TypedAttr DTypeFromUI8Attr::get(MLIRContext *context, TypedAttr value) {
  if (auto constant = llvm::dyn_cast_if_present<mlir::IntegerAttr>(value)) {
    auto code = uint8_t(constant.getValue().getZExtValue());
    // The constant is folded only if it has type ui8, for which the narrowing to 8 bits loses
    // nothing, and if the code is valid. An invalid code stays symbolic instead of becoming a
    // dtype constant that has no usable name.
    if (constant.getType() == getUI8Type(context) && isValidDTypeCode(code))
      return Q::BROX::DTypeConstantAttr::get(context, Q::BROX::BROXDType(code));
  }
  return Base::get(context, value);
}

TypedAttr DTypeFromUI8Attr::get(TypedAttr value) {
  return get(value.getContext(), value);
}

TypedAttr DTypeFromUI8Attr::getChecked(EmitErrorFn emitError,
                                       MLIRContext *context, TypedAttr value) {
  if (failed(verify(emitError, value)))
    return {};
  return get(context, value);
}

TypedAttr DTypeFromUI8Attr::getChecked(EmitErrorFn emitError, TypedAttr value) {
  if (failed(verify(emitError, value)))
    return {};
  return get(value.getContext(), value);
}

TypedAttr DTypeFromUI8Attr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                    llvm::ArrayRef<Type>) {
  auto value = getPart<TypedAttr>(attrs, 0);
  if (failed(verify(nullptr, value)))
    return {};
  return get(value.getContext(), value);
}

Type DTypeFromUI8Attr::getType() const {
  return Q::BROX::DTypeType::get(getContext());
}

//===----------------------------------------------------------------------===//
// SIMD expressions
//===----------------------------------------------------------------------===//

namespace {
bool isSIMD(TypedAttr value) {
  // Null is answered with false, so the checks built on this need no separate null test.
  return value && llvm::isa<Q::BROX::SIMDType>(value.getType());
}

LogicalResult checkSIMDOperand(EmitErrorFn emitError, TypedAttr operand,
                               llvm::StringRef message) {
  if (isSIMD(operand))
    return mlir::success();
  return fail(emitError, [&](InFlightDiagnostic &d) { d << message; });
}

/// The answer of a fold that ran without SSA values.
TypedAttr getFoldedAttr(mlir::OpFoldResult result) {
  // An empty result means that the fold declined, and the caller then stores the symbolic
  // expression. That is an ordinary outcome, unlike the case below.
  if (!result)
    return {};
  auto attr = llvm::dyn_cast_if_present<TypedAttr>(
      llvm::dyn_cast_if_present<Attribute>(result));
  // A result that is present but is not a typed attribute, such as an SSA value, cannot arise from
  // attribute operands alone, so it is treated as a broken fold and not as a declined one.
  if (!attr)
    llvm::report_fatal_error("attribute fold should produce an attribute");
  return attr;
}

std::optional<TypedAttr> evaluateFold(Q::BROX::ParameterEvaluationContext &ctx,
                                      llvm::ArrayRef<Attribute> operands,
                                      Q::BROX::TargetAwareFoldFn fold) {
  // The context supplies the target to the fold, which the plain builders lack. A failure becomes
  // an empty optional, meaning no answer, and is thereby distinct from a returned attribute.
  mlir::FailureOr<TypedAttr> folded =
      Q::BROX::foldAttrWithTarget(ctx, operands, fold);
  if (failed(folded))
    return std::nullopt;
  return *folded;
}
} // namespace

// FOLD is an expression pasted into get, so it can name the local operand and context. A null
// value from it means no folding and leads to the symbolic form. The builder reads the operand at
// once and so expects it verified; getChecked and rebuild do that first. The result type is the
// operand's type, so a fold must keep it.
#define POP_UNARY_SIMD(CLASS, FOLD)                                            \
  LogicalResult CLASS::verify(EmitErrorFn emitError, TypedAttr operand) {      \
    return checkSIMDOperand(emitError, operand,                                \
                            "requires a SIMD-typed operand");                  \
  }                                                                            \
  TypedAttr CLASS::get(TypedAttr operand) {                                    \
    MLIRContext *context = operand.getContext();                               \
    if (TypedAttr folded = FOLD)                                               \
      return folded;                                                           \
    return Base::get(context, operand);                                        \
  }                                                                            \
  TypedAttr CLASS::getChecked(EmitErrorFn emitError, TypedAttr operand) {      \
    if (failed(verify(emitError, operand)))                                    \
      return {};                                                               \
    return get(operand);                                                       \
  }                                                                            \
  TypedAttr CLASS::rebuild(llvm::ArrayRef<Attribute> attrs,                    \
                           llvm::ArrayRef<Type>) {                             \
    auto operand = getPart<TypedAttr>(attrs, 0);                               \
    if (failed(verify(nullptr, operand)))                                      \
      return {};                                                               \
    return get(operand);                                                       \
  }                                                                            \
  Type CLASS::getType() const { return getOperand().getType(); }

// These overloads accept a context only to fit callers that pass one. It is ignored, since the
// operand already knows its context, and both forward to the versions defined by the macro above.
#define POP_UNARY_SIMD_WITH_CONTEXT(CLASS)                                     \
  TypedAttr CLASS::get(MLIRContext *, TypedAttr operand) {                     \
    return get(operand);                                                       \
  }                                                                            \
  TypedAttr CLASS::getChecked(EmitErrorFn emitError, MLIRContext *,            \
                              TypedAttr operand) {                             \
    return getChecked(emitError, operand);                                     \
  }

// Floor, ceil and trunc share one fold and differ only in rounding mode: by those modes -1.5 goes
// to -2, -1 and -1. Round has its own fold, called here with an empty target. Abs goes through
// tryFoldAttr with a fold that evaluateWithContext below can run again with a target.
POP_UNARY_SIMD(SIMDNegAttr, foldSIMDNegConstant(operand))
POP_UNARY_SIMD_WITH_CONTEXT(SIMDNegAttr)
POP_UNARY_SIMD(SIMDFloorAttr,
               foldSIMDRoundConstant(operand,
                                     llvm::RoundingMode::TowardNegative))
POP_UNARY_SIMD_WITH_CONTEXT(SIMDFloorAttr)
POP_UNARY_SIMD(SIMDCeilAttr,
               foldSIMDRoundConstant(operand,
                                     llvm::RoundingMode::TowardPositive))
POP_UNARY_SIMD_WITH_CONTEXT(SIMDCeilAttr)
POP_UNARY_SIMD(SIMDTruncAttr,
               foldSIMDRoundConstant(operand, llvm::RoundingMode::TowardZero))
POP_UNARY_SIMD_WITH_CONTEXT(SIMDTruncAttr)
POP_UNARY_SIMD(SIMDRoundAttr,
               getFoldedAttr(foldSIMDRound(operand, Q::TargetInfoAttr())))
POP_UNARY_SIMD_WITH_CONTEXT(SIMDRoundAttr)
POP_UNARY_SIMD(SIMDAbsAttr, Q::BROX::tryFoldAttr({operand}, foldSIMDAbs))

#undef POP_UNARY_SIMD
#undef POP_UNARY_SIMD_WITH_CONTEXT

TypedAttr SIMDAbsAttr::getChecked(EmitErrorFn emitError, MLIRContext *,
                                  TypedAttr operand) {
  // Abs is not given the context overloads by the macro, so this one is written out. It likewise
  // ignores the context argument.
  return getChecked(emitError, operand);
}

std::optional<TypedAttr> SIMDAbsAttr::evaluateWithContext(
    Q::BROX::ParameterEvaluationContext &context) const {
  // The fold is the same one that the builder tried without an evaluation context, so an abs left
  // symbolic at build time gets another chance here, now with the target available.
  return evaluateFold(context, {getOperand()}, foldSIMDAbs);
}

LogicalResult SIMDSubAttr::verify(EmitErrorFn emitError, TypedAttr lhs,
                                  TypedAttr rhs) {
  // Testing the left side for SIMD is enough, because the types must be identical: element count
  // and dtype have to agree, and nothing is broadcast.
  if (isSIMD(lhs) && rhs && lhs.getType() == rhs.getType())
    return mlir::success();
  return fail(emitError, [](InFlightDiagnostic &d) {
    d << "requires two equally-typed SIMD operands";
  });
}

TypedAttr SIMDSubAttr::get(MLIRContext *context, TypedAttr lhs, TypedAttr rhs) {
  // The left type stands for both, as verify requires them to be equal. For a resolved index or
  // signed integer dtype the result is a core subtraction and not a SIMDSubAttr. Floats, unsigned
  // integers and unresolved dtypes continue below; an unresolved one that later becomes signed
  // moves to the core form when rebuilt.
  auto type = llvm::cast<Q::BROX::SIMDType>(lhs.getType());
  // The core expressions cover the differences of signed values.
  if (std::optional<Q::BROX::BROXDType> dtype = type.getResolvedDType();
      dtype && (dtype->isIndex() || dtype->isSignedInt()))
    return Q::BROX::ParamOperatorAttr::getSub(lhs, rhs);
  // Constant operands are folded here; a null answer falls through to the symbolic difference.
  if (TypedAttr folded = foldSIMDSubConstants(lhs, rhs))
    return folded;
  return Base::get(context, lhs, rhs);
}

TypedAttr SIMDSubAttr::get(TypedAttr lhs, TypedAttr rhs) {
  return get(lhs.getContext(), lhs, rhs);
}

TypedAttr SIMDSubAttr::getChecked(EmitErrorFn emitError, MLIRContext *context,
                                  TypedAttr lhs, TypedAttr rhs) {
  if (failed(verify(emitError, lhs, rhs)))
    return {};
  return get(context, lhs, rhs);
}

TypedAttr SIMDSubAttr::getChecked(EmitErrorFn emitError, TypedAttr lhs,
                                  TypedAttr rhs) {
  if (failed(verify(emitError, lhs, rhs)))
    return {};
  return get(lhs.getContext(), lhs, rhs);
}

TypedAttr SIMDSubAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                               llvm::ArrayRef<Type>) {
  auto lhs = getPart<TypedAttr>(attrs, 0), rhs = getPart<TypedAttr>(attrs, 1);
  // The silent check also covers null operands, which makes the access to the left operand's
  // context below valid.
  if (failed(verify(nullptr, lhs, rhs)))
    return {};
  return get(lhs.getContext(), lhs, rhs);
}

Type SIMDSubAttr::getType() const { return getLhs().getType(); }

// Only the shifted value is verified, so the shift amount may have another type. Since verify
// ignores the amount, rebuild tests it for null itself before get reads its type. Operands of
// equal type become a core expression, so a stored shift made by get has operands of different
// types. The same FOLD serves both the build and evaluateWithContext, and it expects the value
// first and the amount second.
#define POP_SHIFT_SIMD(CLASS, OPCODE, FOLD)                                    \
  LogicalResult CLASS::verify(EmitErrorFn emitError, TypedAttr val,            \
                              TypedAttr shft) {                                \
    (void)shft;                                                                \
    return checkSIMDOperand(emitError, val, "requires a SIMD-type operand");   \
  }                                                                            \
  TypedAttr CLASS::get(MLIRContext *context, TypedAttr val, TypedAttr shft) {  \
    /* Operands of one type are the core expressions' shifts. */               \
    if (val.getType() == shft.getType())                                       \
      return Q::BROX::ParamOperatorAttr::get(context, OPCODE, {val, shft},     \
                                             val.getType());                   \
    if (TypedAttr folded = Q::BROX::tryFoldAttr({val, shft}, FOLD))            \
      return folded;                                                           \
    return Base::get(context, val, shft);                                      \
  }                                                                            \
  TypedAttr CLASS::get(TypedAttr val, TypedAttr shft) {                        \
    return get(val.getContext(), val, shft);                                   \
  }                                                                            \
  TypedAttr CLASS::getChecked(EmitErrorFn emitError, MLIRContext *context,     \
                              TypedAttr val, TypedAttr shft) {                 \
    if (failed(verify(emitError, val, shft)))                                  \
      return {};                                                               \
    return get(context, val, shft);                                            \
  }                                                                            \
  TypedAttr CLASS::getChecked(EmitErrorFn emitError, TypedAttr val,            \
                              TypedAttr shft) {                                \
    if (failed(verify(emitError, val, shft)))                                  \
      return {};                                                               \
    return get(val.getContext(), val, shft);                                   \
  }                                                                            \
  TypedAttr CLASS::rebuild(llvm::ArrayRef<Attribute> attrs,                    \
                           llvm::ArrayRef<Type>) {                             \
    auto val = getPart<TypedAttr>(attrs, 0);                                   \
    auto shft = getPart<TypedAttr>(attrs, 1);                                  \
    if (!shft || failed(verify(nullptr, val, shft)))                           \
      return {};                                                               \
    return get(val.getContext(), val, shft);                                   \
  }                                                                            \
  Type CLASS::getType() const { return getVal().getType(); }                   \
  std::optional<TypedAttr> CLASS::evaluateWithContext(                         \
      Q::BROX::ParameterEvaluationContext &context) const {                    \
    return evaluateFold(context, {getVal(), getShft()}, FOLD);                 \
  }

// Opcode and fold must name the same shift direction. The opcode is used when the operand types
// are equal and the fold when they differ, so a mismatched pair would make the direction depend on
// the operand types.
POP_SHIFT_SIMD(SIMDShlAttr, Q::BROX::POC::shl, foldSIMDShl)
POP_SHIFT_SIMD(SIMDShrAttr, Q::BROX::POC::shr, foldSIMDShr)
#undef POP_SHIFT_SIMD

#define POP_REDUCE_SIMD(CLASS, FOLD)                                           \
  LogicalResult CLASS::verify(EmitErrorFn emitError, TypedAttr vector,         \
                              Q::BROX::SIMDType type) {                        \
    if (failed(checkSIMDOperand(emitError, vector,                             \
                                "requires a SIMD-type operand")))              \
      return mlir::failure();                                                  \
    auto vectorType = llvm::cast<Q::BROX::SIMDType>(vector.getType());         \
    if (type &&                                                                \
        type == Q::BROX::SIMDType::get(int64_t(1), vectorType.getDType()))     \
      return mlir::success();                                                  \
    return fail(emitError, [&](InFlightDiagnostic &d) {                        \
      d << "requires the one-element SIMD type of the vector's dtype, got: "   \
        << type;                                                               \
    });                                                                        \
  }                                                                            \
  TypedAttr CLASS::get(MLIRContext *context, TypedAttr vector,                 \
                       Q::BROX::SIMDType type) {                               \
    auto vectorType = llvm::cast<Q::BROX::SIMDType>(vector.getType());         \
    if (TypedAttr folded =                                                     \
            getFoldedAttr(FOLD(mlir::Value(), vector, vectorType)))            \
      return folded;                                                           \
    return Base::get(context, vector, type);                                   \
  }                                                                            \
  TypedAttr CLASS::get(TypedAttr vector, Q::BROX::SIMDType type) {             \
    return get(vector.getContext(), vector, type);                             \
  }                                                                            \
  TypedAttr CLASS::getChecked(EmitErrorFn emitError, MLIRContext *context,     \
                              TypedAttr vector, Q::BROX::SIMDType type) {      \
    if (failed(verify(emitError, vector, type)))                               \
      return {};                                                               \
    return get(context, vector, type);                                         \
  }                                                                            \
  TypedAttr CLASS::getChecked(EmitErrorFn emitError, TypedAttr vector,         \
                              Q::BROX::SIMDType type) {                        \
    if (failed(verify(emitError, vector, type)))                               \
      return {};                                                               \
    return get(vector.getContext(), vector, type);                             \
  }                                                                            \
  TypedAttr CLASS::rebuild(llvm::ArrayRef<Attribute> attrs,                    \
                           llvm::ArrayRef<Type> types) {                       \
    auto vector = getPart<TypedAttr>(attrs, 0);                                \
    auto type = getPart<Q::BROX::SIMDType>(types, 0);                          \
    if (failed(verify(nullptr, vector, type)))                                 \
      return {};                                                               \
    return get(vector.getContext(), vector, type);                             \
  }

POP_REDUCE_SIMD(SIMDReduceOrAttr, foldSIMDReduceOr)
POP_REDUCE_SIMD(SIMDReduceAndAttr, foldSIMDReduceAnd)
#undef POP_REDUCE_SIMD
