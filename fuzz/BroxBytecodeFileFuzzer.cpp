//===- BroxBytecodeFileFuzzer.cpp - Core attributes and types in bytecode -===//
//
// The input is a bytecode file, read the way stored files are, with every
// dialect of the system loaded, so that its core attribute and type entries
// go through the dialect's readers. Whatever reads back is written again
// and must read back to the same attributes: the readers rebuild exactly
// what the writers store.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    mlir::DialectRegistry registry;
    registerAllBROXDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
    context.allowUnregisteredDialects();
  });
  mlir::MLIRContext &context = contexts.get();
  mlir::ParserConfig config(&context);
  mlir::OwningOpRef<mlir::Operation *> op = readOpFromBytecodeFile(
      llvm::MemoryBufferRef(Fuzz::asText(data, size), "fuzz"), config);
  if (!op)
    return 0;

  std::string file;
  llvm::raw_string_ostream os(file);
  if (mlir::failed(mlir::writeBytecodeToFile(*op, os)))
    return 0;
  mlir::OwningOpRef<mlir::Operation *> again =
      readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "again"), config);
  if (!again)
    llvm::report_fatal_error("bytecode written from a read file does not "
                             "read back");
  if (again->getAttrDictionary() != op->getAttrDictionary())
    llvm::report_fatal_error("attributes read back differ from those written");
  return 0;
}
