//===- POPAttrs.cpp - Attributes of pop ----------------------------------===//
//
// The attribute classes and their registration, their folding builders,
// invariants, types and parameter-value answers. The text is in
// POPAttrsText.cpp, the literal arithmetic in POPLiteralFolds.cpp.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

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

void POPDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "Dialect/POP/IR/POPAttrs.cpp.inc"
      >();
}

namespace {
/// The replacement at `index`, when it is of class T.
template <typename T, typename RangeT> T getPart(RangeT parts, size_t index) {
  return index < parts.size() ? llvm::dyn_cast_if_present<T>(parts[index])
                              : T();
}

/// `value` without its sugar.
TypedAttr stripSugar(TypedAttr value) {
  return value ? Q::BROX::SugarAttr::strip(value) : value;
}

/// A failure with the message built by `message`, reported when there is an
/// emitter.
template <typename MessageFn>
LogicalResult fail(EmitErrorFn emitError, MessageFn &&message) {
  if (emitError) {
    InFlightDiagnostic diagnostic = emitError();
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
  if (!value || !type)
    return fail(emitError, [](InFlightDiagnostic &d) {
      d << "expected a union value and its union type";
    });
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
  auto value = getPart<TypedAttr>(attrs, 0);
  auto type = getPart<UnionType>(types, 0);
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
  std::optional<int64_t> size = type ? type.getResolvedSize() : std::nullopt;
  if (!size)
    return fail(emitError, [](InFlightDiagnostic &d) {
      d << "array attribute expected a concrete size";
    });
  if (*size != static_cast<int64_t>(values.size()))
    return fail(emitError, [&](InFlightDiagnostic &d) {
      d << "array attribute type requires " << *size
        << " elements but value has " << values.size();
    });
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
  for (Attribute attr : attrs) {
    auto value = llvm::dyn_cast_if_present<TypedAttr>(attr);
    if (!value)
      return self;
    values.push_back(value);
  }
  auto type = getPart<ArrayType>(types, 0);
  if (failed(checkArray(nullptr, values, type)))
    return self;
  return get(values, type);
}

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
  if (variadic && llvm::isa<Q::BROX::ParamListType>(variadic.getType()))
    return mlir::success();
  return fail(emitError, [&](InFlightDiagnostic &d) {
    d << "expected a 'variadic' type for the input, got: "
      << (variadic ? variadic.getType() : Type());
  });
}

TypedAttr VariadicToArrayAttr::get(TypedAttr variadic) {
  assert(succeeded(verify(nullptr, variadic)) && "a variadic operand");
  auto listType = llvm::cast<Q::BROX::ParamListType>(variadic.getType());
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
  if (failed(verify(nullptr, variadic)))
    return {};
  return get(variadic);
}

Type VariadicToArrayAttr::getElementType() const {
  return llvm::cast<Q::BROX::ParamListType>(getVariadic().getType())
      .getElementType();
}

Type VariadicToArrayAttr::getType() const {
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

bool IntLiteralAttr::isLessThan(Attribute other) const {
  auto literal = llvm::dyn_cast<IntLiteralAttr>(other);
  return literal && getValue() < literal.getValue();
}

/// The literal behind `value`'s sugar, or null.
static IntLiteralAttr getIntLiteral(TypedAttr value) {
  return llvm::dyn_cast_if_present<IntLiteralAttr>(stripSugar(value));
}

TypedAttr IntLiteralBinAttr::get(MLIRContext *context, TypedAttr lhs,
                                 TypedAttr rhs, IntLiteralBinKindAttr oper) {
  IntLiteralAttr a = getIntLiteral(lhs), b = getIntLiteral(rhs);
  if (a && b && oper)
    if (std::optional<Q::IPInt> result =
            foldIntLiteralBin(oper.getValue(), a.getValue(), b.getValue()))
      return IntLiteralAttr::get(context, *result);
  return Base::get(context, lhs, rhs, oper);
}

TypedAttr IntLiteralBinAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                     llvm::ArrayRef<Type>) {
  auto lhs = getPart<TypedAttr>(attrs, 0), rhs = getPart<TypedAttr>(attrs, 1);
  auto oper = getPart<IntLiteralBinKindAttr>(attrs, 2);
  if (!lhs || !rhs || !oper)
    return {};
  return get(lhs.getContext(), lhs, rhs, oper);
}

Type IntLiteralBinAttr::getType() const {
  return IntLiteralType::get(getContext());
}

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
  IntLiteralAttr a = getIntLiteral(lhs), b = getIntLiteral(rhs);
  if (a && b && pred)
    return mlir::BoolAttr::get(
        context,
        foldIntLiteralCmp(pred.getValue(), a.getValue(), b.getValue()));
  return Base::get(context, pred, lhs, rhs);
}

TypedAttr IntLiteralCmpAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                     llvm::ArrayRef<Type>) {
  auto pred = getPart<IntLiteralCmpPredAttr>(attrs, 0);
  auto lhs = getPart<TypedAttr>(attrs, 1), rhs = getPart<TypedAttr>(attrs, 2);
  if (!lhs || !rhs || !pred)
    return {};
  return get(lhs.getContext(), pred, lhs, rhs);
}

Type IntLiteralCmpAttr::getType() const {
  return mlir::IntegerType::get(getContext(), 1);
}

TypedAttr IntLiteralConvertAttr::get(MLIRContext *context, Type type,
                                     TypedAttr input) {
  Q::ErrorOr<TypedAttr> converted = foldIntLiteralConvert(input, type);
  if (converted)
    return *converted;
  return Base::get(context, type, input);
}

TypedAttr IntLiteralConvertAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                         llvm::ArrayRef<Type> types) {
  auto input = getPart<TypedAttr>(attrs, 0);
  Type type = types.empty() ? Type() : types.front();
  if (!input || !type)
    return {};
  return get(input.getContext(), type, input);
}

Q::ErrorOrSuccess IntLiteralConvertAttr::validateForElaborator() const {
  Q::ErrorOr<TypedAttr> converted =
      foldIntLiteralConvert(getInput(), getType());
  if (!converted)
    return converted.takeError();
  llvm::report_fatal_error("an integer literal conversion that converts is "
                           "never left symbolic");
}

//===----------------------------------------------------------------------===//
// Float literals
//===----------------------------------------------------------------------===//

Type FloatLiteralAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

bool FloatLiteralAttr::isConstant() const { return true; }

bool FloatLiteralAttr::isLessThan(Attribute other) const {
  auto literal = llvm::dyn_cast<FloatLiteralAttr>(other);
  if (!literal)
    return false;
  if (getKind() != literal.getKind())
    return getKind() < literal.getKind();
  std::optional<Q::IPRational> lhs = getRational(), rhs = literal.getRational();
  return lhs && rhs && *lhs < *rhs;
}

namespace {
/// The kind and rational of a float literal operand (0 for a kind other
/// than normal).
FloatLiteralValue getFloatValue(FloatLiteralAttr literal) {
  return {literal.getKind(), literal.getRational().value_or(Q::IPRational())};
}

FloatLiteralAttr getFloatLiteral(TypedAttr value) {
  return llvm::dyn_cast_if_present<FloatLiteralAttr>(stripSugar(value));
}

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
  if (FloatLiteralAttr literal = getFloatLiteral(input); literal && kind)
    return mlir::BoolAttr::get(context, literal.getKind() == kind.getValue());
  return Base::get(context, kind, input);
}

TypedAttr FloatLiteralIsaAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                       llvm::ArrayRef<Type>) {
  auto kind = getPart<FloatLiteralSpecialValuesAttr>(attrs, 0);
  auto input = getPart<TypedAttr>(attrs, 1);
  if (!kind || !input)
    return {};
  return get(input.getContext(), kind, input);
}

Type FloatLiteralIsaAttr::getType() const {
  return mlir::IntegerType::get(getContext(), 1);
}

TypedAttr IntToFloatLiteralAttr::get(MLIRContext *context, TypedAttr input) {
  if (IntLiteralAttr literal = getIntLiteral(input))
    return FloatLiteralAttr::get(context, Q::IPRational(literal.getValue()));
  return Base::get(context, input);
}

TypedAttr IntToFloatLiteralAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                         llvm::ArrayRef<Type>) {
  auto input = getPart<TypedAttr>(attrs, 0);
  return input ? get(input.getContext(), input) : TypedAttr();
}

Type IntToFloatLiteralAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

TypedAttr FloatToIntLiteralAttr::get(MLIRContext *context, TypedAttr input) {
  if (FloatLiteralAttr literal = getFloatLiteral(input)) {
    std::optional<Q::IPRational> rational = literal.getRational();
    if (literal.getKind() != FloatLiteralSpecialValues::normal || !rational)
      return IntLiteralAttr::get(context, Q::IPInt());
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
  static constexpr OperatorFn operators[] = {
      floatLiteralAdd, floatLiteralSub, floatLiteralMul, floatLiteralTrueDiv,
      floatLiteralFloorDiv};
  FloatLiteralAttr a = getFloatLiteral(lhs), b = getFloatLiteral(rhs);
  if (a && b && oper) {
    auto index = static_cast<uint32_t>(oper.getValue());
    if (index >= std::size(operators))
      llvm::report_fatal_error("unknown FloatLiteralBinop type");
    auto [lhsKind, lhsValue] = getFloatValue(a);
    auto [rhsKind, rhsValue] = getFloatValue(b);
    return makeFloatLiteral(
        context, operators[index](lhsKind, rhsKind, lhsValue, rhsValue));
  }
  return Base::get(context, lhs, rhs, oper);
}

TypedAttr FloatLiteralBinAttr::rebuild(llvm::ArrayRef<Attribute> attrs,
                                       llvm::ArrayRef<Type>) {
  auto lhs = getPart<TypedAttr>(attrs, 0), rhs = getPart<TypedAttr>(attrs, 1);
  auto oper = getPart<FloatLiteralBinKindAttr>(attrs, 2);
  if (!lhs || !rhs || !oper)
    return {};
  return get(lhs.getContext(), lhs, rhs, oper);
}

Type FloatLiteralBinAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

TypedAttr FloatLiteralCmpAttr::get(MLIRContext *context,
                                   FloatLiteralCmpPredAttr pred, TypedAttr lhs,
                                   TypedAttr rhs) {
  FloatLiteralAttr a = getFloatLiteral(lhs), b = getFloatLiteral(rhs);
  if (a && b && pred) {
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
  auto pred = getPart<FloatLiteralCmpPredAttr>(attrs, 0);
  auto lhs = getPart<TypedAttr>(attrs, 1), rhs = getPart<TypedAttr>(attrs, 2);
  if (!lhs || !rhs || !pred)
    return {};
  return get(lhs.getContext(), pred, lhs, rhs);
}

Type FloatLiteralCmpAttr::getType() const {
  return mlir::IntegerType::get(getContext(), 1);
}
