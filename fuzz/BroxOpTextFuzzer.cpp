//===- BroxOpTextFuzzer.cpp - core operations as text ---------------------===//
//
// The input is a module's text with every dialect loaded. What parses and
// verifies is printed, read again and printed again: the two printed texts
// must be the same, so every custom form reads back what it wrote.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/HLCF/HLCFTestContext.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  return Fuzz::requireModuleTextReadsBack(data, size, contexts.get());
}
