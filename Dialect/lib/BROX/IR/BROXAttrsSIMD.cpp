//===- BROXAttrsSIMD.cpp - SIMD constants and splats ----------------------===//
//
// Every compile-time scalar is a one-element SIMD value. Constants hold one
// element per lane, so their counts are bounded by the SIMD type's cap; a
// splat stays symbolic until its argument is constant and its count is
// known and within the cap, so a huge count never allocates per element.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/DialectImplementation.h"

using namespace mlir;

namespace Q::BROX {

namespace {
/// The count and dtype of a SIMD type whose count is within the cap.
struct Shape {
  // Unsigned, as getConstantShape lets no negative count through; it can be compared with sizes
  // and used to allocate directly.
  uint64_t count;
  BROXDType dtype;
};

// Gives no shape while the count or the dtype is still symbolic, and none for a count outside 0 to
// kMaxCount. Callers may therefore allocate one element per lane once they have a shape.
std::optional<Shape> getConstantShape(SIMDType type) {
  std::optional<int64_t> count = type.getResolvedSize();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  // The optionals are tested before they are read. The sign test also protects the cast below,
  // where -1 would turn into 18446744073709551615.
  if (!count || !dtype || *count < 0 || *count > SIMDType::kMaxCount)
    return std::nullopt;
  return Shape{static_cast<uint64_t>(*count), *dtype};
}

/// Whether constants of `dtype` have a text of their own.
bool isParsableDType(BROXDType dtype) {
  return dtype.isInt() || dtype.isFloat() || dtype.isBool() ||
         dtype.isIndexLike();
}

} // namespace

//===----------------------------------------------------------------------===//
// Constants
//===----------------------------------------------------------------------===//

LogicalResult SIMDAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                               ArrayRef<DTypeValue> values, SIMDType type) {
  // Each check relies on the one before: the count must be known to be bounded, and bounded to be
  // cast and compared with the number of values.
  std::optional<int64_t> count = type.getResolvedSize();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!count || !dtype)
    return emitError() << "SIMD attribute requires fully-resolved SIMD type";
  if (*count < 0 || *count > SIMDType::kMaxCount)
    return emitError() << "SIMD constant count " << *count << " is outside [0, "
                       << SIMDType::kMaxCount
                       << "]; use a splat of a smaller count";
  // A type of four lanes needs four values here; repeating a single element is done by the callers
  // before they build the constant.
  if (values.size() != static_cast<uint64_t>(*count))
    return emitError() << "wrong number of elements, got " << values.size()
                       << " but expected " << *count;
  // With no values the loop body does not run, so front() is read only when there is an element.
  for (const DTypeValue &value : values)
    if (value.getDType() != *dtype)
      return emitError() << "all elements must have dtype "
                         << dtype->getAsString() << " but the first element is "
                         << values.front().getDType().getAsString();
  return success();
}

// Tests the same conditions as verify but answers with a bool and no diagnostic. The two have to
// be kept in step.
bool SIMDAttr::fitsType(ArrayRef<DTypeValue> values, SIMDType type) {
  std::optional<int64_t> count = type.getResolvedSize();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  return count && dtype && *count >= 0 && *count <= SIMDType::kMaxCount &&
         values.size() == static_cast<uint64_t>(*count) &&
         llvm::all_of(values, [&](const DTypeValue &value) {
           return value.getDType() == *dtype;
         });
}

SIMDAttr SIMDAttr::get(uint64_t value, SIMDType type) {
  std::optional<BROXDType> dtype = type.getResolvedDType();
  if (!dtype)
    llvm::report_fatal_error("a SIMD constant of an unresolved dtype");
  // The element's bit width depends on the dtype: a fixed width for index-like ones, 8 bits for
  // bool, and the dtype's own width otherwise.
  unsigned width = dtype->isIndexLike() ? DTypeValue::kIndexWidth
                   : dtype->isBool()
                       ? 8
                       : static_cast<unsigned>(dtype->getWidthInBits());
  // Refuses bits that would not fit. For a width of 8, 255 >> 8 is 0 and passes, while 256 >> 8 is
  // 1 and stops the process. Shifting a 64-bit number by 64 or more is undefined, hence the guard
  // on the width.
  if (width < 64 && (value >> width) != 0)
    llvm::report_fatal_error("a number wider than the SIMD constant's dtype");
  return get(DTypeValue(llvm::APInt(width, value), *dtype), type);
}

// Returns null when the type has no constant shape or when its dtype matches none of the branches,
// so callers have to test the result.
SIMDAttr SIMDAttr::getZeroValue(SIMDType type) {
  std::optional<Shape> shape = getConstantShape(type);
  if (!shape)
    return {};
  std::optional<DTypeValue> zero;
  if (shape->dtype.isBool())
    zero.emplace(false, shape->dtype);
  else if (shape->dtype.isInt())
    zero.emplace(
        llvm::APInt(static_cast<unsigned>(shape->dtype.getWidthInBits()), 0),
        shape->dtype);
  else if (const llvm::fltSemantics *semantics =
               shape->dtype.getFloatSemantics())
    zero.emplace(llvm::APFloat::getZero(*semantics), shape->dtype);
  else
    return {};
  // Repeats the zero over all lanes; a count of 0 gives a constant without elements.
  llvm::SmallVector<DTypeValue> values(shape->count, *zero);
  return get(values, type);
}

SIMDAttr SIMDAttr::getScalarBool(MLIRContext *context, bool value) {
  // Prefers the constant held by the dialect. getLoadedDialect returns null when the dialect is
  // not loaded in this context, and the constant is then built afresh below, as it is when the
  // dialect has none to give.
  if (auto *dialect = context->getLoadedDialect<BROXDialect>())
    if (SIMDAttr made = dialect->getScalarBool(value))
      return made;
  return get(DTypeValue(value, BROXDType(BROXDType::kBool)),
             SIMDType::getScalarBoolType(context));
}

bool SIMDAttr::getAsBool() const {
  // Valid only for the one-lane bool type. The assertion also rules out an empty constant, for
  // which all_of would answer true.
  assert(getType() ==
             static_cast<BROXDialect &>(getDialect()).getScalarBoolType() &&
         "isScalarOf<BROXDType::kBool>(getType())");
  return llvm::all_of(getValues(),
                      [](const DTypeValue &v) { return v.getData().isOne(); });
}

/// Reads a constant of `type`: one element that fills every lane, or a list
/// between "<" and ">". Without either, there is no value here when the list
/// is optional.
static OptionalParseResult parseSIMDConstant(AsmParser &parser,
                                             SIMDType simdType,
                                             bool listRequired,
                                             TypedAttr &result) {
  // The result has three outcomes: no value means that nothing here belongs to a constant, a
  // failure means the text is wrong, and success leaves the constant in result. This location
  // serves the count and verifier errors, so they point at the constant's start.
  SMLoc loc = parser.getCurrentLocation();
  std::optional<int64_t> count = simdType.getResolvedSize();
  std::optional<BROXDType> dtype = simdType.getResolvedDType();
  // Reads the dtype without testing it, as checkCount does with the count, so both may be called
  // only after the two are known to be resolved.
  auto checkDType = [&]() -> ParseResult {
    if (isParsableDType(*dtype))
      return success();
    return parser.emitError(parser.getCurrentLocation(),
                            "only integer, float, bool, and index dtype "
                            "constants can be parsed");
  };
  auto build = [&](ArrayRef<DTypeValue> values) -> ParseResult {
    // A refusal by the verifier comes back as a null attribute, which is turned into a parse
    // failure.
    result = SIMDAttr::getChecked([&] { return parser.emitError(loc); },
                                  parser.getContext(), values, simdType);
    return success(result != nullptr);
  };
  auto checkCount = [&]() -> ParseResult {
    if (*count >= 0 && *count <= SIMDType::kMaxCount)
      return success();
    return parser.emitError(loc)
           << "SIMD constant count " << *count << " is outside [0, "
           << SIMDType::kMaxCount << "]; use a splat of a smaller count";
  };
  if (count && dtype) {
    // Both checks come before any element is read, and the count check must precede the vector
    // below, whose size is the count.
    if (failed(checkDType()) || failed(checkCount()))
      return failure();
    FailureOr<std::optional<DTypeValue>> scalar =
        parseDTypeValue(parser, *dtype);
    if (failed(scalar))
      return failure();
    // An empty optional is not an error: no lone element starts here, and parsing goes on to the
    // list form. For a type of four lanes, the text 7 fills the vector with 7, 7, 7, 7.
    if (*scalar) {
      llvm::SmallVector<DTypeValue> values(*count, **scalar);
      return build(values);
    }
  }
  if (listRequired) {
    if (parser.parseLess())
      return failure();
  } else if (parser.parseOptionalLess()) {
    // parseOptionalLess fails without an error and without consuming a token when there is no "<",
    // so the caller can try another syntax at the same place.
    return std::nullopt;
  }
  // Reached with an unresolved type only after "<" was read. The elements cannot be interpreted
  // without a dtype, nor counted without a count.
  if (!count || !dtype)
    return parser.emitError(parser.getCurrentLocation(),
                            "SIMD constant requires a concrete type");
  if (failed(checkDType()) || failed(checkCount()))
    return failure();
  llvm::SmallVector<DTypeValue> values;
  if (failed(parseDTypeValues(parser, values, *dtype, *count)))
    return failure();
  return build(values);
}

Attribute SIMDAttr::parse(AsmParser &parser, Type type) {
  SIMDType simdType = parseTrailingType<SIMDType>(parser, type);
  if (!simdType)
    return {};
  TypedAttr result;
  OptionalParseResult parsed =
      parseSIMDConstant(parser, simdType, /*listRequired=*/true, result);
  // has_value must be tested before the dereference, since an OptionalParseResult without a value
  // has no result to read.
  if (!parsed.has_value() || failed(*parsed))
    return {};
  return result;
}

/// Writes a constant: a splat or scalar as its one element, else the list.
static void printSIMDConstant(AsmPrinter &printer, SIMDAttr constant,
                              bool spaceBeforeElement) {
  ArrayRef<DTypeValue> values = constant.getValues();
  // Handled first because front() below needs at least one element.
  if (values.empty()) {
    printer << "<>";
    return;
  }
  const DTypeValue &first = values.front();
  // For a single lane drop_front leaves nothing, all_of is true, and the scalar prints as its
  // element. The values 5, 5, 5 print as 5 too, and the lane count is then carried by the type
  // alone; 5, 6 prints as a list.
  if (llvm::all_of(values.drop_front(),
                   [&](const DTypeValue &v) { return v == first; })) {
    if (spaceBeforeElement)
      printer << ' ';
    printDTypeValue(printer, first, first.getDType());
    return;
  }
  printer << '<';
  printDTypeValues(printer, values, constant.getType());
  printer << '>';
}

void SIMDAttr::print(AsmPrinter &printer) const {
  printSIMDConstant(printer, *this, /*spaceBeforeElement=*/true);
}

// Reads the value where the type is already known. The list is optional here, so the caller may
// get no value back and has to handle that apart from a failure.
OptionalParseResult SIMDType::parseValue(AsmParser &parser,
                                         TypedAttr &value) const {
  return parseSIMDConstant(parser, *this, /*listRequired=*/false, value);
}

LogicalResult SIMDType::printValue(AsmPrinter &printer, TypedAttr value) const {
  // Fails before anything is written when the value is null or not a constant, which leaves the
  // printer untouched for the caller.
  auto constant = dyn_cast_if_present<SIMDAttr>(value);
  if (!constant)
    return failure();
  printSIMDConstant(printer, constant, /*spaceBeforeElement=*/false);
  return success();
}

//===----------------------------------------------------------------------===//
// Splats
//===----------------------------------------------------------------------===//

/// The constant or argument that the splat of `arg` into `type` is, if any.
static TypedAttr foldSplat(TypedAttr arg, SIMDType type) {
  // A one-lane splat is its argument only when nothing changes type.
  std::optional<int64_t> count = type.getResolvedSize();
  // An unresolved count compares unequal to 1. The argument need not be a constant here: a
  // symbolic scalar of the same type is returned as it is.
  if (count == 1 && arg.getType() == type)
    return arg;
  // Looks through sugar first, so a constant wrapped in it still folds.
  auto constant = dyn_cast_if_present<SIMDAttr>(SugarAttr::strip(arg));
  std::optional<Shape> shape = getConstantShape(type);
  // Only a one-value constant is a scalar to repeat; the splat of a wider
  // one stays symbolic rather than dropping all but its first lane.
  if (!constant || !shape || shape->count == 0 ||
      constant.getValues().size() != 1)
    return {};
  const DTypeValue &element = constant.getValues().front();
  // Folding does not convert elements: a constant of another dtype is left unfolded.
  if (element.getDType() != shape->dtype)
    return {};
  // The shape bounds the allocation. Splatting the one-element constant 3 into four lanes gives
  // the constant 3, 3, 3, 3.
  llvm::SmallVector<DTypeValue> values(shape->count, element);
  return SIMDAttr::get(values, type);
}

LogicalResult
SIMDSplatAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                      TypedAttr arg, SIMDType type) {
  // Accepts a null argument and reports it like one that has no SIMD type.
  auto argType = dyn_cast_if_present<SIMDType>(arg ? arg.getType() : Type());
  if (!argType)
    return emitError() << "requires a SIMD-type operand";
  std::optional<BROXDType> argDType = argType.getResolvedDType();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  // A dtype that is still symbolic on either side passes, as a mismatch can be shown only between
  // two resolved ones.
  if (argDType && dtype && *argDType != *dtype)
    return emitError() << "mismatch between value type '"
                       << argDType->getAsString()
                       << "' and splat element type '" << dtype->getAsString()
                       << "'";
  return success();
}

// Returns a TypedAttr because the result need not be a splat: it may be the argument itself or a
// SIMDAttr. Callers must not cast it to SIMDSplatAttr without a test.
TypedAttr SIMDSplatAttr::get(MLIRContext *, TypedAttr arg, SIMDType type) {
  if (TypedAttr folded = foldSplat(arg, type))
    return folded;
  // Checked only in builds with assertions, so callers without a known valid pair should go
  // through getChecked or the overload without a context.
  assert(succeeded(verify(
             [&] { return emitError(UnknownLoc::get(type.getContext())); }, arg,
             type)) &&
         "an invalid SIMD splat");
  return getUniqued(arg, type);
}

/// Whether the splat of `arg` into `type` passes the verifier.
static bool isValidSplat(TypedAttr arg, SIMDType type) {
  // Applies the verifier's rules without an emitter; a change to verify has to be repeated here.
  auto argType = dyn_cast_if_present<SIMDType>(arg ? arg.getType() : Type());
  if (!argType)
    return false;
  std::optional<BROXDType> argDType = argType.getResolvedDType();
  std::optional<BROXDType> dtype = type.getResolvedDType();
  return !argDType || !dtype || *argDType == *dtype;
}

// Also the rebuild after a replacement: null when the new parts do not fit.
TypedAttr SIMDSplatAttr::get(TypedAttr arg, SIMDType type) {
  if (!isValidSplat(arg, type))
    return {};
  return get(type.getContext(), arg, type);
}

TypedAttr
SIMDSplatAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                          MLIRContext *context, TypedAttr arg, SIMDType type) {
  // Verification comes before get, whose folding reads the argument's type and so needs a non-null
  // argument.
  if (failed(verify(emitError, arg, type)))
    return {};
  return get(context, arg, type);
}

TypedAttr
SIMDSplatAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                          TypedAttr arg, SIMDType type) {
  return getChecked(emitError, type.getContext(), arg, type);
}

Attribute SIMDSplatAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  SIMDType simdType = parseTrailingType<SIMDType>(parser, type);
  if (!simdType)
    return {};
  // Read as a general Attribute and narrowed afterwards, which lets an attribute without a type be
  // reported with a message that names the parameter.
  Attribute value;
  if (parser.parseLess() || parser.parseAttribute(value))
    return {};
  auto arg = dyn_cast<TypedAttr>(value);
  if (!arg) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse BROX_SIMDSplatAttr parameter 'arg' which "
                     "is to be a `TypedAttr`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  // The parsed text may come back as a plain constant, since getChecked ends in the folding get.
  return getChecked([&] { return parser.emitError(loc); }, arg, simdType);
}

// Writes only the argument between the brackets; the splat's own type, which parse obtains through
// parseTrailingType, is not part of this body.
void SIMDSplatAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getArg());
  printer << '>';
}

} // namespace Q::BROX
