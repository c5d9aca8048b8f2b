//===- POPOps.cpp - Registration of the pop operations --------------------===//
//
// The generated part of the operation classes and their registration with
// the dialect, in parts that compile apart. Each family's hand-written part
// has a file of its own.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPConversionSyntax.h"
#include "POPMemoryOpsSyntax.h"
#include "POPOpsSyntax.h"

#include "Dialect/BROX/IR/BROXTypedAttrOf.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/POP/IR/POPTypes.h"

// Compiled once per part of the generated definitions: the build defines
// GET_OP_DEFS_<n> and KELVO_OP_SHARD (see kelvo_op_shard_sources).
#ifndef KELVO_OP_SHARD
#error "compile the parts POPOps.<n>.cpp of the build tree, not this file"
#endif

#include "Dialect/POP/IR/POPOps.cpp.inc"

#if KELVO_OP_SHARD == 0
void Q::BROX::POP::POPDialect::registerOperations() {
  registerPOPDialectOperations(this);
}
#endif
