//===- MLIRCAnchor.h - Keeps the MLIR C API in the executable ---*- C++ -*-===//
//
// Code that the JIT runs (cells, REPL lines) may call MLIR's C API, which no
// compiler code calls: without a reference to each function a static link
// drops them all.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMS_MLIRCANCHOR_H
#define BROX_TRANSFORMS_MLIRCANCHOR_H

namespace Q::BROX {

/// Takes the address of every function of the core MLIR C API headers so
/// that the linker keeps them; prints nothing and may be called any number
/// of times.
void forceLinkMLIRC();

} // namespace Q::BROX

#endif // BROX_TRANSFORMS_MLIRCANCHOR_H
