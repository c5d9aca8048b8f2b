//===- OpBytecodeFileFuzzing.h - Operations in stored bytecode --*- C++ -*-===//
//
// The body of the operation bytecode targets: the input is a bytecode file
// read the way stored files are, so operation properties go through their
// readers and what reads back is verified. A file that reads is written and
// read again, which must succeed. Header-only, as only targets that link
// the bytecode readers use it.
//
//===----------------------------------------------------------------------===//

#ifndef FUZZ_OPBYTECODEFILEFUZZING_H
#define FUZZ_OPBYTECODEFILEFUZZING_H

#include "FuzzSupport.h"

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Verifier.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <string>

namespace Q::Fuzz {

inline int requireBytecodeFileReadsBack(const uint8_t *data, size_t size,
                                        mlir::MLIRContext &context) {
  mlir::ParserConfig config(&context);
  mlir::OwningOpRef<mlir::Operation *> op = readOpFromBytecodeFile(
      llvm::MemoryBufferRef(asText(data, size), "fuzz"), config);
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

} // namespace Q::Fuzz

#endif // FUZZ_OPBYTECODEFILEFUZZING_H
