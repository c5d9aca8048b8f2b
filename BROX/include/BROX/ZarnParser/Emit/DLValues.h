//===- DLValues.h - Assignment targets that are not memory ------*- C++ -*-===//
//
// Most targets of an assignment are references that a value is stored
// into. The rest are deferred: the discard pattern, a field of something
// that is not itself memory, an element reached through `__setitem__` or
// `__setattr__`, and a tuple of targets. Each knows how to read and write
// its target and emits the operations only when one of the two happens.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_DLVALUES_H
#define BROX_ZARNPARSER_EMIT_DLVALUES_H

#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX::LIT {

/// `_` as a target: a store consumes the value, a load is an error.
class DiscardDLValue : public BaseDLValue {
public:
  DiscardDLValue(ASTType type, const ExprNode *node);

  void print(llvm::raw_ostream &os) const override;
  CValue emitLoad(ExprDest &dest, IREmitter &emitter) const override;
  CValue emitStore(ASTExprAnd<CValue> value, IREmitter &emitter) const override;
};

/// A stored field of a deferred base: a store reads the whole base, writes
/// the field and writes the whole base back, unless the base loads as a
/// reference.
class StoredAttributeRefDLValue : public BaseDLValue {
public:
  StoredAttributeRefDLValue(ASTExprAnd<DLValue> base, StructFieldOp field,
                            ASTType type, const ExprNode *node);

  const ASTExprAnd<DLValue> &getBase() const { return base; }
  StructFieldOp getField() const { return field; }

  void print(llvm::raw_ostream &os) const override;
  CValue emitLoad(ExprDest &dest, IREmitter &emitter) const override;
  CValue emitStore(ASTExprAnd<CValue> value, IREmitter &emitter) const override;

private:
  ASTExprAnd<DLValue> base;
  StructFieldOp field;
};

/// An element or attribute reached through the getter and setter methods;
/// the stored operands, receiver first, replay the access.
class SubscriptDLValue : public BaseDLValue {
public:
  SubscriptDLValue(PValue getter, mlir::StringAttr valueKeyword,
                   CallOperands &&operands, ASTType type);

  PValue getGetter() const { return getter; }
  mlir::StringAttr getValueKeyword() const { return valueKeyword; }
  const CallOperands &getOperands() const { return operands; }

  void print(llvm::raw_ostream &os) const override;
  CValue emitLoad(ExprDest &dest, IREmitter &emitter) const override;
  CValue emitStore(ASTExprAnd<CValue> value, IREmitter &emitter) const override;

private:
  /// A fresh copy of the stored operands delivering into `dest`.
  CallOperands replayOperands(ExprDest &&dest) const;

  PValue getter;
  mlir::StringAttr valueKeyword;
  /// Their destination is never emitted into: each access replays them
  /// into a destination of its own.
  CallOperands operands;
};

/// A tuple of targets: a store destructures a tuple value element by
/// element, a load builds a tuple of the targets' values.
class TupleDLValue : public BaseDLValue {
public:
  /// Every element must be an l-value.
  TupleDLValue(llvm::ArrayRef<ASTExprAnd<AnyValue>> elements, ASTType type,
               const ExprNode *node);

  llvm::ArrayRef<ASTExprAnd<AnyValue>> getElements() const { return elements; }

  void print(llvm::raw_ostream &os) const override;
  CValue emitLoad(ExprDest &dest, IREmitter &emitter) const override;
  CValue emitStore(ASTExprAnd<CValue> value, IREmitter &emitter) const override;

private:
  llvm::SmallVector<ASTExprAnd<AnyValue>, 4> elements;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_DLVALUES_H
