//===- COOpBytecodeFileFuzzer.cpp - co operations in bytecode -------------===//
//
// The input is a bytecode file read the way stored files are, with every
// dialect loaded: the coroutine type's entries and the properties of the co
// operations go through their readers, and what reads back is verified. A
// file that reads is written and read again, which must succeed.
//
//===----------------------------------------------------------------------===//

#include "OpBytecodeFileFuzzing.h"

#include "Dialect/HLCF/HLCFTestContext.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  return Fuzz::requireBytecodeFileReadsBack(data, size, contexts.get());
}
