//===- BROXOps.cpp - Registration of the brox operations ------------------===//
//
// The generated part of the 42 operation classes and their registration
// with the dialect, in parts that compile apart. Each family's hand-written
// part has a file of its own.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypedAttrOf.h"
#include "Dialect/BROX/IR/BROXUtils.h"

// Compiled once per part of the generated definitions: the build defines
// GET_OP_DEFS_<n> and KELVO_OP_SHARD (see kelvo_op_shard_sources).
#ifndef KELVO_OP_SHARD
#error "compile the parts BROXOps.<n>.cpp of the build tree, not this file"
#endif

#include "Dialect/BROX/IR/BROXOps.cpp.inc"

#if KELVO_OP_SHARD == 0
void Q::BROX::BROXDialect::registerOperations() {
  registerBROXDialectOperations(this);
}
#endif
