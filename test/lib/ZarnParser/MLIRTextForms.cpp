//===- MLIRTextForms.cpp - Inline MLIR forms without the emitter ----------===//

#include "ZarnParser/MLIRTextForms.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/StringSwitch.h"

using namespace Q::BROX::LIT;

// One sample per kind of value: a 64-bit integer 4, the type i32 wrapped as a parameter value, the
// string "s" and the boolean true.
ZarnTest::NamedValues ZarnTest::makeSampleValues(mlir::MLIRContext &context) {
  NamedValues values;
  values["N"] = mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), 4);
  values["T"] = ASTType(mlir::IntegerType::get(&context, 32)).getPValue();
  values["S"] = mlir::StringAttr::get(&context, "s");
  values["B"] = mlir::BoolAttr::get(&context, true);
  return values;
}

// Understands just two shapes, a name from the table and the inversion of such a name. Everything
// else falls through to the error.
mlir::TypedAttr ZarnTest::evaluateNamedValue(const ExprNode &expr,
                                             SharedState &state,
                                             const NamedValues &values) {
  if (const auto *ref = llvm::dyn_cast<DeclRefNode>(&expr))
    if (mlir::TypedAttr value = values.lookup(ref->name.name))
      return value;
  // Inverts at the width of the value: ~N turns the 64-bit 4 into -5, and ~B turns the 1-bit true
  // into false. A type or string is no integer attribute, so ~T and ~S end in the error below.
  if (const auto *unary = llvm::dyn_cast<UnaryOpNode>(&expr))
    if (unary->getKind() == ExprNode::kInvert)
      if (const auto *ref = llvm::dyn_cast<DeclRefNode>(unary->subExpr))
        if (auto value = llvm::dyn_cast_if_present<mlir::IntegerAttr>(
                values.lookup(ref->name.name)))
          return mlir::IntegerAttr::get(value.getType(), ~value.getValue());
  // The null attribute returned after this error tells the caller that there is no value.
  state.emitError(expr.getLoc(), "the test has no value for this expression")
      << expr.getRange();
  return {};
}

// Goes by spelling alone, without any name lookup. A null base, another kind of expression or a
// name in backticks gives None.
MLIREscapeKind ZarnTest::getEscapeKindByName(const ExprNode *base) {
  const auto *ref = llvm::dyn_cast_if_present<DeclRefNode>(base);
  if (!ref || ref->name.isBacktick)
    return MLIREscapeKind::None;
  return llvm::StringSwitch<MLIREscapeKind>(ref->name.name)
      .Case("__mlir_attr", MLIREscapeKind::Attr)
      .Case("__mlir_deferred_attr", MLIREscapeKind::DeferredAttr)
      .Case("__mlir_type", MLIREscapeKind::Type)
      .Case("__mlir_deferred_type", MLIREscapeKind::DeferredType)
      .Default(MLIREscapeKind::None);
}

// Without a value, the node is not an inline MLIR form and is left to the caller. No diagnostic is
// emitted in that case.
std::optional<mlir::TypedAttr>
ZarnTest::emitMLIRTextForm(const ExprNode &node, SharedState &state,
                           const NamedValues &values) {
  if (const auto *member = llvm::dyn_cast<AttributeRefNode>(&node)) {
    MLIREscapeKind kind = getEscapeKindByName(member->base);
    // The deferred type escape has no member form.
    if (kind == MLIREscapeKind::None || kind == MLIREscapeKind::DeferredType)
      return std::nullopt;
    return emitMLIREscapeMember(kind, member->attr.name, *member, state);
  }
  const auto *subscript = llvm::dyn_cast<SubscriptNode>(&node);
  if (!subscript)
    return std::nullopt;
  // Unlike the member form above, a subscript accepts all four escapes, the deferred type
  // included.
  MLIREscapeKind kind = getEscapeKindByName(subscript->base);
  if (kind == MLIREscapeKind::None)
    return std::nullopt;
  return emitMLIREscapeSubscript(
      kind, *subscript, state, [&](const ExprNode &expr) {
        // Expressions embedded in the subscript get their values from the test's table, which
        // stands in for an expression emitter.
        return evaluateNamedValue(expr, state, values);
      });
}
