//===- StreamAsmPrinter.cpp - Printing into a plain stream ----------------===//

#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Error.h"

#include <cassert>

using namespace mlir;
using namespace Q;

namespace {

/// Letters and digits as the C locale classifies them. Each byte is taken by
/// its unsigned value: bytes above 0x7F are neither, whatever the sign of
/// `char`.
bool isBareIdentifier(StringRef text) {
  if (text.empty())
    return false;
  auto isStart = [](char c) { return llvm::isAlpha(c) || c == '_'; };
  auto isContinuation = [](char c) {
    return llvm::isAlnum(c) || c == '$' || c == '.' || c == '_';
  };
  return isStart(text.front()) &&
         llvm::all_of(text.drop_front(), isContinuation);
}

/// Whether `text` parses back in `value`'s semantics to exactly its bits.
bool readsBackExactly(const llvm::APFloat &value, StringRef text) {
  llvm::APFloat parsed(value.getSemantics());
  llvm::Expected<llvm::APFloat::opStatus> status =
      parsed.convertFromString(text, llvm::APFloat::rmNearestTiesToEven);
  if (!status) {
    llvm::consumeError(status.takeError());
    return false;
  }
  return parsed.bitwiseIsEqual(value);
}

/// Whether `value` holds a distinct attribute. A state numbers the distinct
/// attributes it prints in order, so one that printed another before would
/// number this one differently than a fresh state does.
template <typename T> bool holdsDistinct(T value) {
  return value.walk([](DistinctAttr) { return WalkResult::interrupt(); })
      .wasInterrupted();
}

} // namespace

StreamAsmPrinter::StreamAsmPrinter(llvm::raw_ostream &stream)
    : stream(stream) {}

StreamAsmPrinter::~StreamAsmPrinter() = default;

AsmState &StreamAsmPrinter::getState(MLIRContext *context) {
  // A printer may meet values of another context than the first one's.
  if (!state || stateContext != context) {
    state = std::make_unique<AsmState>(context);
    stateContext = context;
  }
  return *state;
}

void StreamAsmPrinter::printNewline() { stream << '\n'; }

void StreamAsmPrinter::printFloat(const llvm::APFloat &value) {
  if (value.isFinite()) {
    llvm::SmallString<128> text;
    value.toString(text, /*FormatPrecision=*/6, /*FormatMaxPadding=*/0,
                   /*TruncateZero=*/false);
    if (readsBackExactly(value, text)) {
      stream << text;
      return;
    }
    text.clear();
    value.toString(text);
    // Without a point the text would read back as an integer.
    if (StringRef(text).contains('.')) {
      stream << text;
      return;
    }
  }
  llvm::SmallString<32> bits;
  value.bitcastToAPInt().toString(bits, /*Radix=*/16, /*Signed=*/false,
                                  /*formatAsCLiteral=*/true);
  stream << bits;
}

void StreamAsmPrinter::printType(Type type) {
  if (!type || holdsDistinct(type)) {
    type.print(stream);
    return;
  }
  type.print(stream, getState(type.getContext()));
}

void StreamAsmPrinter::printAttribute(Attribute attribute) {
  if (!attribute || holdsDistinct(attribute)) {
    attribute.print(stream);
    return;
  }
  attribute.print(stream, getState(attribute.getContext()));
}

void StreamAsmPrinter::printAttributeWithoutType(Attribute attribute) {
  if (!attribute || holdsDistinct(attribute)) {
    attribute.print(stream, /*elideType=*/true);
    return;
  }
  attribute.print(stream, getState(attribute.getContext()), /*elideType=*/true);
}

void StreamAsmPrinter::printNamedAttribute(NamedAttribute attribute) {
  printKeywordOrString(attribute.getName().getValue());
  // A unit value is implied by the name alone, as in MLIR's own form.
  if (isa<UnitAttr>(attribute.getValue()))
    return;
  stream << " = ";
  printAttribute(attribute.getValue());
}

void StreamAsmPrinter::printKeywordOrString(StringRef keyword) {
  if (isBareIdentifier(keyword)) {
    stream << keyword;
    return;
  }
  printString(keyword);
}

void StreamAsmPrinter::printString(StringRef string) {
  stream << '"';
  llvm::printEscapedString(string, stream);
  stream << '"';
}

void StreamAsmPrinter::printSymbolName(StringRef symbolRef) {
  stream << '@';
  printKeywordOrString(symbolRef);
}

void StreamAsmPrinter::printResourceHandle(
    const AsmDialectResourceHandle &resource) {
  auto *interface =
      resource.getDialect()->getRegisteredInterface<OpAsmDialectInterface>();
  assert(interface && "only dialects with an assembly interface create "
                      "resource handles");
  stream << interface->getResourceKey(resource);
}

LogicalResult StreamAsmPrinter::pushCyclicPrinting(const void *opaquePointer) {
  if (llvm::is_contained(cyclicPrintingStack, opaquePointer))
    return failure();
  cyclicPrintingStack.push_back(opaquePointer);
  return success();
}

void StreamAsmPrinter::popCyclicPrinting() {
  assert(!cyclicPrintingStack.empty() &&
         "cyclic printing ended more often than it started");
  cyclicPrintingStack.pop_back();
}
