//===- MemoryTestState.h - An interpreter state for memory tests -*- C++
//-*-===//
//
// A state without an interpreter behind it, for tests and fuzz targets that
// use only its memory.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H
#define UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H

#include "BROX/Interpreter/InterpreterState.h"

namespace Q::Testing {

/// A state whose hooks do nothing: these tests use only its memory.
class MemoryTestState : public InterpreterState {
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

#endif // UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H
