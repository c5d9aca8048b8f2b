//===- PackageBuilderTest.cpp - The module a precompiled package holds ----===//

#include "BROX/ZarnDriver/Precompile.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOpInterfaces.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Support/Context.h"

#include "TestUtils/MLIRDiagnostics.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Support/Timing.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <xxhash.h>

#include <optional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
namespace DI = Q::DebugInfo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

/// The top-level operations of `module` as "<op name> @<symbol>".
std::vector<std::string> topLevelOps(mlir::ModuleOp module) {
  std::vector<std::string> names;
  for (mlir::Operation &op : *module.getBody()) {
    std::string text = op.getName().getStringRef().str();
    // Operations that are not symbols are listed by their name alone.
    if (auto symbol = llvm::dyn_cast<mlir::SymbolOpInterface>(op))
      text += " @" + symbol.getName().str();
    names.push_back(text);
  }
  return names;
}

/// Every operation below `root`, preorder, as its name, indented two
/// spaces per level of nesting.
std::vector<std::string> outline(mlir::Operation *root) {
  std::vector<std::string> lines;
  // A lambda cannot refer to itself by name, so it receives itself as the first argument and
  // passes that on to each nested call.
  auto visit = [&](auto &self, mlir::Operation *op, unsigned depth) -> void {
    std::string text(depth * 2, ' ');
    text += op->getName().getStringRef();
    // The symbol name is read as an attribute, so an operation without one, such as
    // lit.unresolved_import, gives just its operation name.
    if (auto name = op->getAttrOfType<mlir::StringAttr>(
            mlir::SymbolTable::getSymbolAttrName()))
      text += " @" + name.str();
    lines.push_back(text);
    for (mlir::Region &region : op->getRegions())
      for (mlir::Operation &nested : region.getOps())
        self(self, &nested, depth + 1);
  };
  visit(visit, root, 0);
  return lines;
}

std::vector<std::string> dependenciesOf(PackageOp package) {
  std::vector<std::string> names;
  // A missing attribute and an empty list both come back as an empty vector, so tests cannot tell
  // these two apart through this helper.
  if (LinkDependencyArrayAttr deps = package.getDependenciesAttr())
    for (mlir::FlatSymbolRefAttr dep : deps.getValue())
      names.push_back(dep.getValue().str());
  return names;
}

/// A parse result of the structure the front end gives a package: the
/// package first, what it loaded beside it, closure traits and thunks at
/// the top level. Only the shape matters here.
constexpr llvm::StringLiteral kParsed = R"mlir(
module {
  lit.package @pkg attributes {docString = #lit.doc.string<"The package.", loc("/src/pkg/__init__.zarn":1:1)>} {
    lit.import @direct path <0, ["other"]> {
    }
    lit.unresolved_import <0, ["other"]> -> @name as @name
    lit.file_module @m attributes {docString = #lit.doc.string<"Without a place.">} {
      lit.import @kept path <0, ["other"]> {
      }
      lit.unresolved_import <0, ["other"]> -> @alsoKept as @alsoKept
      lit.struct.decl @S attributes {docString = #lit.doc.string<"A struct.", loc("/src/pkg/m.zarn":3:5)>} {
        lit.fn @method() attributes {sourceName = "method"} {
          lit.return
          lit.end_fn
        }
      }
      lit.fn @f() attributes {docString = #lit.doc.string<"A function.", loc("/src/pkg/m.zarn":9:5)>, sourceName = "f"} {
        lit.return
        lit.end_fn
      }
    }
    lit.package @sub {
      lit.import @inSub path <0, ["other"]> {
      }
      lit.file_module @__init__ {
      }
    }
  }
  lit.package @other {
  }
  lit.package @lib {
  }
  lit.trait.decl @First attributes {closureSignature = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>} {
  }
  lit.trait.decl @Plain {
  }
  lit.trait.decl @Second attributes {closureSignature = !brox.generator<<>!lit.fn<(i1) -> ()> metadata #brox.pog_list<[]>>} {
  }
  lit.fn @thunk_a() attributes {sourceName = "thunk_a", thunkKey = 1 : i64} {
    lit.return
    lit.end_fn
  }
  lit.fn @thunk_b() attributes {sourceName = "thunk_b", thunkKey = 2 : i64} {
    lit.return
    lit.end_fn
  }
}
)mlir";

// Supplies what buildPackage needs: a context with the dialects, options, a device and a temporary
// tree. A test gets its input either from parse, with MLIR text that has just the needed shape, or
// from importPackage, with Zarn sources written to the tree. It then hands the module and its
// package to buildPackageModule or buildPackage. Modules are locals of the tests, so they are gone
// before the context that owns their types and attributes.
class PackageBuilderTest : public ::testing::Test {
protected:
  PackageBuilderTest() {
    mlir::DialectRegistry registry;
    Q::registerAllBROXDialects(registry);
    context.appendDialectRegistry(registry);
    // Appending the registry does not load anything. An attribute may be created directly only
    // when its dialect is loaded, and the rename table does so with DebugInfo and LIT attributes.
    context.loadAllAvailableDialects();
  }

  /// `text` parsed without verification, with its first package.
  std::pair<mlir::OwningOpRef<mlir::ModuleOp>, PackageOp>
  parse(llvm::StringRef text) {
    // The test texts give a shape and not complete programs, so verification is switched off for
    // them.
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(text, config);
    EXPECT_TRUE(module);
    // EXPECT_TRUE records the failure but does not leave the function, so a failed parse must
    // return here before the module is used. Callers see a null package and stop at their own
    // ASSERT_TRUE.
    if (!module)
      return {nullptr, PackageOp()};
    auto packages = module->getBody()->getOps<PackageOp>();
    // The package to build must be the first in the text; later ones play the part of packages
    // loaded beside it.
    PackageOp package = packages.empty() ? PackageOp() : *packages.begin();
    // Moving the owning reference does not move the operations, so the package handle stays valid
    // for as long as the caller keeps the module.
    return {std::move(module), package};
  }

  /// The source package `dir` below the tree parsed with the test std, as
  /// `precompile` parses it; diagnostics land in `messages`.
  std::pair<mlir::OwningOpRef<mlir::ModuleOp>, PackageOp>
  importPackage(llvm::StringRef dir) {
    // The paths are separated by commas: the test std's inputs first, then "root" in the temporary
    // tree. A package that a test wants to be found by import has to be written below "root". The
    // setting stays in options, so a later argsFor passes it on.
    options.searchPaths =
        (llvm::Twine(KELVO_ZARN_TEST_INPUTS) + "," + tree.at("root")).str();
    ParserConfig config;
    config.context = &context;
    config.options = &options;
    sourceMgr = std::make_unique<llvm::SourceMgr>();
    // The source manager takes a plain function pointer, so the lambda may not capture; the vector
    // travels through the untyped pointer instead.
    sourceMgr->setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          static_cast<std::vector<std::string> *>(out)->push_back(
              diag.getMessage().str());
        },
        &messages);
    // A timing scope made without a timer records nothing.
    mlir::TimingScope timing;
    auto [module, package] = importZarnPackage(processContext, tree.at(dir),
                                               llvm::sys::path::filename(dir),
                                               *sourceMgr, config, timing);
    EXPECT_TRUE(module) << llvm::join(messages, "\n");
    return {std::move(module), package};
  }

  // The two names differ in tests that rename: argsFor("pkg", "lib") pairs the directory "pkg"
  // with the package name "lib" and the output "lib.zarnc". The directory need not exist when the
  // module was parsed from text. Changes to options, such as bitcode paths, belong before this
  // call.
  PrecompileArgs argsFor(llvm::StringRef directoryName,
                         llvm::StringRef packageName) {
    return PrecompileArgs{packageName.str(), directoryName.str(),
                          tree.at(directoryName), packageName.str() + ".zarnc",
                          options};
  }

  template <typename Fn> std::vector<std::string> diagnosticsOf(Fn run) {
    return Testing::diagnosticsOf(context, run);
  }

  static Korvo::CPUDevice &device() {
    // The device is created on first use and shared by the tests of the process, so its one thread
    // is not started anew for each fixture.
    static Korvo::CPUDeviceRef shared = [] {
      Korvo::CPUDeviceOptions deviceOptions;
      deviceOptions.numThreads = 1;
      deviceOptions.threadBusyWaitTime = 0;
      return Korvo::getOrCreateCPUDevice(Korvo::CPUDeviceSource::Test,
                                         deviceOptions, true);
    }();
    return *shared.getPointer();
  }

  mlir::MLIRContext context;
  Q::Testing::ScopedTempDir tree{"package-builder"};
  // The arguments are positional. The target is spelled out as x86-64 Linux and not taken from the
  // host, and debug info is full. Search paths and bitcode libraries are filled in later by the
  // tests that need them.
  CompilationOptions options = CompilationOptions(
      0, CompilationOptions::DebugInfoLevel::Full, std::nullopt,
      Q::Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20,
      false, CompilationOptions::ErrorVerboseLevel::SimpleParams, 4294967295u,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
  Q::RCRef<Q::Context> processContext = Q::RCRef<Q::Context>::create();
  std::unique_ptr<llvm::SourceMgr> sourceMgr;
  std::vector<std::string> messages;
};

TEST_F(PackageBuilderTest, ThePackageComesFirstThenTraitsAndThunksReversed) {
  auto [parsed, package] = parse(kParsed);
  ASSERT_TRUE(package);
  // This calls the step that assembles the module directly, without the renaming, the dependencies
  // and the checks that buildPackage adds.
  auto [module, copy] = buildPackageModule(*parsed, package);
  ASSERT_TRUE(module);
  ASSERT_TRUE(copy);
  // The returned package must be the one inside the new module, not a handle to the parsed
  // original.
  EXPECT_EQ(copy->getParentOp(), module->getOperation());
  EXPECT_EQ(module->getLoc(), package.getLoc());
  // A trait without a closure signature and the other packages stay out.
  EXPECT_THAT(topLevelOps(*module),
              ElementsAre("lit.package @pkg", "lit.trait.decl @Second",
                          "lit.trait.decl @First", "lit.fn @thunk_b",
                          "lit.fn @thunk_a"));
  // Imports directly in a package, nested ones included, are left out; a
  // file module keeps its own. Bodies keep their order.
  EXPECT_THAT(outline(copy),
              ElementsAre("lit.package @pkg", "  lit.file_module @m",
                          "    lit.import @kept", "    lit.unresolved_import",
                          "    lit.struct.decl @S", "      lit.fn @method",
                          "        lit.return", "        lit.end_fn",
                          "    lit.fn @f", "      lit.return",
                          "      lit.end_fn", "  lit.package @sub",
                          "    lit.file_module @__init__"));
  // The parse result is left as it was.
  EXPECT_EQ(topLevelOps(*parsed).size(), 8u);
  // The original still has 16 operations against 13 in the copy. The difference is @direct, the
  // unresolved import of @name, and @inSub in the nested package.
  EXPECT_EQ(outline(package).size(), 16u);
}

TEST_F(PackageBuilderTest, DocStringsLoseTheirLocationsOnly) {
  auto [parsed, package] = parse(kParsed);
  ASSERT_TRUE(package);
  auto [module, copy] = buildPackageModule(*parsed, package);
  ASSERT_TRUE(copy);
  std::vector<std::string> docs;
  copy->walk([&](ASTDeclInterface decl) {
    if (DocStringAttr doc = decl.getDocStringAttr()) {
      // Both kinds of doc string pass through here: the one on @m never had a location, and the
      // other three had theirs removed. Collecting the texts as well shows that the strings
      // themselves survive.
      EXPECT_FALSE(doc.getLocation()) << doc.getString().str();
      docs.push_back(doc.getString().str());
    }
  });
  // Post-order: nested declarations first.
  EXPECT_THAT(docs, ElementsAre("A struct.", "A function.", "Without a place.",
                                "The package."));
  // The original keeps its locations.
  EXPECT_TRUE(package.getDocStringAttr().getLocation());
}

TEST_F(PackageBuilderTest, ATopLevelFunctionMustBeAThunk) {
  auto [parsed, package] = parse(R"mlir(
module {
  lit.package @pkg {
  }
  lit.fn @plain() attributes {sourceName = "plain"} {
    lit.end_fn
  }
}
)mlir");
  ASSERT_TRUE(package);
  // The death test runs the call in a child process, so its abort does not end the test run.
  // @plain has no thunkKey attribute, unlike the two functions in kParsed.
  EXPECT_DEATH(buildPackageModule(*parsed, package),
               "top-level function must be a thunk");
}

TEST_F(PackageBuilderTest, OtherPackagesBecomeDependenciesButTheOwnName) {
  // The package's own name and its requested name never link with it.
  struct Case {
    const char *packageName;
    std::vector<std::string> dependencies;
  };
  // The parsed module holds pkg, other and lib. Asking for the name "lib" drops both pkg, the
  // package itself, and lib, which leaves other. The remaining names keep their order in the
  // module.
  for (const Case &test : {Case{"pkg", {"other", "lib"}},
                           Case{"lib", {"other"}}, Case{"other", {"lib"}}}) {
    // The input is parsed again for each case because buildPackage also stores the dependencies on
    // the parsed package, as the last check in this loop shows.
    auto [parsed, package] = parse(kParsed);
    ASSERT_TRUE(package);
    ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> built = buildPackage(
        argsFor("pkg", test.packageName), *parsed, package, device());
    ASSERT_TRUE(built) << built.getError();
    // The first star opens the ErrorOr, the arrow goes through the owning reference to the module,
    // and the outer star takes the first package found.
    auto copy = *(*built)->getBody()->getOps<PackageOp>().begin();
    EXPECT_EQ(dependenciesOf(copy), test.dependencies) << test.packageName;
    EXPECT_EQ(dependenciesOf(package), test.dependencies) << test.packageName;
  }

  // Alone, a package keeps what it had.
  auto [parsed, package] = parse(R"mlir(
module {
  lit.package @pkg attributes {dependencies = #brox<link.dependencies[@kept]>} {
  }
}
)mlir");
  ASSERT_TRUE(package);
  ASSERT_TRUE(buildPackage(argsFor("pkg", "pkg"), *parsed, package, device()));
  // With no other package in the module, the existing attribute must not be replaced by an empty
  // list.
  EXPECT_THAT(dependenciesOf(package), ElementsAre("kept"));
}

/// The attributes a rename must and must not touch, and what each becomes
/// when "pkg" is renamed "lib".
struct RenameCase {
  const char *what;
  // Functions and not finished attributes, because an attribute belongs to one context. The table
  // is static and outlives the context of each fixture, so every test builds its own attributes
  // from it.
  std::function<mlir::Attribute(mlir::MLIRContext *)> before;
  std::function<mlir::Attribute(mlir::MLIRContext *)> after;
};

mlir::SymbolRefAttr ref(mlir::MLIRContext *context,
                        llvm::ArrayRef<llvm::StringRef> names) {
  // The first name becomes the root and the rest are nested below it: {"pkg", "m", "f"} gives
  // @pkg::@m::@f. The list must hold at least one name.
  llvm::SmallVector<mlir::FlatSymbolRefAttr> nested;
  for (llvm::StringRef name : names.drop_front())
    nested.push_back(mlir::FlatSymbolRefAttr::get(context, name));
  return mlir::SymbolRefAttr::get(context, names.front(), nested);
}

DI::SourceNameAttr sourceName(mlir::MLIRContext *context, llvm::StringRef name,
                              DI::SourceNameKind kind,
                              DI::SourceNameAttr parent = {},
                              llvm::ArrayRef<llvm::StringRef> values = {}) {
  // Fields that no case needs are left empty, so two results differ just in name, kind, parent and
  // values.
  llvm::SmallVector<mlir::StringAttr> valueAttrs;
  for (llvm::StringRef value : values)
    valueAttrs.push_back(mlir::StringAttr::get(context, value));
  return DI::SourceNameAttr::get(mlir::StringAttr::get(context, name), {}, {},
                                 valueAttrs, parent, kind, {});
}

const std::vector<RenameCase> &renameCases() {
  using Ctx = mlir::MLIRContext *;
  static const std::vector<RenameCase> cases = {
      {"a reference rooted at the package",
       [](Ctx c) { return ref(c, {"pkg", "m", "f"}); },
       [](Ctx c) { return ref(c, {"lib", "m", "f"}); }},
      {"the package itself", [](Ctx c) { return ref(c, {"pkg"}); },
       [](Ctx c) { return ref(c, {"lib"}); }},
      {"a root that only begins with the name",
       [](Ctx c) { return ref(c, {"pkgx", "m"}); },
       [](Ctx c) { return ref(c, {"pkgx", "m"}); }},
      {"the name nested under another root",
       [](Ctx c) { return ref(c, {"other", "pkg"}); },
       [](Ctx c) { return ref(c, {"other", "pkg"}); }},
      {"a type naming a struct of the package",
       [](Ctx c) -> mlir::Attribute {
         // The reference sits inside a type here, and the type is wrapped so that it fits a table
         // of attributes. A rename that stops at attributes would miss it.
         return mlir::TypeAttr::get(
             mlir::parseType("!lit.struct<@pkg::@S>", c));
       },
       [](Ctx c) -> mlir::Attribute {
         return mlir::TypeAttr::get(
             mlir::parseType("!lit.struct<@lib::@S>", c));
       }},
      {"the package's source name",
       [](Ctx c) { return sourceName(c, "pkg", DI::SourceNameKind::pkg); },
       [](Ctx c) { return sourceName(c, "lib", DI::SourceNameKind::pkg); }},
      {"a parent of kind pkg inside another name",
       [](Ctx c) {
         // The name "f" itself has nothing to rename; the change lies in its parent, so the rename
         // must descend and rebuild the outer attribute.
         return sourceName(c, "f", DI::SourceNameKind::fn,
                           sourceName(c, "pkg", DI::SourceNameKind::pkg));
       },
       [](Ctx c) {
         return sourceName(c, "f", DI::SourceNameKind::fn,
                           sourceName(c, "lib", DI::SourceNameKind::pkg));
       }},
      {"a package of that name with a parent",
       [](Ctx c) {
         // A parent makes this a nested package that merely shares the name, so it stays as it is.
         // Only a parentless name of kind pkg stands for the package being renamed.
         return sourceName(c, "pkg", DI::SourceNameKind::pkg,
                           sourceName(c, "outer", DI::SourceNameKind::pkg));
       },
       [](Ctx c) {
         return sourceName(c, "pkg", DI::SourceNameKind::pkg,
                           sourceName(c, "outer", DI::SourceNameKind::pkg));
       }},
      {"a module named like the package",
       [](Ctx c) { return sourceName(c, "pkg", DI::SourceNameKind::module); },
       [](Ctx c) { return sourceName(c, "pkg", DI::SourceNameKind::module); }},
      {"the prefix, except right after \"::\"",
       [](Ctx c) {
         // The prefix occurs three times. The ones at the start and after "[" begin a path and
         // change; the one after "::" is a component within a path and stays.
         return sourceName(c, "@pkg::m::S[@pkg::m::@pkg::T]",
                           DI::SourceNameKind::unknown);
       },
       [](Ctx c) {
         return sourceName(c, "@lib::m::S[@lib::m::@pkg::T]",
                           DI::SourceNameKind::unknown);
       }},
      {"parameter values",
       [](Ctx c) {
         // The first value begins with the prefix and changes, the second does not contain it, and
         // in the third it follows "::" and so is kept.
         return sourceName(c, "S", DI::SourceNameKind::struct_, {},
                           {"@pkg::m::T", "1", "x::@pkg::y"});
       },
       [](Ctx c) {
         return sourceName(c, "S", DI::SourceNameKind::struct_, {},
                           {"@lib::m::T", "1", "x::@pkg::y"});
       }},
      {"an absolute import path",
       [](Ctx c) { return ImportPathAttr::get(c, 0, {"pkg", "m"}); },
       [](Ctx c) { return ImportPathAttr::get(c, 0, {"lib", "m"}); }},
      {"a relative import path",
       [](Ctx c) { return ImportPathAttr::get(c, 1, {"pkg", "m"}); },
       [](Ctx c) { return ImportPathAttr::get(c, 1, {"pkg", "m"}); }},
      {"the name later in an absolute path",
       [](Ctx c) { return ImportPathAttr::get(c, 0, {"other", "pkg"}); },
       [](Ctx c) { return ImportPathAttr::get(c, 0, {"other", "pkg"}); }},
  };
  return cases;
}

constexpr llvm::StringLiteral kRenamed = R"mlir(
module {
  lit.package @pkg {
    lit.file_module @m {
      lit.import @kept path <0, ["pkg", "m"]> {
      }
    }
  }
}
)mlir";

TEST_F(PackageBuilderTest, RenamingFollowsTheTable) {
  auto [parsed, package] = parse(kRenamed);
  ASSERT_TRUE(package);
  auto fileModule = *package.getBody()->getOps<FileModuleOp>().begin();
  llvm::SmallVector<mlir::Attribute> before;
  for (const RenameCase &test : renameCases())
    before.push_back(test.before(&context));
  // The whole table goes into one extra attribute on the file module, so a single build exercises
  // every case, and results are matched to cases by position.
  fileModule->setAttr("test.renamed", mlir::ArrayAttr::get(&context, before));

  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> built =
      buildPackage(argsFor("pkg", "lib"), *parsed, package, device());
  ASSERT_TRUE(built) << built.getError();
  auto copy = *(*built)->getBody()->getOps<PackageOp>().begin();
  EXPECT_EQ(copy.getSymName(), "lib");
  auto copiedModule = *copy.getBody()->getOps<FileModuleOp>().begin();
  auto after = copiedModule->getAttrOfType<mlir::ArrayAttr>("test.renamed");
  ASSERT_TRUE(after);
  // The sizes must agree before the loop, which indexes the result by the position in the table.
  ASSERT_EQ(after.size(), renameCases().size());
  // MLIR keeps one instance of equal attributes per context, so the expected value has to be built
  // in the context of this fixture for the comparison to hold.
  for (auto [index, test] : llvm::enumerate(renameCases()))
    EXPECT_EQ(after[index], test.after(&context)) << test.what;
  // Properties take part: the import's path is one.
  auto import = *copiedModule.getBody()->getOps<ImportOp>().begin();
  EXPECT_EQ(import.getModulePath(),
            ImportPathAttr::get(&context, 0, {"lib", "m"}));
  // The parse result keeps the old names.
  EXPECT_EQ(package.getSymName(), "pkg");
  // The copy is what gets rewritten: the original module must still carry the very list that was
  // set before the build.
  EXPECT_EQ(fileModule->getAttr("test.renamed"),
            mlir::ArrayAttr::get(&context, before));
}

TEST_F(PackageBuilderTest, TheSameNameRewritesNothing) {
  auto [parsed, package] = parse(kRenamed);
  ASSERT_TRUE(package);
  auto fileModule = *package.getBody()->getOps<FileModuleOp>().begin();
  llvm::SmallVector<mlir::Attribute> before;
  for (const RenameCase &test : renameCases())
    before.push_back(test.before(&context));
  auto list = mlir::ArrayAttr::get(&context, before);
  fileModule->setAttr("test.renamed", list);

  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> built =
      buildPackage(argsFor("pkg", "pkg"), *parsed, package, device());
  ASSERT_TRUE(built) << built.getError();
  auto copy = *(*built)->getBody()->getOps<PackageOp>().begin();
  EXPECT_EQ(copy.getSymName(), "pkg");
  auto copiedModule = *copy.getBody()->getOps<FileModuleOp>().begin();
  // Attributes are immutable and unique in their context, so a change to a single element would
  // give a different list. One comparison therefore covers the whole table.
  EXPECT_EQ(copiedModule->getAttr("test.renamed"), list);
}

TEST_F(PackageBuilderTest, BitcodeLibrariesBecomeResourcesInOrder) {
  // Built with an explicit length and followed by forty filler bytes, so the resource has to carry
  // binary content unchanged.
  std::string first = tree.write("libs/first.bc", std::string("BC\xC0\xDE", 4) +
                                                      std::string(40, '\1'));
  // Plain text serves as a library too: the build succeeds with it, so this step takes the files
  // as bytes and does not parse them.
  std::string second = tree.write("libs/second.bc", "another library");
  // The list runs against both the order of creation and the order of the names, so the result can
  // only match if the order of the option is kept.
  options.bitcodeLibPaths = {second, first};
  auto [parsed, package] = parse(kRenamed);
  ASSERT_TRUE(package);
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> built =
      buildPackage(argsFor("pkg", "pkg"), *parsed, package, device());
  ASSERT_TRUE(built) << built.getError();
  auto copy = *(*built)->getBody()->getOps<PackageOp>().begin();
  DenseResourceElementsArrayAttr libs = copy.getExternLLVMBitcodeModulesAttr();
  ASSERT_TRUE(libs);
  ASSERT_EQ(libs.getValue().size(), 2u);
  std::vector<std::string> order = {second, first};
  for (auto [resource, path] : llvm::zip(libs.getValue(), order)) {
    auto contents = llvm::MemoryBuffer::getFile(path);
    ASSERT_TRUE(contents);
    llvm::StringRef bytes = (*contents)->getBuffer();
    char expected[64];
    // The key depends on the content and not on the path: a fixed prefix and the 64-bit hash as 16
    // hex digits, padded with zeros. The 29 characters and their terminator fit well within the 64
    // bytes.
    snprintf(expected, sizeof(expected), "llvm_bitcode_%016llx",
             static_cast<unsigned long long>(
                 XXH3_64bits(bytes.data(), bytes.size())));
    EXPECT_EQ(resource.getRawHandle().getKey(), expected);
    mlir::AsmResourceBlob *blob = resource.getRawHandle().getBlob();
    ASSERT_TRUE(blob);
    // The sizes are compared along with the bytes, since the blob is viewed with its own length.
    EXPECT_EQ(llvm::StringRef(blob->getData().data(), blob->getData().size()),
              bytes);
  }
  // The parse result carries none.
  EXPECT_FALSE(package.getExternLLVMBitcodeModulesAttr());
}

TEST_F(PackageBuilderTest, AnUnreadableBitcodeLibraryFails) {
  std::string missing = tree.at("libs/missing.bc");
  // The first library can be read and the second cannot, so one bad path fails the build even
  // after a good one. The path is formed with at, which does not create the file.
  options.bitcodeLibPaths = {tree.write("libs/good.bc", "bytes"), missing};
  auto [parsed, package] = parse(kRenamed);
  ASSERT_TRUE(package);
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> built =
      buildPackage(argsFor("pkg", "pkg"), *parsed, package, device());
  ASSERT_FALSE(built);
  EXPECT_EQ(std::string(built.getError()),
            "failed to load bitcode library: " + missing);
}

TEST_F(PackageBuilderTest, APackageParsedWithTheStd) {
  // The package dep lies below "root", where importPackage points the search path, while mypkg
  // lies beside it and is parsed by its directory.
  ASSERT_NO_FATAL_FAILURE(tree.write(
      "root/dep/__init__.zarn", "def helper(x: Int) -> Int:\n    return x\n"));
  ASSERT_NO_FATAL_FAILURE(tree.write("mypkg/__init__.zarn",
                                     "\"\"\"The package.\"\"\"\nimport dep\n"));
  // Module a brings together what the build must handle: an import from another package, an
  // absolute import through its own package name, a function type that needs a closure trait, and
  // doc strings at several levels.
  ASSERT_NO_FATAL_FAILURE(tree.write(
      "mypkg/a.zarn", "\"\"\"Module a.\"\"\"\nfrom dep import helper\n"
                      "from mypkg.b import T\n\n"
                      "comptime F = def(x: Int) -> Int\n\n"
                      "struct S:\n    \"\"\"A struct.\"\"\"\n    var x: Int\n\n"
                      "def use(x: Int) -> Int:\n    \"\"\"Uses.\"\"\"\n    "
                      "return helper(x)\n"));
  ASSERT_NO_FATAL_FAILURE(
      tree.write("mypkg/b.zarn", "struct T:\n    var y: Int\n"));
  auto [parsed, package] = importPackage("mypkg");
  ASSERT_TRUE(package);
  // Without a location at this point, the later check that none is left would prove nothing.
  ASSERT_TRUE(package.getDocStringAttr().getLocation());

  // The result is produced inside the lambda whose diagnostics are collected, so the optional
  // holds a place for it outside.
  std::optional<ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>> built;
  std::vector<std::string> seen = diagnosticsOf([&] {
    built.emplace(
        buildPackage(argsFor("mypkg", "renamed"), *parsed, package, device()));
  });
  ASSERT_TRUE(*built) << built->getError();
  EXPECT_THAT(seen, ::testing::IsEmpty());
  // The three stars open the optional, the ErrorOr and the owning reference in turn. The module
  // stays owned by built, which must therefore live until the end of the test.
  mlir::ModuleOp module = ***built;
  auto copy = *module.getBody()->getOps<PackageOp>().begin();
  EXPECT_EQ(copy.getSymName(), "renamed");
  // The std and the source package it imported are linked, not copied.
  EXPECT_THAT(dependenciesOf(copy), ElementsAre("std", "dep"));
  std::vector<std::string> top = topLevelOps(module);
  // Besides the package, the closure trait of its function type and the
  // conversion thunk that `Int`'s witness of `Stringable.__str__` calls,
  // made while `Int` was resolved.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0], "lit.package @renamed");
  EXPECT_EQ(top[1], "lit.trait.decl @def(x: Int) -> Int");
  EXPECT_THAT(top[2], ::testing::StartsWith(
                          "lit.fn @def(self: ::Int) thin -> ::String|"));
  // No mention of the old name is left: no reference rooted at it, no
  // debug name prefixed with it, no doc string with a location.
  std::string text;
  llvm::raw_string_ostream os(text);
  // Debug info is switched on so that locations are printed as well and the searches below cover
  // the names in them.
  module.print(os, mlir::OpPrintingFlags().enableDebugInfo());
  // The "@" keeps the search to symbol names: the directory of the sources is still called mypkg
  // and may appear in file paths.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("@mypkg")));
  // These two searches show that the references were renamed and not simply dropped, which the
  // search for the old name alone could not tell.
  EXPECT_THAT(text, HasSubstr("@renamed::@a::@S"));
  EXPECT_THAT(text, HasSubstr("<0, [\"renamed\", \"b\"]>"));
  module.walk([](ASTDeclInterface decl) {
    if (DocStringAttr doc = decl.getDocStringAttr())
      EXPECT_FALSE(doc.getLocation()) << doc.getString().str();
  });
  // The helper for MLIR text skips verification, so this is where a complete built module is held
  // against the dialects' own rules.
  EXPECT_TRUE(mlir::succeeded(mlir::verify(module)));
}

TEST_F(PackageBuilderTest, ACheckFailureDiscardsThePackage) {
  // The variable is declared but never given a value. Importing the package accepts this, and the
  // error arises later, in the checks that buildPackage runs.
  ASSERT_NO_FATAL_FAILURE(tree.write("bad/__init__.zarn",
                                     "def f() -> Int:\n    var x: Int\n"
                                     "    return x\n"));
  auto [parsed, package] = importPackage("bad");
  ASSERT_TRUE(package);
  std::optional<ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>> built;
  std::vector<std::string> seen = diagnosticsOf([&] {
    built.emplace(
        buildPackage(argsFor("bad", "bad"), *parsed, package, device()));
  });
  ASSERT_FALSE(*built);
  // The returned error is general; the actual cause goes to the context's diagnostics, so both
  // have to be checked.
  EXPECT_EQ(std::string(built->getError()),
            "errors occurred during compilation");
  EXPECT_THAT(seen, ElementsAre("error: use of uninitialized value 'x'"));
}

} // namespace

namespace {

TEST(PrecompileSubcommandTest, TheDeprecatedAliasWarnsAndRunsPrecompile) {
  SubcommandRegistry registry;
  registerPrecompileSubcommand(registry);
  // Help ends the run before any process context exists.
  const char *arguments[] = {"--help"};

  ::testing::internal::CaptureStderr();
  // The warning comes from looking up the alias, not from running it, so the capture of stderr
  // surrounds just this call.
  ErrorOr<SubcommandCallback> alias = registry.getCallback("package");
  std::string warning = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(alias) << alias.getError();
  EXPECT_EQ(warning,
            "warning: 'package' is deprecated; use 'precompile' instead\n");
  ::testing::internal::CaptureStdout();
  int aliasResult = (*alias)(State("zarn", "package", arguments));
  std::string aliasPage = ::testing::internal::GetCapturedStdout();

  ::testing::internal::CaptureStderr();
  ErrorOr<SubcommandCallback> direct = registry.getCallback("precompile");
  // The regular name must be looked up without any warning.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(direct) << direct.getError();
  ::testing::internal::CaptureStdout();
  int directResult = (*direct)(State("zarn", "precompile", arguments));
  std::string directPage = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(aliasResult, 0);
  EXPECT_EQ(directResult, 0);
  EXPECT_THAT(directPage,
              ::testing::StartsWith(
                  "NAME\n        zarn-precompile \u2014 Precompiles a Zarn "
                  "package.\n"));
  // The page is the same through either name, so it shows zarn-precompile even when the command
  // was started as "package".
  EXPECT_EQ(aliasPage, directPage);
}

} // namespace
