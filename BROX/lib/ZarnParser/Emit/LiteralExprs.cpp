//===- LiteralExprs.cpp - Literal expressions -----------------------------===//
//
// Literals have no built-in types. An integer, float or string literal is an
// instance of a library struct ("IntLiteral", "FloatLiteral",
// "StringLiteral") whose one compile-time parameter holds the exact value,
// built by a constructor call, so that every conversion from a literal to a
// concrete type is written in the library. A t-string is a call of the
// library's `__make_tstring`. `True` and `False` become the library's
// `Bool`; `Self`, `None` and `...` are compile-time values, and `_` is a
// place that drops what is stored into it.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprNodes.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/DLValues.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Integer, float and string literals
//===----------------------------------------------------------------------===//

/// Whether `type` can carry the exact value of a literal.
static bool isLiteralValueType(mlir::Type type) {
  type = SugarAttr::strip(type);
  return llvm::isa<POP::IntLiteralType, POP::FloatLiteralType, StringType>(
      type);
}

/// The common tail of the three literal kinds: `literalType` bound to
/// `value` and constructed without arguments into `dest`.
static AnyValue handleIntFPStringLiteral(mlir::TypedAttr value,
                                         ASTType literalType,
                                         const ExprNode *node, ExprDest &dest,
                                         IREmitter &emitter) {
  // The failed lookup has reported.
  if (!literalType || literalType.isTypeCheckErrorType())
    return {};
  SharedState &state = emitter.getSharedState();
  ASTDecl *typeDecl = literalType.getDecl(state);
  auto structOp = typeDecl ? typeDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (structOp && structOp.getParams().size() == 1 &&
      isLiteralValueType(structOp.getParams().front().getType())) {
    ASTType bound(state.getImpl().bindLiteralType(state.getDeclGeneration(),
                                                  typeDecl, structOp, value));
    CallOperands operands(CallSyntax::kTypeCall, node, std::move(dest));
    return emitter.emitConstructorCall(bound, std::move(operands));
  }
  state.emitError(node->getLoc(), "malformed Literal type");
  return {};
}

AnyValue IntLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  mlir::TypedAttr value = emitter.getSharedState().getIntLiteralValue(spelling);
  ASTType literalType = emitter.getSharedState().lookupBuiltinType(
      "IntLiteral", emitter.getDecl(), getLoc());
  return handleIntFPStringLiteral(value, literalType, this, dest, emitter);
}

AnyValue FloatLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  mlir::MLIRContext *context = emitter.getSharedState().getContext();
  mlir::TypedAttr value = POP::FloatLiteralAttr::get(
      context, Lexer::getFloatLiteralValue(spelling));
  ASTType literalType = emitter.getSharedState().lookupBuiltinType(
      "FloatLiteral", emitter.getDecl(), getLoc());
  return handleIntFPStringLiteral(value, literalType, this, dest, emitter);
}

std::string StringLiteralNode::getValue() const {
  std::string value;
  // Each spelling has its own quotes and escapes.
  for (llvm::StringRef spelling : spellings)
    value += Lexer::getStringLiteralValue(spelling);
  return value;
}

AnyValue StringLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  return emitCtorCall(getValue(), this, dest, emitter);
}

AnyValue StringLiteralNode::emitCtorCall(llvm::StringRef value,
                                         const ExprNode *node, ExprDest &dest,
                                         IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  mlir::MLIRContext *context = state.getContext();
  auto attr = mlir::StringAttr::get(value, StringType::get(context));
  ASTType literalType = state.lookupBuiltinType(
      "StringLiteral", emitter.getDecl(), node->getLoc());
  return handleIntFPStringLiteral(attr, literalType, node, dest, emitter);
}

//===----------------------------------------------------------------------===//
// Bool and the simple literals
//===----------------------------------------------------------------------===//

AnyValue BoolLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  mlir::Attribute constant =
      SIMDAttr::getScalarBool(emitter.getSharedState().getContext(), value);
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(constant);
  if (!typed)
    llvm::report_fatal_error("invalid value attribute");
  return emitter.emitBool({PValue(typed), this}, dest);
}

/// The nearest declaration, from `decl` outwards, that can have a `Self`.
static ASTDecl *findSelfScope(ASTDecl *decl) {
  for (; decl; decl = decl->getParent())
    if (llvm::isa_and_present<StructDeclOp, TraitDeclOp, ExtensionDeclOp>(
            decl->getOp()))
      return decl;
  return nullptr;
}

AnyValue SimpleLiteralNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  switch (getKind()) {
  case kSelfLiteral: {
    ASTDecl *scope = findSelfScope(&emitter.getDecl());
    if (!scope) {
      state.emitError(loc, "'Self' type may only be used inside a struct, "
                           "trait, or extension");
      return {};
    }
    // A head that names `Self` before its own signature is complete (a
    // conformance list or a parameter default of the type itself) sees no
    // `Self` yet; that is the user's to fix, not a broken invariant.
    mlir::Type self = scope->getResolvedness() >= DeclResolvedness::signature
                          ? scope->getTypeDeclSelf()
                          : mlir::Type();
    if (!self) {
      state.emitError(loc, "'Self' type is not available in this context");
      return {};
    }
    state.notifyListenerOnRef({scope}, "Self", getRange());
    return emitter.emitResult(AnyValue(PValue(self)), this, dest);
  }
  case kNoneLiteral:
    return emitter.emitResult(AnyValue(PValue(state.getNoneAttr())), this,
                              dest);
  case kDiscardLiteral: {
    const auto *place = dest.getIf<LValueInitializerType>();
    if (place && place->type) {
      DLValue discard(Q::RCRef<BaseDLValue>(
          Q::RCRef<DiscardDLValue>::create(place->type, this)));
      return emitter.emitResult(AnyValue(CValue(discard)), this, dest);
    }
    state.emitError(loc, "cannot read from discard pattern '_'");
    return {};
  }
  case kEllipsisLiteral:
    return emitter.emitResult(
        AnyValue(PValue(EllipsisAttr::get(state.getContext()))), this, dest);
  default:
    llvm::report_fatal_error("Unknown simple literal kind");
  }
}

//===----------------------------------------------------------------------===//
// T-strings
//===----------------------------------------------------------------------===//

AnyValue TStringExprNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  llvm::SmallString<128> format;
  llvm::SmallVector<const ExprNode *, 4> interpolated;
  for (const Part &part : parts) {
    if (const auto *text = std::get_if<LiteralPart>(&part)) {
      format += Lexer::getTStringLiteralValue(text->text, text->raw);
      continue;
    }
    format += "{}";
    interpolated.push_back(std::get<InterpolationPart>(part).expr);
  }

  llvm::SmallVector<ASTExprAnd<AnyValue>, 4> values;
  OperandOrderTracker order(emitter);
  for (const ExprNode *expr : interpolated) {
    AnyValue value = emitter.emitExpr(expr, EC_OperatorArgument);
    if (!value)
      return {};
    values.push_back({std::move(value), expr});
    order.noteEmitted();
  }

  mlir::MLIRContext *context = state.getContext();
  ParamBindings bindings(emitter.getDecl(), this);
  bindings.add(this,
               AnyValue(PValue(mlir::StringAttr::get(
                   format.str(), StringType::get(context)))),
               mlir::StringAttr());

  SharedState::ImportPath module;
  module.components = {"std", "format", "tstring"};
  llvm::SmallVector<ASTDecl *, 2> candidates = state.getBuiltinFunction(
      emitter.getDecl(), module, "__make_tstring", getLoc());
  if (candidates.empty())
    return {};
  for (ASTDecl *candidate : candidates)
    if (!state.getDeclResolver().resolve(candidate, DeclResolvedness::signature,
                                         getLoc()))
      return {};
  OverloadSet set("__make_tstring", candidates, std::move(bindings),
                  CallSyntax::kDirectCall);
  CallOperands operands(CallSyntax::kDirectCall, this, std::move(dest), values);
  // The text shows each brace's value where it is written: what a later
  // brace's code may change is read or copied there, as a call's operand
  // is; a value that cannot be copied is refused.
  order.apply(operands.getOperands());
  mlir::FailureOr<std::optional<std::pair<size_t, ChangedLater>>> read =
      order.readBorrowedPlaces(operands.getOperands());
  if (mlir::failed(read))
    return {};
  if (*read) {
    auto [reader, changed] = **read;
    state.emitError(interpolated[reader]->getLoc(),
                    "value in a t-string is changed by a later interpolation "
                    "before its text is taken; store its text in a variable "
                    "before the t-string")
        << interpolated[reader]->getRange()
        << interpolated[changed.writer]->getRange();
    return {};
  }
  return set.emitCall(std::move(operands), emitter);
}
