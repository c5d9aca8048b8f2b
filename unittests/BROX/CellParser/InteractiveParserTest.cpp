//===- InteractiveParserTest.cpp - Cells parsed over the test library -----===//

#include "BROX/CellParser/InteractiveParser.h"
#include "BROX/CellParser/CellText.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "TestUtils/ScopedTempDir.h"

#include "CellParserImpl.h"
#include "FrontEndFixture.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo;
using namespace Q::BROX::LIT;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

/// A cell parser whose import root holds the standard library and the
/// support module; cells are numbered from 1 as the session numbers them.
class InteractiveParserTest : public ::testing::Test {
protected:
  void SetUp() override {
    Q::BROX::LIT::Testing::writeSessionImportRoot(tree.at("root"), KELVO_STDLIB,
                                                  KELVO_SUPPORT_MODULE);
    std::vector<std::string> roots = {tree.at("root")};
    options = Q::BROX::LIT::Testing::makeOptions(
        0, Q::BROX::CompilationOptions::DebugInfoLevel::None, "", roots);
    parser.emplace(context, *options, roots);
  }

  /// Parses the next cell; with `keep`, commits it and activates its
  /// variables as a clean run would.
  std::optional<InteractiveParser::Cell> run(llvm::StringRef code,
                                             bool keep = true) {
    ++cellNumber;
    diagnostics.clear();
    std::string number = std::to_string(cellNumber);
    std::optional<InteractiveParser::Cell> cell =
        parser->parse(code, "Zarn cell " + number,
                      "__zarn_interactive_cell_" + number, diagnostics);
    if (cell && keep) {
      parser->commit(*cell);
      parser->activateVariables(*cell);
    }
    return cell;
  }

  /// Runs a cell that must be accepted without a diagnostic.
  InteractiveParser::Cell runOk(llvm::StringRef code) {
    std::optional<InteractiveParser::Cell> cell = run(code);
    EXPECT_TRUE(cell) << code.str();
    EXPECT_THAT(messages(), IsEmpty()) << code.str();
    return cell ? std::move(*cell) : InteractiveParser::Cell();
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const Diagnostic &diag : diagnostics)
      result.push_back(diag.message);
    return result;
  }

  /// The wrapper text of the last cell.
  std::string lastWrapper() {
    llvm::SourceMgr &sourceMgr = parser->getSourceManager();
    std::string name = "Zarn cell " + std::to_string(cellNumber) + " wrapper";
    for (unsigned id = sourceMgr.getNumBuffers(); id > 0; --id)
      if (sourceMgr.getMemoryBuffer(id)->getBufferIdentifier() == name)
        return sourceMgr.getMemoryBuffer(id)->getBuffer().str();
    ADD_FAILURE() << "no buffer " << name;
    return "";
  }

  /// The lines of `text`, without their line ends.
  static std::vector<llvm::StringRef> lines(llvm::StringRef text) {
    llvm::SmallVector<llvm::StringRef> pieces;
    text.split(pieces, '\n');
    return {pieces.begin(), pieces.end()};
  }

  Q::Testing::ScopedTempDir tree{"cell-parser"};
  mlir::MLIRContext context;
  std::optional<Q::BROX::CompilationOptions> options;
  std::optional<InteractiveParser> parser;
  std::vector<Diagnostic> diagnostics;
  unsigned cellNumber = 0;
};

TEST_F(InteractiveParserTest, DisplayOfTheLastExpression) {
  struct Case {
    const char *code;
    /// The display call as the wrapper writes it, or null for none.
    const char *display;
  } cases[] = {
      {"1\n", "__kelvo_cell_display(1)"},
      {"1\n2\n", "__kelvo_cell_display(2)"},
      {"  3\n", "__kelvo_cell_display(3)"},
      {"var a = 1; a\n", "__kelvo_cell_display(a)"},
      {"(1 +\n  2)\n", "__kelvo_cell_display((1 +\n      2))"},
      {"var b = 1\n", nullptr},
      {"var c = 1\nc = 2\n", nullptr},
      {"var d = 1\nd += 2\n", nullptr},
      {"e: Int = 1\n", nullptr},
      {"def f() -> Int:\n    return 1\n", nullptr},
      {"fn\n", nullptr},
      {"...\n", nullptr},
      {"comptime N = 1\n", nullptr},
      {"if True:\n    1\n", nullptr},
      // The expression parse stops before the end of the cell.
      {"1 +\n", nullptr},
      {"1 2\n", nullptr},
      {"", nullptr},
      {"# nothing\n\n", nullptr},
  };
  for (const Case &c : cases) {
    run(c.code, /*keep=*/false);
    std::string wrapper = lastWrapper();
    if (c.display) {
      EXPECT_THAT(wrapper, HasSubstr(std::string(c.display) + "\n")) << c.code;
      EXPECT_THAT(wrapper, HasSubstr("from kelvo import __kelvo_display as "
                                     "__kelvo_cell_display\n"))
          << c.code;
    } else {
      EXPECT_THAT(wrapper, ::testing::Not(HasSubstr("__kelvo_cell_display")))
          << c.code;
    }
  }
}

TEST_F(InteractiveParserTest, TopLevelVarsBecomePersistentVariables) {
  struct Case {
    const char *code;
    std::vector<std::string> names;
  } cases[] = {
      {"var a = 1; var b = 2\n", {"a", "b"}},
      {"var `odd name` = 1\nvar `odd name` = 2\n", {"odd name"}},
      {"if True:\n    var c = 1\n", {}},
      {"var d = (1)\n", {"d"}},
      {"  var e = 1\n  var f = 2\n", {"e", "f"}},
      // Every name of a tuple target; not the names of its type or value.
      {"var g, h = 1, 2\n", {"g", "h"}},
      {"var (i, (j, k)), l = ((1, (2, 3)), 4)\n", {"i", "j", "k", "l"}},
      {"var t: Tuple[Int, Int] = (x, y)\n", {"t"}},
      {"var (\n    m,\n    n,\n) = 1, 2\nvar o = n\n", {"m", "n", "o"}},
  };
  for (const Case &c : cases) {
    run(c.code, /*keep=*/false);
    std::string wrapper = lastWrapper();
    std::vector<std::string> persisted;
    llvm::SmallVector<llvm::StringRef, 16> lines;
    llvm::StringRef(wrapper).split(lines, '\n');
    for (llvm::StringRef line : lines)
      if (line.consume_front("    __kelvo_cell_persist(__kelvo_slots, "))
        persisted.push_back(line.str());
    std::vector<std::string> expected;
    for (size_t k = 0; k < c.names.size(); ++k)
      expected.push_back(std::to_string(k) + ", `" + c.names[k] + "`^)");
    EXPECT_EQ(persisted, expected) << c.code;
  }
}

TEST_F(InteractiveParserTest, CellsSeeEarlierCellsAndTheirVariables) {
  InteractiveParser::Cell first = runOk("def twice(x: Int) -> Int:\n"
                                        "    return x + x\n"
                                        "var n = twice(1)\n");
  ASSERT_THAT(first.newVars, SizeIs(1));
  EXPECT_EQ(first.newVars[0].name, "n");
  EXPECT_TRUE(first.newVars[0].type);
  EXPECT_EQ(first.declarations, "def twice(x: Int) -> Int:\n"
                                "    return x + x\n");
  EXPECT_EQ(first.code, "def twice(x: Int) -> Int:\n"
                        "    return x + x\n"
                        "var n = twice(1)\n");
  EXPECT_EQ(first.bufferName, "Zarn cell 1");
  ASSERT_TRUE(first.entry.get());
  EXPECT_TRUE(first.entry.get()->getOpAs<FnOp>());

  // The next cell binds `n` to its slot and calls `twice`.
  InteractiveParser::Cell second = runOk("var m = twice(n)\nn = m\nm\n");
  EXPECT_THAT(lastWrapper(),
              HasSubstr("\ndef __zarn_interactive_cell_2(__kelvo_slots: "
                        "__kelvo_cell_slots):\n"
                        "  ref `n` = __kelvo_slots[unsafe_offset=0]"
                        ".unsafe_bitcast[__kelvo_var_type_0]()[]\n"));
  ASSERT_THAT(second.newVars, SizeIs(1));
  EXPECT_EQ(second.newVars[0].type, first.newVars[0].type);
}

TEST_F(InteractiveParserTest, RedeclaringAnActiveVariableIsRefused) {
  runOk("def one() -> Int:\n    return 1\nvar n = one()\n");
  EXPECT_FALSE(run("var k = 2; var n = 2\n"));
  // Said at the name in the cell, with its line.
  EXPECT_THAT(messages(),
              ElementsAre(AllOf(
                  HasSubstr(":1:16: error: persistent variable 'n' is already "
                            "declared; assign to it without 'var'"),
                  HasSubstr("var k = 2; var n = 2"))));
  EXPECT_EQ(diagnostics.front().severity, 2);
  // Assigning goes through the bound reference.
  runOk("n = one()\n");
}

TEST_F(InteractiveParserTest, OverloadsAndHiding) {
  InteractiveParser::Cell first = runOk("def g(x: Int) -> Int:\n"
                                        "    return x\n");
  InteractiveParser::Cell second = runOk("def g(x: Int, y: Int) -> Int:\n"
                                         "    return y\n");
  EXPECT_THAT(second.module->lookupInCurrentScope("g"), SizeIs(2));
  runOk("var a = g(1)\nvar b = g(1, 2)\n");
  InteractiveParser::Cell fourth = runOk("struct g:\n    var v: Int\n");
  llvm::ArrayRef<ASTDecl *> found = fourth.module->lookupInCurrentScope("g");
  ASSERT_THAT(found, SizeIs(1));
  EXPECT_EQ(found.front()->getParent(), fourth.module);
  (void)first;
}

TEST_F(InteractiveParserTest, AFailedCellLeavesNothing) {
  EXPECT_FALSE(run("def h() -> Int:\n"
                   "    return 1\n"
                   "var z = undefined_name\n"));
  ASSERT_THAT(diagnostics, ::testing::Not(IsEmpty()));
  // Reported at the cell's own line, under the cell's name.
  EXPECT_THAT(diagnostics.front().message,
              StartsWith("kelvo: Zarn cell 1:3:9: error: "));
  EXPECT_EQ(diagnostics.front().severity, 2);
  // Neither the function nor the variable survived.
  EXPECT_FALSE(run("var y = h()\n"));
  runOk("var z = 1\n");

  // A cell parsed but never committed leaves nothing either.
  ASSERT_TRUE(run("def later() -> Int:\n    return 2\nvar w = 1\n",
                  /*keep=*/false));
  EXPECT_FALSE(run("var v = later()\n"));
  runOk("var w = 2\n");
}

TEST_F(InteractiveParserTest, ACommittedCellWithoutARunKeepsDeclarations) {
  std::optional<InteractiveParser::Cell> cell =
      run("def kept() -> Int:\n    return 1\nvar lost = 1\n", false);
  ASSERT_TRUE(cell);
  // The run failed: committed, but its variables are not activated.
  parser->commit(*cell);
  runOk("var lost = kept()\n");
}

TEST_F(InteractiveParserTest, DamagedCellsGetDiagnostics) {
  llvm::StringRef code = "def add(a: Int, b: Int) -> Int:\n"
                         "    return a + b\n"
                         "var total = add(1, (2))\n"
                         "if total == 3:\n"
                         "    total += 1\n"
                         "add(total, 1)\n";
  for (size_t length = 0; length <= code.size(); ++length) {
    llvm::StringRef cut = code.take_front(length);
    std::optional<InteractiveParser::Cell> cell = run(cut, /*keep=*/false);
    if (!cell) {
      EXPECT_TRUE(llvm::any_of(diagnostics, [](const Diagnostic &d) {
        return d.severity == 2;
      })) << cut.str();
    }
    // The wrapper's runs stay inside the cell and the wrapper.
    {
      kelvo::detail::CellWrapperInput input;
      input.functionName = "cell";
      kelvo::detail::CellWrapper wrapper =
          kelvo::detail::writeCellWrapper(cut, input);
      for (const kelvo::detail::CellSourceMap::Mapping &run :
           wrapper.sourceMap.mappings) {
        EXPECT_GE(run.cellLoc.getPointer(), cut.begin());
        EXPECT_LE(run.cellLoc.getPointer() + run.length, cut.end());
        EXPECT_LE(run.wrapperOffset + run.length, wrapper.text.size());
      }
    }
  }
}

} // namespace

namespace {

TEST_F(InteractiveParserTest, AUserEntryNameLeavesNoEntryPoint) {
  // The cell's own overload of the entry name leaves two declarations.
  EXPECT_FALSE(run("def __zarn_interactive_cell_1(x: Int):\n    pass\n"));
  EXPECT_THAT(messages(),
              ElementsAre("interactive cell entry point was not produced"));
  EXPECT_EQ(diagnostics.front().severity, 2);
}

} // namespace

namespace {

TEST_F(InteractiveParserTest, BorrowedValuesAreNotPersisted) {
  // `b` holds the origin of `x`, a variable of the cell function.
  EXPECT_FALSE(run("var x: Int = 1\nvar b = origin_of(x)\n"));
  // Located at the declaration, as the cell's other errors are.
  EXPECT_THAT(messages(),
              ElementsAre(AllOf(
                  HasSubstr("Zarn cell 1:2:5: error: cannot persist borrowed "
                            "value in variable 'b'; persist an owned copy "
                            "instead"),
                  HasSubstr("var b = origin_of(x)\n    ^"))));
  EXPECT_EQ(diagnostics.front().severity, 2);
  // Nothing was kept: `x` may be declared again.
  runOk("var x: Int = 2\n");
}

// A borrowed value the cell uses itself ends with the cell: no statement
// moves it into a slot, and the variable after it takes the next slot.
TEST_F(InteractiveParserTest, BorrowedValuesTheCellUsesEndWithIt) {
  InteractiveParser::Cell cell =
      runOk("var x: Int = 1\nvar b = origin_of(x)\nvar y = 2\n_ = b\n");
  std::vector<std::string> kept;
  for (const InteractiveParser::PersistentVar &var : cell.newVars)
    kept.push_back(var.name);
  EXPECT_THAT(kept, ElementsAre("x", "y"));
  EXPECT_THAT(cell.borrowingVars, ElementsAre("b"));
  std::vector<std::string> slots;
  cell.body.getIfOperation()->walk([&](CallOp call) {
    std::string callee, slot;
    llvm::raw_string_ostream calleeStream(callee), slotStream(slot);
    call.getCalleeAttr().print(calleeStream);
    if (!llvm::StringRef(callee).contains("__kelvo_persist"))
      return;
    call.getOperands()[1].getDefiningOp()->getAttr("value").print(slotStream);
    slots.push_back(slot);
  });
  EXPECT_THAT(slots, ElementsAre(HasSubstr("= 0}"), HasSubstr("= 1}")));

  EXPECT_FALSE(run("_ = b\n"));
  EXPECT_THAT(messages(),
              ElementsAre(HasSubstr(
                  "Zarn cell 2:1:5: error: use of unknown declaration 'b': "
                  "its value borrowed, so it ended with Zarn cell 1; make it "
                  "again in the cell that uses it")));
  // The variables beside it are the session's.
  EXPECT_FALSE(run("var y = 3\n"));
  EXPECT_THAT(messages(), ElementsAre(HasSubstr("'y' is already declared")));
}

// A cell cannot leave a collected name undeclared in its function: the
// wrapper persists every name with a call that names it, which fails to
// resolve first (or, for a module-level function of that name, refuses to
// transfer it). The case is built here from an accepted cell.
TEST_F(InteractiveParserTest, AVariableTheCellFunctionLacksIsUnresolved) {
  EXPECT_FALSE(run("def z(): pass; var z = 1\n"));
  EXPECT_THAT(messages(), ElementsAre(HasSubstr("error: expression does not "
                                                "live in a memory location")));

  std::optional<InteractiveParser::Cell> cell =
      run("var a: Int = 1\nvar b: Int = a\n", /*keep=*/false);
  ASSERT_TRUE(cell);
  ASTDecl *entry = cell->entry.get();
  ASSERT_TRUE(entry);
  using kelvo::detail::collectDeclaredVarTypes;
  std::optional<std::vector<InteractiveParser::PersistentVar>> found =
      collectDeclaredVarTypes(*entry, {"b", "a"});
  ASSERT_TRUE(found);
  ASSERT_THAT(*found, SizeIs(2));
  EXPECT_EQ((*found)[0].name, "b");
  EXPECT_EQ((*found)[1].name, "a");
  EXPECT_EQ((*found)[0].type, cell->newVars[0].type);
  // A name the function does not declare, and an entry that is no function.
  EXPECT_FALSE(collectDeclaredVarTypes(*entry, {"a", "missing"}));
  EXPECT_FALSE(collectDeclaredVarTypes(*cell->module, {"a"}));
}

TEST_F(InteractiveParserTest, DisplayingAValueWithoutTextIsAnError) {
  EXPECT_FALSE(run("struct Plain:\n"
                   "    var v: Int\n"
                   "    def __init__(out self, v: Int):\n"
                   "        self.v = v\n"
                   "Plain(1)\n"));
  ASSERT_THAT(diagnostics, ::testing::Not(IsEmpty()));
  // Reported at the cell's own last line.
  EXPECT_THAT(diagnostics.front().message, StartsWith("kelvo: Zarn cell 1:5:"));
  // Neither the text form nor the form for None takes it: the message says
  // what the value lacks, not which display call of the wrapper failed, and
  // the candidates' notes in the support module are not the cell's.
  EXPECT_THAT(diagnostics.front().message,
              HasSubstr("error: the value of the cell's last expression "
                        "cannot be displayed, its type does not conform to "
                        "'Stringable'"));
  for (const Diagnostic &diagnostic : diagnostics) {
    EXPECT_THAT(diagnostic.message, ::testing::Not(HasSubstr("__kelvo")));
    EXPECT_THAT(diagnostic.message, ::testing::Not(HasSubstr("note:")));
  }
  runOk("var shown: Int = 1\nshown\n");
  runOk("def nothing():\n    pass\nnothing()\n");
}

/// What a session's front end holds: its modules by name, its declarations
/// and those that failed.
struct HeldByState {
  std::vector<std::string> modules;
  size_t decls = 0;
  size_t failed = 0;
};

HeldByState heldBy(SharedState &state) {
  HeldByState held;
  mlir::Operation *top = state.getTopLevelDecl()->getOp();
  for (mlir::Operation &op : top->getRegion(0).front())
    if (auto module = llvm::dyn_cast<FileModuleOp>(op))
      held.modules.push_back(module.getSymName().str());
  held.decls = state.getDeclResolver().getAllDecls().size();
  held.failed = state.getDeclResolver().getFailedDecls().size();
  return held;
}

TEST_F(InteractiveParserTest, ACellThatLeavesNothingNamedLeavesNoModule) {
  InteractiveParser::Cell kept =
      runOk("def twice(v: Int) -> Int:\n    return v * 2\n");
  SharedState &state = kept.module->getState();
  // The last committed cell that keeps something holds the session's names.
  InteractiveParser::Cell holder = runOk("var total = twice(1)\n");
  auto releasedInNames = [&] {
    size_t released = 0;
    for (const auto &[name, decls] : *holder.module->getNameTable())
      for (ASTDecl *decl : decls)
        released += std::holds_alternative<std::monostate>(decl->getValue());
    return released;
  };
  struct Case {
    const char *code;
    bool accepted;
  } cases[] = {
      {"print(twice(total))\n", true},
      {"twice(total) + 1\n", true},
      {"total = twice(total)\n", true},
      {"for i in range(2):\n    total += i\n", true},
      {"print(missing_name)\n", false},
      {"def broken() -> Int:\n    return missing_name\n", false},
      {"struct Gone:\n    var a: Int\nvar gone = Gone(missing_name)\n", false},
  };
  // The second of two identical cells holds what the first held: the
  // module of each goes when the next cell is parsed, and whatever the
  // first made in the library for it stays for the second.
  for (const Case &c : cases) {
    std::optional<HeldByState> first;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(run(c.code).has_value(), c.accepted) << c.code;
      std::string name = "Zarn cell " + std::to_string(cellNumber);
      runOk("print(0)\n");
      HeldByState held = heldBy(state);
      EXPECT_FALSE(llvm::is_contained(held.modules, name)) << c.code;
      EXPECT_EQ(releasedInNames(), 0u) << c.code;
      if (!first) {
        first = held;
        continue;
      }
      EXPECT_EQ(held.modules.size(), first->modules.size()) << c.code;
      EXPECT_EQ(held.decls, first->decls) << c.code;
      EXPECT_EQ(held.failed, first->failed) << c.code;
    }
  }
  // The modules left are those of the cells that declared something and
  // of the last cell.
  EXPECT_THAT(heldBy(state).modules,
              ::testing::IsSupersetOf({"Zarn cell 1", "Zarn cell 2"}));

  // Later cells still see the declarations and variables, get their errors
  // at their own lines, complete, inspect and redefine.
  EXPECT_FALSE(run("print(twice(missing_name))\n"));
  ASSERT_THAT(diagnostics, ::testing::Not(IsEmpty()));
  EXPECT_THAT(diagnostics.front().message,
              StartsWith("kelvo: Zarn cell " + std::to_string(cellNumber) +
                         ":1:13: error: use of unknown declaration "
                         "'missing_name'"));
  std::vector<std::string> offered;
  for (const CompletionItem &item : parser->complete("twi", 3).items)
    offered.push_back(item.text);
  EXPECT_THAT(offered, ::testing::Contains("twice"));
  EXPECT_TRUE(parser->inspect("twice(1)", 1).found);
  EXPECT_TRUE(parser->inspect("total", 1).found);
  runOk("def twice(v: Int) -> Int:\n    return v * 3\n");
  runOk("print(twice(total))\n");
  runOk("@fieldwise_init\nstruct Pair:\n    var a: Int\n");
  for (int round = 0; round < 2; ++round) {
    runOk("__extension Pair:\n    def get(self) -> Int:\n        return "
          "self.a\n");
    runOk("print(Pair(1).get())\n");
  }
  EXPECT_FALSE(run("print(Pair(1).missing())\n"));
  runOk("print(Pair(total).get())\n");
}

// A task a cell started fails on a thread of its own, which may not use the
// source manager: its place, read from the texts alone, is the one the
// session's thread gives, at every line and column of every wrapper, while
// the session parses the next cell. Past a line's end, and at line or
// column 0, there is none; another file is named as it is.
TEST_F(InteractiveParserTest, PlacesFromAnotherThreadAreTheSessionsOwn) {
  runOk("var total = 4\n");
  runOk("def twice(v: Int) -> Int:\n    var doubled = v * 2\n"
        "    return doubled + v\n");
  std::string declared = lastWrapper();
  unsigned declaredNumber = cellNumber;
  runOk("print(twice(total))\n");
  std::string printed = lastWrapper();
  size_t compared = 0;
  for (auto [number, wrapper] :
       {std::pair{declaredNumber, llvm::StringRef(declared)},
        std::pair{cellNumber, llvm::StringRef(printed)}}) {
    std::string name = "Zarn cell " + std::to_string(number) + " wrapper";
    for (auto [index, text] : llvm::enumerate(lines(wrapper))) {
      for (size_t column = 1; column <= text.size() + 1; ++column) {
        std::optional<std::string> here =
            parser->describePlace(name, index + 1, column);
        std::optional<std::string> there;
        std::thread([&] {
          there = parser->describePlaceFromAnyThread(name, index + 1, column);
        }).join();
        EXPECT_EQ(there, here) << name << ":" << index + 1 << ":" << column;
        compared += here.has_value();
      }
      EXPECT_EQ(
          parser->describePlaceFromAnyThread(name, index + 1, text.size() + 2),
          std::nullopt);
    }
    EXPECT_EQ(parser->describePlaceFromAnyThread(name, 0, 1), std::nullopt);
    EXPECT_EQ(parser->describePlaceFromAnyThread(name, 1, 0), std::nullopt);
  }
  // The cells' own text maps, the wrappers' generated text does not.
  EXPECT_GT(compared, 40u);
  EXPECT_EQ(parser->describePlaceFromAnyThread("/lib/std/list.zarn", 3, 4),
            "/lib/std/list.zarn:3:4");
  EXPECT_EQ(parser->describePlaceFromAnyThread(
                "Zarn cell " + std::to_string(declaredNumber) + " wrapper",
                lines(declared).size() + 1, 1),
            std::nullopt);

  // Read while the session's thread parses cells, each adding its map.
  std::string name = "Zarn cell " + std::to_string(declaredNumber) + " wrapper";
  size_t line = 0;
  for (auto [index, text] : llvm::enumerate(lines(declared)))
    if (text.contains("doubled + v"))
      line = index + 1;
  ASSERT_NE(line, 0u);
  size_t column = lines(declared)[line - 1].find("+ v") + 3;
  std::optional<std::string> expected =
      parser->describePlace(name, line, column);
  ASSERT_EQ(expected, "Zarn cell " + std::to_string(declaredNumber) + ":3:22");
  std::atomic<bool> done = false;
  size_t reads = 0;
  std::thread reader([&] {
    while (!done.load()) {
      EXPECT_EQ(parser->describePlaceFromAnyThread(name, line, column),
                expected);
      ++reads;
    }
  });
  for (int i = 0; i < 20; ++i)
    runOk("print(twice(" + std::to_string(i) + "))\n");
  done = true;
  reader.join();
  EXPECT_GT(reads, 0u);
}

} // namespace
