//===- CompoundStmtsTest.cpp - Loops, try, with and inline regions --------===//
//
// Bodies read through the statement parser into a function built by hand,
// whose names are declared by the test; the IR is compared by its shape:
// each operation's name with its regions' operations in braces, regions
// separated by "|".
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class CompoundStmtsTest : public FrontEndTest {
protected:
  /// The options of the run; none by default.
  virtual const CompilationOptions *runOptions() { return nullptr; }

  void SetUp() override {
    start(runOptions());
    // Messages with their line and column in the body's text, and the
    // fix-its they carry.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *self) {
          auto *test = static_cast<CompoundStmtsTest *>(self);
          std::string text = diag.getMessage().str();
          if (diag.getLineNo() > 0)
            text = std::to_string(diag.getLineNo()) + ":" +
                   std::to_string(diag.getColumnNo() + 1) + ": " + text;
          test->messages.push_back(text);
          for (const llvm::SMFixIt &fix : diag.getFixIts())
            test->fixIts.push_back(fix.getText().str());
        },
        this);
    scalarBool = SIMDType::getScalarBoolType(&context);
    fn = addFn("f", file);
    fn->setResolvedness(DeclResolvedness::body);
    mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&body());
    EndFnOp::create(builder, builder.getUnknownLoc(), /*unresolved=*/false);
  }

  mlir::Block &body() { return fn->getOpAs<FnOp>().getBodyRegion().front(); }

  /// A run-time variable `varName` of `type` in the function's body.
  VarDeclOp declareVar(llvm::StringRef varName, mlir::Type type) {
    mlir::OpBuilder builder(&context);
    builder.setInsertionPoint(&body().back());
    auto var =
        VarDeclOp::create(builder, builder.getUnknownLoc(), type, varName,
                          (varName + "`0").str(), VarDeclKind::var);
    resolver->addFullyResolvedDecl(var.getOperation(), name(varName), at(7),
                                   fn);
    return var;
  }
  /// The builtin "Error" as the test's own alias of a scalar boolean, which
  /// copies without a call.
  void declareError() {
    mlir::OpBuilder builder = endOf(file);
    auto metaType = NonStructTypeType::get(&context);
    auto op = AliasDeclOp::create(builder, builder.getUnknownLoc(),
                                  ParamDeclAttr::get(name("Error"), metaType),
                                  TypeParamAttr::get(scalarBool, metaType));
    resolver->addDecl(op.getOperation(), at(7), name("Error"), file, {}, {},
                      -1);
  }

  /// Reads `text` as the body of `decl` (the function by default).
  bool parse(llvm::StringRef text, ASTDecl *decl = nullptr) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "body.zarn"), {});
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
    ParserBase base(*state, lexer);
    StmtParser parser(base, decl ? decl : fn);
    bool result = parser.parseSuite(-1);
    scopeAfter = parser.getScope();
    blockAfter = parser.getBuilder().getInsertionBlock();
    return result;
  }

  static void shapeOf(mlir::Operation &op, std::string &out) {
    out += op.getName().getStringRef();
    if (op.getNumRegions() == 0)
      return;
    out += "{";
    for (auto [index, region] : llvm::enumerate(op.getRegions())) {
      if (index)
        out += "|";
      bool first = true;
      for (mlir::Block &block : region)
        for (mlir::Operation &inner : block) {
          if (!first)
            out += " ";
          first = false;
          shapeOf(inner, out);
        }
    }
    out += "}";
  }
  /// The shape of the body's operations after the test's declarations and
  /// before its end.
  std::string shape() {
    std::string out;
    for (mlir::Operation &op : body()) {
      if (llvm::isa<EndFnOp>(op) || declared.contains(&op))
        continue;
      if (!out.empty())
        out += " ";
      shapeOf(op, out);
    }
    return out;
  }
  /// Marks what the body holds now as the test's own.
  void markDeclared() {
    for (mlir::Operation &op : body())
      declared.insert(&op);
  }
  mlir::TypedAttr typeValue(mlir::Type type) {
    return TypeParamAttr::get(type, NonStructTypeType::get(&context));
  }
  /// A name written in a buffer of its own, so that it has a place.
  Identifier written(llvm::StringRef text) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "name.zarn"), {});
    return Identifier{sourceMgr.getMemoryBuffer(id)->getBuffer()};
  }
  template <typename OpT> OpT first() {
    OpT found;
    body().walk([&](OpT op) {
      if (!found)
        found = op;
    });
    return found;
  }

  ASTDecl *fn = nullptr;
  /// Where the parser of the last body was left.
  ASTDecl *scopeAfter = nullptr;
  mlir::Block *blockAfter = nullptr;
  mlir::Type scalarBool;
  std::vector<std::string> fixIts;
  llvm::SmallPtrSet<mlir::Operation *, 4> declared;
};

//===----------------------------------------------------------------------===//
// while, break and continue
//===----------------------------------------------------------------------===//

TEST_F(CompoundStmtsTest, WhileLoopsTestAtTheirTop) {
  declareVar("c", scalarBool);
  markDeclared();
  ASSERT_TRUE(parse("while c:\n"
                    "    break\n"
                    "else:\n"
                    "    continue\n"
                    "break\n"));
  EXPECT_THAT(messages, IsEmpty());
  // The condition is read at the top of each iteration; the loop leaves
  // through the else branch of the test; the else clause has its own
  // region.
  EXPECT_EQ(shape(), "lit.loop{lit.ref.load hlcf.if{hlcf.yield|"
                     "lit.loop.break.else} lit.break lit.loop.continue|"
                     "lit.continue lit.loop.yield} lit.break");
  EXPECT_TRUE(succeeded(first<LoopOp>().verify()));
}

TEST_F(CompoundStmtsTest, ElseClausesBelongByIndentation) {
  declareVar("c", scalarBool);
  markDeclared();
  // An else deeper than its loop (but not as deep as the body) is the
  // loop's; one less deep than the inner loop belongs to the outer one.
  ASSERT_TRUE(parse("while c:\n"
                    "    while c:\n"
                    "            break\n"
                    "      else:\n"
                    "        continue\n"
                    "  else:\n"
                    "    break\n"));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(shape(), "lit.loop{lit.ref.load hlcf.if{hlcf.yield|"
                     "lit.loop.break.else} lit.loop{lit.ref.load "
                     "hlcf.if{hlcf.yield|lit.loop.break.else} lit.break "
                     "lit.loop.continue|lit.continue lit.loop.yield} "
                     "lit.loop.continue|lit.break lit.loop.yield}");
}

TEST_F(CompoundStmtsTest, AWhileWhoseConditionFailsSkipsItsBody) {
  markDeclared();
  // The body's lines are skipped, so that they are neither over-indented
  // statements nor a 'break' outside the loop.
  ASSERT_TRUE(parse("while missing:\n"
                    "    break\n"
                    "        continue\n"
                    "else:\n"
                    "    break\n"
                    "continue\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], ::testing::StartsWith("1:7: "));
  EXPECT_EQ(shape(), "lit.loop{lit.loop.continue|lit.loop.yield} "
                     "lit.continue");
}

TEST_F(CompoundStmtsTest, BreakAndContinueStandAnywhere) {
  declareVar("c", scalarBool);
  markDeclared();
  // In a single-line suite, and outside any loop: the lowering reports
  // the latter.
  ASSERT_TRUE(parse("while c: break; continue\n"
                    "continue\n"));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(shape(), "lit.loop{lit.ref.load hlcf.if{hlcf.yield|"
                     "lit.loop.break.else} lit.break lit.continue "
                     "lit.loop.continue|lit.loop.yield} lit.continue");
}

TEST_F(CompoundStmtsTest, CompoundStatementsReportTheirPlacement) {
  declareVar("c", scalarBool);
  declareError();
  markDeclared();
  struct Case {
    const char *text;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"@d\nwhile c:\n    break\n",
       {"2:1: 'while' statement does not support decorators; remove the "
        "decorator"}},
      {"@d\ntry:\n    pass\nfinally:\n    pass\n",
       {"2:1: 'try' statement does not support decorators; remove the "
        "decorator"}},
      {"@d\nbreak\n",
       {"2:1: 'break' statement does not support decorators; remove the "
        "decorator"}},
      {"pass; while c:\n    break\n",
       {"1:7: 'while' statement must be on its own line"}},
  };
  for (const Case &test : cases) {
    messages.clear();
    EXPECT_TRUE(parse(test.text)) << test.text;
    EXPECT_EQ(messages, test.messages) << test.text;
  }
}

TEST_F(CompoundStmtsTest, ControlFlowOutsideFunctionsIsSkippedWhole) {
  // The statement and its clauses are skipped: nothing after them is read
  // as a statement of its own.
  EXPECT_TRUE(parse("while c:\n"
                    "    break\n"
                    "else:\n"
                    "    break\n"
                    "try:\n"
                    "    pass\n"
                    "except:\n"
                    "    pass\n"
                    "else:\n"
                    "    pass\n"
                    "finally:\n"
                    "    pass\n"
                    "for x in y:\n"
                    "    pass\n"
                    "with m:\n"
                    "    pass\n"
                    "break\n",
                    file));
  EXPECT_THAT(messages, ElementsAre("1:1: 'while' must be contained in a "
                                    "function",
                                    "5:1: 'try' must be contained in a "
                                    "function",
                                    "13:1: 'for' must be contained in a "
                                    "function",
                                    "15:1: 'with' must be contained in a "
                                    "function"));
  auto fileOp = file->getOpAs<FileModuleOp>();
  unsigned breaks = 0;
  fileOp.walk([&](BreakOp) { ++breaks; });
  EXPECT_EQ(breaks, 1u);
}

//===----------------------------------------------------------------------===//
// for
//===----------------------------------------------------------------------===//

TEST_F(CompoundStmtsTest, ForLoopsStartFromTheIterator) {
  declareVar("c", scalarBool);
  markDeclared();
  // The iterator variable is declared before the loop; a header that
  // cannot be emitted skips the loop's lines and the suite goes on.
  ASSERT_TRUE(parse("for x in c:\n"
                    "    break\n"
                    "        continue\n"
                    "else:\n"
                    "    continue\n"
                    "break\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "1:10: '__mlir_type.`!brox.scalar<bool>`' does not "
                         "implement the '__iter__' method");
  EXPECT_EQ(shape(), "lit.var.decl lit.break");
  VarDeclOp iterator = first<VarDeclOp>();
  for (mlir::Operation &op : body())
    if (auto var = llvm::dyn_cast<VarDeclOp>(op))
      iterator = var;
  EXPECT_EQ(iterator.getName(), "$ITER");
  EXPECT_EQ(iterator.getKind(), VarDeclKind::synth);
}

TEST_F(CompoundStmtsTest, ForHeadersReportWhatIsMissing) {
  declareVar("c", scalarBool);
  markDeclared();
  struct Case {
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      {"for x c:\n    pass\n", "1:7: expected 'in' after target identifier"},
      {"for x in c\n    pass\n", "1:11: expected ':' after expression"},
      {"while c\n    pass\n", "1:8: expected ':' after expression"},
      {"while c:\n    pass\nelse\n    pass\n", "3:5: expected ':' after else"},
  };
  for (const Case &test : cases) {
    messages.clear();
    EXPECT_FALSE(parse(test.text)) << test.text;
    EXPECT_THAT(messages, ElementsAre(test.message)) << test.text;
  }
}

TEST_F(CompoundStmtsTest, ParameterDecoratorsMakeCompileTimeLoops) {
  addValue("seq", intValue(3), fn);
  markDeclared();
  // The deprecated spelling is rewritten to 'comptime for'; the loop then
  // needs the sequence's iterator, which an integer does not have.
  EXPECT_FALSE(parse("@parameter\n"
                     "for x in seq:\n"
                     "    pass\n"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "1:1: '@parameter for' is deprecated; use 'comptime for'");
  EXPECT_THAT(fixIts, ElementsAre("comptime "));
  EXPECT_EQ(messages[1],
            "2:10: '__mlir_type.i64' does not implement the '__iter__' method");
  // Nothing of the loop is emitted before its iterator is known.
  EXPECT_EQ(shape(), "");

  messages.clear();
  EXPECT_TRUE(parse("@other\n"
                    "for x in seq:\n"
                    "    pass\n"));
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "1:2: 'for' statement does not support decorators; remove the "
            "decorator");
}

//===----------------------------------------------------------------------===//
// try
//===----------------------------------------------------------------------===//

TEST_F(CompoundStmtsTest, TryWithoutAHandlerMarksItsExceptRegion) {
  declareError();
  markDeclared();
  ASSERT_TRUE(parse("try:\n"
                    "    pass\n"
                    "finally:\n"
                    "    pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  // Regions: try, except, else, finally.
  EXPECT_EQ(shape(), "lit.var.decl lit.try{lit.try.yield|brox.unreachable|"
                     "lit.try.yield|lit.try.yield}");
  VarDeclOp error = first<VarDeclOp>();
  EXPECT_EQ(error.getName(), "__try_error__");
  EXPECT_EQ(error.getKind(), VarDeclKind::synth);
  // Nothing raised into it: the builtin "Error".
  EXPECT_EQ(error.getType().getElementType(), scalarBool);
  auto tryOp = first<TryOp>();
  EXPECT_EQ(tryOp.getErr(), error.getResult());
  EXPECT_FALSE(tryOp.getSuppressWarnings());
}

TEST_F(CompoundStmtsTest, ExceptTargetsNameTheErrorVariable) {
  declareError();
  markDeclared();
  ASSERT_TRUE(parse("try:\n"
                    "    pass\n"
                    "except e:\n"
                    "    pass\n"
                    "else:\n"
                    "    pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(shape(), "lit.var.decl lit.try{lit.try.yield|lit.try.yield|"
                     "lit.try.yield|lit.try.yield}");
  VarDeclOp error = first<VarDeclOp>();
  EXPECT_EQ(error.getName(), "e");
  EXPECT_EQ(error.getKind(), VarDeclKind::var);
  // Visible only in the except body.
  EXPECT_TRUE(fn->lookupInCurrentScope("e").empty());

  // Without a target the variable keeps its synthetic name; a target that
  // is no name is reported and the body still read.
  body().walk([&](TryOp op) { op->erase(); });
  messages.clear();
  ASSERT_TRUE(parse("try:\n"
                    "    pass\n"
                    "except (a, b):\n"
                    "    break\n"));
  EXPECT_THAT(messages, ElementsAre("3:8: expected a name or '_' as the "
                                    "'except' target"));
  unsigned breaks = 0;
  body().walk([&](BreakOp) { ++breaks; });
  EXPECT_EQ(breaks, 1u);
}

TEST_F(CompoundStmtsTest, TryClausesBelongByIndentation) {
  declareError();
  markDeclared();
  // The inner try has no clause of its own at its indentation: the
  // outer one's finally is not taken.
  EXPECT_FALSE(parse("try:\n"
                     "    try:\n"
                     "        pass\n"
                     "finally:\n"
                     "    pass\n"));
  EXPECT_THAT(messages,
              ElementsAre("4:1: expected 'except' or 'finally' block"));
  messages.clear();
  // An except deeper than its try is still its clause.
  // Users go before the values they use: the try before its variable.
  for (mlir::Operation &op : llvm::make_early_inc_range(llvm::reverse(body())))
    if (!declared.contains(&op) && !llvm::isa<EndFnOp>(op))
      op.erase();
  EXPECT_TRUE(parse("try:\n"
                    "        pass\n"
                    "  except:\n"
                    "    pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(shape(), "lit.var.decl lit.try{lit.try.yield|lit.try.yield|"
                     "lit.try.yield|lit.try.yield}");
}

TEST_F(CompoundStmtsTest, NestedTriesReraiseIntoTheOuterOne) {
  declareError();
  markDeclared();
  ASSERT_TRUE(parse("try:\n"
                    "    try:\n"
                    "        pass\n"
                    "    finally:\n"
                    "        pass\n"
                    "except:\n"
                    "    pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  // The inner try moves its error on to the outer one's variable; its
  // finally, which can raise there, is guarded by a try of its own whose
  // handler is never entered, as the finally raises nothing.
  EXPECT_EQ(shape(),
            "lit.var.decl lit.try{lit.var.decl lit.try{lit.try.yield|"
            "lit.load.consume lit.ref.store lit.raise lit.try.yield|"
            "lit.try.yield|lit.var.decl lit.try{lit.try.yield|"
            "brox.unreachable|lit.try.yield|lit.try.yield} lit.try.yield} "
            "lit.try.yield|lit.try.yield|lit.try.yield|lit.try.yield}");
  TryOp guard;
  body().walk([&](TryOp op) {
    if (op.getSuppressWarnings())
      guard = op;
  });
  ASSERT_TRUE(guard);
  EXPECT_EQ(guard.getErr().getDefiningOp<VarDeclOp>().getName(),
            "__finally_error__");
}

//===----------------------------------------------------------------------===//
// with
//===----------------------------------------------------------------------===//

TEST_F(CompoundStmtsTest, WithEntersItsManagerFirst) {
  declareVar("m", scalarBool);
  markDeclared();
  // The manager is held in a variable of its own; entering it is a call.
  EXPECT_FALSE(parse("with m:\n"
                     "    pass\n"));
  EXPECT_THAT(messages,
              ElementsAre("1:6: '__mlir_type.`!brox.scalar<bool>`' does not "
                          "implement the '__enter__' method"));
  VarDeclOp manager;
  body().walk([&](VarDeclOp var) {
    if (var.getName() == "$CONTEXTMGR")
      manager = var;
  });
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager.getType().getElementType(), scalarBool);
  EXPECT_EQ(manager.getKind(), VarDeclKind::synth);
  // Nothing of the construct is emitted before the manager is entered;
  // after the failure the parser is where the statement began.
  EXPECT_EQ(shape(), "lit.var.decl lit.ref.load lit.ref.store");
  EXPECT_EQ(scopeAfter, fn);
  EXPECT_EQ(blockAfter, &body());
}

/// A run that produces full debug information, so that suites open
/// lexical blocks.
class CompoundStmtsDebugTest : public CompoundStmtsTest {
protected:
  const CompilationOptions *runOptions() override { return &options; }
  CompilationOptions options =
      makeOptions(0, CompilationOptions::DebugInfoLevel::Full);
};

TEST_F(CompoundStmtsDebugTest, FailedStatementsCloseTheirDebugScopes) {
  declareVar("m", scalarBool);
  declareError();
  markDeclared();
  Q::DebugInfo::DIBuilder *debugInfo = state->getDebugInfoBuilder();
  ASSERT_TRUE(debugInfo);
  using namespace Q::DebugInfo;
  auto sourceName = llvm::cast<SourceNameAttr>(
      mlir::parseAttribute("#debuginfo.source_name<\"f\">", &context));
  DIScopeAttr unit = debugInfo->createSubprogram(
      sourceName, {}, debugInfo->createFile("t.zarn", ""), 1, 1,
      SubprogramFlags::Definition, DISubroutineType::get(&context, {}, {}));
  debugInfo->pushScope(unit);
  // Each fails inside a scope it opened: entering a manager, an except
  // body, a loop's else clause, a comprehension's clause.
  const char *texts[] = {
      "with m:\n    pass\n",
      "try:\n    pass\nexcept e:\n    for x y:\n        pass\n",
      "while m:\n    pass\nelse:\n    for x y:\n        pass\n",
      "try:\n    pass\nfinally:\n    for x y:\n        pass\n",
  };
  for (const char *text : texts) {
    messages.clear();
    EXPECT_FALSE(parse(text)) << text;
    EXPECT_EQ(messages.size(), 1u) << text;
    EXPECT_EQ(debugInfo->getCurrentScope(), unit) << text;
    EXPECT_EQ(scopeAfter, fn) << text;
    EXPECT_EQ(blockAfter, &body()) << text;
  }
  debugInfo->popScope();
}

//===----------------------------------------------------------------------===//
// __mlir_region
//===----------------------------------------------------------------------===//

TEST_F(CompoundStmtsTest, RegionStatementsHoldTheirBody) {
  addValue("T", typeValue(scalarBool), fn);
  markDeclared();
  ASSERT_TRUE(parse("__mlir_region r(a: T, b: T):\n"
                    "    while b:\n"
                    "        break\n"
                    "__mlir_region s():\n"
                    "    pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(shape(), "lit.unbound_region{lit.loop{hlcf.if{hlcf.yield|"
                     "lit.loop.break.else} lit.break lit.loop.continue|"
                     "lit.loop.yield}} lit.unbound_region{}");
  auto region = first<UnboundRegionOp>();
  mlir::Block &entry = region.getRegion().front();
  ASSERT_EQ(entry.getNumArguments(), 2u);
  EXPECT_EQ(entry.getArgument(1).getType(), scalarBool);
  // The body reads the arguments themselves; their names are the region's.
  EXPECT_EQ(first<Q::HLCF::IfOp>().getCond(), entry.getArgument(1));
  EXPECT_TRUE(fn->lookupInCurrentScope("a").empty());
  EXPECT_EQ(fn->lookupInCurrentScope("s")
                .front()
                ->getOpAs<UnboundRegionOp>()
                .getRegion()
                .front()
                .getNumArguments(),
            0u);
  // The region's name is declared in the enclosing scope.
  auto found = fn->lookupInCurrentScope("r");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front()->getOp(), region.getOperation());
  EXPECT_EQ(found.front()->getResolvedness(), DeclResolvedness::body);
  // Left behind, it is never valid.
  std::string verifierMessage;
  mlir::ScopedDiagnosticHandler capture(&context, [&](mlir::Diagnostic &diag) {
    verifierMessage = diag.str();
    return mlir::success();
  });
  EXPECT_TRUE(failed(region.verify()));
  EXPECT_EQ(verifierMessage, "'lit.unbound_region' op is never valid. Was it "
                             "not erased by the parser?");
}

TEST_F(CompoundStmtsTest, RegionStatementsReportTheirSyntax) {
  addValue("T", typeValue(scalarBool), fn);
  markDeclared();
  struct Case {
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      {"__mlir_region (x):\n    pass\n", "1:15: expected a region name"},
      {"__mlir_region a:\n    pass\n", "1:16: expected '(' for parameter list"},
      {"__mlir_region b(1):\n    pass\n", "1:17: expected an identifier"},
      {"__mlir_region c(x):\n    pass\n",
       "1:18: expected ':' after region argument"},
      {"__mlir_region d(x: T y: T):\n    pass\n",
       "1:22: expected ')' after region argument list"},
      {"__mlir_region e()\n    pass\n",
       "1:18: expected ':' after region argument list"},
  };
  for (const Case &test : cases) {
    messages.clear();
    EXPECT_FALSE(parse(test.text)) << test.text;
    ASSERT_FALSE(messages.empty()) << test.text;
    EXPECT_EQ(messages[0], test.message) << test.text;
  }
}

//===----------------------------------------------------------------------===//
// Comprehensions
//===----------------------------------------------------------------------===//

TEST_F(CompoundStmtsTest, ComprehensionsNeedRunTime) {
  const ExprNode::Kind kinds[] = {ExprNode::kListComprehension,
                                  ExprNode::kSetComprehension,
                                  ExprNode::kDictComprehension};
  const char *words[] = {"list", "set", "dict"};
  SyntheticNode element(at(3), AnyValue());
  for (auto [kind, word] : llvm::zip(kinds, words)) {
    messages.clear();
    ComprehensionNode node(
        kind, at(2), &element,
        kind == ExprNode::kDictComprehension ? &element : nullptr, {}, at(9));
    IREmitter emitter(*fn, EC_ComptimeInitializer);
    ExprDest dest(EC_ComptimeInitializer);
    EXPECT_FALSE(node.emitIR(dest, emitter));
    EXPECT_THAT(messages,
                ElementsAre(std::string("1:3: ") + word +
                            " comprehension must execute in runtime "
                            "contexts; remove 'comptime' and move this into "
                            "a function body"));
  }
}

TEST_F(CompoundStmtsTest, ComprehensionClausesEmitLoops) {
  VarDeclOp c = declareVar("c", scalarBool);
  markDeclared();
  mlir::OpBuilder builder(&context);
  builder.setInsertionPoint(&body().back());
  IREmitter emitter(*fn, builder, builder);
  DeclRefNode sequence(written("c"));
  DeclRefNode target(written("x"));
  SyntheticNode element(at(3), AnyValue(PValue(intValue(1))));
  ComprehensionClause clauses[] = {{at(22), /*isIf=*/true, nullptr, &sequence},
                                   {at(23), false, &target, &sequence}};
  ComprehensionNode node(ExprNode::kListComprehension, at(2), &element, nullptr,
                         clauses, at(9));
  ExprDest dest(EC_VarInitializer);
  // The condition of the 'if' clause is emitted; the 'for' clause then
  // needs the sequence's iterator, which a scalar does not have.
  EXPECT_FALSE(node.emitIR(dest, emitter));
  EXPECT_THAT(messages,
              ElementsAre("1:1: '__mlir_type.`!brox.scalar<bool>`' does not "
                          "implement the '__iter__' method"));
  // The placeholder in front of the loops is gone.
  EXPECT_EQ(shape(), "hlcf.elif{|lit.ref.load hlcf.elif.yield|lit.var.decl}");
  (void)c;
}

TEST_F(CompoundStmtsTest, ComprehensionClausesCountTowardTheNestingLimit) {
  declareVar("c", scalarBool);
  markDeclared();
  mlir::OpBuilder builder(&context);
  builder.setInsertionPoint(&body().back());
  IREmitter emitter(*fn, builder, builder);
  DeclRefNode condition(written("c"));
  SyntheticNode element(at(3), AnyValue(PValue(intValue(1))));
  std::vector<ComprehensionClause> clauses(
      ParserBase::kMaxNesting + 1,
      {at(22), /*isIf=*/true, nullptr, &condition});
  ComprehensionNode node(ExprNode::kListComprehension, at(2), &element, nullptr,
                         clauses, at(9));
  ExprDest dest(EC_VarInitializer);
  EXPECT_FALSE(node.emitIR(dest, emitter));
  EXPECT_THAT(messages,
              ElementsAre("1:3: nesting is too deep; the limit is 256 nested "
                          "blocks and brackets; move the inner part into a "
                          "function of its own"));
  EXPECT_EQ(state->getNestingDepth(), 0u);
}

} // namespace
