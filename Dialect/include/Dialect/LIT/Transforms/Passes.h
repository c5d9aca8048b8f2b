//===- Passes.h - Passes over front-end output ------------------*- C++ -*-===//
//
// The module passes between the front end and the elaborator.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_PASSES_H
#define DIALECT_LIT_TRANSFORMS_PASSES_H

#include "Dialect/DebugInfo/IR/DebugInfoEnums.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include <memory>

namespace Q::BROX {

#define GEN_PASS_DECL
#include "Dialect/LIT/Transforms/Passes.h.inc"

/// Structured control flow for the lexical exits of every `lit.fn`.
std::unique_ptr<mlir::Pass> createLowerSemanticCF();

/// The mark that lower-semantic-cf leaves on the variable of an `except`
/// target that its clause never reads, once the `lit.try` no longer names
/// the variable: the lifetime check warns about the target, not about the
/// raises that write it.
inline constexpr llvm::StringLiteral kUnreadExceptTargetAttr =
    ".zarn.unread.except.target";

// `createCheckLifetimes(CheckLifetimesOptions)` is generated: the lifetime
// check of every `lit.fn` body in structured form.

#define GEN_PASS_REGISTRATION
#include "Dialect/LIT/Transforms/Passes.h.inc"

} // namespace Q::BROX

#endif // DIALECT_LIT_TRANSFORMS_PASSES_H
