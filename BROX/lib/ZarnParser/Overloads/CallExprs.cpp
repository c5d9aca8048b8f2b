//===- CallExprs.cpp - Call expressions -----------------------------------===//
//
// A call evaluates its callee, gathers its written arguments into one
// operand list and hands the list on by what the callee is: a type is
// constructed, an overload set resolved, any other value called
// indirectly. The arguments keep their categories, so that unresolved
// overload sets and literals take their meaning from the target chosen.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprNodes.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "llvm/Support/Casting.h"

using namespace Q::BROX::LIT;

/// Gives up the call after a report: its destination is reset for error.
static AnyValue failCall(CallOperands &operands, IREmitter &emitter) {
  operands.getDest().resetForError(emitter);
  return {};
}

AnyValue CallNode::emitIR(ExprDest &dest, IREmitter &emitter) const {
  SharedState &state = emitter.getSharedState();
  AnyValue callee = emitter.emitExpr(this->callee, EC_Callee);
  if (!callee)
    return {};
  if (PValue constant = callee.getIfPValue())
    if (auto operation =
            llvm::dyn_cast<UnboundMLIROperationAttr>(constant.get()))
      return emitMLIROperatorCall(*this, operation, dest, emitter);

  CallOperands callOperands(CallSyntax::kDirectCall, this, std::move(dest));
  OperandOrderTracker order(emitter);
  // A method's receiver is written before its arguments and taken as they
  // are.
  OverloadSetUValue set = callee.getIfOverloadSetUValue();
  std::optional<OperandValue> receiver;
  if (set && set.getOverloadSet().selfValue.ir) {
    receiver = OperandValue{mlir::StringAttr(), set.getOverloadSet().selfValue,
                            ArgUnpackStyle::kPositional};
    order.noteReceiver();
  }
  for (const Operand &operand : operands) {
    const ExprNode *expr = operand.expr;
    if (operand.unpackStyle == ArgUnpackStyle::kPositionalUnpack) {
      if (const auto *unpack = llvm::dyn_cast<UnaryOpNode>(expr);
          unpack && unpack->getKind() == kUnpack)
        expr = unpack->subExpr;
      if (expr->getKind() == kDiscardLiteral) {
        state.emitError(operand.loc, "unbound packs not supported yet in "
                                     "runtime arguments");
        return failCall(callOperands, emitter);
      }
    }
    AnyValue value = emitter.emitExpr(expr, EC_CallArgument);
    if (!value)
      return failCall(callOperands, emitter);
    callOperands.add(operand.unpackStyle == ArgUnpackStyle::kKeyword
                         ? operand.name
                         : mlir::StringAttr(),
                     {std::move(value), expr}, operand.unpackStyle);
    order.noteEmitted();
  }
  order.apply(callOperands.getOperands(), receiver ? &*receiver : nullptr);
  if (receiver)
    callOperands.setSelfReadPoint(receiver->readPoint);

  if (mlir::Type type = callee.getIfTypeValue()) {
    ASTType constructed(type);
    if (constructed.getDecl(state)) {
      callOperands.setSyntax(CallSyntax::kTypeCall);
      return emitter.emitConstructorCall(constructed, std::move(callOperands));
    }
    state.emitError(getLoc(), "cannot construct type ")
        << constructed << this->callee->getRange();
    return failCall(callOperands, emitter);
  }
  if (set) {
    const OverloadSet &overloads = set.getOverloadSet();
    state.notifyListenerOnCall(overloads.getFnDecls(), rParenLoc,
                               overloads.getSyntax(), callOperands);
    callOperands.setSyntax(overloads.getSyntax());
    return overloads.emitCall(std::move(callOperands), emitter);
  }
  if (CValue value = callee.getIfCValue()) {
    callOperands.setSyntax(CallSyntax::kIndirectCall);
    return emitter.emitIndirectCall(value, std::move(callOperands));
  }
  state.emitError(getLoc(), "cannot call this unresolved expression")
      << getRange();
  return failCall(callOperands, emitter);
}
