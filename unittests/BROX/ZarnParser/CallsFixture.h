//===- CallsFixture.h - Callees and a caller body for call tests ----------===//
//
// Functions, structs and their methods written as LIT text and declared in
// the file module or a struct, the way resolution leaves them once their
// signatures are known, and a caller whose body the tests emit calls into.
// Diagnostics are recorded with their positions and highlighted columns.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ZARNPARSER_CALLSFIXTURE_H
#define UNITTESTS_BROX_ZARNPARSER_CALLSFIXTURE_H

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include <memory>
#include <string>
#include <vector>

namespace Q::BROX::LIT::Testing {

class CallsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    recordDiagnostics(sourceMgr, messages, /*withRanges=*/true);
    caller = declare("lit.fn @caller() {\n  lit.end_fn\n}", file, "caller");
    caller->setResolvedness(DeclResolvedness::body);
  }

  /// Parses `text`, one operation, to the end of `parent`'s body and
  /// declares it there as `lookupName` at `offset`, its signature resolved.
  ASTDecl *declare(llvm::StringRef text, ASTDecl *parent,
                   llvm::StringRef lookupName, unsigned offset = 8) {
    mlir::Block block;
    mlir::ParserConfig config(&context);
    if (mlir::failed(mlir::parseSourceString(text, &block, config))) {
      ADD_FAILURE() << "cannot parse: " << text.str();
      return nullptr;
    }
    mlir::Block *body = &parent->getOp()->getRegion(0).front();
    mlir::Operation *first = &block.front();
    // Notes at the declaration point at its source position.
    first->setLoc(state->translateLocation(at(offset)));
    body->getOperations().splice(body->end(), block.getOperations());
    ASTDecl *decl = resolver->addDecl(first, at(offset), name(lookupName),
                                      parent, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::signature);
    if (auto fn = llvm::dyn_cast<FnOp>(first))
      resolver->finalizeFuncSignature(fn, decl);
    return decl;
  }

  FnOp callerFn() { return caller->getOpAs<FnOp>(); }
  /// A builder before the caller's `lit.end_fn`.
  mlir::OpBuilder bodyBuilder() {
    mlir::Block &block = callerFn().getBodyRegion().front();
    return mlir::OpBuilder(&block, std::prev(block.end()));
  }
  /// An emitter of the caller's body.
  IREmitter bodyEmitter() { return IREmitter(*caller, bodyBuilder()); }

  /// A node at `offset`, for operands and calls.
  const ExprNode *node(unsigned offset) {
    nodes.push_back(std::make_unique<SyntheticNode>(at(offset), AnyValue()));
    return nodes.back().get();
  }

  /// A run-time value of `type` in the caller: a mutable variable.
  mlir::Value variable(mlir::Type type, llvm::StringRef varName = "v") {
    mlir::OpBuilder builder = bodyBuilder();
    return VarDeclOp::create(builder, builder.getUnknownLoc(), type, varName,
                             (varName + "`0").str(), VarDeclKind::var)
        .getResult();
  }
  /// A run-time register value of `type`.
  mlir::Value reg(mlir::Type type) {
    mlir::OpBuilder builder = bodyBuilder();
    return ParamConstantOp::create(
               builder, builder.getUnknownLoc(),
               llvm::cast<mlir::TypedAttr>(Q::BROX::SingletonAttr::get(type)))
        .getResult();
  }

  mlir::Type parseType(llvm::StringRef text) {
    mlir::Type type = mlir::parseType(text, &context);
    EXPECT_TRUE(type) << text.str();
    return type;
  }
  mlir::Type i1() { return mlir::IntegerType::get(&context, 1); }
  mlir::Type indexType() { return mlir::IndexType::get(&context); }
  ASTType structType(ASTDecl *structDecl) {
    return ASTType(structDecl->getOpAs<StructDeclOp>().bindReference({}));
  }

  /// How many operations named `opName` the caller's body holds.
  unsigned count(llvm::StringRef opName) {
    unsigned n = 0;
    callerFn().walk([&](mlir::Operation *op) {
      n += op->getName().getStringRef() == opName;
    });
    return n;
  }
  /// The caller's body as text.
  std::string printCaller() {
    std::string text;
    llvm::raw_string_ostream os(text);
    callerFn().print(os);
    return text;
  }

  ASTDecl *caller = nullptr;
  std::vector<std::unique_ptr<SyntheticNode>> nodes;
};

} // namespace Q::BROX::LIT::Testing

#endif // UNITTESTS_BROX_ZARNPARSER_CALLSFIXTURE_H
