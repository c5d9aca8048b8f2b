//===- BROXTypesStruct.cpp - Struct and variant types of brox -------------===//
//
// Verification, resolution and target layout of `!brox.struct` and
// `!brox.variant`. Both lay their parts out by one rule: each part starts at
// the running offset rounded up to its ABI alignment and the offset advances
// by its allocation size. Every sum and rounding is checked; an overflow, a
// part without a layout or an alignment that is not yet a usable constant
// makes the answer unknown instead of wrong.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/CheckedArithmetic.h"
#include "llvm/Support/MathExtras.h"

using namespace Q::BROX;

namespace {
/// The largest minimum alignment a struct may ask for.
constexpr uint64_t kMaxStructAlignment = uint64_t(1) << 29;
} // namespace

// Adds align - 1 and clears the low bits: 13 at alignment 8 becomes 20, then 16. The mask works
// for powers of two only, so 0 and 6 give none, as does a value so close to 2^64 that the addition
// overflows.
std::optional<uint64_t> Q::BROX::checkedAlignTo(uint64_t value,
                                                uint64_t align) {
  if (align == 0 || !llvm::isPowerOf2_64(align))
    return std::nullopt;
  std::optional<uint64_t> bumped = llvm::checkedAddUnsigned(value, align - 1);
  if (!bumped)
    return std::nullopt;
  return *bumped & ~(align - 1);
}

/// Lays `types` out one after the other; fills `offsets` when given and
/// returns the end offset and the largest alignment, or none.
static std::optional<std::pair<uint64_t, uint64_t>>
layOut(llvm::ArrayRef<mlir::Type> types, Q::TargetInfoAttr target,
       llvm::SmallVectorImpl<uint64_t> *offsets) {
  // An empty list yields end 0 and alignment 1. A part of size 1 and alignment 1 followed by one
  // of size 8 and alignment 8 goes to offsets 0 and 8, and the result is end 16 with alignment 8.
  uint64_t offset = 0, maxAlign = 1;
  for (mlir::Type type : types) {
    std::optional<uint64_t> align =
        Q::DataLayoutInterface::getTypeABIAlign(target, type);
    std::optional<uint64_t> size =
        Q::DataLayoutInterface::getTypeAllocSize(target, type);
    if (!align || !size)
      return std::nullopt;
    // An alignment of 0 or one that is not a power of two is caught here too, through
    // checkedAlignTo.
    std::optional<uint64_t> start = checkedAlignTo(offset, *align);
    if (!start)
      return std::nullopt;
    // When a later part fails, the offsets pushed so far remain in the vector, so its content
    // counts only if the call returns a value.
    if (offsets)
      offsets->push_back(*start);
    std::optional<uint64_t> end = llvm::checkedAddUnsigned(*start, *size);
    if (!end)
      return std::nullopt;
    offset = *end;
    maxAlign = std::max(maxAlign, *align);
  }
  // The end is not padded to the alignment; getTypeSize adds that tail padding.
  return std::make_pair(offset, maxAlign);
}

//===----------------------------------------------------------------------===//
// StructType
//===----------------------------------------------------------------------===//

mlir::LogicalResult
StructType::verify(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                   mlir::TypedAttr elementTypesVariadic,
                   mlir::TypedAttr isMemoryOnly, mlir::TypedAttr minAlignment,
                   bool isParamPack) {
  // Null parameters are refused first because the checks below ask each attribute for its type.
  if (!elementTypesVariadic || !isMemoryOnly || !minAlignment)
    return emitError() << "struct type requires elements, a memory-only flag "
                          "and an alignment";
  if (!isMemoryOnly.getType().isInteger(1))
    return emitError() << "isMemoryOnly must be i1-typed, but got "
                       << printedText(isMemoryOnly.getType());
  // Sugar is stripped before the type is tested, so a sugared alignment is judged by the value
  // beneath it, while the message shows the type as it was given.
  if (!llvm::isa<mlir::IndexType>(SugarAttr::strip(minAlignment).getType()))
    return emitError() << "alignment must have index type, but got "
                       << printedText(minAlignment.getType());
  // A pack needs the constant false here. A flag that is still a parameter is refused as well,
  // since it could later turn out true.
  if (isParamPack) {
    auto flag = llvm::dyn_cast<mlir::IntegerAttr>(isMemoryOnly);
    if (!flag || !flag.getValue().isZero())
      return emitError() << "packs must not be memory-only";
  }
  // The elements need not be a known list: a parameter of list type passes, and so does a value
  // whose type is the type of types. The readers below therefore test for a concrete list before
  // using it.
  mlir::Type listType = elementTypesVariadic.getType();
  if (!llvm::isa<ParamListType, TypeType>(listType))
    return emitError()
           << "expected an operand of variadic or type type, but got "
           << printedText(listType);
  return mlir::success();
}

/// The list type of type values that canonical lists have.
static ParamListType getTypeListType(mlir::MLIRContext *context) {
  return ParamListType::get(context, TypeType::get(context));
}

// Each type is stored as both the type value and the MLIR type. That is the form normalizeElements
// leaves alone, so lists built here need no further rewriting.
ParamListAttr
StructType::convertTypesToVariadicAttr(mlir::MLIRContext *context,
                                       llvm::ArrayRef<mlir::Type> types) {
  mlir::Type typeType = TypeType::get(context);
  llvm::SmallVector<mlir::TypedAttr> values;
  values.reserve(types.size());
  for (mlir::Type type : types)
    values.push_back(TypeParamAttr::get(context, type, type, typeType));
  return ParamListAttr::get(context, values, getTypeListType(context));
}

/// `list` with every element that is a type constant reduced to its MLIR
/// type; the list itself when none needs it.
static ParamListAttr normalizeElements(ParamListAttr list) {
  mlir::MLIRContext *context = list.getContext();
  mlir::Type typeType = TypeType::get(context);
  // Copy only once the first element actually changes.
  llvm::SmallVector<mlir::TypedAttr> values;
  llvm::ArrayRef<mlir::TypedAttr> original = list.getValues();
  for (auto [position, value] : llvm::enumerate(original)) {
    mlir::TypedAttr normal = value;
    // An element is its MLIR type, which is all the text shows and all the
    // layout reads: a source-level type value (a field of type `T` once `T`
    // is bound to a struct) is dropped, so that the struct is the same type
    // however its element was reached.
    if (auto type = llvm::dyn_cast<TypeParamAttr>(value);
        type && (type.getType() != typeType ||
                 type.getTypeValue() != type.getMlirType()))
      normal = TypeParamAttr::get(context, type.getMlirType(),
                                  type.getMlirType(), typeType);
    // For [A, B, C] where B is the first to change, position 1 copies A before B is pushed, so the
    // copy stays aligned with the original. After that, unchanged elements are pushed as well.
    if (normal != value && values.empty()) {
      values.reserve(original.size());
      values.append(original.begin(), original.begin() + position);
    }
    // The second condition matters when the changed element is the first one: nothing has been
    // copied yet, so the vector is still empty.
    if (!values.empty() || normal != value)
      values.push_back(normal);
  }
  // An empty vector means that no element changed, which includes the empty list. Returning the
  // same attribute avoids building an equal one.
  if (values.empty())
    return list;
  return ParamListAttr::get(context, values, list.getType());
}

// Null and lists that are still parameters come back as they are. Long lists go through a memo
// held by the dialect, while short ones are normalized directly.
mlir::TypedAttr
StructType::normalizeVariadicForUniquing(mlir::TypedAttr elements) {
  auto list = llvm::dyn_cast_if_present<ParamListAttr>(elements);
  if (!list)
    return elements;
  if (list.getValues().size() < kSharedAnswerListLength)
    return normalizeElements(list);
  // Every instance that names the struct of a long pack (a tuple of
  // thousands of values) substitutes the same list into it again.
  SharedValueMemo<mlir::Attribute> &memo =
      static_cast<BROXDialect &>(list.getDialect()).getNormalizedElementLists();
  // A hit skips the walk over the elements. The memo holds plain attributes, hence the cast back
  // to a list.
  if (std::optional<mlir::Attribute> known = memo.lookup(list))
    return llvm::cast<ParamListAttr>(*known);
  ParamListAttr normal = normalizeElements(list);
  memo.remember(list, normal);
  // The normal form needs nothing more, and is met as often.
  if (normal != list)
    memo.remember(normal, normal);
  return normal;
}

// Works in place on the caller's parameters and fills in missing ones, memory-only false and
// alignment 1, before verify would refuse them as null. The elements of a pack are left exactly as
// given.
void StructType::normalizeParams(mlir::MLIRContext *context,
                                 mlir::TypedAttr &elements,
                                 mlir::TypedAttr &isMemoryOnly,
                                 mlir::TypedAttr &minAlignment,
                                 bool isParamPack) {
  if (!isMemoryOnly)
    isMemoryOnly = mlir::BoolAttr::get(context, false);
  if (!minAlignment)
    minAlignment = mlir::IntegerAttr::get(mlir::IndexType::get(context), 1);
  if (!isParamPack)
    elements = normalizeVariadicForUniquing(elements);
}

ParamListAttr StructType::getVariadicIfResolved() const {
  return llvm::dyn_cast<ParamListAttr>(getElementTypesVariadic());
}

// Succeeds only when each element is a type constant, which is what a layout needs. One element
// that is still a parameter makes the whole answer none, while an empty list gives an empty
// vector.
std::optional<llvm::SmallVector<mlir::Type>> StructType::resolveTypes() const {
  ParamListAttr list = getVariadicIfResolved();
  if (!list)
    return std::nullopt;
  llvm::SmallVector<mlir::Type> types;
  types.reserve(list.getValues().size());
  for (mlir::TypedAttr value : list.getValues()) {
    auto type = llvm::dyn_cast<TypeParamAttr>(value);
    if (!type)
      return std::nullopt;
    types.push_back(type.getMlirType());
  }
  return types;
}

// Unlike resolveTypes, this accepts elements that are still parameters: ParamType::get turns each
// value into a type that can stand for it. None means that the list itself is not known.
std::optional<llvm::SmallVector<mlir::Type>>
StructType::getElementTypes() const {
  ParamListAttr list = getVariadicIfResolved();
  if (!list)
    return std::nullopt;
  llvm::SmallVector<mlir::Type> types;
  types.reserve(list.getValues().size());
  for (mlir::TypedAttr value : list.getValues())
    types.push_back(ParamType::get(value));
  return types;
}

std::optional<size_t> StructType::getNumElements() const {
  if (ParamListAttr list = getVariadicIfResolved())
    return list.getValues().size();
  return std::nullopt;
}

/// Whether `flag` is the constant false.
static bool isConstantFalse(mlir::TypedAttr flag) {
  // A flag that is not an integer constant answers false here, meaning that it is not known to be
  // false.
  auto constant = llvm::dyn_cast<mlir::IntegerAttr>(flag);
  return constant && constant.getValue().isZero();
}

// True for whatever is not the constant false, so a flag that still depends on a parameter counts
// as memory-only until it is resolved.
bool StructType::isDefinitelyMemoryOnly() const {
  return !isConstantFalse(getIsMemoryOnly());
}

bool StructType::isNoneOrEmpty(mlir::Type type) {
  if (llvm::isa<NoneType>(type))
    return true;
  auto structType = llvm::dyn_cast<StructType>(type);
  if (!structType)
    return false;
  // An unresolved list is not taken for empty, and an empty struct qualifies only if its
  // memory-only flag is the constant false.
  ParamListAttr list = structType.getVariadicIfResolved();
  return list && list.getValues().empty() &&
         isConstantFalse(structType.getIsMemoryOnly());
}

/// The minimum alignment when it is a usable constant: a power of two no
/// larger than the maximum.
static std::optional<uint64_t> getConstantMinAlignment(StructType type) {
  auto align = llvm::dyn_cast<mlir::IntegerAttr>(
      SugarAttr::strip(type.getMinAlignment()));
  if (!align)
    return std::nullopt;
  const llvm::APInt &value = align.getValue();
  // Both tests guard the conversion below: getZExtValue requires a value of at most 64 active
  // bits, and a negative number would come out as a huge positive one.
  if (value.isNegative() || value.getActiveBits() > 64)
    return std::nullopt;
  uint64_t n = value.getZExtValue();
  // Zero fails the power-of-two test. 2^29 is the last value accepted; 2^30 gives none.
  if (!llvm::isPowerOf2_64(n) || n > kMaxStructAlignment)
    return std::nullopt;
  return n;
}

std::optional<llvm::SmallVector<uint64_t>>
StructType::getFieldOffsets(Q::TargetInfoAttr target) const {
  std::optional<llvm::SmallVector<mlir::Type>> types = resolveTypes();
  if (!types)
    return std::nullopt;
  llvm::SmallVector<uint64_t> offsets;
  offsets.reserve(types->size());
  // On failure the partly filled vector is dropped, so a caller sees either one offset for each
  // element or none at all. For an empty struct the vector is empty but present.
  if (!layOut(*types, target, &offsets))
    return std::nullopt;
  return offsets;
}

std::optional<uint64_t>
StructType::getTypeSize(Q::TargetInfoAttr target) const {
  std::optional<llvm::SmallVector<mlir::Type>> types = resolveTypes();
  if (!types)
    return std::nullopt;
  // An unusable minimum alignment makes the whole layout unknown, so that
  // size and alignment never disagree about what they describe.
  if (!getConstantMinAlignment(*this))
    return std::nullopt;
  auto layout = layOut(*types, target, nullptr);
  if (!layout)
    return std::nullopt;
  // The tail padding keeps consecutive values of this struct aligned for their parts: an end of 9
  // with a largest part alignment of 8 gives a size of 16.
  return checkedAlignTo(layout->first, layout->second);
}

std::optional<uint64_t>
StructType::getTypeAlign(Q::TargetInfoAttr target) const {
  std::optional<llvm::SmallVector<mlir::Type>> types = resolveTypes();
  if (!types)
    return std::nullopt;
  std::optional<uint64_t> minAlign = getConstantMinAlignment(*this);
  if (!minAlign)
    return std::nullopt;
  auto layout = layOut(*types, target, nullptr);
  if (!layout)
    return std::nullopt;
  // The requested minimum can raise the alignment but not lower it: parts needing 8 with a minimum
  // of 64 give 64, and with a minimum of 1 they give 8.
  return std::max(layout->second, *minAlign);
}

// Serves as a check, not a rewrite: every path returns none, and problems are reported through the
// context. Outside materialization the alignment may still be a parameter, so nothing is tested
// then.
std::optional<mlir::Type>
StructType::evaluateWithContext(ParameterEvaluationContext &context) const {
  if (!context.isMaterializationContext())
    return std::nullopt;
  auto align = llvm::dyn_cast<mlir::IntegerAttr>(getMinAlignment());
  if (!align) {
    context.emitMaterializationError(
        "alignment did not fold to a concrete integer by materialization");
    return std::nullopt;
  }
  const llvm::APInt &value = align.getValue();
  llvm::SmallString<24> text;
  value.toStringSigned(text);
  // The sign test is needed beside the power-of-two test because the smallest signed number has a
  // single bit set and would pass as a power of two. Values such as 0, 6 and -8 go to the error
  // below.
  if (value.isStrictlyPositive() && value.isPowerOf2()) {
    // The limit has its own message: 2^30 is a valid power of two, just too large.
    if (value.ugt(kMaxStructAlignment))
      context.emitMaterializationError(
          "struct alignment exceeds maximum alignment (2^29), got " +
          llvm::Twine(text));
  } else {
    context.emitMaterializationError(
        "struct alignment must be a positive power of 2, got " +
        llvm::Twine(text));
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// VariantType
//===----------------------------------------------------------------------===//

mlir::TypedAttr VariantType::normalizeAlternatives(mlir::TypedAttr variadic) {
  // Rebuilds each alternative in the form convertTypesToVariadicAttr produces, parameters
  // included, and gives the list the canonical list type. Equal alternatives thus give equal
  // attributes. Null or an unresolved list is returned unchanged.
  auto list = llvm::dyn_cast_if_present<ParamListAttr>(variadic);
  if (!list)
    return variadic;
  mlir::MLIRContext *context = list.getContext();
  mlir::Type typeType = TypeType::get(context);
  llvm::SmallVector<mlir::TypedAttr> values;
  values.reserve(list.getValues().size());
  for (mlir::TypedAttr value : list.getValues()) {
    mlir::Type type = ParamType::get(value);
    values.push_back(TypeParamAttr::get(context, type, type, typeType));
  }
  return ParamListAttr::get(context, values, getTypeListType(context));
}

/// The alternatives of a variant that callers promised is concrete.
static ParamListAttr requireConcrete(VariantType type) {
  // The accessors built on this end the process when the list is still a parameter. Code that
  // cannot promise a concrete variant has to use the IfConcrete methods, which answer with null or
  // none.
  ParamListAttr list = type.getVariadicIfConcrete();
  if (!list)
    llvm::report_fatal_error("alternatives asked of a non-concrete variant");
  return list;
}

llvm::SmallVector<mlir::Type> VariantType::getTypes() const {
  ParamListAttr list = requireConcrete(*this);
  llvm::SmallVector<mlir::Type> types;
  types.reserve(list.getValues().size());
  for (mlir::TypedAttr value : list.getValues())
    types.push_back(ParamType::get(value));
  return types;
}

unsigned VariantType::getNumTypes() const {
  return requireConcrete(*this).getValues().size();
}

mlir::Type VariantType::getType(unsigned index) const {
  llvm::ArrayRef<mlir::TypedAttr> values = requireConcrete(*this).getValues();
  // The bound is checked in every build, and an index equal to the number of alternatives already
  // ends the process.
  if (index >= values.size())
    llvm::report_fatal_error("variant alternative index out of range");
  return ParamType::get(values[index]);
}

ParamListAttr VariantType::getVariadicIfConcrete() const {
  return llvm::dyn_cast<ParamListAttr>(getVariadic());
}

std::optional<unsigned> VariantType::getNumTypesIfConcrete() const {
  if (ParamListAttr list = getVariadicIfConcrete())
    return list.getValues().size();
  return std::nullopt;
}

unsigned VariantType::getDiscrSizeInBits(uint64_t numTypes) {
  // Handles zero and one alternative apart, since the logarithm below is undefined for 0; even
  // then the discriminator takes one byte.
  if (numTypes <= 1)
    return 8;
  // Counts the bits of the largest index, numTypes - 1. 256 alternatives need 8 bits and stay at
  // 8, 257 need 9 bits, hence 2 bytes and 16 bits. 65537 need 17 bits, hence 3 bytes, which round
  // up to 4 and give 32.
  unsigned bits = llvm::Log2_64(numTypes - 1) + 1;
  unsigned bytes = llvm::divideCeil(bits, 8);
  return 8 * unsigned(llvm::PowerOf2Ceil(bytes));
}

/// The alternative types of a concrete variant, or none.
static std::optional<llvm::SmallVector<mlir::Type>>
getAlternatives(VariantType type) {
  // Gives the same types as getTypes, but an unresolved variant leads to none instead of ending
  // the process, as the layout queries below require.
  ParamListAttr list = type.getVariadicIfConcrete();
  if (!list)
    return std::nullopt;
  llvm::SmallVector<mlir::Type> types;
  types.reserve(list.getValues().size());
  for (mlir::TypedAttr value : list.getValues())
    types.push_back(ParamType::get(value));
  return types;
}

/// The largest of `query` over `types`, at least `floor`; unknown when
/// any answer is.
static std::optional<uint64_t>
maxOverTypes(llvm::ArrayRef<mlir::Type> types, uint64_t floor,
             llvm::function_ref<std::optional<uint64_t>(mlir::Type)> query) {
  // The floor is also the answer for an empty list: 0 for sizes and 1 for alignments in the calls
  // below.
  uint64_t result = floor;
  for (mlir::Type type : types) {
    std::optional<uint64_t> value = query(type);
    // One unknown answer spoils the maximum, because the missing value might have been the
    // largest.
    if (!value)
      return std::nullopt;
    result = std::max(result, *value);
  }
  return result;
}

// The alternatives share the same storage, so it must hold the largest of them, not their sum.
// Allocation sizes of 4, 12 and 8 give 12.
std::optional<uint64_t>
VariantType::getContentSize(Q::TargetInfoAttr target) const {
  std::optional<llvm::SmallVector<mlir::Type>> types = getAlternatives(*this);
  if (!types)
    return std::nullopt;
  return maxOverTypes(*types, 0, [&](mlir::Type type) {
    return Q::DataLayoutInterface::getTypeAllocSize(target, type);
  });
}

std::optional<uint64_t>
VariantType::getTypeAlign(Q::TargetInfoAttr target) const {
  std::optional<llvm::SmallVector<mlir::Type>> types = getAlternatives(*this);
  if (!types)
    return std::nullopt;
  // The discriminator width is computed before the discriminator joins the list; counting it as an
  // alternative could widen it, for example at 256 alternatives.
  mlir::Type discr =
      mlir::IntegerType::get(getContext(), getDiscrSizeInBits(types->size()));
  // Added as one more type, the discriminator takes part in the maximum, so the variant is aligned
  // for it even if the alternatives ask for less.
  types->push_back(discr);
  return maxOverTypes(*types, 1, [&](mlir::Type type) {
    return Q::DataLayoutInterface::getTypeABIAlign(target, type);
  });
}

std::optional<uint64_t>
VariantType::getDiscrOffset(Q::TargetInfoAttr target) const {
  std::optional<unsigned> numTypes = getNumTypesIfConcrete();
  std::optional<uint64_t> content = getContentSize(target);
  if (!numTypes || !content)
    return std::nullopt;
  mlir::Type discr =
      mlir::IntegerType::get(getContext(), getDiscrSizeInBits(*numTypes));
  std::optional<uint64_t> discrAlign =
      Q::DataLayoutInterface::getTypeABIAlign(target, discr);
  if (!discrAlign)
    return std::nullopt;
  // The discriminator follows the shared storage at its own alignment. Content of 13 bytes with a
  // 2-byte aligned discriminator puts it at offset 14.
  return checkedAlignTo(*content, *discrAlign);
}

std::optional<uint64_t>
VariantType::getTypeSize(Q::TargetInfoAttr target) const {
  std::optional<uint64_t> offset = getDiscrOffset(target);
  std::optional<uint64_t> align = getTypeAlign(target);
  if (!offset || !align)
    return std::nullopt;
  // The count can be dereferenced here because getDiscrOffset has already answered none for a
  // variant that is not concrete.
  std::optional<uint64_t> end = llvm::checkedAddUnsigned(
      *offset, uint64_t(getDiscrSizeInBits(*getNumTypesIfConcrete()) / 8));
  if (!end)
    return std::nullopt;
  // Content of 12 bytes and a one-byte discriminator at offset 12 end at 13; with an alignment of
  // 8 the size becomes 16.
  return checkedAlignTo(*end, *align);
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

/// The types a concrete list stands for, one per element.
static llvm::SmallVector<mlir::Type> getListedTypes(ParamListAttr list) {
  llvm::SmallVector<mlir::Type> types;
  types.reserve(list.getValues().size());
  for (mlir::TypedAttr value : list.getValues())
    types.push_back(ParamType::get(value));
  return types;
}

mlir::Type StructType::parse(mlir::AsmParser &parser) {
  mlir::MLIRContext *context = parser.getContext();
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  mlir::TypedAttr elements;
  // Parentheses hold a plain list of types, and `()` is the empty struct. Anything else is one
  // value for the whole list, such as a parameter reference.
  if (succeeded(parser.parseOptionalLParen())) {
    llvm::SmallVector<mlir::Type> types;
    if (failed(parser.parseOptionalRParen())) {
      if (parseParamTypes(parser, types) || parser.parseRParen())
        return {};
    }
    elements = StructType::convertTypesToVariadicAttr(context, types);
  } else {
    // A list value without a leading colon is read as a list of types. A colon introduces an
    // explicit type that replaces this expectation, which must be settled before the value is
    // parsed.
    mlir::Type expected = getTypeListType(context);
    if (succeeded(parser.parseOptionalColon()) &&
        parseBROXType(parser, expected))
      return {};
    if (parseParamValue(parser, elements, expected))
      return {};
  }
  mlir::TypedAttr isMemoryOnly;
  if (parseIsMemoryOnly(parser, isMemoryOnly))
    return {};
  // The trailing parts have a fixed order: memory-only flag, isParamPack, then align. print has to
  // write them in the same order.
  bool isParamPack = succeeded(parser.parseOptionalKeyword("isParamPack"));
  // Alignment 1 is the default that print omits.
  mlir::TypedAttr minAlignment =
      mlir::IntegerAttr::get(mlir::IndexType::get(context), 1);
  if (succeeded(parser.parseOptionalKeyword("align"))) {
    if (parser.parseLParen() || parseIndexParamValue(parser, minAlignment) ||
        parser.parseRParen())
      return {};
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, context, elements,
                    isMemoryOnly, minAlignment, isParamPack);
}

void StructType::print(mlir::AsmPrinter &printer) const {
  mlir::TypedAttr elements = getElementTypesVariadic();
  mlir::Type listType = getTypeListType(getContext());
  printer << "<";
  ParamListAttr list = getVariadicIfResolved();
  // The parenthesized form does not show the type of the list, so it is kept for lists whose
  // elements have the plain type of types, the type parse gives such a list.
  if (list && llvm::cast<ParamListType>(list.getType()).getElementType() ==
                  TypeType::get(getContext())) {
    printer << "(";
    printParamTypes(printer, getListedTypes(list));
    printer << ")";
  } else if (!list && elements.getType() == listType) {
    // An unresolved list of the expected type needs no annotation, since parse assumes that type
    // when no colon is present.
    printParamValue(printer, elements, listType);
  } else {
    // The rest, a known list of another element type or a value of another type, carries its type
    // in the text; without it, parse would assume a list of types.
    printColonTypeParamValue(printer, elements);
  }
  printIsMemoryOnly(printer, getIsMemoryOnly());
  if (getIsParamPack())
    printer << " isParamPack";
  auto align = llvm::dyn_cast<mlir::IntegerAttr>(getMinAlignment());
  // Only a plain index constant 1 is left out. An alignment that is still an expression is printed
  // even if it may later fold to 1.
  if (!align || !align.getType().isIndex() || align.getValue() != 1) {
    printer << " align(";
    printIndexParamValue(printer, getMinAlignment());
    printer << ")";
  }
  printer << ">";
}

mlir::Type VariantType::parse(mlir::AsmParser &parser) {
  mlir::MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  mlir::TypedAttr variadic;
  // Square brackets mark one value for the whole list, so that a parameter naming the list is not
  // mistaken for a variant with that parameter as its single alternative.
  if (succeeded(parser.parseOptionalLSquare())) {
    if (parseParamValue(parser, variadic, getTypeListType(context)) ||
        parser.parseRSquare())
      return {};
  } else {
    llvm::SmallVector<mlir::Type> types;
    if (parseParamTypes(parser, types))
      return {};
    variadic = StructType::convertTypesToVariadicAttr(context, types);
  }
  if (parser.parseGreater())
    return {};
  return get(context, variadic);
}

void VariantType::print(mlir::AsmPrinter &printer) const {
  printer << "<";
  ParamListAttr list = getVariadicIfConcrete();
  // An empty list takes the bracket form too, as the bare form would leave nothing between the
  // angle brackets.
  if (list && !list.getValues().empty()) {
    printParamTypes(printer, getListedTypes(list));
  } else {
    printer << "[";
    printParamValue(printer, getVariadic());
    printer << "]";
  }
  printer << ">";
}

//===----------------------------------------------------------------------===//
// StructInstanceType
//===----------------------------------------------------------------------===//

mlir::LogicalResult StructInstanceType::verify(
    llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
    mlir::StringAttr name, llvm::ArrayRef<mlir::StringAttr> paramNames,
    llvm::ArrayRef<mlir::TypedAttr> paramValues,
    llvm::ArrayRef<StructDefFieldAttr> fields, mlir::TypedAttr isMemoryOnly) {
  // Names and values are matched by position, so lists of different lengths would leave a
  // parameter without its counterpart.
  if (paramNames.size() != paramValues.size())
    return emitError()
           << "parameter name and parameter value length mismatch. Expected "
           << paramNames.size() << ", got " << paramValues.size();
  // The null test comes first here and again inside the message, where a missing flag is reported
  // as "nothing" instead of being asked for its type.
  if (!isMemoryOnly || !isMemoryOnly.getType().isInteger(1))
    return emitError() << "isMemoryOnly must be i1-typed, but got "
                       << (isMemoryOnly ? printedText(isMemoryOnly.getType())
                                        : std::string("nothing"));
  return mlir::success();
}

mlir::Type StructInstanceType::parse(mlir::AsmParser &parser) {
  mlir::MLIRContext *context = parser.getContext();
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  mlir::StringAttr name;
  mlir::OptionalParseResult parsedName =
      parser.parseOptionalAttribute(name, mlir::Type());
  // No result means that no attribute starts here and nothing has been reported yet, so the error
  // is emitted by hand. A failed result, tested next, has already reported its own.
  if (!parsedName.has_value()) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse BROX_StructInstanceType parameter "
                     "'name' which is to be a `StringAttr`");
    return {};
  }
  if (failed(*parsedName))
    return {};
  llvm::SmallVector<mlir::StringAttr> paramNames;
  // The bracketed names and the parenthesized fields are both optional and leave their vectors
  // empty when absent. A name list without matching values is not caught here but by verify,
  // through getChecked below.
  if (succeeded(parser.parseOptionalLSquare())) {
    if (parseParamNames(parser, paramNames) || parser.parseRSquare())
      return {};
  }
  llvm::SmallVector<mlir::TypedAttr> paramValues;
  if (parseParameterValues(parser, paramValues))
    return {};
  llvm::SmallVector<StructDefFieldAttr> fields;
  if (succeeded(parser.parseOptionalLParen())) {
    if (parseStructDefFields(parser, fields) || parser.parseRParen())
      return {};
  }
  mlir::TypedAttr isMemoryOnly;
  if (parseIsMemoryOnly(parser, isMemoryOnly) || parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, context, name,
                    llvm::ArrayRef<mlir::StringAttr>(paramNames),
                    llvm::ArrayRef<mlir::TypedAttr>(paramValues),
                    llvm::ArrayRef<StructDefFieldAttr>(fields), isMemoryOnly);
}

void StructInstanceType::print(mlir::AsmPrinter &printer) const {
  printer << "<";
  printer.printAttribute(getName());
  // Empty names and fields lose their brackets as well, matching the optional groups in parse. The
  // sequence of name, parameter names, values, fields and flag must stay the one parse expects.
  if (!getParamNames().empty()) {
    printer << "[";
    printParamNames(printer, getParamNames(), /*meta=*/false);
    printer << "]";
  }
  printParameterValues(printer, getParamValues());
  if (!getFields().empty()) {
    printer << "(";
    printStructDefFields(printer, getFields());
    printer << ")";
  }
  printIsMemoryOnly(printer, getIsMemoryOnly());
  printer << ">";
}
