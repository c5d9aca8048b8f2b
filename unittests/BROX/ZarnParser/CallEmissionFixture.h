//===- CallEmissionFixture.h - Callers and callees built by hand -*- C++
//-*-===//
//
// Functions of the test's file module with written signatures and entry
// blocks, an emitter at the end of a caller's body, and the calls of
// `IREmitter::emitCallUnchecked` the call emission tests make.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ZARNPARSER_CALLEMISSIONFIXTURE_H
#define UNITTESTS_BROX_ZARNPARSER_CALLEMISSIONFIXTURE_H

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Verifier.h"
#include "llvm/ADT/StringRef.h"

#include <initializer_list>
#include <string>

namespace Q::BROX::LIT::Testing {

class CallEmissionTest : public FrontEndTest {
protected:
  struct Function {
    FnOp op;
    ASTDecl *decl = nullptr;
    mlir::SymbolRefAttr symbol;
  };

  void SetUp() override { start(); }

  /// The function-type generator without inputs over `fn`, a `!lit.fn`.
  FnTypeGeneratorType signature(llvm::StringRef fn) {
    mlir::Type type = mlir::parseType(
        ("!brox.generator<<>" + fn + " metadata #brox.pog_list<[]>>").str(),
        &context);
    EXPECT_TRUE(type) << fn.str();
    return llvm::cast<FnTypeGeneratorType>(type);
  }

  /// A function of the file module, with one entry-block argument per
  /// input; `params` names the origin parameters it declares.
  Function function(llvm::StringRef symName, llvm::StringRef fn,
                    unsigned offset = 4,
                    std::initializer_list<llvm::StringRef> params = {}) {
    FnTypeGeneratorType generator = signature(fn);
    mlir::OpBuilder builder = endOf(file);
    FnOp op = FnOp::create(builder, builder.getUnknownLoc(), name(symName),
                           name(symName), generator);
    mlir::Block &entry = op.getBodyRegion().front();
    for (mlir::Type input : generator.getBody().getArguments())
      entry.addArgument(input, builder.getUnknownLoc());
    llvm::SmallVector<ParamDeclAttr, 2> decls;
    for (llvm::StringRef param : params)
      decls.push_back(ParamDeclAttr::get(param, originType(true)));
    op.setParamsAttr(ParamDeclArrayAttr::get(&context, decls));
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(offset),
                                      name(symName), file, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::body);
    auto symbol = mlir::SymbolRefAttr::get(
        name("main"), {mlir::FlatSymbolRefAttr::get(name(symName))});
    resolver->setDeclForFuncSymbol(symbol, decl);
    return {op, decl, symbol};
  }

  /// The compile-time value naming `fn`.
  PValue symbolOf(Function fn) {
    return PValue(
        SymbolConstantAttr::get(fn.symbol, fn.op.getFuncTypeGenerator(), {}));
  }

  /// An emitter at the end of `fn`'s body.
  IREmitter bodyOf(Function fn) {
    return IREmitter(
        *fn.decl, mlir::OpBuilder::atBlockEnd(&fn.op.getBodyRegion().front()));
  }

  mlir::Type originType(bool isMutable) {
    return OriginType::get(&context, isMutable);
  }
  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }

  /// A local variable of `i64` named `varName`.
  mlir::Value local(IREmitter &emitter, llvm::StringRef varName) {
    return emitter
        .emitVarDecl(varName, i64(), emitter.getBuilder().getUnknownLoc(),
                     VarDeclKind::var)
        .getResult();
  }
  mlir::Value constantRegister(IREmitter &emitter, int64_t value) {
    return ParamConstantOp::create(emitter.getBuilder(),
                                   emitter.getBuilder().getUnknownLoc(),
                                   intValue(value))
        .getResult();
  }

  CValue emitCall(IREmitter &emitter, PValue callee,
                  llvm::ArrayRef<ASTExprAnd<AnyValue>> args,
                  const ExprNode *expr,
                  ExprDest dest = ExprDest(EC_ExprStatement)) {
    CallOperands operands(CallSyntax::kDirectCall, expr, std::move(dest), args);
    return emitter.emitCallUnchecked(callee, std::move(operands));
  }

  /// Ends `fn`'s body with its normal return and verifies it.
  bool finishAndVerify(Function fn, IREmitter &emitter) {
    mlir::ImplicitLocOpBuilder builder(emitter.getBuilder().getUnknownLoc(),
                                       emitter.getBuilder());
    IREmitter::emitNormalReturn(builder, mlir::Value(), /*endFunction=*/true);
    return mlir::succeeded(mlir::verify(fn.op));
  }

  /// `value` below the retypings that fit a reference to a signature.
  static mlir::Value peel(mlir::Value value) {
    while (mlir::Operation *def = value.getDefiningOp()) {
      if (!llvm::isa<RebindOp, RefUpcastOp>(def))
        break;
      value = def->getOperand(0);
    }
    return value;
  }

  /// The one `lit.call` of the module, or null when there is none or more.
  CallOp onlyCall() {
    CallOp found;
    unsigned count = 0;
    module->walk([&](CallOp op) {
      found = op;
      ++count;
    });
    return count == 1 ? found : CallOp();
  }
  unsigned countOps(llvm::StringRef opName) {
    unsigned n = 0;
    module->walk([&](mlir::Operation *op) {
      n += op->getName().getStringRef() == opName;
    });
    return n;
  }
};

} // namespace Q::BROX::LIT::Testing

#endif // UNITTESTS_BROX_ZARNPARSER_CALLEMISSIONFIXTURE_H
