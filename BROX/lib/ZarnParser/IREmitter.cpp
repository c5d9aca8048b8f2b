//===- IREmitter.cpp - The emitter of a declaration's IR ------------------===//

#include "BROX/ZarnParser/IREmitter.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ASTType.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Turns expressions into values and settles those values against the destination that asked for
// them. An emitter is built either with an op builder or with a parameter context, and the lack of
// a builder is what makes emitVarDecl report a dynamic value. emitExpr dispatches to the node's
// emitIR, emitResult matches a finished value with its ExprDest, and emitCResult and
// emitExprLValue narrow the outcome. Failure travels as an empty value, and the paths that hold a
// destination reset it before returning one.
IREmitter::IREmitter(ASTDecl &decl, mlir::OpBuilder builder,
                     std::optional<mlir::OpBuilder> declBuilder)
    : decl(decl), builder(builder), declBuilder(std::move(declBuilder)) {}

IREmitter::IREmitter(ASTDecl &decl, ExprContext paramContext,
                     DeferredTypingContext *deferredTyping)
    : decl(decl), paramContext(paramContext), deferredTyping(deferredTyping) {}

SharedState &IREmitter::getSharedState() const { return decl.getState(); }

// Resets the destination whenever the node yields nothing, so a caller that gets an empty value
// can return at once, as emitExprLValue does.
AnyValue IREmitter::emitExpr(const ExprNode *expr, ExprDest &dest) {
  assert(expr && "emitting a null expression");
  AnyValue value = expr->emitIR(dest, *this);
  if (!value)
    dest.resetForError(*this);
  return value;
}

AnyValue IREmitter::emitExpr(const ExprNode *expr, ExprContext context,
                             ASTType expected) {
  // The destination lives only for this call, so whatever is left in it after emission is dropped.
  ExprDest dest(expected, context);
  return emitExpr(expr, dest);
}

LValue IREmitter::emitExprLValue(const ExprNode *expr, ExprDest &dest) {
  // Copied before emission, because the node gets the destination by reference and may change it,
  // while the error below still needs the context.
  ExprContext context = dest.getContext();
  AnyValue value = emitExpr(expr, dest);
  if (!value)
    return {};
  if (LValue place = value.getIfLValue()) {
    // The node may have delivered already, as emitResult does when it clears the destination. Only
    // a destination that is still specified is owed a delivery.
    if (!dest.isSpecified())
      return place;
    AnyValue delivered = emitResult(value, expr, dest);
    LValue result = delivered.getIfLValue();
    assert((!delivered || result) && "a place is delivered as a place");
    return result;
  }
  getSharedState().emitError(expr->getLoc(), "expression must be mutable")
      << getContextMessage(context) << expr->getRange();
  dest.resetForError(*this);
  return {};
}

// Converting to another type and storing into a place come with the
// emitter's delivery; until then a value that needs either is reported as
// not emitted, and the destination is reset.
AnyValue IREmitter::emitResult(AnyValue value, const ExprNode *expr,
                               ExprDest &dest) {
  if (!value) {
    dest.resetForError(*this);
    return value;
  }
  switch (dest.getIndex()) {
  case ExprDest::kNull:
    return value;
  // The destination counts as served without comparing the value's type with the initializer type.
  case ExprDest::kInitializerType:
    dest.clear();
    return value;
  case ExprDest::kBufferTaken:
    // The value was built in the destination's own place.
    assert(value.isMValue() && "Must be an MValue providing result");
    dest.clear();
    return MBValue(value.getMValueReference());
  case ExprDest::kExpectedType: {
    ASTType expected = *dest.getIf<ASTType>();
    // A type that cannot be resolved comes back empty and is treated like a mismatch: both leave
    // the switch and reach the report below.
    ASTType type = value.getRValueTypeIfResolvable();
    if (type && type.isEqualCanon(expected)) {
      dest.clear();
      return value;
    }
    break;
  }
  default:
    break;
  }
  getSharedState().emitError(expr->getLoc(),
                             "TODO: results are not delivered yet")
      << expr->getRange();
  dest.resetForError(*this);
  return {};
}

CValue IREmitter::emitCResult(CValue value, const ExprNode *expr,
                              ExprDest &dest) {
  AnyValue result = emitResult(AnyValue(std::move(value)), expr, dest);
  CValue concrete = result.getIfCValue();
  // An empty result is allowed, since emitResult has then reported or passed on a failure; a
  // result that is present must narrow to a CValue.
  assert((!result || concrete) &&
         "emitting a CValue as a result should always produce a CValue");
  return concrete;
}

VarDeclOp IREmitter::emitVarDecl(const llvm::Twine &name, mlir::Type type,
                                 mlir::Location loc, VarDeclKind kind) {
  if (!builder) {
    getSharedState().emitError(loc, "cannot use a dynamic value")
        << getContextMessage(paramContext);
    return {};
  }
  // Gives the twine storage to be rendered into, so it has to outlive both uses of nameText below.
  llvm::SmallString<32> text;
  llvm::StringRef nameText = name.toStringRef(text);
  mlir::StringAttr origin = decl.mangleParamName(nameText);
  return VarDeclOp::create(*builder, loc, type, nameText, origin.getValue(),
                           kind);
}

// The empty PValue lets a caller report and return in one statement.
PValue IREmitter::emitErrorForDynamicValueInParameter(
    const ExprNode *expr, std::optional<llvm::StringRef> message) {
  getSharedState().emitError(expr->getLoc(),
                             message.value_or("cannot use a dynamic value"))
      << getContextMessage(paramContext) << expr->getRange();
  return {};
}

PValue
IREmitter::emitErrorForDynamicValueInParameter(llvm::SMLoc loc,
                                               const llvm::Twine &message) {
  getSharedState().emitError(loc, message) << getContextMessage(paramContext);
  return {};
}

// The standard library's `Origin` struct is found by the builtin lookup,
// which a run does not have yet.
std::optional<mlir::TypedAttr> IREmitter::getStdlibOriginOf(mlir::TypedAttr,
                                                            mlir::Location) {
  return std::nullopt;
}
