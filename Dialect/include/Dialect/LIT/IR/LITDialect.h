//===- LITDialect.h - The lit dialect ---------------------------*- C++ -*-===//
//
// The front end's dialect: its dialect object, enumerations, attributes,
// types, the views of its function types and its parameter rewriters.
// Include this header to use any of them.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITDIALECT_H
#define DIALECT_LIT_IR_LITDIALECT_H

#include "mlir/IR/Dialect.h"

#include <memory>

namespace Q::BROX::LIT {
class FullSignatureCache;
} // namespace Q::BROX::LIT

#include "Dialect/LIT/IR/LITDialect.h.inc"

#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITParamRemappers.h"
#include "Dialect/LIT/IR/LITTypes.h"

#endif // DIALECT_LIT_IR_LITDIALECT_H
