//===- InertInterpreterState.h - A state whose hooks do nothing -*- C++ -*-===//
//
// The hooks of an interpreter state answered without an interpreter behind
// them, for tests that need a state but not a run of a whole program: they
// derive from it and override only the hooks they exercise.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_INTERPRETER_INERTINTERPRETERSTATE_H
#define UNITTESTS_BROX_INTERPRETER_INERTINTERPRETERSTATE_H

#include "Dialect/Interp/IR/InterpreterState.h"

namespace Q::Testing {

/// Finds no function, ignores transfers of control and frames, and runs
/// nothing: every hook succeeds without effect.
class InertInterpreterState : public InterpreterState {
public:
  using InterpreterState::InterpreterState;

  ErrorOr<mlir::Region &> lookupFunctionBody(mlir::SymbolRefAttr) override {
    return Error("no functions");
  }
  void transferControlFlowTo(mlir::Operation *,
                             llvm::ArrayRef<mlir::Attribute>) override {}
  void transferControlFlowTo(mlir::Region &,
                             llvm::ArrayRef<mlir::Attribute>) override {}
  ErrorTreeOrSuccess
  callFunctionBody(mlir::Region &, llvm::ArrayRef<mlir::Attribute>) override {
    return SuccessType();
  }
  void returnFromFunction(llvm::ArrayRef<mlir::Attribute>) override {}
  mlir::Operation *getOrigin(uint64_t) override { return nullptr; }
  void mapResults(llvm::ArrayRef<mlir::Attribute>) override {}
  ErrorTreeOrSuccess
  interpretOpWithFolder(mlir::Operation *,
                        llvm::ArrayRef<mlir::Attribute>) override {
    return SuccessType();
  }
  void notifyAllocationOnFrame() override {}
  void resetExecutor() override {}
  ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
  interpretFunction(mlir::Region &, llvm::ArrayRef<mlir::Attribute>) override {
    return llvm::SmallVector<mlir::Attribute, 6>();
  }
  ErrorTree addStackTrace(ErrorTree error) override { return error; }
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_INTERPRETER_INERTINTERPRETERSTATE_H
