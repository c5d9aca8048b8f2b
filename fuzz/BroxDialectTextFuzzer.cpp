//===- BroxDialectTextFuzzer.cpp - brox attributes and types as text ------===//
//
// The first byte chooses an attribute ("#brox") or a type ("!brox"); the
// rest is the text after the prefix (".mnemonic..." or "<mnemonic...>"), so
// that every input reaches the dialect's dispatch. What parses is printed,
// and the printed text must read back and print the same again (builtin
// locations nested inside normalise on the first print, so the text, not
// the object, is compared).
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/InitAllDialects.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = Fuzz::contextWithRegistry<registerAllDialects>();
  bool isType = data[0] & 1;
  std::string text =
      (isType ? "!brox" : "#brox") + Fuzz::asText(data + 1, size - 1).str();
  if (isType) {
    Fuzz::requireTypeReadsBack(text, context,
                               "brox type does not read back as printed");
    return 0;
  }
  // MLIR reads an empty file name of a line-and-column location back as the
  // buffer's name ("-"), so such a location never reads back as printed,
  // whoever holds it.
  Fuzz::requireAttributeReadsBack(
      text, context, "brox attribute does not read back as printed",
      [](llvm::StringRef printed) { return printed.contains("loc(\"\":"); });
  return 0;
}
