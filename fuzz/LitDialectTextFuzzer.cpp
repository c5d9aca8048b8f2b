//===- LitDialectTextFuzzer.cpp - lit attributes and types as text --------===//
//
// The first byte chooses an attribute ("#lit") or a type ("!lit"); the rest
// is the text after the prefix (".mnemonic<...>" or "<mnemonic ...>"), so
// that every input reaches the dialect's dispatch. What parses is printed,
// and the printed text must read back and print the same again.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return Fuzz::requireDialectTextReadsBack(
      data, size, Fuzz::contextWithRegistry<registerAllBROXDialects>(), "lit");
}
