//===- LitOpBytecodeFileFuzzer.cpp - lit operations in bytecode -----------===//
//
// The input is a bytecode file read the way stored files are, with every
// dialect loaded, seeded with the lit operations' lit tests: the operations'
// properties go through their readers and what reads back is verified. A
// file that reads is written and read again, which must succeed.
//
//===----------------------------------------------------------------------===//

#include "OpBytecodeFileFuzzing.h"

#include "BROX/ToolCommon/InitAllDialects.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return Fuzz::requireBytecodeFileReadsBack(
      data, size, Fuzz::contextWithRegistry<registerAllBROXDialects>());
}
