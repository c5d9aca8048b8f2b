//===- POPConversionOps.cpp - Conversions and aggregates of pop -----------===//
//
// The hand-written parts of the conversion, pointer, aggregate and string
// operations: the type tests of their constraints, their cast rules and
// inference, the text of the array operations and their verifiers. The
// folds of the builtin bridges and dtype codes live in
// POPOpsFoldersBridges.cpp.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPConversionSyntax.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/BuiltinTypes.h"

using namespace mlir;

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// Type tests and builders
//===----------------------------------------------------------------------===//

bool isSIMDBitcastableType(Type type) {
  // Only the dtype decides, never the element count. A SIMD type whose dtype is still a parameter
  // is accepted, because the real dtype can only be judged once it is substituted. Anything but a
  // SIMD type is refused.
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return false;
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  return !dtype || dtype->isBool() || dtype->isIndex() || dtype->isUIndex() ||
         dtype->getCode() >= 64;
}

namespace {

/// The one-element SIMD type that `type` points to, or null.
SIMDType getScalarPointee(Type type) {
  auto pointer = dyn_cast<PointerType>(type);
  if (!pointer)
    return {};
  auto simd = dyn_cast<SIMDType>(pointer.getElementType());
  // Comparing an optional with 1 also rejects an unresolved size, since an empty optional equals
  // no value. Callers may therefore rely on a non-null result having exactly one element, though
  // its dtype can still be unresolved.
  if (!simd || simd.getResolvedSize() != 1)
    return {};
  return simd;
}

} // namespace

// An unresolved dtype answers false here, because an empty optional never equals SI8.
// `isUIntScalarPointerType` makes the opposite choice and accepts it.
bool isBytePointerType(Type type) {
  SIMDType scalar = getScalarPointee(type);
  return scalar && scalar.getResolvedDType() == BROXDType(DType::SI8);
}

bool isUIntScalarPointerType(Type type) {
  SIMDType scalar = getScalarPointee(type);
  if (!scalar)
    return false;
  // The pointee must have a known size of one, but its dtype may still be a parameter; such a
  // pointer is let through rather than refused early.
  std::optional<BROXDType> dtype = scalar.getResolvedDType();
  return !dtype || dtype->isUnsignedInt() || dtype->isUIndex();
}

// Gives null unless `type` is a pointer to an array, so callers must test the result.
Type getPointerToArrayElementType(Type type) {
  auto pointer = dyn_cast<PointerType>(type);
  if (!pointer)
    return {};
  auto array = dyn_cast_if_present<ArrayType>(pointer.getElementType());
  if (!array)
    return {};
  // The address space is carried over from the array pointer, while any non-null marking is
  // dropped. Code that compares types with this result must expect the nullable form.
  return PointerType::get(array.getElementType(), pointer.getAddressSpace(),
                          /*isNonNull=*/false);
}

// Builds a pointer to one SI8 element in address space 0, which is the shape `isBytePointerType`
// recognises. The two must change together.
PointerType getBytePointerType(MLIRContext *context) {
  Type byte = SIMDType::get(1, DTypeConstantAttr::get(context, DType::SI8));
  return PointerType::get(byte, 0u);
}

// Falls back to 64 both when no target is attached and when the target does not settle its index
// width. The folds use `getIndexWidth` instead, which reports an unknown width, so they decline
// where a verifier goes on with 64.
unsigned getIndexBitWidthOrDefault(Operation *op) {
  if (TargetInfoAttr target = lookupTargetInfo(op))
    if (std::optional<unsigned> width = target.resolveIndexBitWidth())
      return *width;
  return 64;
}

//===----------------------------------------------------------------------===//
// Value casts and bit casts
//===----------------------------------------------------------------------===//

bool CastOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  assert(inputs.size() == 1 && outputs.size() == 1 &&
         "pop.cast has one operand and one result");
  // Only the element counts are judged. If either side is not a SIMD type the answer is true, so
  // this test alone does not establish that both are SIMD types.
  auto input = dyn_cast<SIMDType>(inputs.front());
  auto output = dyn_cast<SIMDType>(outputs.front());
  // Counts compare as uniqued values: an expression is not evaluated.
  return !input || !output || input.getSize() == output.getSize();
}

// Checks that both sides have the same total number of bits, not the same count. Eight bools match
// one 8-bit integer, as 8 * 1 equals 1 * 8.
LogicalResult BitcastOp::verify() {
  SIMDType input = getInput().getType();
  SIMDType output = getOutput().getType();
  // An index is as wide as the target says. One index matches two 32-bit elements where the width
  // is 64, but not where it is 32. Such a cast verifies and still does not fold, because `reshape`
  // never regroups index-like elements.
  unsigned indexWidth = getIndexBitWidthOrDefault(*this);
  auto bitSize = [&](SIMDType type) -> std::optional<int64_t> {
    std::optional<BROXDType> dtype = type.getResolvedDType();
    std::optional<int64_t> count = type.getResolvedSize();
    // Without both a dtype and a count there is no size to compare, and the verifier then accepts
    // the operation.
    if (!dtype || !count)
      return std::nullopt;
    int64_t width = dtype->isBool()        ? 1
                    : dtype->isIndexLike() ? indexWidth
                                           : dtype->getWidthInBits();
    return *count * width;
  };
  std::optional<int64_t> inputBits = bitSize(input);
  std::optional<int64_t> outputBits = bitSize(output);
  if (!inputBits || !outputBits || *inputBits == *outputBits)
    return success();
  return emitOpError("input type ")
         << input << " and result type " << output << " are cast incompatible";
}

//===----------------------------------------------------------------------===//
// Builtin-type bridges
//===----------------------------------------------------------------------===//

LogicalResult CastToBuiltinOp::verify() {
  // The lambda lets the shared check report its errors on this operation.
  return verifyConversionCast(
      [this](const Twine &text) { return emitOpError(text); },
      getInput().getType(), getResult().getType(), /*toBuiltin=*/true);
}

LogicalResult CastFromBuiltinOp::verify() {
  // The `pop` side goes first and the builtin side second, as in the verifier above; here that
  // means result before operand. Only `toBuiltin` tells the helper which way the conversion runs,
  // so swapping the types without the flag would check the wrong pairing.
  return verifyConversionCast(
      [this](const Twine &text) { return emitOpError(text); },
      getOutput().getType(), getInput().getType(), /*toBuiltin=*/false);
}

namespace {

/// The one result type an operation always has, whatever its operands.
LogicalResult inferFixed(Type type, SmallVectorImpl<Type> &inferred) {
  inferred.push_back(type);
  return success();
}

} // namespace

//===----------------------------------------------------------------------===//
// Pointer casts and pointer-to-index
//===----------------------------------------------------------------------===//

namespace {

// A parameter type counts as a pointer, since what it stands for is not known yet.
bool isPointerLike(Type type) {
  return isa<ParamType, PointerType>(type) ||
         FuncTypeGeneratorType::classof(type);
}

} // namespace

bool PointerBitcastOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  // A wrong number of types gives false here, whereas the value cast and the pointer-to-index cast
  // assert on it.
  return inputs.size() == 1 && outputs.size() == 1 &&
         isPointerLike(inputs.front()) && isPointerLike(outputs.front());
}

bool PointerToIndexOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  assert(inputs.size() == 1 && outputs.size() == 1 &&
         "pop.pointer_to_index has one operand and one result");
  // Stricter than the pointer bitcast: a parameter type or a function type generator is not
  // accepted as the source, and the result must be the builtin index type.
  return isa<PointerType>(inputs.front()) && isa<IndexType>(outputs.front());
}

//===----------------------------------------------------------------------===//
// String constant access
//===----------------------------------------------------------------------===//

LogicalResult StringAddressOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferred) {
  // Operands, attributes and regions play no part: the result is the same byte pointer for every
  // string.
  return inferFixed(getBytePointerType(context), inferred);
}

//===----------------------------------------------------------------------===//
// Array values: text
//===----------------------------------------------------------------------===//

namespace {

/// `[elements] attr-dict : type` of the array constructors; `knownSize`
/// asks for an array whose size is a constant.
ParseResult parseArrayConstructor(OpAsmParser &parser, OperationState &result,
                                  bool knownSize) {
  // This is the location of the operation's name, so a bad type is reported there and not where
  // the type is written.
  SMLoc nameLoc = parser.getNameLoc();
  // Operands stay unresolved until the trailing type has been read, because their type comes from
  // it.
  SmallVector<OpAsmParser::UnresolvedOperand> elements;
  Type type;
  // The brackets are required but may be empty: the element type comes from the array type, so
  // nothing has to be deduced from the operands.
  if (parser.parseOperandList(elements, OpAsmParser::Delimiter::Square) ||
      parser.parseOptionalAttrDict(result.attributes) ||
      parser.parseColonType(type))
    return failure();
  auto array = dyn_cast<ArrayType>(type);
  // `pop` arrays may have a parametric size. The constructor that lists every element cannot allow
  // that, since its verifier compares the size with the operand count.
  if (!array || (knownSize && !array.getResolvedSize()))
    return parser.emitError(nameLoc)
           << "'result' must be "
           << (knownSize ? "array with known size" : "parameterized array type")
           << ", but got " << type;
  result.addTypes(array);
  // Every operand is resolved with the one element type, so a value defined with another type
  // already fails during parsing.
  return parser.resolveOperands(elements, array.getElementType(),
                                result.operands);
}

// Must mirror `parseArrayConstructor` token for token. Operand types are not printed; that loses
// nothing, because `verifyElementTypes` holds them all equal to the array's element type.
void printArrayConstructor(OpAsmPrinter &printer, Operation *op) {
  printer << " [";
  printer.printOperands(op->getOperands());
  printer << "]";
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : ";
  printer.printType(op->getResult(0).getType());
}

/// A type that must satisfy `accepts`, else the error names `what` and
/// `description`.
ParseResult parseCheckedType(OpAsmParser &parser, Type &type,
                             llvm::function_ref<bool(Type)> accepts,
                             StringRef what, StringRef description) {
  // As with the array constructors, the error points at the operation's name.
  SMLoc nameLoc = parser.getNameLoc();
  // A failed parse has already reported its own error, so the message below is kept for a
  // well-formed type of the wrong kind.
  if (parser.parseType(type))
    return failure();
  if (accepts(type))
    return success();
  return parser.emitError(nameLoc)
         << "'" << what << "' must be " << description << ", but got " << type;
}

bool isArray(Type type) { return isa<ArrayType>(type); }

} // namespace

ParseResult ArrayCreateOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseArrayConstructor(parser, result, /*knownSize=*/true);
}

void ArrayCreateOp::print(OpAsmPrinter &printer) {
  printArrayConstructor(printer, *this);
}

ParseResult ArrayRepeatOp::parse(OpAsmParser &parser, OperationState &result) {
  // A parametric size is fine here; `verify` postpones its size checks until the size is known.
  return parseArrayConstructor(parser, result, /*knownSize=*/false);
}

void ArrayRepeatOp::print(OpAsmPrinter &printer) {
  printArrayConstructor(printer, *this);
}

// Differs from `parseArrayResultType` only in the name the error gives to the offending type.
ParseResult parseArrayOperandType(OpAsmParser &parser, Type &type) {
  return parseCheckedType(parser, type, isArray, "array",
                          "parameterized array type");
}

void printArrayOperandType(OpAsmPrinter &printer, Operation *, Type type) {
  printer.printType(type);
}

ParseResult parseArrayResultType(OpAsmParser &parser, Type &type) {
  return parseCheckedType(parser, type, isArray, "result",
                          "parameterized array type");
}

void printArrayResultType(OpAsmPrinter &printer, Operation *, Type type) {
  printer.printType(type);
}

ParseResult parseArrayPointerType(OpAsmParser &parser, Type &type) {
  SMLoc nameLoc = parser.getNameLoc();
  // Accepts two spellings: a full type starting with `!`, which the generic parser reads, or the
  // bare pointer body, which the callback reads. The callback must turn a null type into failure,
  // or the test below would run on a null type.
  if (parser.parseCustomTypeWithFallback(type, [&](Type &parsed) {
        parsed = PointerType::parse(parser);
        return success(static_cast<bool>(parsed));
      }))
    return failure();
  if (isPointerTo<ArrayType>(type))
    return success();
  return parser.emitError(nameLoc)
         << "'array' must be pointer to parameterized array type, but got "
         << type;
}

void printArrayPointerType(OpAsmPrinter &printer, Operation *, Type type) {
  // Prints the body without the dialect prefix, which is the short form that
  // `parseArrayPointerType` hands to `PointerType::parse`. The cast requires the type to be a
  // pointer.
  printer.printStrippedAttrOrType(cast<PointerType>(type));
}

//===----------------------------------------------------------------------===//
// Array values: verifiers and inference
//===----------------------------------------------------------------------===//

namespace {

bool typeRangeMatches(Type type, TypeRange types) {
  // True for an empty range, so an array built from no operands passes the element type check.
  return llvm::all_of(types, [type](Type other) { return other == type; });
}

LogicalResult verifyElementTypes(Operation *op, ArrayType type) {
  if (typeRangeMatches(type.getElementType(), op->getOperandTypes()))
    return success();
  return op->emitOpError(
      "failed to verify that value type matches array element type");
}

/// A constant index must lie within an array of constant size; anything
/// that is still a parameter is checked once it is substituted.
LogicalResult verifyArrayIndex(Operation *op, TypedAttr index, ArrayType type) {
  auto constant = dyn_cast<IntegerAttr>(index);
  std::optional<int64_t> size = type.getResolvedSize();
  if (!constant || !size)
    return success();
  const APInt &value = constant.getValue();
  // Yields nothing when the value does not fit a signed 64-bit integer, and such an index counts
  // as out of bounds. For size 4, index 3 passes while 4 and -1 fail; for size 0 no constant index
  // passes.
  std::optional<int64_t> position = value.trySExtValue();
  if (position && *position >= 0 && *position < *size)
    return success();
  return op->emitOpError("array index out of bounds: ") << value.getSExtValue();
}

} // namespace

LogicalResult ArrayCreateOp::verify() {
  ArrayType type = getResult().getType();
  if (failed(verifyElementTypes(*this, type)))
    return failure();
  // Relies on the result type having a constant size, which the parser demands of the textual
  // form.
  int64_t size = *type.getResolvedSize();
  // Compared as unsigned, so a negative size such as -1 becomes a huge number and cannot equal the
  // operand count.
  if (static_cast<uint64_t>(size) != getElements().size())
    return emitOpError("expected ")
           << size << " operands to create array but got "
           << static_cast<uint64_t>(getElements().size());
  return success();
}

LogicalResult ArrayRepeatOp::verify() {
  auto type = cast<ArrayType>(getResult().getType());
  // Comes before the size tests because it holds even while the size is a parameter.
  if (failed(verifyElementTypes(*this, type)))
    return failure();
  std::optional<int64_t> size = type.getResolvedSize();
  if (!size)
    return success();
  if (*size < 0)
    return emitOpError("requires a non-negative size");
  // The operand count need not equal the size: size 3 with one or two operands passes, and size 0
  // passes with none. Only a non-empty array with nothing to repeat is refused.
  if (*size > 0 && getElements().empty())
    return emitOpError("requires at least one operand to create an array "
                       "whose size is non-zero");
  return success();
}

LogicalResult ArrayGetOp::verify() {
  return verifyArrayIndex(*this, getIndexAttr(),
                          cast<ArrayType>(getArray().getType()));
}

LogicalResult ArrayReplaceOp::verify() {
  // Shares its bounds rule with `ArrayGetOp`, so both accept the same constant indices for the
  // same array type.
  return verifyArrayIndex(*this, getIndexAttr(),
                          cast<ArrayType>(getArray().getType()));
}

//===----------------------------------------------------------------------===//
// Union values
//===----------------------------------------------------------------------===//

namespace {

/// `type` must be a member of `unionType` once its members are known.
LogicalResult verifyUnionType(Operation *op, UnionType unionType, Type type,
                              StringRef what) {
  // While a member is still a parameter, a missing match proves nothing, so the check waits for
  // resolution. A resolved union without members refuses every type.
  if (!unionType.isResolved())
    return success();
  for (Type member : unionType.getTypes())
    if (member == type)
      return success();
  return op->emitOpError() << what << " type " << type
                           << " is not an element type of " << unionType;
}

/// The pointer bit casts are lowered to their operand, so a result in
/// another address space would make the types lie.
LogicalResult verifySameAddressSpace(Operation *op, PointerType input,
                                     PointerType result) {
  if (input.getAddressSpace() == result.getAddressSpace())
    return success();
  return op->emitOpError(
      "result pointer should have the same address space as the input "
      "pointer");
}

} // namespace

LogicalResult UnionWrapOp::verify() {
  // Wrapping tests the type going in, unwrapping the type coming out. Both prove only membership,
  // not which member a union value holds at run time.
  return verifyUnionType(*this, getResult().getType(), getInput().getType(),
                         "operand");
}

LogicalResult UnionUnwrapOp::verify() {
  return verifyUnionType(*this, getValue().getType(), getResult().getType(),
                         "result");
}

LogicalResult UnionBitcastOp::verify() {
  PointerType input = getValue().getType();
  PointerType result = getResult().getType();
  if (failed(verifySameAddressSpace(*this, input, result)))
    return failure();
  // The address spaces already agree at this point; what remains is that the result points to one
  // of the union's members.
  return verifyUnionType(*this, input.getElementAs<UnionType>(),
                         result.getElementType(), "result pointer element");
}

//===----------------------------------------------------------------------===//
// Variant access
//===----------------------------------------------------------------------===//

LogicalResult VariantBitcastOp::verify() {
  PointerType input = getVariant().getType();
  PointerType result = getResult().getType();
  if (failed(verifySameAddressSpace(*this, input, result)))
    return failure();
  auto variant = input.getElementAs<VariantType>();
  std::optional<unsigned> count = variant.getNumTypesIfConcrete();
  auto index = dyn_cast<IntegerAttr>(getIndexAttr());
  // Both the number of alternatives and the index must be constants; with either one still a
  // parameter there is nothing to check.
  if (!count || !index)
    return success();
  // The whole signed value counts: a large index must not wrap into range.
  const APInt &value = index.getValue();
  // The range test must precede the narrowing to `unsigned` below. An index of 2^32 + 1 would
  // narrow to 1 and pass as the second alternative.
  std::optional<int64_t> position = value.trySExtValue();
  if (!position || *position < 0 || *position >= *count)
    return emitOpError("variant index ")
           << value.getSExtValue() << " is out of bounds in range [0, "
           << *count << ")";
  Type alternative = variant.getType(static_cast<unsigned>(*position));
  // The index picks the alternative, so being some member is not enough, unlike for a union. With
  // alternatives A, B, A, index 1 requires a pointer to B even though A is also present.
  if (alternative != result.getElementType())
    return emitOpError("variant element at index ")
           << *position << " expected type " << alternative
           << " but result has type " << result.getElementType();
  return success();
}

LogicalResult VariantDiscrGEPOp::verify() {
  PointerType input = getVariant().getType();
  PointerType result = getDiscr().getType();
  if (failed(verifySameAddressSpace(*this, input, result)))
    return failure();
  auto variant = input.getElementAs<VariantType>();
  // The discriminant's width is asked of the variant only once its alternatives are concrete.
  if (!variant.getNumTypesIfConcrete())
    return success();
  std::optional<BROXDType> dtype =
      result.getElementAs<SIMDType>().getResolvedDType();
  if (!dtype)
    return success();
  // A uindex has no width of its own and takes the target's, or 64 by default. It therefore
  // matches only a discriminant of exactly that width.
  int64_t width = dtype->isUIndex() ? getIndexBitWidthOrDefault(*this)
                                    : dtype->getWidthInBits();
  unsigned expected = variant.getDiscrSizeInBits();
  // The widths must be equal; a wider result is refused too. With an expected width of 8, an 8-bit
  // dtype passes and a 16-bit one fails. Signedness is not tested here.
  if (width == expected)
    return success();
  return emitOpError("variant expected discriminant bitwidth to be ")
         << expected << " but result returns uint with width " << width;
}

} // namespace Q::BROX::POP
