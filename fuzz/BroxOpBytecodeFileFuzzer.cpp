//===- BroxOpBytecodeFileFuzzer.cpp - core operations in bytecode ---------===//
//
// The input is a bytecode file read the way stored files are, with every
// dialect loaded: the core operations' properties go through their readers
// and what reads back is verified. A file that reads is written and read
// again, which must succeed.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/HLCF/HLCFTestContext.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Verifier.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  mlir::MLIRContext &context = contexts.get();
  mlir::ParserConfig config(&context);
  mlir::OwningOpRef<mlir::Operation *> op = readOpFromBytecodeFile(
      llvm::MemoryBufferRef(Fuzz::asText(data, size), "fuzz"), config);
  if (!op || mlir::failed(mlir::verify(op.get())))
    return 0;
  std::string written;
  llvm::raw_string_ostream os(written);
  if (mlir::failed(mlir::writeBytecodeToFile(op.get(), os)))
    return 0;
  // What the writer made of a module that read and verified reads back.
  mlir::OwningOpRef<mlir::Operation *> reread =
      readOpFromBytecodeFile(llvm::MemoryBufferRef(written, "written"), config);
  if (!reread)
    abort();
  return 0;
}
