//===- PopDialectTextFuzzer.cpp - pop attributes and types as text --------===//
//
// The first byte chooses an attribute ("#pop") or a type ("!pop"); the rest
// is the text after the prefix (".mnemonic<...>" or "<mnemonic ...>"), so
// that every input reaches the dialect's dispatch. What parses is printed,
// and the printed text must read back and print the same again.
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
      (isType ? "!pop" : "#pop") + Fuzz::asText(data + 1, size - 1).str();
  if (isType) {
    Fuzz::requireTypeReadsBack(text, context,
                               "pop type does not read back as printed");
    return 0;
  }
  // As for the core dialect's text: an empty file name of a nested location
  // reads back as the buffer's name.
  Fuzz::requireAttributeReadsBack(
      text, context, "pop attribute does not read back as printed",
      [](llvm::StringRef printed) { return printed.contains("loc(\"\":"); });
  return 0;
}
