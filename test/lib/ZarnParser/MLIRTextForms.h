//===- MLIRTextForms.h - Inline MLIR forms without the emitter --*- C++ -*-===//
//
// Until expressions are emitted, tests reach the `__mlir_*` member and
// subscript forms directly: the escape is known by the name its base spells,
// and the value operands of mlir magic are names the test binds to values.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_ZARNPARSER_MLIRTEXTFORMS_H
#define TEST_ZARNPARSER_MLIRTEXTFORMS_H

#include "BROX/ZarnParser/Emit/InlineMLIR.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/StringMap.h"

#include <optional>

namespace Q::BROX::LIT {
class ExprNode;
class SharedState;
} // namespace Q::BROX::LIT

namespace Q::BROX::LIT::ZarnTest {

/// The compile-time values of names, as a test binds them.
using NamedValues = llvm::StringMap<mlir::TypedAttr>;

/// The names N, T, S and B bound to an integer, a type, a string and a
/// boolean.
NamedValues makeSampleValues(mlir::MLIRContext &context);

/// The value of a bound name, or the bitwise inversion `~x` of a bound
/// integer; anything else is reported at the expression.
mlir::TypedAttr evaluateNamedValue(const ExprNode &expr, SharedState &state,
                                   const NamedValues &values);

/// The escape an expression naming `__mlir_attr`, `__mlir_deferred_attr`,
/// `__mlir_type` or `__mlir_deferred_type` is; `None` for anything else.
MLIREscapeKind getEscapeKindByName(const ExprNode *base);

/// The value of `node` when it is a member or subscript form of an escape
/// (null after a report); none when it is no such form.
std::optional<mlir::TypedAttr> emitMLIRTextForm(const ExprNode &node,
                                                SharedState &state,
                                                const NamedValues &values);

} // namespace Q::BROX::LIT::ZarnTest

#endif // TEST_ZARNPARSER_MLIRTEXTFORMS_H
