//===- DeclFromBytecode.cpp - Declarations read from packages -------------===//
//
// Declarations of precompiled packages are resolved from their lazy
// bytecode readers. At the end of a run what was read but never needed is
// dropped, so that the output holds only what the run reached.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/ModuleState.h"
#include "SharedStateImpl.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX::LIT;
using ModuleState = SharedState::ModuleState;

static bool hasUsedResult(mlir::Operation *op) {
  return llvm::any_of(op->getResults(),
                      [](mlir::Value value) { return !value.use_empty(); });
}

mlir::LogicalResult SharedState::finalizeImportedBytecodeModules() {
  llvm::SmallVector<ModuleState *, 4> withReader;
  for (auto &entry : impl->moduleStates)
    if (entry.second->bytecodeReader)
      withReader.push_back(entry.second);

  // A declaration the run never needed must not keep pointing at an
  // operation that is about to disappear.
  llvm::SmallVector<mlir::Operation *, 8> toErase;
  mlir::TypedAttr inert = mlir::BoolAttr::get(getContext(), false);
  for (ASTDecl *decl : getDeclResolver().getAllDecls()) {
    if (!decl->isFromBytecode())
      continue;
    mlir::Operation *op = decl->getOp();
    bool heldLazily = op && llvm::any_of(withReader, [&](ModuleState *state) {
                        return state->bytecodeReader->isMaterializable(op);
                      });
    if (decl->getResolvedness() == DeclResolvedness::unparsed) {
      if (op && !heldLazily)
        toErase.push_back(op);
      decl->replaceValue(inert);
    } else if (heldLazily && !hasUsedResult(op)) {
      // A package resolved only to its signature still has its body unread;
      // the reader deletes the operation, which the declaration must not
      // outlive.
      decl->replaceValue(inert);
    }
  }

  for (ModuleState *state : withReader) {
    if (mlir::failed(state->bytecodeReader->finalize(hasUsedResult)))
      return mlir::failure();
    if (state->bytecodeModule) {
      state->bytecodeModule->erase();
      state->bytecodeModule = nullptr;
    }
  }
  for (mlir::Operation *op : toErase) {
    // Whatever still uses a result keeps the operation alive.
    if (hasUsedResult(op))
      continue;
    impl->symbolTables.invalidateSymbolTable(op->getParentOp());
    op->erase();
  }
  return mlir::success();
}
