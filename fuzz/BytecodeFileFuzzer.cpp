//===- BytecodeFileFuzzer.cpp - Bytecode files through the checked reader -===//
//
// The input is a bytecode file, read the way stored files are: the counts
// checked first, then MLIR's reader with the system's dialects loaded.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/Q/IR/QDialect.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/OwningOpRef.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.loadDialect<QDialect, mlir::func::FuncDialect,
                        DebugInfo::DebugInfoDialect>();
    context.allowUnregisteredDialects();
  });
  mlir::MLIRContext &context = contexts.get();
  mlir::OwningOpRef<mlir::Operation *> op = readOpFromBytecodeFile(
      llvm::MemoryBufferRef(Fuzz::asText(data, size), "fuzz"),
      mlir::ParserConfig(&context));
  return 0;
}
