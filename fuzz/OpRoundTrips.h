//===- OpRoundTrips.h - Operations that must read back ----------*- C++ -*-===//
//
// The properties the operation targets hold the readers to: a module that
// reads from text and verifies prints a text that reads back as the same
// module, and a bytecode file that reads and verifies is written again into
// a file that reads. A failure stops the process, which makes it a finding.
//
//===----------------------------------------------------------------------===//

#ifndef FUZZ_OPROUNDTRIPS_H
#define FUZZ_OPROUNDTRIPS_H

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <string>

namespace Q::Fuzz {

inline std::string printModule(mlir::ModuleOp module) {
  std::string text;
  llvm::raw_string_ostream os(text);
  module->print(os);
  return text;
}

/// Reads `text` as a module, verified. What reads is printed, read again and
/// printed again: the two printed texts must be the same.
inline void requireModuleTextReadsBack(const std::string &text,
                                       mlir::MLIRContext &context) {
  mlir::ParserConfig config(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (!module)
    return;
  std::string first = printModule(*module);
  mlir::OwningOpRef<mlir::ModuleOp> reread =
      mlir::parseSourceString<mlir::ModuleOp>(first, config);
  if (!reread || printModule(*reread) != first)
    abort();
}

/// Reads `file` the way stored files are read. What reads and verifies is
/// written again, and what the writer made must read.
inline void requireBytecodeFileRewrites(llvm::StringRef file,
                                        mlir::MLIRContext &context) {
  mlir::ParserConfig config(&context);
  mlir::OwningOpRef<mlir::Operation *> op =
      readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "fuzz"), config);
  if (!op || mlir::failed(mlir::verify(op.get())))
    return;
  std::string written;
  llvm::raw_string_ostream os(written);
  if (mlir::failed(mlir::writeBytecodeToFile(op.get(), os)))
    return;
  mlir::OwningOpRef<mlir::Operation *> reread =
      readOpFromBytecodeFile(llvm::MemoryBufferRef(written, "written"), config);
  if (!reread)
    abort();
}

} // namespace Q::Fuzz

#endif // FUZZ_OPROUNDTRIPS_H
