//===- BytecodeReading.h - One operation from a bytecode buffer -*- C++ -*-===//

#ifndef SUPPORT_QDIALECT_BYTECODEREADING_H
#define SUPPORT_QDIALECT_BYTECODEREADING_H

#include "mlir/IR/AsmState.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/Support/MemoryBufferRef.h"

namespace Q {

/// The one top-level operation of a buffer of MLIR bytecode, owned by the
/// caller; null when reading fails or the buffer holds no operation or more
/// than one. Reading problems go to the context's diagnostic handler.
mlir::OwningOpRef<mlir::Operation *>
readOpFromBytecodeFile(llvm::MemoryBufferRef buffer,
                       const mlir::ParserConfig &config);

} // namespace Q

#endif // SUPPORT_QDIALECT_BYTECODEREADING_H
