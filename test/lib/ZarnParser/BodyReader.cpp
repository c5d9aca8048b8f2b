//===- BodyReader.cpp - Bodies read through the statement parser ----------===//

#include "BodyReader.h"

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "Dialect/LIT/IR/LITOps.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::ZarnTest;

namespace {

// Parses statements as its base does, but passes expression statements to the test's handler
// instead of emitting them.
class HandingStmtParser : public StmtParser {
public:
  HandingStmtParser(const ParserBase &base, ASTDecl *decl,
                    const ExprStmtHandler &handler)
      : StmtParser(base, decl), handler(handler) {}

protected:
  // Reports success even when no handler is set; the statement is then simply dropped.
  bool emitExprStmt(ExprNode *node) override {
    if (handler)
      handler(getDecl(), node);
    return true;
  }

private:
  // A reference, not a copy: the resolver owns the handler and outlives this parser, which is a
  // local of resolve.
  const ExprStmtHandler &handler;
};

class BodyReadingResolver : public DeclResolver {
public:
  BodyReadingResolver(SharedState &state, ExprStmtHandler handler)
      : DeclResolver(state), handler(std::move(handler)) {}

  // Returns false for an erroneous declaration, a header without its colon or a body that stopped,
  // and true when there is nothing left to do.
  bool resolve(ASTDecl *decl, DeclResolvedness level, llvm::SMLoc) override {
    if (decl->isErroneous())
      return false;
    if (decl->getResolvedness() >= level)
      return true;
    // Without source text, or for other kinds of operation, there is no body to read, so the
    // requested level is just recorded.
    if (!decl->hasSourceText() ||
        !llvm::isa_and_present<FnOp, StructDeclOp, TraitDeclOp,
                               ExtensionDeclOp>(decl->getOp())) {
      decl->setResolvedness(level);
      return true;
    }
    // A resolved signature names its function, so that what the body
    // declares gets symbols of its own.
    if (auto fn = decl->getOpAs<FnOp>()) {
      // The plain source name is set first and then made unique in the parent's symbol table, so
      // two functions called f can coexist. A function without a source name starts from "fn".
      fn.setSymName(fn.getSourceName().value_or("fn"));
      fn->removeDiscardableAttr("sym_namex");
      (void)getState().uniquifyNameAndAddToParentSymbolTable(fn);
    }
    // Set before the body is read, so a request for the same declaration from inside its own body
    // returns at the level check above instead of recursing.
    decl->setResolvedness(DeclResolvedness::body);
    ProcessingScope processing(*this, decl);
    // The text was lexed, and its problems reported, when it was skipped.
    Lexer lexer(getState(), decl->getCursor());
    lexer.setSilent(true);
    ParserBase base(getState(), lexer);
    // Skips the header up to the colon that opens the body. In "f(x: Int) -> T:" the first colon
    // is seen at depth 1 and passed over, the last one at depth 0 ends the loop. A stray closing
    // bracket at depth 0 is not counted, so the unsigned depth cannot wrap.
    unsigned depth = 0;
    while (base.getToken().isNot(Token::eof) &&
           (depth || base.getToken().isNot(Token::colon))) {
      if (base.getToken().isAny(Token::l_paren, Token::l_square,
                                Token::l_brace))
        ++depth;
      else if (depth && base.getToken().isAny(Token::r_paren, Token::r_square,
                                              Token::r_brace))
        --depth;
      base.consumeToken();
    }
    if (base.getToken().is(Token::eof))
      return false;
    base.consumeToken();
    HandingStmtParser parser(base, decl, handler);
    base.parseDocString(*decl);
    return parser.parseSuite(decl->getIndentation());
  }

private:
  ExprStmtHandler handler;
};

} // namespace

BodyReaderState::BodyReaderState(llvm::SourceMgr &sourceMgr,
                                 const ParserConfig &config,
                                 ExprStmtHandler handler)
    : SharedState(sourceMgr, config) {
  // Done in the constructor so that readFile, which fetches the resolver afterwards, records and
  // resolves every declaration through this one.
  replaceDeclResolver(
      std::make_unique<BodyReadingResolver>(*this, std::move(handler)));
}

bool BodyReaderState::readFile(unsigned bufferId) {
  mlir::OpBuilder builder(getContext());
  module = mlir::ModuleOp::create(builder.getUnknownLoc());
  DeclResolver &resolver = getDeclResolver();
  const llvm::MemoryBuffer *buffer = getSourceMgr().getMemoryBuffer(bufferId);
  llvm::SMLoc start = llvm::SMLoc::getFromPointer(buffer->getBufferStart());
  ASTDecl *top =
      resolver.addDecl(module->getOperation(), start, {}, nullptr, {}, {}, -1);
  initialize(top);
  builder.setInsertionPointToEnd(module->getBody());
  auto fileOp = FileModuleOp::create(builder, builder.getUnknownLoc(),
                                     builder.getStringAttr("main"));
  Lexer lexer(*this, buffer);
  fileDecl = resolver.addDecl(fileOp.getOperation(), start,
                              builder.getStringAttr("main"), top,
                              lexer.getCursor(), {}, -1);
  // The file's body is parsed right below, so the loop over all declarations finds this one
  // finished and does not read it again.
  fileDecl->setResolvedness(DeclResolvedness::body);
  ParserBase parser(*this, lexer);
  bool ok = parser.parseSuite(fileDecl);
  // Declarations resolved here may record more; the list grows meanwhile.
  for (size_t i = 0; i < resolver.getAllDecls().size(); ++i) {
    ASTDecl *decl = resolver.getAllDecls()[i];
    // A failure is remembered but does not end the loop, so later declarations are still read.
    // Those already marked erroneous are skipped and do not change the result.
    if (!decl->isErroneous() &&
        !resolver.resolve(decl, DeclResolvedness::body, start))
      ok = false;
  }
  return ok;
}
