//===- SimpleStmtsTest.cpp - Simple, conditional and compile-time statements =//
//
// Bodies are read by the statement parser into a hand-built function whose
// scope binds `t` and `f` to the constant booleans and `c` to a run-time
// boolean variable.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "mlir/IR/Verifier.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Feeds short source texts to the statement parser and checks the operations, declarations and
// diagnostics they leave behind. SetUp prepares one function, g, with a closed body, and read()
// parses a text as the body of g or of another declaration. The diagnostic handler only appends to
// messages, and successive reads add to the same body, so a test with several reads may have to
// clear the messages, take the last match or erase what it has checked. topLevel() picks results
// out of g's body by type, while opsOf() lists a nested region by operation name.
class SimpleStmtsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // SourceMgr takes a plain function pointer, so the lambda can capture nothing and reaches the
    // message list through the void pointer registered with it.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          static_cast<std::vector<std::string> *>(out)->push_back(
              (llvm::Twine(diag.getLineNo()) + ":" +
               llvm::Twine(diag.getColumnNo() + 1) + ": " + diag.getMessage())
                  .str());
        },
        &messages);
    fn = createFn("g", file);
    mlir::Region &body = fn.getBodyRegion();
    // The builder below needs a block to append to, and front() on an empty region would be
    // invalid.
    if (body.empty())
      body.emplaceBlock();
    mlir::OpBuilder end = mlir::OpBuilder::atBlockEnd(&body.front());
    EndFnOp::create(end, fn.getLoc(), /*unresolved=*/false);
    fnDecl = resolver->addDecl(fn.getOperation(), at(4), name("g"), file, {},
                               {}, -1);
    fnDecl->setResolvedness(DeclResolvedness::body);

    // getLoadedDialect only finds a dialect the context already holds; it does not load one.
    auto *dialect = context.getLoadedDialect<Q::BROX::BROXDialect>();
    addValue("t", dialect->getScalarBool(true), fnDecl);
    addValue("f", dialect->getScalarBool(false), fnDecl);
    // Building at the start of the block puts the declaration of c ahead of the end operation and
    // of the statements read later, so their uses of c come after its definition.
    mlir::OpBuilder vars(&body.front(), body.front().begin());
    auto var = VarDeclOp::create(vars, fn.getLoc(),
                                 Q::BROX::SIMDType::getScalarBoolType(&context),
                                 "c", "c`0", VarDeclKind::var);
    resolver->addFullyResolvedDecl(var.getOperation(), name("c"), at(6),
                                   fnDecl);
  }

  /// Reads `text`, a suite indented past column 0, as the body of `decl`
  /// (the function unless given).
  bool read(llvm::StringRef text, ASTDecl *decl = nullptr) {
    // The source manager owns this copy. Locations are pointers into the buffer, so they stay
    // valid after the caller's string is gone.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "body.zarn"), {});
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
    StmtParser parser(ParserBase(*state, lexer), decl ? decl : fnDecl);
    // A file's statements start at column 0, a body's deeper.
    return parser.parseSuite(decl == file ? -1 : 0);
  }

  // Walks only the operations directly in the body's block. A nested if is not counted, which lets
  // a size of 1 show that the other statements sit inside the one found.
  template <typename OpT> llvm::SmallVector<OpT> topLevel() {
    llvm::SmallVector<OpT> found;
    for (mlir::Operation &op : fn.getBodyRegion().front())
      if (auto typed = llvm::dyn_cast<OpT>(op))
        found.push_back(typed);
    return found;
  }

  /// The names of the operations of `region`'s block.
  static std::vector<std::string> opsOf(mlir::Region &region) {
    // Includes the terminator, so a region holding just `pass` lists as a single "hlcf.yield". The
    // region must have a block.
    std::vector<std::string> names;
    for (mlir::Operation &op : region.front())
      names.push_back(op.getName().getStringRef().str());
    return names;
  }

  // Both handles are null until SetUp fills them; read() falls back to fnDecl when no declaration
  // is given.
  FnOp fn;
  ASTDecl *fnDecl = nullptr;
};

TEST_F(SimpleStmtsTest, AnIfChainIsOneElifWithItsRegionsInOrder) {
  ASSERT_TRUE(read("  if c:\n    pass\n  elif c:\n    pass\n  else:\n"
                   "    pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  auto chains = topLevel<Q::HLCF::ElifOp>();
  ASSERT_EQ(chains.size(), 1u);
  Q::HLCF::ElifOp chain = chains.front();
  // One region for the else, plus a condition and a body for each of the two arms: 1 + 2 * 2 = 5.
  ASSERT_EQ(chain->getNumRegions(), 5u);
  EXPECT_EQ(opsOf(chain.getElseRegion()),
            std::vector<std::string>{"hlcf.yield"});
  // Conditions and bodies alternate in the elif regions: arm 0 uses indices 0 and 1, arm 1 uses 2
  // and 3.
  for (unsigned arm = 0; arm < 2; ++arm) {
    mlir::Region &condition = chain.getElifRegions()[2 * arm];
    mlir::Region &body = chain.getElifRegions()[2 * arm + 1];
    // Only the terminator is checked here, since a condition may compute its value first. A body
    // of `pass` emits nothing, so its whole list can be compared.
    EXPECT_TRUE(llvm::isa<Q::HLCF::ElifYieldOp>(condition.front().back()));
    EXPECT_EQ(opsOf(body), std::vector<std::string>{"hlcf.yield"});
  }
  EXPECT_TRUE(mlir::succeeded(mlir::verify(chain)));
}

TEST_F(SimpleStmtsTest, AnIfWithoutElseYieldsFromItsElseRegion) {
  ASSERT_TRUE(read("  if c: pass\n"));
  auto chains = topLevel<Q::HLCF::ElifOp>();
  ASSERT_EQ(chains.size(), 1u);
  // The else region exists even when the source has none: 1 + 2 * 1 = 3.
  EXPECT_EQ(chains.front()->getNumRegions(), 3u);
  EXPECT_EQ(opsOf(chains.front().getElseRegion()),
            std::vector<std::string>{"hlcf.yield"});
}

TEST_F(SimpleStmtsTest, ClausesBelongToTheStatementOfTheirIndentation) {
  // The inner if has no else: the else at the outer column is the outer's.
  ASSERT_TRUE(read("  if c:\n    if c: pass\n  else: pass\n"));
  auto chains = topLevel<Q::HLCF::ElifOp>();
  ASSERT_EQ(chains.size(), 1u);
  // Index 1 is the body of the first arm; index 0 is its condition.
  mlir::Region &outerBody = chains.front().getElifRegions()[1];
  auto inner = llvm::dyn_cast<Q::HLCF::ElifOp>(outerBody.front().front());
  ASSERT_TRUE(inner);
  EXPECT_EQ(opsOf(inner.getElseRegion()),
            std::vector<std::string>{"hlcf.yield"});
  EXPECT_THAT(messages, IsEmpty());
}

// The unreachable flags follow the chain's own region order: the else first, then condition and
// body of each arm. For `if t` with an else, {true, false, false} therefore marks just the else.
struct ConstantConditionCase {
  const char *text;
  std::vector<std::string> warnings;
  /// Per region of the chain: whether it ends unreachable.
  std::vector<bool> unreachable;
};

TEST_F(SimpleStmtsTest, ConstantConditionsAreReportedAndTheirDeadArmsMarked) {
  // Positions point at the condition: in "  elif f" the f is the eighth character, hence 3:8. The
  // wording says 'if' for an elif condition as well.
  const ConstantConditionCase cases[] = {
      {"  if t:\n    pass\n  else:\n    pass\n",
       {"1:6: 'if' condition always evaluates to 'True'; 'else' branch is "
        "unreachable"},
       {true, false, false}},
      {"  if c:\n    pass\n  elif f:\n    pass\n  else:\n    pass\n",
       {"3:8: 'if' condition always evaluates to 'False'; 'if' branch is "
        "unreachable"},
       {false, false, false, false, true}},
      // A true arm takes every later condition and body with it; two
      // constant arms are reported last arm first.
      {"  if t:\n    pass\n  elif t:\n    pass\n",
       {"3:8: 'if' condition always evaluates to 'True'; 'else' branch is "
        "unreachable",
        "1:6: 'if' condition always evaluates to 'True'; 'else' branch is "
        "unreachable"},
       {true, false, false, true, true}},
  };
  for (const ConstantConditionCase &entry : cases) {
    SCOPED_TRACE(entry.text);
    // Earlier warnings would otherwise be compared with this entry's.
    messages.clear();
    ASSERT_TRUE(read(entry.text));
    EXPECT_EQ(messages, entry.warnings);
    Q::HLCF::ElifOp chain = topLevel<Q::HLCF::ElifOp>().back();
    // Has to stop the test on a mismatch, because the loop below indexes the chain's regions by
    // the length of the expected list.
    ASSERT_EQ(chain->getNumRegions(), entry.unreachable.size());
    for (auto [index, dead] : llvm::enumerate(entry.unreachable)) {
      mlir::Block &block = chain->getRegion(index).front();
      // Compared in both directions: a dead region must end unreachable and a live one must not.
      EXPECT_EQ(llvm::isa<Q::BROX::UnreachableOp>(block.back()), dead)
          << "region " << index;
      // Nothing may remain in a dead block besides the unreachable terminator, so the size is
      // exactly 1.
      if (dead)
        EXPECT_EQ(block.getOperations().size(), 1u);
    }
    EXPECT_TRUE(mlir::succeeded(mlir::verify(chain)));
    // Removes the checked chain so that the next text starts from the same function body. The
    // handle must not be used after this.
    chain.erase();
  }
}

TEST_F(SimpleStmtsTest, DeclarationsInADeadBranchNeverOutliveTheirOperations) {
  // As the resolver does when it finishes a signature, the nested function
  // gets its symbol.
  resolver->onResolve = [](ASTDecl *decl) {
    // Functions that already have a symbol keep it; other kinds of declaration give a null FnOp
    // and are passed over.
    if (auto nested = decl->getOpAs<FnOp>(); nested && !nested.getSymNameAttr())
      nested.setSymNameAttr(
          mlir::StringAttr::get(nested.getContext(), "inner"));
  };
  // Newly read declarations are added behind the existing ones, so dropping this many from the
  // front leaves those made by the read.
  size_t before = resolver->getAllDecls().size();
  ASSERT_TRUE(read("  if t:\n    pass\n  else:\n    def inner():\n"
                   "      pass\n    comptime assert f\n"));
  // The function stays, with the symbol tables that list it; the
  // assertion goes, and its scope declaration with it.
  Q::HLCF::ElifOp chain = topLevel<Q::HLCF::ElifOp>().front();
  EXPECT_EQ(opsOf(chain.getElseRegion()),
            (std::vector<std::string>{"lit.fn", "brox.unreachable"}));
  unsigned letGo = 0;
  for (ASTDecl *decl : resolver->getAllDecls().drop_front(before))
    if (decl->isErroneous()) {
      // The assertion's operation was erased, so a declaration still pointing to it would dangle.
      // It is marked erroneous and its pointer cleared, but it stays in the resolver's list.
      EXPECT_EQ(decl->getOp(), nullptr);
      ++letGo;
    }
  // Just the assertion's scope lets go; the declaration of inner keeps its operation and is not
  // erroneous.
  EXPECT_EQ(letGo, 1u);

  // An inline region is no symbol: it goes, and its declaration lets go.
  before = resolver->getAllDecls().size();
  ASSERT_TRUE(read("  if t:\n    pass\n  else:\n    __mlir_region r():\n"
                   "      pass\n"));
  // The first chain is still in the body, so the new one is the last.
  chain = topLevel<Q::HLCF::ElifOp>().back();
  EXPECT_EQ(opsOf(chain.getElseRegion()),
            std::vector<std::string>{"brox.unreachable"});
  bool regionLetGo = false;
  for (ASTDecl *decl : resolver->getAllDecls().drop_front(before))
    regionLetGo |= decl->isErroneous() && !decl->getOp();
  EXPECT_TRUE(regionLetGo);

  // Collects the address of each operation still in the module. The check then compares pointers
  // without following them, so even a dangling one would give a failed expectation and not a bad
  // read.
  llvm::SmallPtrSet<mlir::Operation *, 16> live;
  module->walk([&](mlir::Operation *op) { live.insert(op); });
  for (ASTDecl *decl : resolver->getAllDecls())
    if (mlir::Operation *op = decl->getOp())
      EXPECT_TRUE(live.contains(op));
}

// A run-time condition fails the suite, whereas constant conditions of `comptime if` are kept as
// operations and raise none of the warnings a plain `if` gives.
TEST_F(SimpleStmtsTest, ComptimeIfWantsACompileTimeCondition) {
  // The compile-time emitter itself refuses the run-time variable.
  ASSERT_FALSE(read("  comptime if c:\n    pass\n"));
  EXPECT_THAT(messages, ElementsAre("1:15: cannot use a dynamic value in "
                                    "'comptime if' condition"));
  messages.clear();
  ASSERT_TRUE(read("  comptime if t:\n    pass\n  elif f:\n    pass\n"
                   "  else:\n    pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  auto ifs = topLevel<Q::BROX::ParamIfOp>();
  // Counts over both reads: the refused `comptime if c` left no operation, and the elif is not a
  // sibling of its if.
  ASSERT_EQ(ifs.size(), 1u);
  // An elif becomes a second conditional at the head of the first one's else region, followed by
  // that region's own yield. The final else then belongs to the nested operation.
  auto nested = llvm::dyn_cast<Q::BROX::ParamIfOp>(
      ifs.front().getElseRegion().front().front());
  ASSERT_TRUE(nested);
  EXPECT_TRUE(llvm::isa<Q::BROX::ParamYieldOp>(
      ifs.front().getElseRegion().front().back()));
  EXPECT_TRUE(
      llvm::isa<Q::BROX::ParamYieldOp>(nested.getElseRegion().front().back()));
}

TEST_F(SimpleStmtsTest, AComptimeElifConditionEndsAtTheStatementIndentation) {
  // Unbounded, the condition would run on into the next line as t + t.
  EXPECT_FALSE(
      read("  comptime if t:\n    pass\n  elif t\n  + t:\n    pass\n"));
  // Column 9 is just past the t of "  elif t". The + at the start of the next line is no deeper
  // than the statement, so the condition ends before it.
  EXPECT_THAT(messages,
              ElementsAre("3:9: expected ':' after 'elif' expression"));
}

TEST_F(SimpleStmtsTest, ComptimeAssertions) {
  ASSERT_TRUE(read("  comptime assert t\n"));
  // An assertion that is constantly true leaves no operation behind.
  EXPECT_TRUE(topLevel<Q::BROX::ParamAssertOp>().empty());
  ASSERT_TRUE(read("  comptime assert f, \"never\"\n  pass\n"));
  // A false one is kept together with its message, and the parser itself reports nothing about it.
  auto asserts = topLevel<Q::BROX::ParamAssertOp>();
  ASSERT_EQ(asserts.size(), 1u);
  EXPECT_EQ(
      llvm::cast<mlir::StringAttr>(asserts.front().getMessage()).getValue(),
      "never");
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(read("  comptime assert c\n"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages.front(), HasSubstr("in 'comptime assert' expression"));
}

TEST_F(SimpleStmtsTest, ComptimeDeclarations) {
  // Reading into the file makes read() pass -1, which is what lets statements at column 0 belong
  // to the suite.
  ASSERT_TRUE(read("comptime N = 5\nalias M: Int = 6\n", file));
  llvm::SmallVector<std::string> names;
  for (mlir::Operation &op : file->getOp()->getRegion(0).front())
    if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
      names.push_back(alias.getName().getValue().str());
  // Named by the file's parameter mangling.
  EXPECT_THAT(names, ElementsAre(StartsWith("N`"), StartsWith("M`")));
  EXPECT_THAT(messages,
              ElementsAre("2:1: 'alias' is deprecated; use 'comptime'"));

  ASTDecl *trait = addTrait("T", file);
  // Drops the deprecation warning left by the alias above.
  messages.clear();
  ASSERT_TRUE(
      read("  comptime A: AnyType\n  comptime B: AnyType = Int\n", trait));
  // Records one flag per associated alias in source order: A has no value and gives false, B = Int
  // gives true.
  llvm::SmallVector<bool> defaulted;
  for (mlir::Operation &op : trait->getOp()->getRegion(0).front())
    if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
      defaulted.push_back(alias.getDefaultedAssociatedAlias());
  EXPECT_THAT(defaulted, ElementsAre(false, true));

  // The missing '=' is reported at the start of the statement, column 3, while a keyword that
  // cannot follow `comptime` is reported at its own position, column 12.
  const std::pair<const char *, const char *> failures[] = {
      {"  comptime x\n", "1:3: expected '=' after comptime declaration"},
      {"  comptime def h(): pass\n",
       "1:12: 'comptime' cannot be used with 'def'"},
      {"  comptime while c: pass\n",
       "1:12: 'comptime' cannot be used with 'while'"},
  };
  for (auto [text, message] : failures) {
    messages.clear();
    EXPECT_FALSE(read(text)) << text;
    EXPECT_THAT(messages, ElementsAre(message)) << text;
  }
}

// These errors do not fail the suite: read() returns true and the following statements are still
// parsed. None of the unbound names x, y, z and w adds a message of its own.
TEST_F(SimpleStmtsTest, StatementsThatNeedAFunction) {
  // An assert outside a function skips the rest of its statement, so the
  // next statement is read on its own.
  ASSERT_TRUE(
      read("assert x\nassert y, z\nreturn w\ncomptime assert t\n", file));
  EXPECT_THAT(
      messages,
      ElementsAre(
          "1:1: 'assert' must be inside a function; move this into a function "
          "body",
          "2:1: 'assert' must be inside a function; move this into a function "
          "body",
          "3:1: 'return' must be inside a function; move this into a function "
          "body",
          "4:1: 'comptime assert' must be inside a function; move this into "
          "a function body"));
  messages.clear();
  ASSERT_TRUE(read("  raise\n"));
  EXPECT_THAT(messages,
              ElementsAre("1:3: 'raise' requires a surrounding 'try' block or "
                          "the enclosing function to declare 'raises'"));
}

TEST_F(SimpleStmtsTest, DroppedValuesAreReported) {
  ASSERT_TRUE(read("  t\n"));
  // Stops the test if nothing was reported, as front() on an empty vector is undefined.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(
      messages.front(),
      HasSubstr("value is unused; assign to '_' to discard the result"));
}

} // namespace

namespace {

TEST_F(SimpleStmtsTest, ABareReturnReturnsNone) {
  ASSERT_TRUE(read("  return\n"));
  EXPECT_THAT(messages, IsEmpty());
  // Found by type, since the body also holds the declaration of c and the end operation.
  auto returns = topLevel<ReturnOp>();
  ASSERT_EQ(returns.size(), 1u);
}

TEST_F(SimpleStmtsTest, DestructuringNeedsAFunctionOrAFile) {
  ASTDecl *structDecl = addStruct("S", file);
  ASTDecl *trait = addTrait("T", file);
  const std::pair<ASTDecl *, const char *> cases[] = {
      {structDecl, "1:3: 'comptime' constants inside structs must be declared "
                   "separately; break this into individual declarations"},
      {trait, "1:3: a trait's associated types must be declared separately; "
              "break this into individual declarations"},
  };
  // The single message shows that the statement is refused before the names or values in it cause
  // any further complaint.
  for (auto [decl, message] : cases) {
    messages.clear();
    EXPECT_FALSE(read("  comptime a, b = t, f\n", decl));
    EXPECT_THAT(messages, ElementsAre(message));
  }
}

TEST_F(SimpleStmtsTest, CompileTimeBranchesAndAssertionsAreAssumedAfterwards) {
  ASSERT_TRUE(read("  comptime if t:\n    def a(): pass\n  else:\n"
                   "    def b(): pass\n  comptime assert f\n"
                   "  def later(): pass\n"));
  EXPECT_THAT(messages, IsEmpty());
  // Looks up the first declaration with this name and gathers the assumptions in force in the
  // scope around it. An unknown name gives an empty list, which the expectations below reject.
  auto assumptionsOf = [&](llvm::StringRef name) {
    for (ASTDecl *decl : resolver->getAllDecls())
      if (decl->getUserNameIfOperation() == name)
        return ASTDecl::getAssumptionsFromScope(decl->getParent());
    return llvm::SmallVector<Q::BROX::ConstraintAttr, 6>();
  };
  auto *dialect = context.getLoadedDialect<Q::BROX::BROXDialect>();
  // Attributes are uniqued in the context, so comparing them with == compares their values.
  mlir::TypedAttr holds = dialect->getScalarBool(true);
  mlir::TypedAttr fails = dialect->getScalarBool(false);
  auto propositions = [](llvm::ArrayRef<Q::BROX::ConstraintAttr> list) {
    std::vector<mlir::Attribute> out;
    for (Q::BROX::ConstraintAttr constraint : list)
      out.push_back(constraint.getProposition());
    return out;
  };
  EXPECT_THAT(propositions(assumptionsOf("a")), ElementsAre(holds));
  // The else branch assumes something other than the condition itself; the exact form of that
  // proposition is left open.
  std::vector<mlir::Attribute> inElse = propositions(assumptionsOf("b"));
  ASSERT_EQ(inElse.size(), 1u);
  EXPECT_NE(inElse.front(), holds);
  // What the branches assumed ends with them. Only the asserted proposition reaches later
  // statements, and it does so although it is constantly false.
  EXPECT_THAT(propositions(assumptionsOf("later")), ElementsAre(fails));
}

} // namespace
