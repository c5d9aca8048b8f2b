//===- Decorators.cpp - Decorators of declarations ------------------------===//

#include "Decorators.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Offers each decorator of a declaration to a callback and stores the ones it declines as the
// declaration's body decorators. Success from a callback means the decorator was consumed, so
// passing consumeNoDecorator, which fails for every node, keeps them all. The remaining entry
// points give fixed answers: failure, false, nullopt, an empty array, or no action.
mlir::LogicalResult Q::BROX::LIT::consumeNoDecorator(ExprNode *) {
  return mlir::failure();
}

Decorators::Decorators(SharedState &state, ASTDecl &decl, bool reportUnconsumed)
    : state(state), decl(decl), reportUnconsumed(reportUnconsumed) {
  (void)this->state;
  (void)this->reportUnconsumed;
}

// Interim: every decorator is offered to the callback and the rest kept.
void Decorators::applySignatureDecorators(
    llvm::ArrayRef<std::pair<ExprNode *, LexerCursor>> decorators,
    DecoratorCallback callback) {
  // Keeps source order: with decorators a, b, c and a callback that succeeds on b, the list
  // becomes a, c.
  llvm::SmallVector<ExprNode *, 2> unconsumed;
  for (const auto &entry : decorators)
    if (mlir::failed(callback(entry.first)))
      unconsumed.push_back(entry.first);
  // Runs even when the list is empty, so a declaration whose decorators were all consumed gets an
  // empty list.
  decl.setBodyDecorators(unconsumed);
}

// Interim: nothing is evaluated yet.
void Decorators::applyBodyDecorators(DecoratorCallback) {}

bool Decorators::handleMessageDecorator(ExprNode *, ASTDecl &, llvm::StringRef,
                                        MessageSetter, MessageCheck) {
  return false;
}

void Decorators::applyStable(ExprNode *) {}
void Decorators::markStable(llvm::SMLoc, mlir::StringAttr) {}
bool Decorators::applyDocHidden(ExprNode *) { return false; }
void Decorators::checkStabilityCombinations(llvm::SMLoc) {}

std::optional<llvm::StringRef>
Q::BROX::LIT::extractDecoratorName(mlir::TypedAttr) {
  return std::nullopt;
}

std::function<mlir::InFlightDiagnostic()>
Q::BROX::LIT::silenceErrors(mlir::MLIRContext *context) {
  // Each call builds a fresh diagnostic, since an in-flight diagnostic can be moved but not
  // copied.
  return [context] {
    mlir::InFlightDiagnostic diag =
        mlir::emitError(mlir::UnknownLoc::get(context));
    // Abandoning detaches it from the engine, so its destructor reports nothing.
    diag.abandon();
    return diag;
  };
}

bool Q::BROX::LIT::trySetLinkageName(llvm::SMLoc, ASTDecl &,
                                     Q::BROX::LinkageNameAttr) {
  return false;
}

FnSigDecorators::FnSigDecorators(ASTDecl &fnDecl, ASTDecl &scope,
                                 SharedState &state, llvm::StringRef name,
                                 TypeCheckedFnSignature &signature)
    : state(state), fnDecl(fnDecl), scope(scope), fn(fnDecl.getOpAs<FnOp>()),
      name(name), signature(signature) {
  // getLLVMMetadataArray reads the context from fn, so a null op must not get past construction.
  assert(fn && "function decorators decorate a function");
  (void)this->state;
  (void)this->fnDecl;
  (void)this->scope;
  (void)this->signature;
}

// Interim: no function decorator is recognised yet.
mlir::LogicalResult FnSigDecorators::apply(ExprNode *) {
  return mlir::failure();
}

void FnSigDecorators::finalize() {}

mlir::ArrayAttr FnSigDecorators::getLLVMMetadataArray(llvm::ArrayRef<Operand>) {
  return mlir::ArrayAttr::get(fn.getContext(), {});
}
