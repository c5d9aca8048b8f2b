//===- SubscriptExprs.cpp - Subscripts ------------------------------------===//
//
// Subscripts, slices and explicit parameter bindings.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"

using namespace Q::BROX::LIT;

ExprNode::ELVIITResult
SubscriptNode::emitLCVIR(ExprDest &dest, IREmitter &emitter, bool) const {
  if (const auto *ref = llvm::dyn_cast<DeclRefNode>(base);
      ref && ref->name.name == "__mlir_op")
    return emitFStringSubscriptMLIROp(*this, dest, emitter);
  if (PValue value =
          emitter.emitExprCValue(base, EC_SubscriptBase).getIfPValue())
    if (auto operation = llvm::dyn_cast<UnboundMLIROperationAttr>(
            SugarAttr::strip(value.get())))
      return emitter.emitResult(
          PValue(bindAttributesToMLIROperatorCall(*this, operation, emitter)),
          this, dest);
  return reportNotEmittedYet(this, emitter);
}

AnyValue SliceLiteralNode::emitIR(ExprDest &, IREmitter &emitter) const {
  return reportNotEmittedYet(this, emitter);
}

bool Q::BROX::LIT::parseParameterBindings(llvm::ArrayRef<Operand> operands,
                                          IREmitter &emitter, ParamBindings &,
                                          ParamBindings::BindingKind) {
  if (!operands.empty())
    reportNotEmittedYet(operands.front().expr, emitter);
  return operands.empty();
}
