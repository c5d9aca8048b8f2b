//===- ClosureStructs.cpp - Structs synthesized for closures --------------===//
//
// The pieces every struct behind a closure value is built from: the empty
// synthetic struct, trait methods specialised to it, its conformance tables
// and "is trivial" aliases, and bodies that forward a call.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

// Each method here ends the process with a fatal error that carries its own name, so a call does
// not return and leaves no struct, table or alias behind; this is also why the bodies need no
// return statement.
std::pair<ASTDecl &, StructDeclOp> ClosureEmitter::createStruct(
    SharedState &state, ASTDecl &fileModule, mlir::StringAttr name,
    llvm::ArrayRef<ParamDeclAttr> params, llvm::SMLoc loc,
    llvm::ArrayRef<PassingKind> passingKinds) {
  llvm::report_fatal_error("createStruct is not built yet");
}

std::tuple<FnOp, llvm::SmallVector<ParamDeclAttr, 6>, mlir::Type>
ClosureEmitter::pushBackTraitFunctionImpl(FnOp traitFn, ASTDecl &structDecl,
                                          mlir::StringAttr name,
                                          bool redirectSelfWitnesses,
                                          ASTType selfType) {
  llvm::report_fatal_error("pushBackTraitFunctionImpl is not built yet");
}

void ClosureEmitter::addConformanceTable(
    ASTDecl &structDecl, ClosureParent parent,
    llvm::ArrayRef<std::pair<llvm::StringRef, mlir::TypedAttr>> witnesses,
    ASTDecl &scope) {
  llvm::report_fatal_error("addConformanceTable is not built yet");
}

void ClosureEmitter::generateIsTrivialSpecialAlias(
    llvm::StringRef aliasName, bool value, SharedState &state,
    ASTDecl &structDecl, ClosureParent &parent, ASTDecl &scope) {
  llvm::report_fatal_error("generateIsTrivialSpecialAlias is not built yet");
}

SymbolConstantAttr ClosureEmitter::getSymbolNoParamValues(StructDeclOp structOp,
                                                          FnOp fn) {
  llvm::report_fatal_error("getSymbolNoParamValues is not built yet");
}

mlir::LogicalResult ClosureEmitter::emitForwardingCall(
    mlir::ImplicitLocOpBuilder &builder, ASTDecl &fnDecl,
    mlir::TypedAttr callee, FnTypeGeneratorType calleeType,
    mlir::Type resultType, llvm::ArrayRef<mlir::Value> args) {
  llvm::report_fatal_error("emitForwardingCall is not built yet");
}
