//===- LITTypes.h - Types of lit --------------------------------*- C++ -*-===//
//
// The front end's types: markers, modules, trait bounds, types of types and
// references to interactive results.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITTYPES_H
#define DIALECT_LIT_IR_LITTYPES_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpAsmSupport.h"
#include "mlir/IR/Types.h"

#include <optional>
#include <string>

namespace Q::BROX::LIT {
using ::mlir::SymbolRefAttr;
using ::mlir::Type;
} // namespace Q::BROX::LIT

#define GET_TYPEDEF_CLASSES
#include "Dialect/LIT/IR/LITTypes.h.inc"

namespace Q::BROX::LIT {

/// The alias name of a struct or trait declared as `symbol`: the trailing
/// letters and digits of its leaf name after its last other character, or
/// the whole leaf of a qualified symbol that is all letters and digits;
/// none otherwise.
std::optional<std::string> getStructAliasName(mlir::SymbolRefAttr symbol);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITTYPES_H
