//===- StructValueOpTextFuzzer.cpp - Struct and variant value ops ---------===//
//
// The input is an operation's text after "brox.", placed in a function whose
// arguments are struct, pointer and variant values, literal and parametric.
// Every input reaches the parsers and verifiers of the struct and variant
// value operations; a module that verifies must print a text that reads
// back and prints the same again, and must come back from bytecode as it
// was written.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

namespace {
std::string printed(mlir::Operation *op) {
  std::string text;
  llvm::raw_string_ostream os(text);
  op->print(os);
  return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mlir::MLIRContext &context =
      Fuzz::contextWithRegistry<registerAllBROXDialects>();
  std::string text =
      "func.func @f(%a: i32, %b: i64, %s: !brox.struct<(i32, i64)>,\n"
      "    %ps: !brox.struct<L>, %p: !brox.pointer<!brox.struct<(i32, i64)>>,\n"
      "    %pp: !brox.struct<(!brox.pointer<i32>)>,\n"
      "    %v: !brox.variant<i32, i64>, %pv: !brox.variant<[L]>) {\n"
      "brox." +
      Fuzz::asText(data, size).str() + "\nreturn\n}\n";
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (!module || mlir::failed(mlir::verify(*module)))
    return 0;

  std::string first = printed(*module);
  mlir::OwningOpRef<mlir::ModuleOp> again =
      mlir::parseSourceString<mlir::ModuleOp>(first, config);
  if (!again || mlir::failed(mlir::verify(*again)) || printed(*again) != first)
    llvm::report_fatal_error("a verified module does not read back as printed");

  std::string file;
  llvm::raw_string_ostream os(file);
  if (mlir::failed(mlir::writeBytecodeToFile(*module, os)))
    return 0;
  mlir::OwningOpRef<mlir::Operation *> read =
      readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "written"), config);
  if (!read || printed(read.get()) != first)
    llvm::report_fatal_error("a verified module does not come back from "
                             "bytecode as written");
  return 0;
}
