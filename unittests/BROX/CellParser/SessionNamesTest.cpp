//===- SessionNamesTest.cpp - The names a session's cells see -------------===//
//
// A cell sees what the last committed cell saw and what it declares
// itself. The parser hands one name table from cell to cell; these tests
// hold what each name resolves to against a session that copies every
// earlier name into each new cell's module, the plain way to give a cell
// the same view.
//
//===----------------------------------------------------------------------===//

#include "BROX/CellParser/CellText.h"
#include "BROX/CellParser/InteractiveParser.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "BROX/ZarnTooling/ModuleChain.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "TestUtils/ScopedTempDir.h"

#include "CellParserImpl.h"
#include "FrontEndFixture.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace kelvo;
using namespace Q::BROX::LIT;

namespace {

/// What a declaration is, told the same way in two sessions: its
/// operation, where its text is, and the scope it belongs to.
std::string describe(const ASTDecl *decl, const llvm::SourceMgr &sourceMgr) {
  std::string text;
  llvm::raw_string_ostream os(text);
  const DeclValue &value = decl->getValue();
  if (std::holds_alternative<std::monostate>(value))
    os << "disabled";
  else if (mlir::Operation *op = decl->getOp())
    os << op->getName();
  else if (mlir::TypedAttr attr = decl->getCompiledValue())
    os << attr;
  else
    os << "runtime value";
  llvm::SMLoc loc = decl->getLoc();
  if (unsigned id =
          loc.isValid() ? sourceMgr.FindBufferContainingLoc(loc) : 0) {
    auto [line, column] = sourceMgr.getLineAndColumn(loc, id);
    os << " at " << sourceMgr.getMemoryBuffer(id)->getBufferIdentifier() << ":"
       << line << ":" << column;
  } else if (mlir::Operation *op = decl->getOp()) {
    os << " ";
    op->print(os, mlir::OpPrintingFlags().useLocalScope().printGenericOpForm());
  }
  if (const ASTDecl *parent = decl->getParent())
    if (mlir::SymbolRefAttr symbol = parent->getSymbolRef())
      os << " in " << symbol;
  return text;
}

/// Every name a scope's table lists, to what a lookup there finds, in the
/// order found: where a cell's own import and one it carries from an
/// earlier cell both add to a list, such as the extensions of a struct, the
/// order tells which bound first.
using NameView = std::map<std::string, std::vector<std::string>>;

NameView viewOf(const ASTDecl &scope, const llvm::SourceMgr &sourceMgr,
                bool onlyListed = false) {
  NameView view;
  if (const ASTDecl::NameTable *table = scope.getNameTable())
    for (const auto &entry : *table) {
      std::vector<std::string> found;
      for (ASTDecl *decl : scope.lookupInCurrentScope(entry.first))
        found.push_back(describe(decl, sourceMgr));
      if (!onlyListed || !found.empty())
        view[entry.first.getValue().str()] = std::move(found);
    }
  return view;
}

/// The reference: each cell's module gets a copy of every name of the last
/// committed cell's module, and otherwise is built as the parser builds it.
class CopyingSession {
public:
  CopyingSession(mlir::MLIRContext &context,
                 const Q::BROX::CompilationOptions &options,
                 std::vector<std::string> roots) {
    config.context = &context;
    config.options = &options;
    sourceMgr.setIncludeDirs(roots);
    parserContext = std::make_unique<Q::ZarnParserContext>(sourceMgr, config);
  }
  ~CopyingSession() { parserContext.reset(); }

  /// The cell's module, or null when it is refused before one is built.
  ASTDecl *parse(llvm::StringRef code, llvm::StringRef bufferName,
                 llvm::StringRef functionName) {
    SharedState &state = parserContext->getSharedState();
    unsigned cellId = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(code, bufferName), llvm::SMLoc());
    std::vector<std::string> newNames =
        kelvo::detail::collectCellVariableNames(state, cellId);
    for (const std::string &name : newNames)
      if (slots.contains(name))
        return nullptr;
    kelvo::detail::CellWrapperInput input;
    input.functionName = functionName;
    input.activeSlots = &slots;
    input.newNames = newNames;
    input.displayRange = kelvo::detail::findDisplayRange(state, cellId);
    kelvo::detail::CellWrapper wrapper = kelvo::detail::writeCellWrapper(
        sourceMgr.getMemoryBuffer(cellId)->getBuffer(), input);
    unsigned wrapperId = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(wrapper.text,
                                             (bufferName + " wrapper").str()),
        llvm::SMLoc());
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(wrapperId);
    state.registerWrapperBuffer(wrapperId, bufferName);
    hadError = false;
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *context) {
          if (diag.getKind() == llvm::SourceMgr::DK_Error)
            *static_cast<bool *>(context) = true;
        },
        &hadError);

    DeclResolver &resolver = state.getDeclResolver();
    ASTDecl *module = state.createModule(
        bufferName, buffer,
        mlir::FileLineColLoc::get(state.getContext(),
                                  buffer->getBufferIdentifier(), 1, 1));
    resolver.resolve(module, DeclResolvedness::body, llvm::SMLoc());
    for (size_t slot : wrapper.boundSlots)
      Q::addTypeAliasToModule(state, *module,
                              "__kelvo_var_type_" + std::to_string(slot),
                              vars[slot].type);
    if (lastModule)
      Q::inheritModuleNames(state, *module, *lastModule,
                            [](mlir::StringAttr) { return true; });
    resolver.resolveAllReferencedFrom(module, /*eraseUnreferenced=*/false);
    (void)resolver.resolveAllWildcardImports(module);
    state.clearEmittedFlags();
    pendingNames = std::move(newNames);
    pendingBody = wrapper.bodyName;
    return module;
  }

  /// Commits the last module; `activate` as a clean run does.
  void commit(ASTDecl *module, bool activate) {
    lastModule = module;
    llvm::ArrayRef<ASTDecl *> entries = module->lookupInCurrentScope(
        pendingBody.empty() ? pendingFunction : pendingBody);
    if (!activate || entries.size() != 1)
      return;
    std::optional<std::vector<InteractiveParser::PersistentVar>> declared =
        kelvo::detail::collectDeclaredVarTypes(*entries.front(), pendingNames);
    ASSERT_TRUE(declared);
    for (const InteractiveParser::PersistentVar &var : *declared) {
      slots.try_emplace(var.name, vars.size());
      vars.push_back(var);
    }
  }

  llvm::SourceMgr sourceMgr;
  ParserConfig config;
  std::unique_ptr<Q::ZarnParserContext> parserContext;
  ASTDecl *lastModule = nullptr;
  std::vector<InteractiveParser::PersistentVar> vars;
  llvm::StringMap<size_t> slots;
  std::vector<std::string> pendingNames;
  std::string pendingFunction;
  /// The function that runs the statements, when not the cell function.
  std::string pendingBody;
  bool hadError = false;
};

/// The names whose lookups differ between two views, with both results.
std::string differences(const NameView &actual, const NameView &expected) {
  std::string text;
  auto show = [&](const std::string &name) {
    auto describeIn = [&](const NameView &view) {
      auto it = view.find(name);
      if (it == view.end())
        return std::string("<unlisted>");
      std::string list;
      for (const std::string &decl : it->second)
        list += "[" + decl + "] ";
      return list;
    };
    text += name + ": " + describeIn(actual) + "instead of " +
            describeIn(expected) + "\n";
  };
  for (const auto &[name, found] : actual)
    if (auto it = expected.find(name);
        it == expected.end() || it->second != found)
      show(name);
  for (const auto &entry : expected)
    if (!actual.count(entry.first))
      show(entry.first);
  return text;
}

class SessionNamesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Q::BROX::LIT::Testing::writeSessionImportRoot(tree.at("root"), KELVO_STDLIB,
                                                  KELVO_SUPPORT_MODULE);
    // A module on the import path whose import brings an extension of a
    // struct the session has seen from its first cell on.
    std::ofstream(tree.at("root/extras.zarn"))
        << "def marker() -> Int:\n    return 7\n\n"
           "__extension Int:\n    def plus_one(self) -> Int:\n"
           "        return self + 1\n";
    roots = {tree.at("root")};
    options = Q::BROX::LIT::Testing::makeOptions(
        0, Q::BROX::CompilationOptions::DebugInfoLevel::None, "", roots);
    parser.emplace(context, *options, roots);
  }

  Q::Testing::ScopedTempDir tree{"session-names"};
  mlir::MLIRContext context;
  std::vector<std::string> roots;
  std::optional<Q::BROX::CompilationOptions> options;
  std::optional<InteractiveParser> parser;
};

/// How a cell ends: committed after a clean run, refused by the parser, or
/// parsed but never committed (its compile or run failed).
enum class Outcome { kept, refused, dropped };

struct Step {
  const char *code;
  Outcome outcome = Outcome::kept;
};

struct Sequence {
  const char *what;
  std::vector<Step> steps;
};

TEST_F(SessionNamesTest, EveryCellSeesWhatACopyOfEveryEarlierNameGives) {
  std::vector<Sequence> sequences = {
      {"a later struct hides an earlier one",
       {{"struct S:\n    var a: Int\n"
         "    def __init__(out self, a: Int):\n        self.a = a\n"},
        {"struct S:\n    var b: Int\n"
         "    def __init__(out self, b: Int):\n        self.b = b\n"},
        {"var s = S(b=1)\n"}}},
      {"functions of two cells add up to one overload set",
       {{"def g(x: Int) -> Int:\n    return x\n"},
        {"def g(x: Int, y: Int) -> Int:\n    return y\n"},
        {"def g(x: Int, y: Int, z: Int) -> Int:\n    return z\n"},
        {"var a = g(1) + g(1, 2) + g(1, 2, 3)\n"}}},
      {"a redefinition with the same signature",
       {{"def h() -> Int:\n    return 1\n"},
        {"def h() -> Int:\n    return 2\n"},
        {"var v = h()\n"}}},
      {"a redefinition replaces the one overload of its signature",
       {{"def r(x: Int) -> Int:\n    return x\n"},
        {"def r(x: Bool) -> Int:\n    return 1\n"
         "def r(x: Float64) -> Int:\n    return 2\n"},
        {"def r(x: Int) -> Int:\n    return 3\n"},
        {"var rs = r(1) + r(True) + r(0.5)\n"}}},
      {"a struct over an overload set and a function over a struct",
       {{"def k(x: Int) -> Int:\n    return x\n"},
        {"def k(x: Int, y: Int) -> Int:\n    return y\n"},
        {"struct k:\n    var v: Int\n"},
        {"def k() -> Int:\n    return 3\n"},
        {"var w = k()\n"}}},
      {"an extension in a later cell",
       {{"struct E:\n    var x: Int\n"
         "    def __init__(out self, x: Int):\n        self.x = x\n"},
        {"__extension E:\n    def twice(self) -> Int:\n"
         "        return self.x * 2\n"},
        {"var e = E(3).twice()\n"}}},
      {"an import in one cell first used in a later one",
       {{"from std.collections import Set as Bag\n"},
        {"def unrelated() -> Int:\n    return 1\n"},
        {"var s = Bag[Int]()\ns.add(4)\n"},
        {"var n = len(s)\n"}}},
      {"an import hidden before its use",
       {{"from std.collections import Set as Bag\n"},
        {"struct Bag:\n    var v: Int\n"
         "    def __init__(out self, v: Int):\n        self.v = v\n"},
        {"var t = Bag(1)\n"}}},
      {"failed cells between good ones",
       {{"def good() -> Int:\n    return 1\n"},
        {"def bad() -> Int:\n    return undefined_name\n"
         "struct good:\n    var v: Int\n",
         Outcome::refused},
        {"def dropped() -> Int:\n    return 2\n"
         "def good(x: Int) -> Int:\n    return x\n"
         "from std.collections import Set as Bag\n",
         Outcome::dropped},
        {"var v = good()\n"},
        {"var w = dropped()\n", Outcome::refused},
        {"var u = Bag[Int]()\n", Outcome::refused},
        {"var u = good(1)\n", Outcome::refused},
        {"def good(x: Int) -> Int:\n    return x\n"},
        {"var z = good(v)\n"}}},
      {"extensions an import brings in a cell that is never committed",
       {{"var a = 1\n"},
        {"from extras import marker\nvar b = marker()\n", Outcome::dropped},
        {"var c = a.plus_one()\n", Outcome::refused},
        {"from extras import marker\nvar d = marker()\n"},
        {"var e = d.plus_one()\n"}}},
      {"persistent variables and their types",
       {{"struct P:\n    var x: Int\n"
         "    def __init__(out self, x: Int):\n        self.x = x\n"},
        {"var p = P(1)\nvar q = 2\n"},
        {"struct P:\n    var y: Int\n"},
        {"var r = p.x + q\n"},
        {"p.x = r\n"}}},
  };

  for (const Sequence &sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    InteractiveParser handed(context, *options, roots);
    CopyingSession copying(context, *options, roots);
    std::vector<std::pair<ASTDecl *, ASTDecl *>> committed;
    unsigned number = 0;
    for (const Step &step : sequence.steps) {
      ++number;
      SCOPED_TRACE(step.code);
      std::string bufferName = "Zarn cell " + std::to_string(number);
      std::string functionName =
          "__zarn_interactive_cell_" + std::to_string(number);
      std::vector<Diagnostic> diagnostics;
      std::optional<InteractiveParser::Cell> cell =
          handed.parse(step.code, bufferName, functionName, diagnostics);
      copying.pendingFunction = functionName;
      ASTDecl *reference = copying.parse(step.code, bufferName, functionName);
      std::string messages;
      for (const Diagnostic &diag : diagnostics)
        messages += diag.message + "\n";
      EXPECT_EQ(bool(cell), step.outcome != Outcome::refused) << messages;
      // Both sessions accept and refuse the same cells.
      EXPECT_EQ(reference && !copying.hadError, bool(cell)) << messages;
      if (cell) {
        ASSERT_TRUE(reference);
        EXPECT_EQ(differences(viewOf(*cell->module, handed.getSourceManager()),
                              viewOf(*reference, copying.sourceMgr)),
                  "");
      }
      if (step.outcome != Outcome::kept)
        continue;
      handed.commit(*cell);
      handed.activateVariables(*cell);
      copying.commit(reference, /*activate=*/true);
      committed.emplace_back(cell->module, reference);
    }
    // An earlier cell's module still finds what it found for the names it
    // lists itself.
    for (auto [module, reference] : committed) {
      NameView full = viewOf(*reference, copying.sourceMgr);
      for (const auto &[name, found] :
           viewOf(*module, handed.getSourceManager(), /*onlyListed=*/true))
        EXPECT_EQ(found, full[name]) << name;
    }
  }
}

TEST_F(SessionNamesTest, OneTableServesTheWholeSession) {
  constexpr unsigned kCells = 200;
  std::vector<InteractiveParser::Cell> cells;
  for (unsigned number = 1; number <= kCells; ++number) {
    std::string code =
        "struct S" + std::to_string(number) + ":\n    var v: Int\n";
    std::vector<Diagnostic> diagnostics;
    std::optional<InteractiveParser::Cell> cell = parser->parse(
        code, "Zarn cell " + std::to_string(number),
        "__zarn_interactive_cell_" + std::to_string(number), diagnostics);
    ASSERT_TRUE(cell) << code;
    parser->commit(*cell);
    cells.push_back(std::move(*cell));
  }

  const ASTDecl::NameTable *session = cells.back().module->getNameTable();
  ASSERT_TRUE(session);
  for (unsigned number = 1; number <= kCells; ++number)
    EXPECT_THAT(
        cells.back().module->lookupInCurrentScope("S" + std::to_string(number)),
        ::testing::SizeIs(1));

  // Every earlier module keeps the entries of the names its own cell
  // listed: as many for each cell of the same shape, wherever it stands in
  // the session, and none of the names of the cells before it.
  // The first cells also carry out the imports the wrapper writes.
  const ASTDecl::NameTable *middle = cells[kCells / 2].module->getNameTable();
  ASSERT_TRUE(middle);
  EXPECT_LT(middle->size() * 10, session->size());
  for (unsigned index = 1; index + 1 < kCells; ++index) {
    const ASTDecl::NameTable *table = cells[index].module->getNameTable();
    ASSERT_TRUE(table);
    if (index >= kCells / 4)
      EXPECT_EQ(table->size(), middle->size()) << "cell " << index + 1;
    for (unsigned earlier = 1; earlier <= index; ++earlier)
      EXPECT_FALSE(table->count(
          mlir::StringAttr::get(&context, "S" + std::to_string(earlier))))
          << "cell " << index + 1;
  }
}

} // namespace
