//===- MLIROpCalls.cpp - Inline MLIR operations ---------------------------===//
//
// `__mlir_op.<name>`, its attribute subscript and its call.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ExprEmitters.h"

#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;

// Builds the attribute that stands for an MLIR operation known only by name, with an empty
// attribute dictionary, and answers the steps that would use it with a diagnostic and an empty or
// failed result. Attributes are uniqued in the shared MLIR context, so the same name gives the
// same attribute each time.
mlir::TypedAttr Q::BROX::LIT::synthesizeMLIROpFromString(llvm::StringRef name,
                                                         IREmitter &emitter) {
  mlir::MLIRContext *context = emitter.getSharedState().getContext();
  return UnboundMLIROperationAttr::get(context,
                                       mlir::StringAttr::get(context, name),
                                       mlir::DictionaryAttr::get(context));
}

mlir::TypedAttr Q::BROX::LIT::bindAttributesToMLIROperatorCall(
    const SubscriptNode &node, UnboundMLIROperationAttr, IREmitter &emitter) {
  // The null attribute returned after the report is the sign of failure that callers must test
  // for.
  reportNotEmittedYet(&node, emitter);
  return {};
}

AnyValue Q::BROX::LIT::emitMLIROperatorCall(const CallNode &node,
                                            UnboundMLIROperationAttr,
                                            ExprDest &dest,
                                            IREmitter &emitter) {
  emitter.getSharedState().emitError(
      node.getLoc(), "TODO: '__mlir_op' calls are not emitted yet")
      << node.getRange();
  dest.resetForError(emitter);
  return {};
}

mlir::LogicalResult Q::BROX::LIT::decodeMLIRResultTypes(
    mlir::TypedAttr, llvm::SMLoc loc, IREmitter &emitter,
    llvm::SmallVectorImpl<mlir::Type> &, bool &) {
  // Neither output parameter is written, so the result must be checked before they are read.
  emitter.getSharedState().emitError(loc, "TODO: '_type' is not decoded yet");
  return mlir::failure();
}
