//===- SharedObject.h - Objects linked into shared libraries ----*- C++ -*-===//
//
// The LLVM linker runs as a child process over one relocatable object; the
// library comes back as a mapping of a file that is already unlinked, so
// nothing piles up in the temporary folder.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_SHAREDOBJECT_H
#define BROX_COMPILER_SHAREDOBJECT_H

#include "BROX/Compiler/TargetBackend.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include <string>
#include <string_view>

namespace Q::BROX {

/// Links `object` with the linker at `lldPath` into a shared library whose
/// temporary names start with `name`.
ErrorOr<RCRef<Buffer>> createSharedObject(RCRef<Buffer> object,
                                          CompilationOptions options,
                                          std::string_view name,
                                          const std::string &lldPath,
                                          const TargetBackend &backend);

} // namespace Q::BROX

#endif // BROX_COMPILER_SHAREDOBJECT_H
