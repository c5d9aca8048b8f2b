//===- BROXOpsPendingHooks.cpp - Hooks still to be written ----------------===//
//
// The compile-time behaviour of the operations (interpretation, folding and
// canonicalisation) is written with the parameter evaluator that drives it.
// Until then the hooks the operation classes declare are defined here: an
// interpreter hook fails with an error naming the operation, a folder folds
// nothing and a canonicalisation matches nothing. Never a process stop.
// This file goes away as the real hooks arrive.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// The answer of an interpreter hook whose semantics are not written yet.
[[maybe_unused]] static ErrorTreeOrSuccess pendingHook(Operation *op) {
  return BROX::detail::opError(op, "compile-time interpretation of " +
                                       op->getName().getStringRef() +
                                       " is not available yet");
}

//===----------------------------------------------------------------------===//
// Functions, terminators and queries
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Generators
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Calls and compile-time queries
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Parameter values
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Closures, rebind and deferred operations
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Struct declarations
//===----------------------------------------------------------------------===//
