//===- StringData.cpp - String expressions as compile-time data -----------===//
//
// A compile-time assertion's message and an export decorator's argument are
// strings the compiler must know: the value is brought to the library's
// `StringSpan` and made a compile-time value, whose data the parameter
// operator `data_to_str` yields.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprConversions.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// Whether `value`'s type belongs to the declaration of `libraryType`.
static bool isLibraryType(const CValue &value, ASTType libraryType,
                          SharedState &state) {
  ASTDecl *decl = libraryType.getDecl(state);
  return decl && value.getRValueType().getDecl(state) == decl;
}

/// `value` constructed as a `type` in `context`; null after a report.
static CValue constructFrom(IREmitter &emitter, ASTType type, CValue value,
                            const ExprNode *expr, ExprContext context) {
  ExprDest dest(context);
  return emitter.emitConstructorCall(
      type, CallOperands(CallSyntax::kTypeCall, expr, std::move(dest),
                         {ASTExprAnd<AnyValue>{AnyValue(value), expr}}));
}

mlir::TypedAttr IREmitter::emitStringExprAsDataToStr(CValue value,
                                                     const ExprNode *expr,
                                                     llvm::SMLoc loc,
                                                     ExprContext context) {
  assert(expr && "a string expression has a node");
  if (!value)
    return {};
  SharedState &state = getSharedState();

  // A failed lookup (no library, or one without the type) has reported.
  auto lookup = [&](llvm::StringRef name) -> ASTType {
    ASTType type = state.lookupBuiltinType(name, decl, loc);
    if (!type || type.isTypeCheckErrorType())
      return {};
    return type.getWithoutParameters(state);
  };

  if (llvm::isa<TStringExprNode>(expr)) {
    ASTType string = lookup("String");
    if (!string)
      return {};
    if (!isLibraryType(value, string, state)) {
      value = constructFrom(*this, string, value, expr, context);
      if (!value)
        return {};
    }
  }

  ASTType span = lookup("StringSpan");
  if (!span)
    return {};
  if (!isLibraryType(value, span, state)) {
    if (!canImplicitlyConvertToType({value, expr}, span, decl, {})) {
      state.emitError(expr->getLoc(), "cannot implicitly convert ")
          << value.getRValueType() << " to a `StringSpan`";
      return {};
    }
    value = constructFrom(*this, span, value, expr, context);
    if (!value)
      return {};
  }

  PValue data = emitPValue({AnyValue(value), expr}, context);
  if (!data)
    return {};
  mlir::TypedAttr spanValue = data.get();
  auto emptyList = ParamListAttr::get(state.getContext(), {},
                                      ParamListType::get(spanValue.getType()));
  return ParamOperatorAttr::get(POC::data_to_str, {spanValue, emptyList});
}
