//===- KeptReachabilityTest.cpp - The walk kept from cell to cell ---------===//
//
// A session's resolver keeps what the walks of earlier cells reached and
// walks a later cell only from what it adds. The same cells through a
// session that forgets the walk before every cell, and through a new
// session per cell given the cells up to it, must keep byte for byte the
// same pruned module of every cell; and a cell after many earlier ones
// must walk, and rebuild symbol tables, no more than after one.
//
//===----------------------------------------------------------------------===//

#include "BROX/CellParser/InteractiveParser.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "TestUtils/ScopedTempDir.h"

#include "FrontEndFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace kelvo;
using namespace Q::BROX::LIT;

namespace {

/// A library whose functions the cells reach one by one; the body of one
/// nothing calls names nothing that exists.
constexpr const char *kShapes = R"(trait Sized:
    def size(self) -> Int:
        ...

def offset() -> Int:
    return 1

def measure[T: Sized](v: T) -> Int:
    return v.size() + offset()

def helper(v: Int) -> Int:
    return v * 3

def never_called() -> Int:
    return unknown_in_library

struct Box(Sized):
    var v: Int

    def __init__(out self, v: Int):
        self.v = v

    def get(self) -> Int:
        return self.v + offset()

    def size(self) -> Int:
        return helper(self.v)

def pick(flag: Bool) -> Int:
    if flag:
        return helper(1)
    return 2

def pick(first: Bool, second: Bool) -> Int:
    return offset() * 2
)";

/// A library that extends the other's struct.
constexpr const char *kScaledBoxes = R"(from shapes import Box, helper

__extension Box:
    def scaled(self) -> Int:
        return helper(self.v)
)";

/// A library of values whose text a witness reaches through a thunk.
constexpr const char *kLabels =
    R"(struct Red(Stringable, TrivialRegisterPassable):
    var v: Int

    def __init__(out self, v: Int):
        self.v = v

    def __str__(self) -> String:
        return "red"

struct Blue(Stringable, TrivialRegisterPassable):
    var v: Int

    def __init__(out self, v: Int):
        self.v = v

    def __str__(self) -> String:
        return "blue"
)";

/// What one session made of each cell: its pruned module as bytecode, or
/// nothing where it failed, and its diagnostics.
struct CellOutputs {
  std::vector<std::optional<std::string>> pruned;
  std::vector<std::string> diagnostics;
};

class KeptReachabilityTest : public ::testing::Test {
protected:
  void SetUp() override {
    Q::BROX::LIT::Testing::writeSessionImportRoot(tree.at("root"), KELVO_STDLIB,
                                                  KELVO_SUPPORT_MODULE);
    std::ofstream(tree.at("root/shapes.zarn")) << kShapes;
    std::ofstream(tree.at("root/scaled_boxes.zarn")) << kScaledBoxes;
    std::ofstream(tree.at("root/labels.zarn")) << kLabels;
    roots = {tree.at("root")};
    options = Testing::makeOptions(
        0, Q::BROX::CompilationOptions::DebugInfoLevel::None, "", roots);
  }

  /// One session: its parser and what the pruning learnt of its cells, as
  /// the interactive session keeps them.
  struct Session {
    Session(mlir::MLIRContext &context,
            const Q::BROX::CompilationOptions &options,
            std::vector<std::string> roots)
        : parser(context, options, std::move(roots)) {}

    /// Parses and commits the next cell; the pruned module of a good one
    /// goes to `outputs`.
    void run(llvm::StringRef code, CellOutputs *outputs) {
      ++number;
      std::vector<Diagnostic> diagnostics;
      std::string n = std::to_string(number);
      std::optional<InteractiveParser::Cell> cell = parser.parse(
          code, "Zarn cell " + n, "__zarn_interactive_cell_" + n, diagnostics);
      std::string text;
      for (const Diagnostic &diagnostic : diagnostics)
        text += diagnostic.message + "\n";
      std::optional<std::string> bytes;
      lastOpCount = 0;
      if (cell) {
        cell->module->getOp()->walk([&](mlir::Operation *) { ++lastOpCount; });
        resolver = &cell->module->getState().getDeclResolver();
        bytes = prune(*cell);
        parser.commit(*cell);
        parser.activateVariables(*cell);
        // As the session does: the next parse erases the module of a
        // cell that leaves nothing named.
        if (!cell->leavesNothingNamed())
          index.seal(cell->module->getOp());
      }
      if (outputs) {
        outputs->pruned.push_back(std::move(bytes));
        outputs->diagnostics.push_back(std::move(text));
      }
    }

    /// The cell's pruned module, in which every function of the library
    /// that the pruning keeps must have its body.
    std::string prune(const InteractiveParser::Cell &cell) {
      PrunedModule pruned(*cell.module, &index);
      mlir::IRMapping mapping;
      mlir::OwningOpRef<mlir::ModuleOp> copy = pruned.copy(mapping);
      copy->walk([&](FileModuleOp module) {
        if (module.getSymName() != "shapes")
          return;
        module.walk([&](FnOp fn) {
          EXPECT_FALSE(fn.getExternal())
              << "cell " << number << " keeps '"
              << fn.getSymName().value_or("").str() << "' without its body";
        });
      });
      std::string bytes;
      llvm::raw_string_ostream os(bytes);
      EXPECT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(*copy, os)));
      return bytes;
    }

    InteractiveParser parser;
    PruningIndex index;
    /// The session's resolver, once a cell was parsed.
    DeclResolver *resolver = nullptr;
    unsigned number = 0;
    /// The operations of the last cell's module, once it was parsed.
    size_t lastOpCount = 0;
  };

  std::unique_ptr<Session> makeSession() {
    return std::make_unique<Session>(context, *options, roots);
  }

  /// The cells through one session; with `forget`, the walk of what
  /// earlier cells reached is forgotten before each cell.
  CellOutputs runSession(llvm::ArrayRef<const char *> cells, bool forget) {
    CellOutputs outputs;
    std::unique_ptr<Session> session = makeSession();
    for (const char *cell : cells) {
      if (forget && session->resolver)
        session->resolver->forgetReachedDecls();
      session->run(cell, &outputs);
    }
    return outputs;
  }

  /// Each cell through a new session given the cells before it first.
  CellOutputs runFreshSessions(llvm::ArrayRef<const char *> cells) {
    CellOutputs outputs;
    for (size_t last = 0; last < cells.size(); ++last) {
      std::unique_ptr<Session> session = makeSession();
      for (size_t i = 0; i < last; ++i)
        session->run(cells[i], nullptr);
      session->run(cells[last], &outputs);
    }
    return outputs;
  }

  /// What the walk of one cell cost: the operations it went through, and
  /// the symbols of the tables rebuilt for its lookups.
  struct WalkCost {
    size_t walked = 0;
    size_t rebuilt = 0;
  };

  /// What the walk cost for `cell`, after `earlier` cells that
  /// `makeEarlier` writes and one that prints; with `forget`, what those
  /// reached is forgotten first.
  WalkCost walkedFor(int earlier, std::string (*makeEarlier)(int),
                     llvm::StringRef cell, bool forget = false) {
    std::unique_ptr<Session> session = makeSession();
    CellOutputs outputs;
    session->run("print(0)\n", &outputs);
    for (int i = 0; i < earlier; ++i)
      session->run(makeEarlier(i), &outputs);
    EXPECT_TRUE(session->resolver);
    if (!session->resolver)
      return {};
    if (forget)
      session->resolver->forgetReachedDecls();
    DeclResolver &resolver = *session->resolver;
    size_t walked = resolver.getReachWalkCount();
    size_t rebuilt = resolver.getReachRebuiltSymbolCount();
    session->run(cell, &outputs);
    for (size_t i = 0; i < outputs.pruned.size(); ++i)
      EXPECT_TRUE(outputs.pruned[i]) << outputs.diagnostics[i];
    return {resolver.getReachWalkCount() - walked,
            resolver.getReachRebuiltSymbolCount() - rebuilt};
  }

  Q::Testing::ScopedTempDir tree{"kept-reachability"};
  mlir::MLIRContext context;
  std::vector<std::string> roots;
  std::optional<Q::BROX::CompilationOptions> options;
};

TEST_F(KeptReachabilityTest, KeptWalksPruneAsFreshOnesDo) {
  struct Case {
    const char *name;
    std::vector<const char *> cells;
    /// Which cells succeed.
    std::vector<bool> succeeds;
  };
  const Case cases[] = {
      {"a library function first reached in a later cell",
       {"from shapes import Box, pick\n", "var b = Box(2)\n",
        "b.get() + pick(True)\n", "pick(False, True)\n"},
       {true, true, true, true}},
      {"a cell extending a library struct",
       {"from shapes import Box, helper\n", "var b = Box(2)\n",
        "__extension Box:\n    def tripled(self) -> Int:\n"
        "        return helper(self.v)\n",
        "b.tripled() + b.get()\n"},
       {true, true, true, true}},
      {"a library extending a reached library struct in a later cell",
       {"from shapes import Box\n", "var b = Box(2)\n", "b.get()\n",
        "from scaled_boxes import *\n", "b.scaled()\n"},
       {true, true, true, true, true}},
      {"a library struct's conformance first needed in a later cell",
       {"from shapes import Box, measure\n", "var b = Box(2)\n", "b.get()\n",
        "measure(b)\n", "measure(Box(3)) + b.get()\n"},
       {true, true, true, true, true}},
      {"a user struct conforming to a library trait in a later cell",
       {"from shapes import Sized, measure\n", "print(1)\n",
        "struct Mine(Sized):\n    var v: Int\n\n"
        "    def __init__(out self, v: Int):\n        self.v = v\n\n"
        "    def size(self) -> Int:\n        return self.v\n",
        "measure(Mine(3))\n"},
       {true, true, true, true}},
      {"a failed cell between good ones",
       {"from shapes import pick\n", "pick(True)\n",
        "pick(False, True) + no_such_name\n", "pick(False, True)\n",
        "pick(no_such_flag)\n", "pick(False)\n"},
       {true, true, false, true, false, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CellOutputs kept = runSession(c.cells, /*forget=*/false);
    CellOutputs forgetting = runSession(c.cells, /*forget=*/true);
    CellOutputs fresh = runFreshSessions(c.cells);
    ASSERT_EQ(kept.pruned.size(), c.cells.size());
    ASSERT_EQ(forgetting.pruned.size(), c.cells.size());
    ASSERT_EQ(fresh.pruned.size(), c.cells.size());
    for (size_t i = 0; i < c.cells.size(); ++i) {
      SCOPED_TRACE(c.cells[i]);
      EXPECT_EQ(kept.pruned[i].has_value(), c.succeeds[i])
          << kept.diagnostics[i];
      EXPECT_EQ(kept.diagnostics[i], forgetting.diagnostics[i]);
      EXPECT_EQ(kept.diagnostics[i], fresh.diagnostics[i]);
      EXPECT_TRUE(kept.pruned[i] == forgetting.pruned[i]);
      EXPECT_TRUE(kept.pruned[i] == fresh.pruned[i]);
    }
  }
}

TEST_F(KeptReachabilityTest, ThunksDoNotFollowTheCellsThatMadeThem) {
  // Earlier cells that nothing reaches later make the same two thunks in
  // opposite orders: the last cell, which reaches both, prunes the same.
  const char *redFirst[] = {"from labels import Red, Blue\n",
                            "String(Red(1))\n", "String(Blue(1))\n",
                            "String(Red(2)) + String(Blue(2))\n"};
  const char *blueFirst[] = {"from labels import Red, Blue\n",
                             "String(Blue(1))\n", "String(Red(1))\n",
                             "String(Red(2)) + String(Blue(2))\n"};
  for (bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "forgetting" : "kept");
    CellOutputs red = runSession(redFirst, forget);
    CellOutputs blue = runSession(blueFirst, forget);
    ASSERT_EQ(red.pruned.size(), 4u);
    ASSERT_EQ(blue.pruned.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(red.pruned[i]) << red.diagnostics[i];
      EXPECT_TRUE(blue.pruned[i]) << blue.diagnostics[i];
    }
    EXPECT_TRUE(red.pruned[3] == blue.pruned[3]);
  }
}

TEST_F(KeptReachabilityTest, ACellAfterManyWalksNoMoreThanAfterOne) {
  // Each kind of earlier cell, and a cell that reaches the first of them
  // and the library: after 200 such cells, the walk goes through no more
  // than after one (nor do the tables its lookups rebuild), and stops at what
  // the earlier ones reached, where a walk from nothing goes through all of it
  // again.
  struct Case {
    const char *name;
    std::string (*earlier)(int);
    const char *cell;
  };
  const Case cases[] = {
      {"variables",
       [](int i) {
         return "var v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
       },
       "print(v0 + 1)\n"},
      {"functions",
       [](int i) {
         return "def f" + std::to_string(i) + "() -> Int:\n    return " +
                std::to_string(i) + "\n";
       },
       "print(f0() + 1)\n"},
      {"structs",
       [](int i) {
         return "struct S" + std::to_string(i) +
                ":\n    var a: Int\n\n    def __init__(out self, a: Int):\n"
                "        self.a = a\n";
       },
       "print(S0(1).a + 1)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WalkCost afterOne = walkedFor(1, c.earlier, c.cell);
    WalkCost afterMany = walkedFor(200, c.earlier, c.cell);
    WalkCost fromNothing = walkedFor(1, c.earlier, c.cell, /*forget=*/true);
    EXPECT_GT(afterOne.walked, 0u);
    EXPECT_LE(afterMany.walked, afterOne.walked);
    EXPECT_LT(afterOne.walked, fromNothing.walked);
    // A name the walk does not find costs no table of the earlier cells.
    EXPECT_LE(afterMany.rebuilt, afterOne.rebuilt);
  }
}

TEST_F(KeptReachabilityTest, AWalkGoesThroughEachOperationOfAFunctionOnce) {
  // The same function with more statements: the walk of its cell goes
  // through each added operation once, though the function is both reached
  // and noted as made since the last walk.
  auto cellOf = [](int statements) {
    std::string code = "def grow() -> Int:\n    var x = 0\n";
    for (int i = 0; i < statements; ++i)
      code += "    x += " + std::to_string(i % 7) + "\n";
    return code + "    return x\n\nprint(grow())\n";
  };
  struct Walked {
    size_t walked;
    size_t ops;
  };
  auto walk = [&](int statements) -> Walked {
    std::unique_ptr<Session> session = makeSession();
    CellOutputs outputs;
    session->run("print(0)\n", &outputs);
    EXPECT_TRUE(session->resolver);
    if (!session->resolver)
      return {};
    size_t before = session->resolver->getReachWalkCount();
    session->run(cellOf(statements), &outputs);
    EXPECT_TRUE(outputs.pruned.back()) << outputs.diagnostics.back();
    return {session->resolver->getReachWalkCount() - before,
            session->lastOpCount};
  };
  for (int statements : {10, 40}) {
    SCOPED_TRACE(statements);
    Walked shorter = walk(statements);
    Walked longer = walk(2 * statements);
    ASSERT_GT(longer.ops, shorter.ops);
    EXPECT_GT(longer.walked, shorter.walked);
    EXPECT_LE(longer.walked - shorter.walked, longer.ops - shorter.ops);
  }
}

} // namespace
