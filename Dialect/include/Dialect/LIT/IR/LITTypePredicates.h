//===- LITTypePredicates.h - Whether a type or value is a type --*- C++ -*-===//
//
// The front end decides from these whether a parameter, an argument or a list
// of arguments stands for a type (overloads, inference, operators, getters
// and setters, conformance checks). Every test looks through sugar first.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITTYPEPREDICATES_H
#define DIALECT_LIT_IR_LITTYPEPREDICATES_H

#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"

namespace Q::BROX::LIT {

/// The type of a value that is a function-literal type generator.
using FnLiteralTypeGeneratorMetaType = MetaTypeOf<FnLiteralTypeGeneratorType>;

/// Whether values of `type` are types. `type` must not be null.
bool isMetaType(mlir::Type type);
/// Whether `type` is a variadic list type of types of types.
bool isVariadicOfMetaType(mlir::Type type);

/// Whether `value` is a type: its type is a type of types. `value` must not
/// be null.
bool isTypeExpr(mlir::TypedAttr value);
/// Whether `value` is a type named directly (a struct, a trait bound, a
/// non-struct type or a function-literal type), or a parameter standing for
/// one; false for null.
bool isFirstLevelTypeExpr(mlir::TypedAttr value);
/// Whether `value` is a variadic list of types; the empty list is one.
bool isVariadicOfTypeExpr(mlir::TypedAttr value);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITTYPEPREDICATES_H
