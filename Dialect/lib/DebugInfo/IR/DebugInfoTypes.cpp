//===- DebugInfoTypes.cpp - Debug types -----------------------------------===//
//
// Sizes and alignments of the debug types, the notations their textual
// forms share, and the unresolved wrapper's rule.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/CheckedArithmetic.h"

using namespace mlir;
using namespace Q::DebugInfo;

//===----------------------------------------------------------------------===//
// Sizes and alignments
//===----------------------------------------------------------------------===//

namespace {

/// `value` rounded up to a multiple of `align` (not necessarily a power of
/// two); none when that does not fit in 64 bits.
std::optional<uint64_t> roundUp(uint64_t value, uint64_t align) {
  // Zero is handled apart because `value - 1` would wrap around. `align` must not be 0;
  // checkedStructSize returns before it would pass such an alignment here.
  if (value == 0)
    return 0;
  // Dividing first leaves the final product as the only step that can overflow. For example, 33 at
  // alignment 32 gives 32 / 32 + 1 = 2 and so 64, while 64 gives 63 / 32 + 1 = 2 and stays 64.
  return llvm::checkedMulUnsigned<uint64_t>((value - 1) / align + 1, align);
}

// Declared ahead because the size of a struct or an array depends on its parts, which may again be
// structs or arrays.
std::optional<uint64_t> checkedSizeInBits(DIType type);

/// The target-layout rule: every member starts at the running offset
/// rounded up to its alignment, and the end is rounded up to the largest
/// alignment. None when a size does not fit in 64 bits.
std::optional<uint64_t> checkedStructSize(ArrayRef<DIMemberType> members) {
  // For example, take 8 bits aligned to 8, then 32 bits aligned to 32: the first member ends at 8,
  // the second starts at 32 and ends at 64. In the opposite order the members end at 40, and the
  // last rounding still gives 64.
  uint64_t end = 0;
  uint64_t largestAlign = 1;
  for (DIMemberType member : members) {
    uint64_t align = member.getAlignInBits();
    // A member without a known alignment, such as one of an unresolved type, makes the whole
    // struct report 0. That is a value and not an overflow, so the struct still verifies, and
    // later members are not looked at. It also keeps a zero divisor out of roundUp.
    if (align == 0)
      return 0;
    std::optional<uint64_t> size = checkedSizeInBits(member);
    std::optional<uint64_t> offset = roundUp(end, align);
    if (!size || !offset)
      return std::nullopt;
    std::optional<uint64_t> newEnd =
        llvm::checkedAddUnsigned<uint64_t>(*offset, *size);
    if (!newEnd)
      return std::nullopt;
    end = *newEnd;
    largestAlign = std::max(largestAlign, align);
  }
  // This rounding can overflow too, even when the last member itself still fits. An empty struct
  // stays at 0.
  return roundUp(end, largestAlign);
}

std::optional<uint64_t> checkedElementsSize(DIType elementType,
                                            uint64_t count) {
  std::optional<uint64_t> elementSize = checkedSizeInBits(elementType);
  if (!elementSize)
    return std::nullopt;
  // Elements are packed without padding: three elements of 24 bits make 72. An element of size 0
  // gives 0 for any count.
  return llvm::checkedMulUnsigned<uint64_t>(count, *elementSize);
}

// An overflow in a nested type travels outward as none. A type without a case, such as the
// unresolved wrapper, counts as 0 bits, so 0 can also mean that the size is not known.
std::optional<uint64_t> checkedSizeInBits(DIType type) {
  return TypeSwitch<DIType, std::optional<uint64_t>>(type)
      .Case([](DIArrayType array) {
        return checkedElementsSize(array.getElementType(),
                                   array.getElementCount());
      })
      .Case([](DIBasicType basic) { return basic.getSizeInBits(); })
      .Case([](DIMemberType member) {
        return checkedSizeInBits(member.getType());
      })
      .Case([](DIPointerType pointer) {
        return uint64_t(pointer.getSizeInBits());
      })
      .Case([](DIStructType structType) {
        // Calls the checked helper because DIStructType::getSizeInBits turns an overflow into 0,
        // which would hide it from the check of an enclosing type.
        return checkedStructSize(structType.getMembers());
      })
      .Case([](DIVariantType variant) { return variant.getSizeInBits(); })
      .Case([](DIVectorType vector) {
        return checkedElementsSize(vector.getElementType(),
                                   vector.getElementCount());
      })
      .Default([](DIType) { return uint64_t(0); });
}

} // namespace

// Membership goes by dialect alone, so every type registered there counts, the unresolved wrapper
// included. A new type without a case in the switches of this section reports size and alignment
// 0.
bool DIType::classof(Type type) {
  return llvm::isa<DebugInfoDialect>(type.getDialect());
}

// A verified type never overflows; an unverified one reports unknown rather
// than a wrapped size.
uint64_t DIType::getSizeInBits() const {
  return checkedSizeInBits(*this).value_or(0);
}

// Arrays, vectors and members take the alignment of the type they hold. The other cases call the
// getter of the concrete class; a class that only inherited this one would be sent back here
// without end. An alignment of 0 stands for unknown.
uint32_t DIType::getAlignInBits() const {
  return TypeSwitch<DIType, uint32_t>(*this)
      .Case([](DIArrayType array) {
        return array.getElementType().getAlignInBits();
      })
      .Case([](DIBasicType basic) { return basic.getAlignInBits(); })
      .Case(
          [](DIMemberType member) { return member.getType().getAlignInBits(); })
      .Case([](DIPointerType pointer) { return pointer.getAlignInBits(); })
      .Case([](DIStructType structType) { return structType.getAlignInBits(); })
      .Case([](DIVariantType variant) { return variant.getAlignInBits(); })
      .Case([](DIVectorType vector) {
        return vector.getElementType().getAlignInBits();
      })
      .Default([](DIType) { return 0u; });
}

// Computed from the members on each call. 0 comes back for an empty struct, for a member without
// alignment and for an overflow.
uint64_t DIStructType::getSizeInBits() const {
  return checkedStructSize(getMembers()).value_or(0);
}

uint32_t DIStructType::getAlignInBits() const {
  // Starts at 1, so an empty struct has alignment 1 and not the 0 that means unknown.
  uint32_t largest = 1;
  for (DIMemberType member : getMembers()) {
    uint32_t align = member.getAlignInBits();
    // One unknown member makes the struct unknown, and through this result any struct that
    // contains it.
    if (align == 0)
      return 0;
    largest = std::max(largest, align);
  }
  return largest;
}

LogicalResult DIArrayType::verify(function_ref<InFlightDiagnostic()> emitError,
                                  DIType elementType, uint64_t elementCount) {
  // Tests whether a size exists, not whether it is nonzero, so elements of unknown size pass. With
  // 32-bit elements, a count of 2^59 needs 2^64 bits and is rejected, while 2^59 - 1 is accepted.
  if (checkedElementsSize(elementType, elementCount))
    return success();
  return emitError() << "size in bits of 'debuginfo.array' overflows 64 bits: "
                     << elementCount << " elements of "
                     << elementType.getSizeInBits()
                     << " bits; use fewer or smaller elements";
}

LogicalResult DIVectorType::verify(function_ref<InFlightDiagnostic()> emitError,
                                   DIType elementType, uint64_t elementCount,
                                   StringAttr name) {
  if (checkedElementsSize(elementType, elementCount))
    return success();
  return emitError() << "size in bits of 'debuginfo.vector' overflows 64 "
                        "bits: "
                     << elementCount << " elements of "
                     << elementType.getSizeInBits()
                     << " bits; use fewer or smaller elements";
}

LogicalResult DIStructType::verify(function_ref<InFlightDiagnostic()> emitError,
                                   StringAttr name,
                                   ArrayRef<DIMemberType> members) {
  // Fails when a member's size, the rounding of an offset, the running sum or the final rounding
  // overflows.
  if (checkedStructSize(members))
    return success();
  return emitError() << "size in bits of 'debuginfo.struct' '"
                     << name.getValue()
                     << "' overflows 64 bits; use fewer or smaller members";
}

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

static DIBasicType getBasic(MLIRContext *context, StringRef name,
                            uint64_t sizeInBits, uint32_t alignInBits,
                            unsigned encoding) {
  return DIBasicType::get(context, StringAttr::get(context, name), sizeInBits,
                          alignInBits, encoding);
}

// Like the three builders below, this returns a plain DIBasicType. Nothing but the encoding
// separates the kinds, so types of equal name, size and alignment still differ when one is signed
// and the other unsigned.
DIBasicType DIBasicBoolType::get(MLIRContext *context, StringRef name,
                                 uint64_t sizeInBits, uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_boolean);
}

DIBasicType DIBasicFloatType::get(MLIRContext *context, StringRef name,
                                  uint64_t sizeInBits, uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_float);
}

DIBasicType DIBasicSIntType::get(MLIRContext *context, StringRef name,
                                 uint64_t sizeInBits, uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_signed);
}

DIBasicType DIBasicUIntType::get(MLIRContext *context, StringRef name,
                                 uint64_t sizeInBits, uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_unsigned);
}

LogicalResult
DIUnresolvedMLIRType::verify(function_ref<InFlightDiagnostic()> emitError,
                             Type type) {
  // Looks only at the directly wrapped type. Wrapping any other debug type is accepted, and
  // printDIType has to allow for that.
  if (llvm::isa<DIUnresolvedMLIRType>(type))
    return emitError() << "should not wrap unresolved type in another: "
                       << type;
  return success();
}

//===----------------------------------------------------------------------===//
// Textual notations
//===----------------------------------------------------------------------===//

ParseResult Q::DebugInfo::parseDIType(AsmParser &parser, DIType &result) {
  Type type;
  if (parser.parseType(type))
    return failure();
  // A debug type is taken as it is and anything else is wrapped, so `i32` is read as a wrapper
  // around `i32`. Since a wrapper is itself a debug type, this never builds the nesting that the
  // verifier rejects.
  if (auto debugType = llvm::dyn_cast<DIType>(type))
    result = debugType;
  else
    result = DIUnresolvedMLIRType::get(type);
  return success();
}

// A wrapper of a debug type keeps its own form: bare, the wrapped type would
// read back as itself and the wrapper would be lost.
void Q::DebugInfo::printDIType(AsmPrinter &printer, DIType type) {
  auto wrapper = llvm::dyn_cast<DIUnresolvedMLIRType>(type);
  // A wrapper around `i32` is written as just `i32`, which parseDIType wraps again on reading.
  if (wrapper && !llvm::isa<DIType>(wrapper.getType()))
    printer << wrapper.getType();
  else
    printer << Type(type);
}

ParseResult Q::DebugInfo::parseDITypes(AsmParser &parser,
                                       SmallVectorImpl<DIType> &result) {
  // The parentheses are required, but `()` is a valid empty list. Types are appended to `result`,
  // and those read before an error remain in it.
  return parser.parseCommaSeparatedList(AsmParser::Delimiter::Paren, [&] {
    DIType type;
    if (parseDIType(parser, type))
      return failure();
    result.push_back(type);
    return success();
  });
}

void Q::DebugInfo::printDITypes(AsmPrinter &printer, ArrayRef<DIType> types) {
  printer << '(';
  llvm::interleaveComma(types, printer,
                        [&](DIType type) { printDIType(printer, type); });
  printer << ')';
}

namespace Q::DebugInfo {

// The generated parsers and printers call these unqualified.
static ParseResult parseDIName(AsmParser &parser, StringAttr &name) {
  // Needs its own storage because a quoted name is unescaped while it is read.
  std::string text;
  if (parser.parseKeywordOrString(&text))
    return failure();
  name = StringAttr::get(parser.getContext(), text);
  return success();
}

static void printDIName(AsmPrinter &printer, StringAttr name) {
  // Adds quotes only where the name is not a valid keyword, so parseDIName reads both forms back.
  printer.printKeywordOrString(name.getValue());
}

namespace detail {

/// Reads a DWARF code by its name, or by number for codes without one.
/// `toCode` maps a name to its code, 0 for none.
static FailureOr<unsigned> parseDWARFCode(AsmParser &parser,
                                          unsigned (*toCode)(StringRef),
                                          StringRef what) {
  unsigned code = 0;
  OptionalParseResult number = parser.parseOptionalInteger(code);
  // There are three outcomes: no number, so a name is tried; a malformed or oversized number,
  // which fails; and a number, which is returned without checking that it is a known code. This is
  // how codes printed without a name are read back.
  if (number.has_value()) {
    if (failed(*number))
      return failure();
    return code;
  }
  // Taken before the keyword is consumed, so that the error points at the unknown name and not
  // behind it.
  SMLoc loc = parser.getCurrentLocation();
  StringRef name;
  if (parser.parseKeyword(&name))
    return failure();
  code = toCode(name);
  if (code == 0)
    return parser.emitError(loc, "invalid debug info debug info ")
           << what << " name: " << name;
  return code;
}

static void printDWARFCode(AsmPrinter &printer, unsigned code, StringRef name) {
  // An empty name is how LLVM's lookup reports a code it has no name for. The number keeps the
  // code readable by parseDWARFCode.
  if (name.empty())
    printer << code;
  else
    printer << name;
}

static FailureOr<unsigned> parseDWARFEncoding(AsmParser &parser) {
  return parseDWARFCode(parser, llvm::dwarf::getAttributeEncoding, "encoding");
}

static void printDWARFEncoding(AsmPrinter &printer, unsigned encoding) {
  printDWARFCode(printer, encoding,
                 llvm::dwarf::AttributeEncodingString(encoding));
}

static FailureOr<unsigned> parseDWARFCallingConvention(AsmParser &parser) {
  return parseDWARFCode(parser, llvm::dwarf::getCallingConvention,
                        "calling convention");
}

static void printDWARFCallingConvention(AsmPrinter &printer,
                                        unsigned convention) {
  printDWARFCode(printer, convention,
                 llvm::dwarf::ConventionString(convention));
}

/// Reads the members of a struct or variant up to, not including, the
/// closing parenthesis; the list may be empty.
static FailureOr<SmallVector<DIMemberType>> parseDIMembers(AsmParser &parser) {
  SmallVector<DIMemberType> members;
  // The parser has no look-ahead of its own; the current token is already
  // lexed, so its first character tells an empty list.
  if (*parser.getCurrentLocation().getPointer() == ')')
    return members;
  // Without a delimiter the list parser insists on at least one element, hence the separate test
  // for an empty list above.
  if (parser.parseCommaSeparatedList([&] {
        FailureOr<DIMemberType> member =
            FieldParser<DIMemberType>::parse(parser);
        if (failed(member))
          return failure();
        members.push_back(*member);
        return success();
      }))
    return failure();
  return members;
}

} // namespace detail
} // namespace Q::DebugInfo

#define GET_TYPEDEF_CLASSES
#include "Dialect/DebugInfo/IR/DebugInfoTypes.cpp.inc"

Type DIUnresolvedMLIRType::parse(AsmParser &parser) {
  // Remembered so that a verifier error points at the start of the parameter list.
  SMLoc bodyLoc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  Type type;
  if (parser.parseType(type)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse DebugInfo_DIUnresolvedMLIRType "
                     "parameter 'type' which is to be a `Type`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  // Verified by hand before building, because `get` asserts on an invalid parameter and would not
  // report an error at a place in the text.
  if (failed(verify([&] { return parser.emitError(bodyLoc); }, type)))
    return {};
  return get(parser.getContext(), type);
}

void DIUnresolvedMLIRType::print(AsmPrinter &printer) const {
  // Writes the wrapped type in its full form between the brackets, just as `parse` expects it,
  // also when it is a debug type.
  printer << '<' << getType() << '>';
}

void DebugInfoDialect::registerTypes() {
  // Registration needs the complete storage classes, so it has to follow the include of the
  // generated definitions above.
  addTypes<
#define GET_TYPEDEF_LIST
#include "Dialect/DebugInfo/IR/DebugInfoTypes.cpp.inc"
      >();
}
