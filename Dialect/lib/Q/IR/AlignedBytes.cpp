//===- AlignedBytes.cpp - Blobs of bytes kept at an alignment -------------===//

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MathExtras.h"

#include <string>

using namespace mlir;
using namespace Q;

namespace {

/// The bytes of `text`: empty for the empty text, otherwise "0x" and one or
/// more pairs of hexadecimal digits in either case.
std::optional<SmallVector<uint8_t>> decodeHexBytes(StringRef text) {
  SmallVector<uint8_t> bytes;
  // This test comes before the prefix test, so empty text gives zero bytes while a bare "0x" is
  // refused further down.
  if (text.empty())
    return bytes;
  // consume_front cuts the prefix off `text` itself, so the length tests and the loop see digits
  // only: "0x0a1" leaves three digits and is refused.
  if (!text.consume_front("0x") || text.empty() || text.size() % 2 != 0)
    return std::nullopt;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t byte;
    if (!llvm::tryGetHexFromNibbles(text[i], text[i + 1], byte))
      return std::nullopt;
    bytes.push_back(byte);
  }
  return bytes;
}

} // namespace

LogicalResult
AlignedBytesAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                         ArrayRef<uint8_t> data, uint64_t align) {
  // An alignment of 0 has no bit set and is refused here too.
  if (!llvm::has_single_bit(align))
    return emitError() << "alignment must be a power of two.";
  if (align > kMaxStorageAlignment)
    return emitError() << "alignment " << align
                       << " is larger than the supported maximum of "
                       << kMaxStorageAlignment;
  return success();
}

ParseResult AlignedBytesAttr::parseHexBytes(AsmParser &parser,
                                            SmallVector<uint8_t> &data) {
  std::string text;
  if (parser.parseString(&text))
    return failure();
  std::optional<SmallVector<uint8_t>> bytes = decodeHexBytes(text);
  if (!bytes)
    return parser.emitError(parser.getCurrentLocation(),
                            "invalid hex string for aligned_bytes");
  data = std::move(*bytes);
  return success();
}

void AlignedBytesAttr::printHexBytes(AsmPrinter &printer,
                                     ArrayRef<uint8_t> data) {
  // Empty data must print as the empty string, because decodeHexBytes refuses "0x" without digits.
  // The bytes 0A and FF print as "0x0AFF", which reads back to the same two bytes.
  printer.printString(data.empty() ? std::string() : "0x" + llvm::toHex(data));
}

Type AlignedBytesAttr::getType() const {
  // The type has one unsigned 8-bit element per byte and says nothing of the alignment;
  // getAlignedBytesType gives the type that carries it.
  return ArrayType::get(
      static_cast<int64_t>(getData().size()),
      IntegerType::get(getContext(), 8, IntegerType::Unsigned));
}

AlignedBytesType AlignedBytesAttr::getAlignedBytesType() const {
  return AlignedBytesType::get(getContext(), getData().size(), getAlign());
}
