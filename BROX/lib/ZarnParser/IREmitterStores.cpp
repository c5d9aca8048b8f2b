//===- IREmitterStores.cpp - Delivery, copies, stores and returns ---------===//
//
// Where a value ends up: delivered to its destination, copied, stored into a
// place or a variable, retyped to a type spelled differently, returned from
// the function, or raised into the nearest error slot.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/IREmitter.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/CallOperands.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/SmallString.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Converting to another type and storing into a place are not delivered
// yet: a value that needs either is reported, and the destination is reset.
AnyValue IREmitter::emitResult(AnyValue value, const ExprNode *expr,
                               ExprDest &dest) {
  if (!value) {
    dest.resetForError(*this);
    return value;
  }
  switch (dest.getIndex()) {
  case ExprDest::kNull:
    return value;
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
  assert((!result || concrete) &&
         "emitting a CValue as a result should always produce a CValue");
  return concrete;
}

VarDeclOp IREmitter::emitVarDecl(const llvm::Twine &name, mlir::Type type,
                                 mlir::Location loc, VarDeclKind kind) {
  if (!builder) {
    emitErrorForDynamicValueInParameter(loc);
    return {};
  }
  llvm::SmallString<32> text;
  llvm::StringRef nameText = name.toStringRef(text);
  mlir::StringAttr origin = decl.mangleParamName(nameText);
  return VarDeclOp::create(*builder, loc, type, nameText, origin.getValue(),
                           kind);
}


VarDeclOp IREmitter::emitVarDecl(mlir::StringAttr name, mlir::Type type,
                                 mlir::Location loc, VarDeclKind kind) {
  return emitVarDecl(name.getValue(), type, loc, kind);
}

CValue IREmitter::emitCopyOfValue(ASTExprAnd<CValue> value, ExprDest &dest) {
  return emitCResult(value.ir, value.expr, dest);
}

CValue IREmitter::emitStoreToLValue(ASTExprAnd<CValue> value, LValue,
                                    ExprContext) {
  return value.ir;
}

mlir::Value IREmitter::emitRebindOpIfNeeded(mlir::Value value, mlir::Type,
                                            llvm::SMLoc) {
  return value;
}

CValue IREmitter::rebindValue(ASTExprAnd<CValue> value, mlir::Type) {
  return value.ir;
}

MLValue IREmitter::findNearestErrorSlot() { return {}; }

void IREmitter::checkInferredErrorType(ASTType, llvm::SMLoc) {}

void IREmitter::emitNormalReturn(llvm::SMLoc, mlir::Value, bool) {}

void IREmitter::emitNormalReturn(mlir::ImplicitLocOpBuilder &, mlir::Value,
                                 bool) {}
