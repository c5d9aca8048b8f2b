//===- COTypes.cpp - The coroutine handle ---------------------------------===//

#include "Dialect/CO/IR/CODialect.h"

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace Q::BROX::CO;

#define GET_TYPEDEF_CLASSES
#include "Dialect/CO/IR/COTypes.cpp.inc"

void CODialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "Dialect/CO/IR/COTypes.cpp.inc"
      >();
}

// The generated parser has three outcomes: no value for a keyword it does not know, a failure, or
// a type. Only the first needs an error here, since a failed parse has reported its own. A parsed
// type is still refused if text is left over.
Type CODialect::parseType(DialectAsmParser &parser) const {
  llvm::SMLoc typeLoc = parser.getCurrentLocation();
  StringRef mnemonic;
  Type type;
  OptionalParseResult parsed = generatedTypeParser(parser, &mnemonic, type);
  if (!parsed.has_value()) {
    parser.emitError(typeLoc) << "unknown  type `" << mnemonic
                              << "` in dialect `" << getNamespace() << "`";
    return {};
  }
  if (failed(*parsed))
    return {};
  // Parameters or any other text after the keyword would be lost.
  StringRef spec = parser.getFullSymbolSpec();
  // The spec is the whole text of the type after the dialect's prefix. For `!co.routine<x>`
  // parsing stops at `<`, before the end of the spec, and the keyword quoted in the error is
  // `routine`.
  if (parser.getCurrentLocation().getPointer() < spec.end()) {
    StringRef keyword = spec.take_while(
        [](char c) { return llvm::isAlnum(c) || c == '_' || c == '.'; });
    parser.emitError(parser.getCurrentLocation())
        << "unexpected text after type '!co." << keyword << "'; remove it";
    return {};
  }
  return type;
}

void CODialect::printType(Type type, DialectAsmPrinter &printer) const {
  (void)generatedTypePrinter(type, printer);
}

/// A handle is laid out like a pointer of address space 0, whatever the
/// other address spaces say.
static Q::DataLayout::PointerLayout getHandleLayout(Q::TargetInfoAttr target) {
  llvm::ArrayRef<Q::DataLayout::PointerLayout> layouts =
      target.getDataLayout().getPointerLayouts();
  // A target that lists no pointer layouts gets the default-constructed one, so callers need no
  // case for it.
  return layouts.empty() ? Q::DataLayout::PointerLayout() : layouts.front();
}

std::optional<uint64_t>
CoroutineType::getTypeSize(Q::TargetInfoAttr target) const {
  // Without a target there is no layout, as for pointers.
  if (!target)
    return std::nullopt;
  int32_t bits = getHandleLayout(target).bitWidth;
  // Rounds up to whole bytes: 64 bits give 8 and 33 bits give 5. The sign is tested before the
  // cast, as a negative width would turn into a huge unsigned number. The 0 given instead is a
  // known size, unlike `nullopt`.
  return bits <= 0 ? 0 : llvm::divideCeil(uint64_t(bits), 8);
}

std::optional<uint64_t>
CoroutineType::getTypeAlign(Q::TargetInfoAttr target) const {
  if (!target)
    return std::nullopt;
  // Clamps before the cast for the same reason: -1 becomes 0 and does not wrap around.
  return uint64_t(std::max(getHandleLayout(target).abiAlign, 0));
}
