//===- ClosureCaptures.cpp - Captured values and closure instances --------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

ASTDecl *
ClosureEmitter::promoteClosure(ASTDecl &nestedFnDecl,
                               llvm::ArrayRef<ParamDeclRefAttr> paramRefs,
                               std::optional<PromotedClosureSelfArg> self) {
  return nullptr;
}

MLValue
ClosureEmitter::emitClosure(ASTDecl &fileModule, ASTDecl &nestedFnDecl,
                            llvm::ArrayRef<Capture> captures,
                            TraitDeclOp closureTrait, mlir::Location loc,
                            bool copyable, FnTypeGeneratorType signature,
                            llvm::ArrayRef<ParamDeclRefAttr> paramRefs) {
  shared.emitError(loc, "TODO: closure instances are not emitted yet");
  return {};
}

ASTDecl *ClosureEmitter::addCaptureValue(ASTDecl &fnDecl, llvm::SMLoc loc,
                                         llvm::StringRef name,
                                         CaptureConvention convention,
                                         IREmitter &emitter, ASTDecl *parent) {
  fnDecl.getState().emitError(loc, "TODO: captured values are not created yet");
  return nullptr;
}

ASTDecl *ClosureEmitter::addCaptureValue(SharedState &state, ASTDecl &fnDecl,
                                         llvm::StringRef name,
                                         llvm::SMLoc loc) {
  state.emitError(loc, "TODO: captured values are not created yet");
  return nullptr;
}
