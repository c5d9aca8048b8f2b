//===- BroxStructDeclOpsFuzzer.cpp - Struct declarations as text ----------===//
//
// The input is a module's text, read with every dialect of the system
// loaded, so that struct generators and instances, conformances and
// witnesses go through their parsers and verifiers. A module that verifies
// must print a text that reads back to the same text, and its bytecode must
// read back to it too: the printers and the properties' bytecode keep
// everything the parsers take.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/InitAllDialects.h"
#include "Support/MLIR/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

namespace {
std::string printedModule(mlir::Operation *op) {
  std::string text;
  llvm::raw_string_ostream os(text);
  op->print(os, mlir::OpPrintingFlags().assumeVerified());
  return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    mlir::DialectRegistry registry;
    registerAllDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  });
  mlir::MLIRContext &context = contexts.get();
  mlir::ParserConfig config(&context);
  // The lexer reads up to a terminating nul, which a copy provides.
  std::string input = Fuzz::asText(data, size).str();
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(input, config);
  if (!module)
    return 0;

  std::string text = printedModule(*module);
  mlir::OwningOpRef<mlir::ModuleOp> reread =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (!reread)
    llvm::report_fatal_error("the printed text of a module does not read back");
  if (printedModule(*reread) != text)
    llvm::report_fatal_error("a module's text changes when read back");

  std::string file;
  llvm::raw_string_ostream os(file);
  if (mlir::failed(mlir::writeBytecodeToFile(*module, os)))
    return 0;
  mlir::OwningOpRef<mlir::Operation *> fromBytecode =
      readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "again"), config);
  if (!fromBytecode)
    llvm::report_fatal_error("the bytecode of a module does not read back");
  if (printedModule(*fromBytecode) != text)
    llvm::report_fatal_error("a module read from its bytecode prints "
                             "differently");
  return 0;
}
