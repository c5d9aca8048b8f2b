//===- StmtParserTest.cpp - Suites, local scopes and skipped declarations -===//

#include "BROX/ZarnParser/Parse/StmtParser.h"
#include "ZarnParser/BodyReader.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Runs whole files or single suites through the statement parser and checks which statements are
// read, in what order, and what is recorded for declarations. load() registers a text and builds a
// new parser state whose callback logs each expression statement, and read() then parses that
// file. Some tests call read("") just to obtain a state and a file declaration, then drive a
// StmtParser by hand over a further buffer. find() and line() turn the outcome into declarations
// and line numbers, while messages and statements keep growing until a test clears them.
class StmtParserTest : public ::testing::Test {
protected:
  /// Loads `text` as a file and starts a run whose expression statements
  /// are recorded as "FUNCTION:LINE".
  void load(llvm::StringRef text) {
    bufferId = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "t.zarn"), {});
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          static_cast<std::vector<std::string> *>(out)->push_back(
              (llvm::Twine(diag.getLineNo()) + ":" +
               llvm::Twine(diag.getColumnNo() + 1) + ": " + diag.getMessage())
                  .str());
        },
        &messages);
    ParserConfig config;
    config.context = &context;
    // Replaces the state of an earlier load, so find() searches the newest run only. The source
    // manager is kept, and earlier buffers stay in it.
    state = std::make_unique<ZarnTest::BodyReaderState>(
        sourceMgr, config, [this](ASTDecl *fn, const ExprNode *node) {
          // An unnamed function would be logged with an empty name. The line is counted within the
          // buffer that holds the expression, so "g:3" is the third line of the text.
          statements.push_back(
              fn->getUserNameIfOperation().value_or("") + ":" +
              std::to_string(sourceMgr.getLineAndColumn(node->getLoc()).first));
        });
  }
  bool read(llvm::StringRef text) {
    load(text);
    return state->readFile(bufferId);
  }
  /// The recorded declaration named `name` whose operation is an `OpT`.
  template <typename OpT> ASTDecl *find(llvm::StringRef name) {
    // The type is tested along with the name, so a declaration of another kind with the same name
    // is passed over. The first match wins, and null means there is none.
    for (ASTDecl *decl : state->getDeclResolver().getAllDecls())
      if (decl->getOpAs<OpT>() && decl->getUserNameIfOperation() == name)
        return decl;
    return nullptr;
  }
  // The pointer must lie inside a buffer owned by sourceMgr, since the line is found by searching
  // those buffers.
  unsigned line(const char *at) {
    return sourceMgr.getLineAndColumn(llvm::SMLoc::getFromPointer(at)).first;
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  unsigned bufferId = 0;
  // Declared after context and sourceMgr, so it is destroyed before both of them.
  std::unique_ptr<ZarnTest::BodyReaderState> state;
  std::vector<std::string> messages;
  std::vector<std::string> statements;
};

TEST_F(StmtParserTest, SuitesEndAtTheirIndentation) {
  struct Case {
    const char *text;
    std::vector<std::string> statements;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      // A single-line suite is the rest of its line.
      {"def f(): a; b\ndef g():\n    c\n", {"f:1", "f:1", "g:3"}, {}},
      // A line less indented than the suite but more than its owner ends
      // the suite; the next suite line deeper than the first is reported
      // and still read.
      {"def f():\n    a\n        b\n    c\n",
       {"f:2", "f:3", "f:4"},
       {"3:9: statement indentation must match the rest of the block; "
        "adjust to align"}},
      // A nested declaration's text runs to the next line not indented
      // below it, but a single-line body ends with its line.
      {"def f():\n    def g(): a\n        b\n    c\n", {"g:2", "f:4"}, {}},
      // A body not indented below its header is empty; the message points
      // at the end of the header's line.
      {"def f():\ndef g():\n  # comment\n\n",
       {},
       {"1:9: body must not be empty; use 'pass' or check that the lines "
        "below are indented",
        "2:9: body must not be empty; use 'pass' or check that the lines "
        "below are indented"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Both lists outlive a load, so each case has to start from empty ones.
    messages.clear();
    statements.clear();
    read(c.text);
    EXPECT_EQ(statements, c.statements);
    EXPECT_EQ(messages, c.messages);
  }
}

// The a is read as a complete statement before the leftover b is noticed at column 7. The body
// stops there, so c on the next line is never logged.
TEST_F(StmtParserTest, AStatementLeftOnItsLineStopsTheBody) {
  EXPECT_FALSE(read("def f():\n    a b\n    c\n"));
  EXPECT_THAT(statements, ElementsAre("f:2"));
  EXPECT_THAT(messages,
              ElementsAre("2:7: statements must start at the beginning of a "
                          "line"));
}

TEST_F(StmtParserTest, NestedFunctionsAreReadBeforeTheNextStatement) {
  EXPECT_TRUE(read("def f():\n    a\n    def g():\n        b\n    c\n"));
  // The line order alone would not prove much if g were read later: "g:4" must come before "f:5",
  // so the body of g is finished before f continues.
  EXPECT_THAT(statements, ElementsAre("f:2", "g:4", "f:5"));
  EXPECT_THAT(messages, IsEmpty());
  ASTDecl *g = find<FnOp>("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->getParent(), find<FnOp>("f"));
  EXPECT_EQ(g->getResolvedness(), DeclResolvedness::body);
}

TEST_F(StmtParserTest, SkippedDeclarationsSpanTheirWholeText) {
  EXPECT_TRUE(read("@dec(\n1)\ndef f(a,\nb):\n    pass\n# c\n"
                   "struct S:\n    var x: Int; var y: Int\n"));
  ASTDecl *f = find<FnOp>("f");
  ASSERT_NE(f, nullptr);
  // From the first decorator, through brackets whose lines start at
  // column 0, to the next statement.
  EXPECT_EQ(line(f->getCursor().token.getStart()), 1u);
  EXPECT_EQ(f->getIndentation(), 0);
  EXPECT_EQ(line(f->getEndPosition()), 7u);
  ASTDecl *x = find<StructFieldOp>("x");
  ASTDecl *y = find<StructFieldOp>("y");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  // Two fields on one line need cursors of their own, or reading y later would start at x again.
  EXPECT_NE(x->getCursor().token.getStart(), y->getCursor().token.getStart());
  EXPECT_EQ(x->getParent(), find<StructDeclOp>("S"));
}

TEST_F(StmtParserTest, FunctionsAreRecordedAsPlaceholders) {
  // An empty file supplies the state and the file declaration. The suite below is then parsed
  // directly, so the function stays as the parser recorded it.
  ASSERT_TRUE(read(""));
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("def __del__(self):\n    pass\n",
                                           "p.zarn"),
      {});
  Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
  StmtParser parser(ParserBase(*state, lexer), state->getFileDecl());
  EXPECT_TRUE(parser.parseSuite(-1));
  // Written as `__del__` in the source, but recorded and found under `__deinit__`.
  ASTDecl *f = find<FnOp>("__deinit__");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getResolvedness(), DeclResolvedness::unparsed);
  auto fn = llvm::cast<FnOp>(f->getOp());
  // No symbol is set yet; the placeholder carries the separate "sym_namex" attribute.
  EXPECT_FALSE(fn.getSymNameAttr());
  EXPECT_TRUE(fn->hasAttr("sym_namex"));
  // The source has a self parameter, but the signature is not parsed at this point, so the type
  // has no inputs.
  EXPECT_EQ(fn.getFunctionType().getNumInputs(), 0u);
  auto end = llvm::dyn_cast<EndFnOp>(fn.getBodyRegion().front().back());
  ASSERT_TRUE(end);
  // SimpleStmtsTest creates its end operation with false; here true marks a body that has still to
  // be read.
  EXPECT_TRUE(end.getUnresolved());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StmtParserTest, LexicalErrorsOfSkippedAndReReadTextAreReportedOnce) {
  // The nested function is skipped, then read at once; the trait method's
  // body is scanned for "...", then skipped, then read; the decorator is
  // skipped, then re-read with its definition; the import's decorator is
  // skipped, then re-read for its rules.
  const char *texts[] = {
      "def f():\n    def g():\n        a = $\n",
      "trait T:\n    def m(self):\n        a = $\n",
      "@dec($)\ndef f():\n    pass\n",
      "@stable(recursive=$)\nfrom m import a\n",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    messages.clear();
    read(text);
    // A report from each pass over the same `$` would give two or more messages. Stopping here
    // also keeps front() from being called on an empty list.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages.front(), ::testing::HasSubstr("unexpected character"));
  }
}

TEST_F(StmtParserTest, TheTraitMethodScanIsSilent) {
  // A trait body read from text lexed for the first time: the scan for the
  // method's "..." looks ahead, and only the skip after it reports.
  ASSERT_TRUE(read("trait T:\n    pass\n"));
  // The trait read above merely provides a scope of the right kind. The method comes from a
  // separate buffer that no earlier pass has lexed.
  ASTDecl *trait = find<TraitDeclOp>("T");
  ASSERT_NE(trait, nullptr);
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(
          "    def m(self, a = $):\n        return 1\n", "b.zarn"),
      {});
  Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
  StmtParser parser(ParserBase(*state, lexer), trait);
  EXPECT_TRUE(parser.parseSuite(0));
  // Exactly one message, although the `$` is passed by both the scan and the skip.
  EXPECT_THAT(messages, ElementsAre("1:21: unexpected character '$'"));
  ASTDecl *method = find<FnOp>("m");
  ASSERT_NE(method, nullptr);
  // The body is `return 1` and not "...", so the method counts as having a default.
  EXPECT_TRUE(llvm::cast<FnOp>(method->getOp()).getDefaultedTraitFn());
}

TEST_F(StmtParserTest, PlainModulePathsMustBeAbsolute) {
  struct Case {
    const char *text;
    const char *message;
  };
  // The suggestion repeats the dots and the path as written. Without a name after the dots, as in
  // `import . .`, there is nothing to suggest and the message ends early.
  const Case cases[] = {
      {"import .a\n", "1:8: relative imports must use 'from'; did you mean "
                      "'from . import a'?"},
      {"import ...a.b\n", "1:8: relative imports must use 'from'; did you "
                          "mean 'from ... import a.b'?"},
      {"import . .\n", "1:8: relative imports must use 'from'"},
  };
  ASSERT_TRUE(read(""));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    messages.clear();
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(c.text, "p.zarn"), {});
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
    StmtParser parser(ParserBase(*state, lexer), state->getFileDecl());
    // Steps over the `import` keyword, since parseImportModuleName expects to start at the module
    // path.
    parser.consumeToken();
    StmtParser::ModulePath path;
    EXPECT_FALSE(parser.parseImportModuleName(path, /*allowRelative=*/false));
    EXPECT_THAT(messages, ElementsAre(c.message));
  }
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("from ..a.b import", "q.zarn"), {});
  Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
  StmtParser parser(ParserBase(*state, lexer), state->getFileDecl());
  parser.consumeToken();
  StmtParser::ModulePath path;
  // The two leading dots give the level and are not part of the components. The path ends before
  // the `import` keyword.
  EXPECT_TRUE(parser.parseImportModuleName(path, /*allowRelative=*/true));
  EXPECT_EQ(path.relativeLevel, 2u);
  EXPECT_THAT(path.components, ElementsAre("a", "b"));
}

TEST_F(StmtParserTest, FromImportsRecordOnTheDeclaration) {
  EXPECT_TRUE(read("def f():\n    from m import *\n"
                   "    @stable(recursive=True)\n    from m import a\n"));
  ASTDecl *f = find<FnOp>("f");
  ASSERT_NE(f, nullptr);
  // A wildcard names nothing that could be declared yet, so it is kept as a path on the enclosing
  // function.
  ASSERT_EQ(f->getUnresolvedWildcardImports().size(), 1u);
  EXPECT_EQ(f->getUnresolvedWildcardImports().front().path,
            ImportPathAttr::get(&context, 0, {"m"}));
  // A named import, in contrast, becomes a declaration in the function's own scope, backed by an
  // unresolved import operation inside the function.
  llvm::ArrayRef<ASTDecl *> a = f->lookupInCurrentScope("a");
  ASSERT_EQ(a.size(), 1u);
  auto import = a.front()->getOpAs<UnresolvedImportOp>();
  ASSERT_TRUE(import);
  EXPECT_EQ(import.getDeclName(), "a");
  EXPECT_EQ(import->getParentOp(), f->getOp());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StmtParserTest, LocalScopesHoldTheirNamesUntilTheyEnd) {
  ASSERT_TRUE(read(""));
  ASTDecl *file = state->getFileDecl();
  bufferId = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(
          "struct A:\n    pass\nstruct B:\n    pass\n", "s.zarn"),
      {});
  Lexer lexer(*state, sourceMgr.getMemoryBuffer(bufferId));
  StmtParser parser(ParserBase(*state, lexer), file);
  EXPECT_TRUE(parser.parseLocalScopeSuite(-1));
  // The parser returns to the scope it had before the suite, so later statements would be declared
  // in the file again.
  EXPECT_EQ(parser.getScope(), file);
  // Neither A nor B was entered in the file's own table.
  EXPECT_EQ(file->getNameTable(), nullptr);
  ASTDecl *a = find<StructDeclOp>("A");
  ASSERT_NE(a, nullptr);
  // A and B share one scope, which lies between them and the file: its parent is the file, and it
  // is the parent of both.
  EXPECT_NE(a->getParent(), file);
  EXPECT_EQ(a->getParent()->getParent(), file);
  EXPECT_EQ(a->getParent(), find<StructDeclOp>("B")->getParent());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StmtParserTest, FunctionBodiesGoInFrontOfTheirEnd) {
  EXPECT_TRUE(read("def f():\n    pass\n"));
  ASTDecl *f = find<FnOp>("f");
  ASSERT_NE(f, nullptr);
  // Nothing is parsed from this lexer; constructing the parser over f is what positions the
  // builders.
  Lexer lexer(*state, sourceMgr.getMemoryBuffer(bufferId));
  StmtParser parser(ParserBase(*state, lexer), f);
  mlir::Block &body = llvm::cast<FnOp>(f->getOp()).getBodyRegion().front();
  EXPECT_EQ(parser.getBuilder().getInsertionBlock(), &body);
  // The insertion point is the last operation of the block, so new statements land in front of it
  // and it stays the terminator.
  EXPECT_EQ(&*parser.getBuilder().getInsertionPoint(), &body.back());
  ASSERT_TRUE(parser.getFunctionBuilder().has_value());
  EXPECT_EQ(parser.getFunctionBuilder()->getInsertionBlock(), &body);
  EXPECT_EQ(StmtParser::getDeclKind(f), StmtParser::DeclKind::Function);
}

TEST_F(StmtParserTest, NestingBeyondTheLimitFailsOnce) {
  std::string text;
  // Each header is indented one column more than the one before, so all 300 nest and go past the
  // limit of 256.
  for (unsigned depth = 0; depth < 300; ++depth)
    text += std::string(depth, ' ') + "def f():\n";
  text += std::string(300, ' ') + "pass\n";
  read(text);
  // One message in total: the enclosing levels neither repeat the error nor report their bodies as
  // empty.
  EXPECT_THAT(messages, ElementsAre(::testing::HasSubstr(
                            "nesting is too deep; the limit is 256")));
  // The depth count is back at zero after the failure, so a later read with this state would not
  // start part of the way to the limit.
  EXPECT_EQ(state->getNestingDepth(), 0u);
}

} // namespace
