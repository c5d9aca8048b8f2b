//===- LitOpTextFuzzer.cpp - lit operations as text -----------------------===//
//
// The input is a module's text with every dialect loaded, seeded with the
// lit operations' lit tests. What parses and verifies is printed, read again
// and printed again: the two printed texts must be the same, so every
// custom form of the lit operations reads back what it wrote.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return Fuzz::requireModuleTextReadsBack(
      data, size, Fuzz::contextWithRegistry<registerAllBROXDialects>());
}
