//===- DTypeValueSyntax.cpp - Element values in the textual IR ------------===//

#include "Dialect/BROX/IR/DTypeValueSyntax.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Error.h"

using namespace Q::BROX;
using llvm::APFloat;
using llvm::APInt;

namespace {

using OptionalValue = mlir::FailureOr<std::optional<DTypeValue>>;

/// What the element step reports where the optional form finds no value.
llvm::StringLiteral getMissingValueMessage(BROXDType dtype) {
  // Must cover the dtypes that parseDTypeValue accepts; integers and index-like dtypes share the
  // last message.
  if (dtype.isBool())
    return "expected 'true' or 'false' for bool literal";
  if (dtype.isFloat())
    return "expected string";
  return "expected integer value";
}

/// The decimal text of a literal as the reader gave it: a zero top bit for a
/// non-negative literal, so the signed reading is the written number.
std::string literalText(const APInt &literal, bool asUnsigned) {
  return llvm::toString(literal, 10,
                        /*Signed=*/!asUnsigned || literal.isNegative());
}

// Succeeds with an empty optional when no integer token is present, so a caller can try something
// else; failure means that a diagnostic has already been emitted.
OptionalValue parseIntegerValue(mlir::AsmParser &parser, BROXDType dtype) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  APInt literal;
  mlir::OptionalParseResult parsed = parser.parseOptionalInteger(literal);
  if (!parsed.has_value())
    return std::optional<DTypeValue>();
  if (mlir::failed(*parsed))
    return mlir::failure();

  unsigned width = dtype.getWidthInBits();
  bool isUnsigned = dtype.isUnsignedInt();
  auto doesNotFit = [&]() -> OptionalValue {
    return parser.emitError(loc, "integer value doesn't fit into ")
           << width << " bits: " << literalText(literal, isUnsigned);
  };
  // A negative literal names no unsigned value, whatever its digit count.
  if (isUnsigned && literal.isNegative())
    return doesNotFit();
  unsigned literalWidth = literal.getBitWidth();
  // The literal's width depends on how it was written, so the fit is tested by a round trip:
  // resize to the dtype's width, resize back and compare. For 8 bits, 200 truncates to 0xC8; read
  // as signed it extends back to -56 and is rejected, read as unsigned it comes back as 200 and is
  // accepted. Negative literals had to be refused before this for unsigned dtypes: a 4-bit -1
  // would zero-extend to 15 and still survive the trip.
  APInt data =
      isUnsigned ? literal.zextOrTrunc(width) : literal.sextOrTrunc(width);
  APInt back = isUnsigned ? data.zextOrTrunc(literalWidth)
                          : data.sextOrTrunc(literalWidth);
  if (back != literal)
    return doesNotFit();
  return std::optional<DTypeValue>(DTypeValue(std::move(data), dtype));
}

OptionalValue parseIndexValue(mlir::AsmParser &parser, BROXDType dtype) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  APInt literal;
  mlir::OptionalParseResult parsed = parser.parseOptionalInteger(literal);
  if (!parsed.has_value())
    return std::optional<DTypeValue>();
  if (mlir::failed(*parsed))
    return mlir::failure();

  constexpr unsigned width = DTypeValue::kIndexWidth;
  // Index accepts -2^63 to 2^63 - 1, while uindex and address accept 0 to 2^64 - 1. So 2^63 is an
  // error for index but a value for uindex. The range is checked on the literal before resizing,
  // which would otherwise hide the lost bits.
  if (dtype.isIndex()) {
    if (!literal.isSignedIntN(width))
      return parser.emitError(loc, "integer value too large");
    return std::optional<DTypeValue>(
        DTypeValue(literal.sextOrTrunc(width), dtype));
  }
  // uindex and address are unsigned: a negative literal is no value of theirs.
  if (literal.isNegative())
    return parser.emitError(loc, "integer value doesn't fit into ")
           << width << " bits: " << literalText(literal, false);
  if (!literal.isIntN(width))
    return parser.emitError(loc, "integer value too large");
  return std::optional<DTypeValue>(
      DTypeValue(literal.zextOrTrunc(width), dtype));
}

OptionalValue parseBoolValue(mlir::AsmParser &parser, BROXDType dtype) {
  if (mlir::succeeded(parser.parseOptionalKeyword("true")))
    return std::optional<DTypeValue>(DTypeValue(true, dtype));
  if (mlir::succeeded(parser.parseOptionalKeyword("false")))
    return std::optional<DTypeValue>(DTypeValue(false, dtype));
  return std::optional<DTypeValue>();
}

/// "0x" and hexadecimal digits only: a bit pattern. LLVM's hexadecimal float
/// literals always carry a "p" exponent, so the two forms never meet.
bool isBitPattern(llvm::StringRef text) {
  // "0x7E00" is a bit pattern, while "0x1p3" is not, because "p" is no hexadecimal digit, and goes
  // on to APFloat. A bare "0x" or a signed "-0x1" is no pattern either.
  if (!text.consume_front("0x") && !text.consume_front("0X"))
    return false;
  return !text.empty() && llvm::all_of(text, llvm::isHexDigit);
}

/// A reason why `APFloat` must not be asked to read `text` in `semantics`:
/// LLVM stops the process on specials that a format cannot hold.
std::optional<llvm::StringLiteral>
getUnreadableReason(llvm::StringRef text, const llvm::fltSemantics &semantics) {
  // The sign is split off first so that "-inf" and "+Inf" meet the same tests as "inf";
  // lower-casing does the same for the spellings "NaN" and "Inf" that APFloat prints.
  llvm::StringRef body = text;
  bool negative = body.consume_front("-");
  if (!negative)
    body.consume_front("+");
  if (negative && !APFloat::semanticsHasSignedRepr(semantics))
    return llvm::StringLiteral("the format has no negative values");
  std::string lower = body.lower();
  llvm::StringRef lowerRef = lower;
  bool isInf = lowerRef == "inf" || lowerRef == "infinity";
  bool isNaN = lowerRef.starts_with("nan") || lowerRef.starts_with("snan");
  if ((isInf || isNaN) && !APFloat::semanticsHasNaN(semantics))
    return llvm::StringLiteral("the format has no infinity and no NaN");
  // Formats other than IEEE's have one NaN: neither signalling NaNs nor
  // payloads.
  if (isNaN && lowerRef != "nan" && !APFloat::isIEEELikeFP(semantics))
    return llvm::StringLiteral("the format has only one NaN");
  return std::nullopt;
}

void printFloat(llvm::raw_ostream &os, const APFloat &value) {
  llvm::SmallString<32> text;
  // A precision of zero asks APFloat for enough digits to read the same value back, which keeps
  // printed IR stable when it is parsed again.
  value.toString(text, /*FormatPrecision=*/0, /*FormatMaxPadding=*/3,
                 /*TruncateZero=*/true);
  os << text;
}

// Float values are written as quoted strings, either a bit pattern or a number. The bit pattern is
// tried first because it must reach the payload unchanged, without rounding or NaN handling.
OptionalValue parseFloatValue(mlir::AsmParser &parser, BROXDType dtype) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  std::string text;
  if (mlir::failed(parser.parseOptionalString(&text)))
    return std::optional<DTypeValue>();
  const llvm::fltSemantics *semantics = dtype.getFloatSemantics();
  if (!semantics)
    return parser.emitError(loc, "unknown float semantics for type");
  unsigned width = APFloat::getSizeInBits(*semantics);

  if (isBitPattern(text)) {
    APInt bits;
    // getAsInteger returns true on failure. The active bits are compared, not the digit count, so
    // leading zeros are harmless: for a 16-bit format "0x07E00" has 15 active bits and fits, while
    // "0x17E00" has 17 and is refused.
    if (llvm::StringRef(text).drop_front(2).getAsInteger(16, bits) ||
        bits.getActiveBits() > width)
      return parser.emitError(loc, "float bit pattern doesn't fit into ")
             << width << " bits: " << text;
    return std::optional<DTypeValue>(
        DTypeValue(APFloat(*semantics, bits.zextOrTrunc(width)), dtype));
  }

  // This check must stay ahead of convertFromString, which can end the process on a special that
  // the format lacks instead of returning an error.
  if (std::optional<llvm::StringLiteral> reason =
          getUnreadableReason(text, *semantics))
    return parser.emitError(loc, "cannot convert ")
           << text << " to " << dtype.getAsString() << ": " << *reason;

  APFloat value(*semantics);
  llvm::Expected<APFloat::opStatus> status =
      value.convertFromString(text, APFloat::rmNearestTiesToEven);
  if (!status) {
    // An llvm::Error has to be consumed before it is destroyed, or builds with error checking
    // abort.
    llvm::consumeError(status.takeError());
    return parser.emitError(loc, "failed to parse floating point value");
  }
  // A status with the inexact bit is accepted, so a decimal such as 0.1 that has to be rounded to
  // the format still gives a value.
  if (*status != APFloat::opOK && !(*status & APFloat::opInexact)) {
    mlir::InFlightDiagnostic diag = parser.emitError(loc, "cannot convert ");
    llvm::SmallString<32> converted;
    value.toString(converted);
    diag << text << " to " << dtype.getAsString() << ": got " << converted;
    return diag;
  }
  return std::optional<DTypeValue>(DTypeValue(value, dtype));
}

/// The one NaN that the text "NaN" reads as; every other one is written as
/// its bit pattern.
bool isReadableNaN(const APFloat &value) {
  // The bits are compared because a NaN never equals itself as a float. A NaN with a sign or
  // another payload therefore counts as unreadable and is printed in hexadecimal.
  return value.bitcastToAPInt() ==
         APFloat::getQNaN(value.getSemantics()).bitcastToAPInt();
}

} // namespace

bool Q::BROX::hasDTypeValueSyntax(BROXDType dtype) {
  return dtype.isBool() || dtype.isInt() || dtype.isFloat() ||
         dtype.isIndexLike();
}

// There are three outcomes: failure after a diagnostic, success with an empty optional when no
// value starts here, and success with a value. Callers must test both layers.
mlir::FailureOr<std::optional<DTypeValue>>
Q::BROX::parseDTypeValue(mlir::AsmParser &parser, BROXDType dtype) {
  if (!hasDTypeValueSyntax(dtype))
    return parser.emitError(
        parser.getCurrentLocation(),
        "only integer, float, bool, and index dtype constants can be parsed");
  if (dtype.isInt())
    return parseIntegerValue(parser, dtype);
  if (dtype.isIndexLike())
    return parseIndexValue(parser, dtype);
  if (dtype.isBool())
    return parseBoolValue(parser, dtype);
  // The syntax check at the top leaves only float dtypes for this last call.
  return parseFloatValue(parser, dtype);
}

// Reads exactly `count` comma-separated values and then the closing ">", which it consumes. A
// count of zero expects the ">" at once. Values read before an error stay in `values`, so a caller
// should look at them only on success.
mlir::LogicalResult
Q::BROX::parseDTypeValues(mlir::AsmParser &parser,
                          llvm::SmallVectorImpl<DTypeValue> &values,
                          BROXDType dtype, uint64_t count) {
  // The count comes from the input: grow with what is read, never reserve.
  for (uint64_t i = 0; i != count; ++i) {
    if (i != 0 && mlir::failed(parser.parseComma()))
      return mlir::failure();
    // Taken before the attempt so that the message points at the place where the value was
    // expected.
    llvm::SMLoc loc = parser.getCurrentLocation();
    mlir::FailureOr<std::optional<DTypeValue>> value =
        parseDTypeValue(parser, dtype);
    if (mlir::failed(value))
      return mlir::failure();
    if (!*value)
      return parser.emitError(loc, getMissingValueMessage(dtype));
    values.push_back(std::move(**value));
  }
  return parser.parseGreater();
}

// Writes the form that parseDTypeValue reads back, so the two must change together: lower-case
// bool keywords, quoted floats and plain decimal integers.
void Q::BROX::printDTypeValue(mlir::AsmPrinter &printer,
                              const DTypeValue &value, BROXDType dtype) {
  llvm::raw_ostream &os = printer.getStream();
  if (dtype.isBool()) {
    os << (value.getData().isOne() ? "true" : "false");
    return;
  }
  if (dtype.isIndexLike()) {
    if (dtype.isIndex())
      os << value.getIndexVal();
    else
      os << static_cast<uint64_t>(value.getIndexVal());
    return;
  }
  if (dtype.isFloat()) {
    APFloat floatValue = value.getFloatVal();
    os << '"';
    if (floatValue.isNaN() && !isReadableNaN(floatValue)) {
      const APInt &bits = value.getData();
      llvm::SmallString<80> hex;
      bits.toStringUnsigned(hex, 16);
      os << "0x";
      // toStringUnsigned drops leading zeros, so they are put back up to the full digit count,
      // rounded up from the width: 16 bits give 4 digits and 19 bits give (19 + 3) / 4 = 5.
      for (unsigned i = hex.size(), digits = (bits.getBitWidth() + 3) / 4;
           i < digits; ++i)
        os << '0';
      os << hex;
    } else {
      printFloat(os, floatValue);
    }
    os << '"';
    return;
  }
  llvm::SmallString<40> text;
  value.getIntVal().toString(text);
  os << text;
}

// Unlike the raw_ostream overload, this one adds no brackets, and it leaves out the ">" that
// parseDTypeValues expects; the caller has to print it.
void Q::BROX::printDTypeValues(mlir::AsmPrinter &printer,
                               llvm::ArrayRef<DTypeValue> values,
                               BROXDType dtype) {
  llvm::interleave(
      values, printer.getStream(),
      [&](const DTypeValue &value) { printDTypeValue(printer, value, dtype); },
      ", ");
}

void Q::BROX::printDTypeValues(mlir::AsmPrinter &printer,
                               llvm::ArrayRef<DTypeValue> values,
                               SIMDType type) {
  // The cast requires a constant dtype; a type whose dtype is still a parameter must not get here.
  auto dtype = llvm::cast<DTypeConstantAttr>(type.getDType());
  printDTypeValues(printer, values, dtype.getDType());
}
