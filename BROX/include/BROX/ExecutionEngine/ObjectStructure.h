//===- ObjectStructure.h - Objects checked before the JIT links them ------===//
//
// LLVM's JIT linker trusts parts of a relocatable object that its reader
// does not check: where relocations and symbols point, and the encodings of
// the unwind tables. Objects reach the JIT from files and caches as well as
// from the compiler, so each is checked here first and a damaged one is
// refused with the reason.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EXECUTIONENGINE_OBJECTSTRUCTURE_H
#define BROX_EXECUTIONENGINE_OBJECTSTRUCTURE_H

#include "Support/ErrorOr.h"

#include "llvm/Support/MemoryBufferRef.h"

namespace Q::BROX {

/// Success when `object` is no ELF file (LLVM's reader judges those) or a
/// 64-bit little-endian relocatable ELF object whose sections, symbols,
/// relocations and `.eh_frame` records are consistent; otherwise why not.
ErrorOrSuccess checkObjectStructure(llvm::MemoryBufferRef object);

} // namespace Q::BROX

#endif // BROX_EXECUTIONENGINE_OBJECTSTRUCTURE_H
