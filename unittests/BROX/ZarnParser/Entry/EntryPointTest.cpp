//===- EntryPointTest.cpp - Whole runs, pruning and use-list order --------===//

#include "BROX/ZarnParser/Entry/EntryPoint.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclReachability.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "Support/Config.h"
#include "Support/Telemetry/TelemetryContext.h"

#include "TestUtils/ScopedTempDir.h"

#include "FrontEndFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <functional>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

/// Every named symbol of `module` as its path of names, outer first.
std::vector<std::string> symbolPaths(mlir::ModuleOp module) {
  std::vector<std::string> paths;
  module->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    auto name = op->getAttrOfType<mlir::StringAttr>(
        mlir::SymbolTable::getSymbolAttrName());
    if (!name || op == module.getOperation())
      return;
    std::string path = name.str();
    for (mlir::Operation *parent = op->getParentOp();
         parent && parent != module.getOperation();
         parent = parent->getParentOp())
      if (auto outer = parent->getAttrOfType<mlir::StringAttr>(
              mlir::SymbolTable::getSymbolAttrName()))
        path = (outer.getValue() + "::" + path).str();
    paths.push_back(path);
  });
  return paths;
}

std::string toBytecode(mlir::Operation *op) {
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  EXPECT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(op, os)));
  return bytes;
}

class PruningTest : public ::testing::Test {
protected:
  PruningTest() {
    mlir::DialectRegistry registry;
    Q::registerAllBROXDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
    context.allowUnregisteredDialects();
  }

  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef text) {
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    return module;
  }

  mlir::Operation *lookup(mlir::ModuleOp module, llvm::StringRef name) {
    return mlir::SymbolTable::lookupSymbolIn(module, name);
  }

  mlir::MLIRContext context;
};

// The compiled file `main` uses one function, one struct and the trait
// Deinitable of the imported module `lib`; `lib` also holds what nobody
// uses.
constexpr llvm::StringLiteral kTwoModules = R"mlir(
module {
  lit.file_module @main {
    lit.import @lib path <0, ["lib"]> {
      lit.import @inner path <0, ["lib", "inner"]> {
      }
    }
    lit.unresolved_import <0, ["lib"]> -> @used as @used
    lit.unresolved_wildcard_import from <0, ["lib"]>
    lit.fn @run() {
      lit.import @local path <0, ["lib"]> {
      }
      "test.use"() {callee = @lib::@used, type = @lib::@S,
                    trait = @lib::@Deinitable, other = @lib::@Movable} : () -> ()
      lit.end_fn
    }
    lit.fn @alone() {
      lit.end_fn
    }
  }
  lit.file_module @lib {
    lit.import @x path <0, ["x"]> {
    }
    lit.fn @used() {
      "test.use"() {callee = @lib::@helper} : () -> ()
      lit.end_fn
    }
    lit.fn @helper() {
      lit.end_fn
    }
    lit.fn @unused() {
      lit.end_fn
    }
    lit.struct.decl @S {
    }
    lit.struct.decl @T {
    }
    lit.extension.decl @SExt attributes {targetStructName = "S", targetStruct = @lib::@S} {
    }
    lit.extension.decl @TExt attributes {targetStructName = "T", targetStruct = @lib::@T} {
    }
    lit.trait.decl @Deinitable<Self: !lit.trait<@Deinitable>>(!lit.trait<@Deinitable>) memory_only {
      lit.fn @__deinit__() attributes {specialFnKind = 5 : i8} {
        lit.end_fn
      }
      lit.fn @other() {
        lit.end_fn
      }
    }
    lit.trait.decl @Movable<Self: !lit.trait<@Movable>>(!lit.trait<@Movable>) memory_only {
      lit.fn @__moveinit__() attributes {specialFnKind = 4 : i8} {
        lit.end_fn
      }
      lit.fn @__deinit__() attributes {specialFnKind = 5 : i8} {
        lit.end_fn
      }
    }
    lit.trait.decl @Unused<Self: !lit.trait<@Unused>>(!lit.trait<@Unused>) memory_only {
    }
  }
}
)mlir";

TEST_F(PruningTest, KeepsWhatTheRootReachesAndAllItDeclares) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(kTwoModules);
  ASSERT_TRUE(module);
  mlir::Operation *root = lookup(*module, "main");
  eraseUnreachableDecls(root, *module, /*keepClosureTraitMethods=*/true);
  // The root keeps every declaration but loses its imports, nested ones
  // included; of `lib` survive what is reached, the extension of the struct
  // reached, and the destructor of Deinitable and the move initializer of
  // Movable, which nothing names; a destructor of another trait does not.
  // A trait nothing reaches goes with its methods.
  EXPECT_THAT(symbolPaths(*module),
              ElementsAre("main", "main::run", "main::alone", "lib",
                          "lib::used", "lib::helper", "lib::S", "lib::SExt",
                          "lib::Deinitable", "lib::Deinitable::__deinit__",
                          "lib::Movable", "lib::Movable::__moveinit__"));
  root->walk([](mlir::Operation *op) {
    EXPECT_FALSE(
        (llvm::isa<ImportOp, UnresolvedImportOp, UnresolvedWildcardImportOp>(
            op)));
  });
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*module)));
}

TEST_F(PruningTest, APackageRootIsLeftAlone) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(R"mlir(
module {
  lit.package @pkg {
    lit.import @lib path <0, ["lib"]> {
    }
    lit.file_module @m {
      lit.import @lib path <0, ["lib"]> {
      }
    }
  }
  lit.file_module @lib {
    lit.fn @unused() {
      lit.end_fn
    }
  }
}
)mlir");
  ASSERT_TRUE(module);
  eraseUnreachableDecls(lookup(*module, "pkg"), *module, true);
  EXPECT_THAT(symbolPaths(*module),
              ElementsAre("pkg", "pkg::lib", "pkg::m", "pkg::m::lib"));
}

TEST_F(PruningTest, ClosureTraitMethodsStayWhenAsked) {
  constexpr llvm::StringLiteral text = R"mlir(
module {
  lit.file_module @main {
    lit.fn @run() {
      "test.use"() {trait = @lib::@Closure} : () -> ()
      lit.end_fn
    }
  }
  lit.file_module @lib {
    lit.trait.decl @Closure<Self: !lit.trait<@Closure>>(!lit.trait<@Closure>) memory_only attributes {closureSignature = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>} {
      lit.fn @call() {
        lit.end_fn
      }
    }
  }
}
)mlir";
  for (bool keep : {true, false}) {
    mlir::OwningOpRef<mlir::ModuleOp> module = parse(text);
    ASSERT_TRUE(module);
    eraseUnreachableDecls(lookup(*module, "main"), *module, keep);
    std::vector<std::string> expected{"main", "main::run", "lib",
                                      "lib::Closure"};
    if (keep)
      expected.push_back("lib::Closure::call");
    EXPECT_EQ(symbolPaths(*module), expected) << keep;
  }
}

// A body repeats operations alike; the walk goes through the attributes
// and types of one of them once, and an operation that differs from the
// one before it in any of them still leads to what it names.
TEST_F(PruningTest, AnOperationLikeOneWalkedIsNotWalkedAgain) {
  const std::string use = R"("test.use"() {callee = @lib::@a} : () -> ())";
  const std::string constant =
      " = brox.param.constant : !brox.generator<() -> ()> = "
      "<#brox.symbol.constant<@lib::@a> : !brox.generator<() -> ()>>";
  // How many operations the walk from `main` marks the references of, and
  // whether it reaches `b`, with `body` in `main::run`.
  auto walk = [&](const std::string &body) -> std::pair<size_t, bool> {
    std::string text = R"mlir(
module {
  lit.file_module @main {
    lit.fn @run() {
)mlir" + body + R"mlir(
      lit.end_fn
    }
  }
  lit.file_module @lib {
    lit.fn @a() {
      lit.end_fn
    }
    lit.trait.decl @b<Self: !lit.trait<@b>>(!lit.trait<@b>) memory_only {
    }
  }
}
)mlir";
    mlir::OwningOpRef<mlir::ModuleOp> module = parse(text);
    if (!module)
      return {0, false};
    DeclReachability reachability(lookup(*module, "main"), *module,
                                  /*keepClosureTraitMethods=*/false);
    reachability.run();
    auto lib = llvm::cast<mlir::SymbolOpInterface>(lookup(*module, "lib"));
    EXPECT_TRUE(
        reachability.isReachable(mlir::SymbolTable::lookupSymbolIn(lib, "a")));
    return {
        reachability.getMarkedCount(),
        reachability.isReachable(mlir::SymbolTable::lookupSymbolIn(lib, "b"))};
  };
  struct Case {
    llvm::StringRef what;
    /// The operation before the two alike, naming `a`.
    std::string first;
    /// The operation after them, naming `b` where it differs from them.
    std::string last;
  };
  for (const Case &c : {
           Case{"alike", use, use},
           Case{"an attribute", use,
                R"("test.use"() {callee = @lib::@b} : () -> ())"},
           Case{"another attribute", use,
                R"("test.use"() {callee = @lib::@a, more = @lib::@b} : )"
                R"(() -> ())"},
           Case{"a result type", use,
                R"("test.use"() {callee = @lib::@a} : () -> )"
                R"(!lit.trait<@lib::@b>)"},
           Case{"the operation", use,
                R"("test.other"() {callee = @lib::@b} : () -> ())"},
           Case{"a property", "%a0" + constant,
                "%b = brox.param.constant : !brox.generator<() -> ()> = "
                "<#brox.symbol.constant<@lib::@b> : "
                "!brox.generator<() -> ()>>"},
       }) {
    SCOPED_TRACE(c.what.str());
    std::string second = c.first;
    if (second.starts_with("%a0"))
      second.replace(0, 3, "%a1");
    auto [alone, alonesB] = walk(c.first + "\n");
    auto [all, reachesB] = walk(c.first + "\n" + second + "\n" + c.last + "\n");
    ASSERT_FALSE(alonesB);
    // The two like the first add nothing; one that differs is walked, and
    // so is the trait it reaches.
    bool differs = c.what != "alike";
    EXPECT_EQ(reachesB, differs);
    EXPECT_EQ(all, alone + (differs ? 2 : 0));
  }
}

// The walk kept from cell to cell compares an operation only with those
// walked while the IR stayed as it is: one changed after a walk, or made
// in the place of one erased, is walked anew.
TEST_F(PruningTest, AnOperationChangedAfterAWalkIsWalkedAnew) {
  enum class Change { kAttribute, kReplaced };
  for (Change change : {Change::kAttribute, Change::kReplaced}) {
    SCOPED_TRACE(int(change));
    mlir::OwningOpRef<mlir::ModuleOp> module = parse(R"mlir(
module {
  lit.file_module @main {
    lit.fn @run() {
      "test.use"() {callee = @lib::@a} : () -> ()
      lit.end_fn
    }
  }
  lit.file_module @lib {
    lit.fn @a() {
      lit.end_fn
    }
    lit.fn @b() {
      lit.end_fn
    }
  }
}
)mlir");
    ASSERT_TRUE(module);
    mlir::SymbolTableCollection symbolTables;
    KeptReachability reached(*module, symbolTables);
    mlir::Operation *main = lookup(*module, "main");
    reached.beginRun(main);
    reached.walk();
    auto lib = llvm::cast<mlir::SymbolOpInterface>(lookup(*module, "lib"));
    mlir::Operation *b = mlir::SymbolTable::lookupSymbolIn(lib, "b");
    ASSERT_FALSE(reached.isReachable(b));

    // The operation walked names `b` now, or goes for one that does.
    auto run = llvm::cast<FnOp>(mlir::SymbolTable::lookupSymbolIn(main, "run"));
    mlir::Block &block = run.getBodyRegion().front();
    mlir::Operation *use = &block.front();
    auto toB =
        mlir::SymbolRefAttr::get(mlir::StringAttr::get(&context, "lib"),
                                 {mlir::FlatSymbolRefAttr::get(&context, "b")});
    if (change == Change::kAttribute) {
      use->setAttr("callee", toB);
    } else {
      mlir::OperationState state(use->getLoc(), use->getName());
      state.addAttribute("callee", toB);
      use->erase();
      mlir::OpBuilder::atBlockBegin(&block).create(state);
    }
    reached.noteChanged(run);
    reached.walk();
    EXPECT_TRUE(reached.isReachable(b));
  }
}

// The struct `S` of `lib` conforms to a trait the root names, to one
// nothing names and to the prelude's `Copyable`, which the compiler looks
// up without naming it; its canonical trait lists all three.
constexpr llvm::StringLiteral kConformances = R"mlir(
module {
  lit.file_module @main {
    lit.fn @run() {
      "test.use"() {type = @lib::@S, bound = @lib::@Shown} : () -> ()
      lit.end_fn
    }
  }
  lit.file_module @lib {
    lit.struct.decl @S(!lit.trait<@lib::@Hidden, @lib::@Shown, @std::@prelude::@Copyable>) {
      brox.conformance @lib::@Shown {
        brox.witness "shows" : !brox.generator<() -> ()> = #brox.symbol.constant<@lib::@S::@show> : !brox.generator<() -> ()>
      }
      brox.conformance @lib::@Hidden {
        brox.witness "hides" : !brox.generator<() -> ()> = #brox.symbol.constant<@lib::@S::@hide> : !brox.generator<() -> ()>
      }
      brox.conformance @std::@prelude::@Copyable {
        brox.witness "copies" : !brox.generator<() -> ()> = #brox.symbol.constant<@lib::@S::@copy> : !brox.generator<() -> ()>
      }
      lit.fn @show() {
        lit.end_fn
      }
      lit.fn @hide() {
        lit.end_fn
      }
      lit.fn @copy() {
        lit.end_fn
      }
    }
    lit.trait.decl @Shown<Self: !lit.trait<@lib::@Shown>>(!lit.trait<@lib::@Shown>) {
    }
    lit.trait.decl @Hidden<Self: !lit.trait<@lib::@Hidden>>(!lit.trait<@lib::@Hidden>) {
    }
  }
  lit.package @std {
    lit.file_module @prelude {
      lit.trait.decl @Copyable<Self: !lit.trait<@std::@prelude::@Copyable>>(!lit.trait<@std::@prelude::@Copyable>) {
      }
    }
  }
}
)mlir";

TEST_F(PruningTest, AConformanceStaysOnlyWithItsTrait) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(kConformances);
  ASSERT_TRUE(module);
  eraseUnreachableDecls(lookup(*module, "main"), *module,
                        /*keepClosureTraitMethods=*/true);
  // The conformance to `Hidden` goes with its witness and the method only
  // it names; `Hidden` itself, reached by nothing else, goes too.
  EXPECT_THAT(symbolPaths(*module),
              ElementsAre("main", "main::run", "lib", "lib::S", "lib::S::shows",
                          "lib::S::copies", "lib::S::show", "lib::S::copy",
                          "lib::Shown", "std", "std::prelude",
                          "std::prelude::Copyable"));
  llvm::SmallVector<std::string> traits;
  module->walk([&](Q::BROX::ConformanceOp conformance) {
    traits.push_back(
        Q::getFlattenedSymbolName(conformance.getTraitSymbol().getSymbol()));
    EXPECT_EQ(llvm::range_size(conformance.getBody().getOps()), 1u);
  });
  EXPECT_THAT(traits, ElementsAre("lib::Shown", "std::prelude::Copyable"));
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*module)));
}

// Values whose uses were made in two different orders.
constexpr llvm::StringLiteral kUses = R"mlir(
module {
  %0 = "test.def"() : () -> i32
  "test.a"(%0, %0) : (i32, i32) -> ()
  "test.region"() ({
    "test.b"(%0) : (i32) -> ()
  }) : () -> ()
  "test.c"(%0) : (i32) -> ()
}
)mlir";

std::vector<std::string> useOrder(mlir::ModuleOp module) {
  std::vector<std::string> order;
  module->walk([&](mlir::Operation *op) {
    if (op->getName().getStringRef() != "test.def")
      return;
    for (mlir::OpOperand &use : op->getResult(0).getUses())
      order.push_back(use.getOwner()->getName().getStringRef().str() + "#" +
                      std::to_string(use.getOperandNumber()));
  });
  return order;
}

TEST_F(PruningTest, UseListsEndInTheOrderOfTheirUsers) {
  mlir::OwningOpRef<mlir::ModuleOp> parsed = parse(kUses);
  mlir::OwningOpRef<mlir::ModuleOp> shuffled = parse(kUses);
  ASSERT_TRUE(parsed && shuffled);
  // The same uses, made in another order.
  shuffled->walk([](mlir::Operation *op) {
    if (op->getName().getStringRef() == "test.def")
      op->getResult(0).shuffleUseList({2, 0, 3, 1});
  });
  ASSERT_NE(useOrder(*parsed), useOrder(*shuffled));

  sortValueUses(*parsed);
  sortValueUses(*shuffled);
  // The last user first; within one user the higher operand first.
  EXPECT_THAT(useOrder(*parsed),
              ElementsAre("test.c#0", "test.b#0", "test.a#1", "test.a#0"));
  EXPECT_EQ(useOrder(*shuffled), useOrder(*parsed));
  EXPECT_EQ(toBytecode(*shuffled), toBytecode(*parsed));
}

TEST_F(PruningTest, ACloneForCompilationIsPrunedAndItsBodilessFunctionsExtern) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(R"mlir(
module {
  lit.file_module @main {
    lit.fn @run() {
      "test.use"() {callee = @lib::@declared} : () -> ()
      lit.end_fn
    }
  }
  lit.file_module @lib {
    lit.fn @declared() {
      lit.end_fn
    }
    lit.fn @unused() {
      lit.end_fn
    }
  }
}
)mlir");
  ASSERT_TRUE(module);
  // A function read without its body.
  auto withoutBody = llvm::cast<FnOp>(
      mlir::SymbolTable::lookupSymbolIn(lookup(*module, "lib"), "declared"));
  withoutBody.getBodyRegion().getBlocks().clear();
  std::string before = toBytecode(*module);

  llvm::SourceMgr sourceMgr;
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  ASTDecl *decl = state.getDeclResolver().addDecl(lookup(*module, "main"), {},
                                                  {}, nullptr, {}, {}, -1);
  mlir::IRMapping mapping;
  mlir::OwningOpRef<mlir::ModuleOp> copy = PrunedModule(*decl).copy(mapping);
  ASSERT_TRUE(copy);
  EXPECT_THAT(symbolPaths(*copy),
              ElementsAre("main", "main::run", "lib", "lib::declared"));
  auto declared = llvm::cast<FnOp>(
      mlir::SymbolTable::lookupSymbolIn(lookup(*copy, "lib"), "declared"));
  EXPECT_TRUE(declared.getExternal());
  ASSERT_FALSE(declared.getBodyRegion().empty());
  auto end = llvm::dyn_cast<EndFnOp>(declared.getBodyRegion().front().front());
  ASSERT_TRUE(end);
  EXPECT_TRUE(end.getUnresolved());
  EXPECT_EQ(mapping.lookup(lookup(*module, "main")), lookup(*copy, "main"));
  // The original is untouched.
  EXPECT_EQ(toBytecode(*module), before);
}

// A session's module: the cell compiled now reaches one earlier cell, the
// others are history it never names.
constexpr llvm::StringLiteral kSessionCells = R"mlir(
module {
  lit.file_module @cell1 {
    lit.fn @f() {
      lit.end_fn
    }
  }
  lit.file_module @cell2 {
    lit.import @cell1 path <0, ["cell1"]> {
    }
    lit.fn @g() {
      "test.use"() {callee = @cell1::@f} : () -> ()
      lit.end_fn
    }
    lit.struct.decl @S {
      lit.fn @method() {
        lit.end_fn
      }
    }
  }
  lit.file_module @cell3 {
    lit.fn @run() {
      %0 = "test.def"() : () -> i32
      "test.a"(%0, %0) : (i32, i32) -> ()
      "test.use"() {callee = @cell2::@g} : () -> ()
      lit.end_fn
    }
  }
}
)mlir";

TEST_F(PruningTest, ACloneForCompilationEqualsTheWholeModulePruned) {
  // The copy leaves out what the pruning would erase rather than copying
  // it first; what it holds must be exactly what a whole copy keeps.
  struct Case {
    llvm::StringRef text;
    llvm::StringRef root;
  };
  for (const Case &c :
       {Case{kTwoModules, "main"}, Case{kTwoModules, "lib"},
        Case{kSessionCells, "cell3"}, Case{kSessionCells, "cell1"}}) {
    SCOPED_TRACE(c.root.str());
    mlir::OwningOpRef<mlir::ModuleOp> module = parse(c.text);
    mlir::OwningOpRef<mlir::ModuleOp> pruned = parse(c.text);
    ASSERT_TRUE(module && pruned);
    std::string before = toBytecode(*module);
    eraseUnreachableDecls(lookup(*pruned, c.root), *pruned,
                          /*keepClosureTraitMethods=*/false);
    sortValueUses(*pruned);

    llvm::SourceMgr sourceMgr;
    ParserConfig config;
    config.context = &context;
    SharedState state(sourceMgr, config);
    ASTDecl *decl = state.getDeclResolver().addDecl(lookup(*module, c.root), {},
                                                    {}, nullptr, {}, {}, -1);
    mlir::IRMapping mapping;
    mlir::OwningOpRef<mlir::ModuleOp> copy = PrunedModule(*decl).copy(mapping);
    ASSERT_TRUE(copy);
    EXPECT_EQ(toBytecode(*copy), toBytecode(*pruned));
    EXPECT_EQ(symbolPaths(*copy), symbolPaths(*pruned));
    EXPECT_TRUE(mlir::succeeded(mlir::verify(*copy)));
    EXPECT_EQ(mapping.lookup(lookup(*module, c.root)), lookup(*copy, c.root));
    EXPECT_EQ(toBytecode(*module), before);
  }
}

/// The symbol paths of what `pruned` keeps of its source, read through its
/// decisions alone, in the order of the source.
std::vector<std::string> keptPaths(const PrunedModule &pruned) {
  std::vector<std::string> paths;
  mlir::ModuleOp source = pruned.getSource();
  std::function<void(mlir::Operation *, llvm::StringRef)> visit =
      [&](mlir::Operation *op, llvm::StringRef outer) {
        std::string path = outer.str();
        if (op != source.getOperation())
          if (auto name = op->getAttrOfType<mlir::StringAttr>(
                  mlir::SymbolTable::getSymbolAttrName())) {
            path = outer.empty() ? name.str()
                                 : (outer + "::" + name.getValue()).str();
            paths.push_back(path);
          }
        bool apart = pruned.isTakenApart(op);
        for (mlir::Region &region : op->getRegions())
          for (mlir::Block &block : region)
            for (mlir::Operation &nested : block)
              if (!apart || !pruned.isLeftOut(&nested))
                visit(&nested, path);
      };
  visit(source, "");
  return paths;
}

/// Prunes `text` for `root` with the cells named in `sealed` sealed in the
/// index, checks that the copy is what the pruning of the whole module keeps
/// and that the decisions read without a copy name what it holds; returns
/// how many operations the pruning entered.
size_t
pruneSealed(mlir::MLIRContext &context, llvm::StringRef text,
            llvm::StringRef root, llvm::ArrayRef<llvm::StringRef> sealed,
            llvm::function_ref<void(mlir::ModuleOp)> afterSealing = nullptr) {
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, &context);
  mlir::OwningOpRef<mlir::ModuleOp> pruned =
      mlir::parseSourceString<mlir::ModuleOp>(text, &context);
  EXPECT_TRUE(module && pruned);
  if (!module || !pruned)
    return 0;
  if (afterSealing)
    afterSealing(*pruned);
  eraseUnreachableDecls(mlir::SymbolTable::lookupSymbolIn(*pruned, root),
                        *pruned, /*keepClosureTraitMethods=*/false);
  sortValueUses(*pruned);

  PruningIndex index;
  for (llvm::StringRef name : sealed)
    index.seal(mlir::SymbolTable::lookupSymbolIn(*module, name));
  if (afterSealing)
    afterSealing(*module);
  llvm::SourceMgr sourceMgr;
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  ASTDecl *decl = state.getDeclResolver().addDecl(
      mlir::SymbolTable::lookupSymbolIn(*module, root), {}, {}, nullptr, {}, {},
      -1);
  PrunedModule decided(*decl, &index);
  mlir::IRMapping mapping;
  mlir::OwningOpRef<mlir::ModuleOp> copy = decided.copy(mapping);
  EXPECT_TRUE(copy);
  if (!copy)
    return 0;
  EXPECT_EQ(toBytecode(*copy), toBytecode(*pruned));
  EXPECT_EQ(keptPaths(decided), symbolPaths(*pruned));
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*copy)));
  return decided.getEnteredCount();
}

TEST_F(PruningTest, SealedCellsArePrunedAsIfTheyWereWalked) {
  // Earlier cells sealed in the index are neither walked nor listed; the
  // copy must still be what the pruning of the whole module gives, and
  // the pruning's decisions read without a copy must name what it holds.
  struct Case {
    llvm::StringRef text;
    llvm::StringRef root;
    std::vector<llvm::StringRef> sealed;
  };
  for (const Case &c :
       {Case{kSessionCells, "cell3", {"cell1", "cell2"}},
        Case{kSessionCells, "cell3", {"cell1"}},
        Case{kSessionCells, "cell2", {"cell1"}},
        Case{kSessionCells, "cell3", {}}, Case{kTwoModules, "main", {"lib"}}}) {
    SCOPED_TRACE(c.root.str());
    pruneSealed(context, c.text, c.root, c.sealed);
  }
}

/// A session's module as it grows: the library before the first cell, a
/// library module and a failed cell between two cells, cells side by side
/// and, after the last sealed one, a module the new cell brought.
constexpr llvm::StringLiteral kSessionWithGaps = R"mlir(
module {
  lit.file_module @lib {
    lit.fn @helper() {
      lit.end_fn
    }
    lit.fn @spare() {
      lit.end_fn
    }
  }
  lit.file_module @cell1 {
    lit.fn @f() {
      "test.use"() {callee = @lib::@helper} : () -> ()
      lit.end_fn
    }
  }
  lit.file_module @lib2 {
    lit.fn @h() {
      lit.end_fn
    }
  }
  lit.file_module @failed {
    lit.fn @bad() {
      lit.end_fn
    }
  }
  lit.file_module @unused {
    lit.fn @u() {
      lit.end_fn
    }
  }
  lit.file_module @cell2 {
    lit.fn @g() {
      "test.use"() {callee = @cell1::@f, other = @lib2::@h} : () -> ()
      lit.end_fn
    }
  }
  lit.file_module @cell3 {
    lit.struct.decl @S {
    }
  }
  lit.file_module @cell4 {
    lit.fn @notCalled() {
      lit.end_fn
    }
  }
  lit.file_module @lib3 {
    lit.fn @k() {
      lit.end_fn
    }
  }
  lit.file_module @root {
    lit.fn @run() {
      "test.use"() {callee = @cell2::@g, type = @cell3::@S, more = @lib3::@k, bad = @failed::@bad, front = @front::@x} : () -> ()
      lit.end_fn
    }
  }
}
)mlir";

TEST_F(PruningTest, WhatComesBetweenSealedCellsIsPrunedAsIfWalked) {
  // What is not sealed stands before the first cell, between cells and
  // after the last; once the cells are sealed, a module may still gain an
  // operation at its beginning (a closure's trait or struct) or lose one
  // between two cells. The copy must be what the pruning of the whole
  // module gives, in the module's order.
  std::vector<llvm::StringRef> cells = {"cell1", "cell2", "cell3", "cell4"};
  pruneSealed(context, kSessionWithGaps, "root", cells);
  pruneSealed(
      context, kSessionWithGaps, "root", cells, [&](mlir::ModuleOp module) {
        mlir::OwningOpRef<mlir::ModuleOp> brought =
            mlir::parseSourceString<mlir::ModuleOp>(
                "module {\n  lit.file_module @front {\n"
                "    lit.fn @x() {\n      lit.end_fn\n    }\n"
                "  }\n}\n",
                &context);
        ASSERT_TRUE(brought);
        brought->getBody()->front().moveBefore(&module.getBody()->front());
        mlir::SymbolTable::lookupSymbolIn(module, "unused")->erase();
      });
}

TEST_F(PruningTest, ManySealedCellsCostWhatOneDoes) {
  // A session after `earlier` cells, each with a function, a struct and an
  // import of the one before; the new cell calls the first cell's function
  // and names the last cell's struct. With the earlier cells sealed, the
  // pruning enters the same operations however many there are, and its
  // copy is still what the pruning of the whole module keeps.
  auto sessionText = [](int earlier) {
    std::string text = "module {\n";
    for (int i = 1; i <= earlier; ++i) {
      std::string n = std::to_string(i);
      text += "  lit.file_module @cell" + n + " {\n";
      if (i > 1)
        text += "    lit.import @cell" + std::to_string(i - 1) +
                " path <0, [\"cell" + std::to_string(i - 1) + "\"]> {\n    }\n";
      text += "    lit.fn @f() {\n      lit.end_fn\n    }\n"
              "    lit.struct.decl @S {\n      lit.fn @m() {\n"
              "        lit.end_fn\n      }\n    }\n  }\n";
    }
    text += "  lit.file_module @root {\n    lit.fn @run() {\n"
            "      \"test.use\"() {callee = @cell1::@f, type = @cell" +
            std::to_string(earlier) +
            "::@S} : () -> ()\n      lit.end_fn\n    }\n  }\n}\n";
    return text;
  };
  std::vector<size_t> entered;
  for (int earlier : {1, 2, 200}) {
    SCOPED_TRACE(earlier);
    std::vector<std::string> names;
    for (int i = 1; i <= earlier; ++i)
      names.push_back("cell" + std::to_string(i));
    std::vector<llvm::StringRef> sealed(names.begin(), names.end());
    entered.push_back(
        pruneSealed(context, sessionText(earlier), "root", sealed));
  }
  // The root and the cells it reaches, the first and the last: one of
  // them when they are the same cell.
  EXPECT_LT(entered[0], entered[1]);
  EXPECT_EQ(entered[2], entered[1]);
}

//===----------------------------------------------------------------------===//
// Whole runs
//===----------------------------------------------------------------------===//

class EntryPointTest : public PruningTest {
protected:
  void write(llvm::StringRef relative, llvm::StringRef text = "") {
    ASSERT_NO_FATAL_FAILURE(tree.write(relative, text));
  }

  /// Imports `relative` below the tree; null after errors, which land in
  /// `messages`.
  mlir::OwningOpRef<mlir::ModuleOp> importFile(llvm::StringRef relative,
                                               bool prune = true) {
    sourceMgr = std::make_unique<llvm::SourceMgr>();
    catchMessages();
    auto buffer = llvm::MemoryBuffer::getFile(tree.at(relative));
    EXPECT_TRUE(buffer);
    if (!buffer)
      return nullptr;
    sourceMgr->AddNewSourceBuffer(std::move(*buffer), {});
    mlir::TimingScope timing;
    return importZarnFile(processContext, *sourceMgr, config(), timing,
                          &included, prune);
  }

  ParserConfig config() {
    ParserConfig result;
    result.context = &context;
    result.options = &options;
    result.enableBuiltins = false;
    return result;
  }

  void catchMessages() {
    sourceMgr->setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          static_cast<std::vector<std::string> *>(out)->push_back(
              diag.getMessage().str());
        },
        &messages);
  }

  Q::Testing::ScopedTempDir tree{"entry-point"};
  Q::BROX::CompilationOptions options = Testing::makeOptions(
      0, Q::BROX::CompilationOptions::DebugInfoLevel::None, tree.at("root"));
  Q::RCRef<Q::Context> processContext = Q::RCRef<Q::Context>::create();
  std::unique_ptr<llvm::SourceMgr> sourceMgr;
  std::vector<std::string> messages;
  std::vector<std::string> included;
};

TEST_F(EntryPointTest, AFileBecomesOnePrunedModule) {
  write("root/lib/__init__.zarn", "def init_fn():\n    pass\n");
  write("root/lib/part.zarn", "def part_fn():\n    pass\n");
  write("main.zarn", "import lib.part\n\ndef run():\n    pass\n");
  mlir::OwningOpRef<mlir::ModuleOp> whole = importFile("main.zarn", false);
  ASSERT_TRUE(whole) << llvm::join(messages, "\n");
  // Unpruned: the import chain and the package read for it.
  EXPECT_THAT(symbolPaths(*whole),
              ElementsAre("main", "main::lib", "main::lib::part", "main::run()",
                          "lib", "lib::__init__", "lib::part"));
  EXPECT_THAT(included, ElementsAre(tree.at("root/lib/__init__.zarn")));
  // The initializer's function was recorded but read by nobody: unpruned,
  // it stays unparsed, without a symbol.
  std::vector<std::string> functions;
  whole->walk([&](FnOp fn) {
    functions.push_back((fn.getSourceName().value_or("") +
                         (fn.getSymNameAttr() ? "" : " unparsed"))
                            .str());
  });
  EXPECT_THAT(functions, ElementsAre("run", "init_fn unparsed"));

  mlir::OwningOpRef<mlir::ModuleOp> pruned = importFile("main.zarn");
  ASSERT_TRUE(pruned) << llvm::join(messages, "\n");
  EXPECT_THAT(symbolPaths(*pruned), ElementsAre("main", "main::run()"));
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*pruned)));
}

TEST_F(EntryPointTest, TwoImportsOfOneFileGiveTheSameBytecode) {
  write("root/m.zarn", "def f():\n    pass\n");
  write("main.zarn", "import m\nfrom m import f\ndef g():\n    pass\n");
  mlir::OwningOpRef<mlir::ModuleOp> first = importFile("main.zarn", false);
  mlir::OwningOpRef<mlir::ModuleOp> second = importFile("main.zarn", false);
  ASSERT_TRUE(first && second) << llvm::join(messages, "\n");
  EXPECT_EQ(toBytecode(*first), toBytecode(*second));
}

TEST_F(EntryPointTest, EveryTruncationOfAFileEndsCleanly) {
  write("root/a/__init__.zarn", "from . import b\n");
  write("root/a/b.zarn");
  write("root/m.zarn");
  constexpr llvm::StringLiteral text =
      "\"Doc.\"\nimport a.b, m as n\nfrom a import b as c, (d)\n"
      "@decorated(x=1)\ndef f(x: Int) -> Int:\n    import m\n    return x\n"
      "struct S:\n    var x: Int\n";
  for (size_t length = 0; length <= text.size(); ++length) {
    write("cut.zarn", text.take_front(length));
    messages.clear();
    mlir::OwningOpRef<mlir::ModuleOp> module = importFile("cut.zarn");
    // A module comes exactly when nothing was reported.
    EXPECT_EQ(bool(module), messages.empty()) << length;
    if (module)
      EXPECT_EQ(symbolPaths(*module).front(), "cut") << length;
  }
}

TEST_F(EntryPointTest, ErrorsGiveNoModule) {
  write("main.zarn", "import nowhere\n");
  EXPECT_FALSE(importFile("main.zarn"));
  EXPECT_THAT(messages, ElementsAre("unable to locate module 'nowhere'"));
}

TEST_F(EntryPointTest, ALexicalErrorAtTheStartIsReportedOnce) {
  write("main.zarn", "$\n");
  EXPECT_FALSE(importFile("main.zarn"));
  EXPECT_EQ(messages.size(), 1u) << llvm::join(messages, "\n");
}

TEST_F(EntryPointTest, AFileWithoutAStemIsNamedInput) {
  sourceMgr = std::make_unique<llvm::SourceMgr>();
  catchMessages();
  sourceMgr->AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("pass\n", ""), {});
  mlir::TimingScope timing;
  mlir::OwningOpRef<mlir::ModuleOp> module =
      importZarnFile(processContext, *sourceMgr, config(), timing);
  ASSERT_TRUE(module) << llvm::join(messages, "\n");
  EXPECT_THAT(symbolPaths(*module), ElementsAre("<input>"));
}

// Every import, failed or not, leaves one parse-time sample named after its
// file in the process's telemetry; a path refused before parsing leaves none.
TEST_F(EntryPointTest, EachImportRecordsItsParseTime) {
  Q::Config config;
  config.setValue("telemetry.enabled", "true");
  config.setValue("telemetry.level", "2");
  std::string metrics = tree.at("metrics.txt");
  config.setValue("telemetry.exporters.metrics.file_path", metrics);
  auto &telemetry =
      processContext->emplace<Q::Telemetry::TelemetryContext>(config, "", "");

  write("good.zarn", "def f():\n    pass\n");
  write("bad.zarn", "import nowhere\n");
  write("plain/a.zarn");
  EXPECT_TRUE(importFile("good.zarn"));
  EXPECT_FALSE(importFile("bad.zarn"));
  mlir::TimingScope timing;
  EXPECT_FALSE(importZarnPackage(processContext, tree.at("plain"), "plain",
                                 *sourceMgr, this->config(), timing)
                   .first);
  telemetry.flush(std::chrono::seconds(5));

  auto text = llvm::MemoryBuffer::getFile(metrics);
  ASSERT_TRUE(text) << "no metrics were written";
  llvm::SmallVector<llvm::StringRef> lines;
  llvm::StringRef((*text)->getBuffer()).split(lines, '\n', -1, false);
  std::vector<std::string> files;
  for (llvm::StringRef line : lines) {
    if (!line.contains("metric name=\"zarn.parser.compile.time\""))
      continue;
    EXPECT_THAT(line.str(), HasSubstr(" unit=\"ms\" "));
    EXPECT_THAT(line.str(), HasSubstr(" count=1 "));
    for (llvm::StringRef name : {"good.zarn", "bad.zarn", "plain"})
      if (line.contains("attributes={filename=\"" + tree.at(name) + "\"}"))
        files.push_back(name.str());
  }
  EXPECT_THAT(files, ::testing::UnorderedElementsAre("good.zarn", "bad.zarn"))
      << (*text)->getBuffer().str();
}

TEST_F(EntryPointTest, APackageKeepsEverythingItDeclares) {
  write("pkg/__init__.zarn", "\"the package\"\n");
  write("pkg/a.zarn", "def a():\n    pass\n");
  write("pkg/sub/__init__.zarn", "import pkg.a\n");
  sourceMgr = std::make_unique<llvm::SourceMgr>();
  catchMessages();
  options.searchPaths = tree.path().str();
  mlir::TimingScope timing;
  auto [module, package] =
      importZarnPackage(processContext, tree.at("pkg"), "pkg", *sourceMgr,
                        config(), timing, &included);
  ASSERT_TRUE(module) << llvm::join(messages, "\n");
  ASSERT_TRUE(package);
  EXPECT_TRUE(package.getDocStringAttr());
  EXPECT_THAT(symbolPaths(*module),
              ElementsAre("pkg", "pkg::__init__", "pkg::a", "pkg::a::a()",
                          "pkg::sub", "pkg::sub::__init__",
                          "pkg::sub::__init__::pkg",
                          "pkg::sub::__init__::pkg::a"));
}

TEST_F(EntryPointTest, APathThatIsNoPackageIsRefused) {
  write("plain/a.zarn");
  sourceMgr = std::make_unique<llvm::SourceMgr>();
  catchMessages();
  mlir::TimingScope timing;
  auto [module, package] = importZarnPackage(
      processContext, tree.at("plain"), "plain", *sourceMgr, config(), timing);
  EXPECT_FALSE(module);
  EXPECT_FALSE(package);
  EXPECT_THAT(messages, ElementsAre("provided path '" + tree.at("plain") +
                                    "' does not correspond to a package"));
}

} // namespace
