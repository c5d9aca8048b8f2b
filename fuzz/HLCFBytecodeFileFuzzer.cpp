//===- HLCFBytecodeFileFuzzer.cpp - hlcf operations in bytecode -----------===//
//
// The input is a bytecode file read the way stored files are, with the hlcf
// dialect loaded: the operations' properties go through their readers, and
// whatever reads back is verified.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/HLCF/HLCFTestContext.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/IR/OwningOpRef.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  mlir::MLIRContext &context = contexts.get();
  mlir::OwningOpRef<mlir::Operation *> op = readOpFromBytecodeFile(
      llvm::MemoryBufferRef(Fuzz::asText(data, size), "fuzz"),
      mlir::ParserConfig(&context));
  return 0;
}
