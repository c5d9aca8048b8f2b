//===- CellCompletionTest.cpp - Completion and inspection in cells --------===//

#include "BROX/CellParser/InteractiveParser.h"

#include "BROX/ToolCommon/CompilationOptions.h"

#include "TestUtils/ScopedTempDir.h"

#include "CellParserImpl.h"
#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace kelvo;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

class CellCompletionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test library holds what the tooling context's REPL wrapper
    // imports; the support module sits in a root of its own.
    fs::create_directories(tree.at("root/kelvo"));
    fs::copy_file(KELVO_SUPPORT_MODULE, tree.at("root/kelvo/__init__.zarn"));
    roots = {KELVO_ZARN_TEST_INPUTS, tree.at("root")};
    options = Q::BROX::LIT::Testing::makeOptions(
        0, Q::BROX::CompilationOptions::DebugInfoLevel::None, "", roots);
    parser.emplace(context, *options, roots);
  }

  /// Runs a cell as a clean run would: parsed, committed, its variables
  /// active. Gives the cell; nothing, and a failure, when it does not parse.
  std::optional<InteractiveParser::Cell> run(llvm::StringRef code) {
    ++cellNumber;
    std::string number = std::to_string(cellNumber);
    std::vector<Diagnostic> diagnostics;
    std::optional<InteractiveParser::Cell> cell =
        parser->parse(code, "Zarn cell " + number,
                      "__zarn_interactive_cell_" + number, diagnostics);
    if (!cell) {
      ADD_FAILURE() << code.str();
      return std::nullopt;
    }
    parser->commit(*cell);
    parser->activateVariables(*cell);
    return cell;
  }

  static std::vector<const CompletionItem *>
  named(const CompletionResult &result, llvm::StringRef name) {
    std::vector<const CompletionItem *> found;
    for (const CompletionItem &item : result.items)
      if (item.text == name)
        found.push_back(&item);
    return found;
  }

  Q::Testing::ScopedTempDir tree{"cell-completion"};
  std::vector<std::string> roots;
  mlir::MLIRContext context;
  std::optional<Q::BROX::CompilationOptions> options;
  std::optional<InteractiveParser> parser;
  unsigned cellNumber = 0;
};

TEST_F(CellCompletionTest, PersistentVariablesJoinAfterTheParsersCandidates) {
  run("var foo = 1\n");
  run("var bar = 2\n");
  CompletionResult result = parser->complete("x = fo", 6);
  EXPECT_EQ(result.cursorStart, 4u);
  EXPECT_EQ(result.cursorEnd, 6u);
  std::vector<const CompletionItem *> foo = named(result, "foo");
  ASSERT_EQ(foo.size(), 1u);
  EXPECT_EQ(foo[0]->kind, 6u);
  EXPECT_EQ(foo[0]->signature, "var foo: Int");
  EXPECT_EQ(foo[0]->documentation,
            "### variable `foo`\n\n---\n\n###\n```zarn\nvar foo: Int\n```");
  // "bar" does not start with the partial name.
  EXPECT_THAT(named(result, "bar"), IsEmpty());
  ASSERT_FALSE(result.items.empty());
  EXPECT_EQ(&result.items.back(), foo[0]);
}

TEST_F(CellCompletionTest, CursorsAreClampedAndADotLeavesNoPrefix) {
  run("var foo = 1\n");
  run("var bar = 2\n");
  // After a dot the word names a member, which no session variable is: the
  // cell `foo.bar` looks 'bar' up in 'Int'.
  enum Offered { Foo, Both, Neither };
  struct Case {
    const char *text;
    size_t cursor;
    size_t start;
    size_t end;
    Offered variables;
  } cases[] = {
      {"x = fo", 100, 4, 6, Foo}, {"x = fo", 6, 4, 6, Foo},
      {"", 0, 0, 0, Both},        {"", 3, 0, 0, Both},
      {"foo.", 4, 4, 4, Neither}, {"foo.ba", 6, 4, 6, Neither},
      {"x = ", 4, 4, 4, Both},    {"fo", 0, 0, 0, Both},
  };
  for (const Case &c : cases) {
    CompletionResult result = parser->complete(c.text, c.cursor);
    EXPECT_EQ(result.cursorStart, c.start) << c.text << " at " << c.cursor;
    EXPECT_EQ(result.cursorEnd, c.end) << c.text << " at " << c.cursor;
    EXPECT_EQ(named(result, "foo").size(), c.variables == Neither ? 0u : 1u)
        << c.text;
    EXPECT_EQ(named(result, "bar").size(), c.variables == Both ? 1u : 0u)
        << c.text;
  }
  // The members stay.
  EXPECT_EQ(named(parser->complete("foo.", 4), "__add__").size(), 1u);
}

TEST_F(CellCompletionTest, CommittedDeclarationsAreOffered) {
  run("def twice(x: Int) -> Int:\n    return x + x\n");
  CompletionResult result = parser->complete("tw", 2);
  std::vector<const CompletionItem *> twice = named(result, "twice");
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0]->kind, 4u);
  EXPECT_THAT(twice[0]->signature, IsEmpty());
}

// Inside brackets still open, as a call being typed leaves them, the names
// offered are those offered at the start of a line.
TEST_F(CellCompletionTest, OpenBracketsOfferTheNamesOfALineStart) {
  run("def twice(x: Int) -> Int:\n    return x + x\n");
  run("var total = 1\n");
  auto names = [&](llvm::StringRef text, size_t cursor) {
    std::vector<std::string> texts;
    for (const CompletionItem &item : parser->complete(text, cursor).items)
      texts.push_back(item.text);
    return texts;
  };
  std::vector<std::string> atLineStart = names("t", 1);
  EXPECT_THAT(atLineStart, ::testing::Contains("twice"));
  EXPECT_THAT(atLineStart, ::testing::Contains("total"));
  struct Case {
    const char *text;
    size_t cursor;
  } cases[] = {
      {"twice(t", 7},          {"twice(1 + t", 11},
      {"x = [1, t", 9},        {"x = {t", 6},
      {"twice(twice(t", 13},   {"twice((t", 8},
      {"twice(t, 2", 7},       {"twice(t  # a note", 7},
      {"twice(t\nx = 1\n", 7}, {"twice(1,\n      t", 16},
      {"x = twice(t)", 11},    {"twice(t\ny = twice(", 7},
      {"    twice(t", 11},
  };
  for (const Case &c : cases)
    EXPECT_EQ(names(c.text, c.cursor), atLineStart)
        << c.text << " at " << c.cursor;
}

TEST_F(CellCompletionTest, InspectionTable) {
  run("var foo = 1\n");
  // A text that parses resolves the name to the parameter the tooling
  // wrapper passes the variable in; one that does not falls back to the
  // session's variable.
  const char *argument =
      "### argument `foo`\n\n---\n\n###\n```zarn\nmut foo: Int\n```";
  const char *variable =
      "### variable `foo`\n\n---\n\n###\n```zarn\nvar foo: Int\n```";
  struct Case {
    const char *text;
    size_t cursor;
    const char *markdown;
  } cases[] = {
      {"foo + 1", 0, argument},
      {"foo + 1", 1, argument},
      // Both ends of the word count.
      {"foo + 1", 3, argument},
      {"1 + foo", 7, argument},
      {"foo +", 1, variable},
      {"foo  foo", 4, nullptr},
      // An operator is a call the user wrote as a sign, not a name: the
      // blanks around it touch no reference.
      {"foo    + 1", 5, nullptr},
      {"foo    + 1", 7, nullptr},
      {"foo", 4, nullptr},
      {"foo", 100, nullptr},
      {"", 0, nullptr},
      {"bar + 1", 1, nullptr},
      // A member without documentation gives nothing.
      {"x.foo", 3, nullptr},
  };
  for (const Case &c : cases) {
    InspectionResult result = parser->inspect(c.text, c.cursor);
    EXPECT_EQ(result.found, c.markdown != nullptr)
        << c.text << " at " << c.cursor;
    EXPECT_EQ(result.markdown, c.markdown ? c.markdown : "")
        << c.text << " at " << c.cursor;
  }
}

TEST_F(CellCompletionTest, InspectionsLeaveTheToolingChainAsItWas) {
  run("def twice(x: Int) -> Int:\n    return x + x\n");
  // The function's public form is shown each time, the same every time.
  std::string first = parser->inspect("twice(1)", 1).markdown;
  EXPECT_THAT(first, ::testing::HasSubstr("twice"));
  for (int i = 0; i < 3; ++i) {
    InspectionResult again = parser->inspect("twice(1)", 1);
    EXPECT_TRUE(again.found);
    EXPECT_EQ(again.markdown, first);
  }
  run("def thrice(x: Int) -> Int:\n    return x + x + x\n");
  EXPECT_EQ(named(parser->complete("tw", 2), "twice").size(), 1u);
  EXPECT_EQ(named(parser->complete("th", 2), "thrice").size(), 1u);
  EXPECT_THAT(named(parser->complete("__kelvo", 7), "__kelvo_inspection_cell"),
              IsEmpty());
}

// Each inspection parses into the tooling context, which keeps what a parse
// made; what it holds must follow the cells, not the requests, and the
// answers must not change when the context is made anew.
TEST_F(CellCompletionTest, InspectionsDoNotPileUpInTheToolingContext) {
  detail::ToolingState tooling(context, *options, roots);
  std::vector<InteractiveParser::PersistentVar> vars;
  llvm::StringMap<size_t> slots;
  for (llvm::StringRef code : {"struct Point:\n    var x: Int\n\n"
                               "    def __init__(out self, x: Int):\n"
                               "        self.x = x\n",
                               "def twice(x: Int) -> Int:\n    return x + x\n",
                               "var p = Point(1)\nvar n = twice(2)\n"}) {
    std::optional<InteractiveParser::Cell> cell = run(code);
    ASSERT_TRUE(cell);
    tooling.commitCell(*cell);
    for (const InteractiveParser::PersistentVar &var : cell->newVars) {
      slots[var.name] = vars.size();
      vars.push_back(var);
    }
  }
  tooling.catchUp();

  struct Case {
    const char *text;
    size_t cursor;
  } cases[] = {{"twice(1)", 1}, {"p.x + n", 0}, {"p.x + n", 6}, {"p.x", 2}};
  auto inspectAll = [&] {
    std::vector<InspectionResult> results;
    for (const Case &c : cases) {
      std::vector<InteractiveParser::PersistentVar> active =
          detail::selectNamedVariables(c.text, vars, slots);
      results.push_back(
          detail::documentCellAtCursor(tooling, active, c.text, c.cursor));
    }
    return results;
  };
  unsigned start = tooling.sourceMgr.getNumBuffers();
  std::vector<InspectionResult> first = inspectAll();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(first[i].found) << cases[i].text << " at " << cases[i].cursor;
    EXPECT_THAT(first[i].markdown, Not(IsEmpty()));
  }
  // What one request adds, the imports it read aside.
  unsigned perRequest =
      (tooling.sourceMgr.getNumBuffers() - start) / std::size(cases);
  EXPECT_GT(perRequest, 0u);
  unsigned most = 0;
  size_t changed = 0;
  for (size_t round = 0; round < detail::ToolingState::kRequestsBeforeRebuild;
       ++round) {
    std::vector<InspectionResult> again = inspectAll();
    for (size_t i = 0; i < std::size(cases); ++i)
      if (again[i].found != first[i].found ||
          again[i].markdown != first[i].markdown)
        ++changed;
    most = std::max(most, tooling.sourceMgr.getNumBuffers());
  }
  EXPECT_EQ(changed, 0u);
  // The requests made here are several times the bound.
  EXPECT_LE(most,
            start + perRequest * detail::ToolingState::kRequestsBeforeRebuild +
                std::size(cases));
  // The cells are still known to completion after the rebuilds.
  EXPECT_EQ(named(tooling.complete("tw", 2, {}), "twice").size(), 1u);
}

// The tooling context parses a cell's declarations only, once, and its
// modules hand one table of names on: after many function cells the tables
// hold each name about once, not once per later cell, and a request parses
// one module of its own, not the cells again, which keeps only its own
// names, and still finds every cell's function.
TEST_F(CellCompletionTest, ARequestAfterManyCellsParsesOnlyItself) {
  detail::ToolingState tooling(context, *options, roots);
  constexpr int kCells = 40;
  for (int i = 0; i < kCells; ++i) {
    std::string n = std::to_string(i);
    std::optional<InteractiveParser::Cell> cell =
        run("def f_" + n + "(x: Int) -> Int:\n    return x + " + n + "\n");
    ASSERT_TRUE(cell);
    tooling.commitCell(*cell);
  }
  tooling.catchUp();
  Q::BROX::LIT::SharedState &state = tooling.parserContext->getSharedState();
  // The cells' modules are those that list a function of theirs; the last
  // holds the whole table.
  auto modules = [&] {
    std::vector<Q::BROX::LIT::ASTDecl *> all, cells;
    for (Q::BROX::LIT::ASTDecl *decl : state.getDeclResolver().getAllDecls()) {
      if (!decl->getOpAs<Q::BROX::LIT::FileModuleOp>())
        continue;
      all.push_back(decl);
      const Q::BROX::LIT::ASTDecl::NameTable *table = decl->getNameTable();
      if (table && llvm::any_of(*table, [](const auto &entry) {
            return entry.first.getValue().starts_with("f_");
          }))
        cells.push_back(decl);
    }
    return std::make_pair(all, cells);
  };
  // What every module's table holds.
  auto allEntries = [&] {
    size_t total = 0;
    for (Q::BROX::LIT::ASTDecl *decl : state.getDeclResolver().getAllDecls())
      if (decl->getOpAs<Q::BROX::LIT::FileModuleOp>() && decl->getNameTable())
        total += decl->getNameTable()->size();
    return total;
  };
  size_t entriesBefore = allEntries();
  auto [before, cellModules] = modules();
  ASSERT_EQ(cellModules.size(), size_t(kCells));
  size_t entries = 0;
  for (Q::BROX::LIT::ASTDecl *module : cellModules)
    entries += module->getNameTable()->size();
  // Each earlier module keeps its own name, its import of the standard
  // library and the entries of extensions; the first also the prelude's.
  const Q::BROX::LIT::ASTDecl::NameTable &whole =
      *cellModules.back()->getNameTable();
  size_t extensions = llvm::count_if(whole, [&](const auto &entry) {
    return entry.first.getValue().starts_with(
        state.getExtensionName().getValue());
  });
  EXPECT_GE(whole.size(), size_t(kCells));
  EXPECT_LE(entries, 2 * whole.size() + kCells * (2 + extensions));

  size_t requests = 0;
  for (int i : {0, 7, kCells - 1}) {
    std::string name = "f_" + std::to_string(i);
    EXPECT_EQ(named(tooling.complete(name, name.size(), {}), name).size(), 1u)
        << name;
    ++requests;
  }
  EXPECT_EQ(named(tooling.complete("f_7(1).", 7, {}), "__add__").size(), 1u);
  ++requests;
  // A completion's module keeps only its own names once it is done.
  auto [after, cellsAfter] = modules();
  EXPECT_EQ(after.size(), before.size() + requests);
  EXPECT_EQ(cellsAfter.size(), size_t(kCells));
  EXPECT_EQ(cellModules.back()->getNameTable()->size(), whole.size());

  InspectionResult inspected =
      detail::documentCellAtCursor(tooling, {}, "f_5(1)", 1);
  EXPECT_TRUE(inspected.found);
  EXPECT_THAT(inspected.markdown, ::testing::HasSubstr("def f_5(x: Int)"));
  // Each request's module keeps its own few names: all of them together
  // hold fewer than one copy of the table would, which the last cell's
  // module holds whole again.
  EXPECT_LT(allEntries() - entriesBefore, whole.size());
  EXPECT_EQ(cellModules.back()->getNameTable()->size(), whole.size());
}

} // namespace

// What the tooling context holds, counted: its buffers, its declarations,
// the entries of its modules' name tables and the operations of its
// modules.
struct ToolingCounts {
  unsigned buffers = 0;
  size_t decls = 0;
  size_t tableEntries = 0;
  size_t operations = 0;

  explicit ToolingCounts(detail::ToolingState &tooling) {
    buffers = tooling.sourceMgr.getNumBuffers();
    Q::BROX::LIT::DeclResolver &resolver =
        tooling.parserContext->getSharedState().getDeclResolver();
    decls = resolver.getAllDecls().size();
    for (Q::BROX::LIT::ASTDecl *decl : resolver.getAllDecls()) {
      if (!decl->getOpAs<Q::BROX::LIT::FileModuleOp>())
        continue;
      if (decl->getNameTable())
        tableEntries += decl->getNameTable()->size();
      decl->getOp()->walk([&](mlir::Operation *) { ++operations; });
    }
  }
  bool operator==(const ToolingCounts &) const = default;
};

std::ostream &operator<<(std::ostream &os, const ToolingCounts &counts) {
  return os << counts.buffers << " buffers, " << counts.decls << " decls, "
            << counts.tableEntries << " name-table entries, "
            << counts.operations << " operations";
}

// A request whose text outweighs the cells leaves the tooling context as it
// found it, however often it comes: an editor completing in a large cell
// asks again at every key. Its text is mostly a comment here, which costs
// the parse little and the context as much as code of its size would keep
// in buffers; the functions around it are parsed and offered each time.
TEST_F(CellCompletionTest, LargeRequestsLeaveTheToolingContextAsTheyFoundIt) {
  detail::ToolingState tooling(context, *options, roots);
  std::vector<InteractiveParser::PersistentVar> vars;
  for (llvm::StringRef code :
       {"def twice(x: Int) -> Int:\n    return x + x\n", "var total = 3\n"}) {
    std::optional<InteractiveParser::Cell> cell = run(code);
    ASSERT_TRUE(cell);
    tooling.commitCell(*cell);
    vars.insert(vars.end(), cell->newVars.begin(), cell->newVars.end());
  }
  ASSERT_EQ(vars.size(), 1u);
  tooling.catchUp();
  std::string text = "def near(x: Int) -> Int:\n    return twice(x)\n# ";
  text.append(detail::ToolingState::kRequestBytesBeforeRebuild, 'c');
  text += "\nvar far = near(total)\n";
  // In `ne|ar`, and on its `e`.
  size_t completeAt = text.size() - 10, inspectAt = text.size() - 11;

  // The first requests read what the wrapper imports; nothing after them
  // may add to what the context holds.
  ASSERT_EQ(named(tooling.complete(text, completeAt, vars), "near").size(), 1u);
  ASSERT_TRUE(
      detail::documentCellAtCursor(tooling, vars, text, inspectAt).found);
  ToolingCounts start(tooling);
  for (int i = 0; i < 100; ++i) {
    CompletionResult completed = tooling.complete(text, completeAt, vars);
    ASSERT_EQ(named(completed, "near").size(), 1u) << "request " << i;
    ASSERT_EQ(ToolingCounts(tooling), start) << "after completion " << i;
    InspectionResult inspected =
        detail::documentCellAtCursor(tooling, vars, text, inspectAt);
    ASSERT_TRUE(inspected.found) << "request " << i;
    ASSERT_THAT(inspected.markdown, ::testing::HasSubstr("def near(x: Int)"));
    ASSERT_EQ(ToolingCounts(tooling), start) << "after inspection " << i;
  }
  // The cells are still known.
  EXPECT_EQ(named(tooling.complete("tw", 2, vars), "twice").size(), 1u);
}

// Texts an editor may send while a cell is being typed: each gets an
// answer, the session's variable where the partial name before the cursor
// continues into it, and the session goes on.
TEST_F(CellCompletionTest, HostileTextsGetAnAnswer) {
  run("var fooo = 1\n");
  std::string longLine = "x = 1";
  while (longLine.size() < (1 << 20))
    longLine += " + 1";
  struct Case {
    const char *label;
    std::string text;
    size_t cursor;
    /// Whether the partial name at the cursor is `fo`, which `fooo`
    /// continues.
    bool offersVariable;
  } cases[] = {
      {"256 open brackets", std::string(256, '(') + "fo", 258, true},
      {"256 closed brackets",
       std::string(256, '[') + "fo" + std::string(256, ']'), 258, true},
      {"5,000 open brackets, past the nesting limit",
       std::string(5000, '(') + "fo", 5002, true},
      {"a line of 1 MB", longLine + " + fo", longLine.size() + 5, true},
      {"a byte that is no UTF-8", "fo\xff\xfe", 2, true},
      {"after a byte that is no UTF-8",
       "x = \xff"
       "fo",
       7, true},
      {"ending in the middle of a character", "x = fo\xc3", 7, false},
      {"a cursor past the end", "fo", 1000, true},
      {"a syntax error before", "def f(:\n    fo", 14, true},
      {"a syntax error after", "fo\nx = = )", 2, true},
      {"an unterminated string", "x = 'fo", 7, false},
      {"an empty text", "", 0, false},
  };
  for (const Case &c : cases) {
    CompletionResult completed = parser->complete(c.text, c.cursor);
    size_t end = std::min(c.cursor, c.text.size());
    EXPECT_EQ(completed.cursorEnd, end) << c.label;
    EXPECT_LE(completed.cursorStart, completed.cursorEnd) << c.label;
    if (c.offersVariable) {
      EXPECT_EQ(completed.cursorStart, end - 2) << c.label;
      EXPECT_EQ(named(completed, "fooo").size(), 1u) << c.label;
    }
    // Inspection answers too, found or not; past the end it finds nothing.
    InspectionResult inspected = parser->inspect(c.text, c.cursor);
    if (c.cursor > c.text.size())
      EXPECT_FALSE(inspected.found) << c.label;
    EXPECT_EQ(inspected.found, !inspected.markdown.empty()) << c.label;
    (void)parser->isComplete(c.text);
  }
  // A library struct is documented by its declaration.
  InspectionResult list =
      parser->inspect("from std.collections import List\nList", 34);
  EXPECT_TRUE(list.found);
  EXPECT_THAT(list.markdown, ::testing::HasSubstr("struct `List`"));
  // The session is as it was.
  EXPECT_TRUE(run("var after = fooo + 1\n"));
  EXPECT_EQ(named(parser->complete("af", 2), "after").size(), 1u);
}
