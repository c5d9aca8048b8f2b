//===- DeclFromBytecodeTest.cpp - Declarations read from packages ---------===//
//
// Two precompiled packages in one import root: `app` depends on `base` and
// names its declarations by symbol (Inputs/packages/resolution-*.mlir).
// Declarations are read lazily, as uses need them, and every symbol leads back
// to its declaration.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Modules/ModuleState.h"

#include "BROX/Support/PackageFile.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::HasSubstr;
using ModuleState = SharedState::ModuleState;
using Q::Testing::ScopedTempDir;

namespace {

/// The text of a package fixture, which is also a seed of the package fuzz
/// target.
std::string fixture(llvm::StringRef file) {
  llvm::SmallString<128> path(KELVO_PACKAGE_INPUTS);
  llvm::sys::path::append(path, file);
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFile(path);
  EXPECT_TRUE(buffer) << path.str().str();
  EXPECT_FALSE(buffer && (*buffer)->getBuffer().empty());
  return buffer ? (*buffer)->getBuffer().str() : std::string();
}

const std::string &baseText() {
  static const std::string text = fixture("resolution-base.mlir");
  return text;
}
const std::string &appText() {
  static const std::string text = fixture("resolution-app.mlir");
  return text;
}

class DeclFromBytecodeTest : public FrontEndTest {
protected:
  void SetUp() override {
    context.allowUnregisteredDialects();
    options = makeOptions(0, Q::BROX::CompilationOptions::DebugInfoLevel::None,
                          tree.path().str());
    start(&options);
    top->setResolvedness(DeclResolvedness::body);
  }

  /// Parses `text` unverified, lets `edit` change it, and writes it as the
  /// package file `file` of the import root.
  std::string
  writePackage(llvm::StringRef file, llvm::StringRef text,
               llvm::function_ref<void(mlir::Operation *)> edit = {}) {
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::Block block;
    EXPECT_TRUE(mlir::succeeded(mlir::parseSourceString(text, &block, config)));
    if (edit)
      edit(&block.front());
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    EXPECT_TRUE(
        mlir::succeeded(Q::BROX::writePrecompiledFile(&block.front(), os)));
    return tree.write(file, bytes);
  }

  /// The base package with mangled parameter names, which the text cannot
  /// spell.
  std::string writeBase() {
    return writePackage("base.zarnc", baseText(), [&](mlir::Operation *root) {
      root->walk([&](mlir::Operation *op) {
        if (auto structDecl = llvm::dyn_cast<StructDeclOp>(op)) {
          llvm::SmallVector<Q::BROX::ParamDeclAttr, 1> params;
          for (Q::BROX::ParamDeclAttr param : structDecl.getParams())
            params.push_back(Q::BROX::ParamDeclAttr::get(
                param.getName().str() + "`7", param.getType()));
          structDecl.setParams(params);
        }
        if (auto alias = llvm::dyn_cast<AliasDeclOp>(op))
          alias.setParamDeclAttr(Q::BROX::ParamDeclAttr::get(
              "Width`3", alias.getParamDecl().getType()));
      });
    });
  }

  mlir::SymbolRefAttr symbol(llvm::StringRef root,
                             llvm::ArrayRef<llvm::StringRef> nested) {
    llvm::SmallVector<mlir::FlatSymbolRefAttr, 4> refs;
    for (llvm::StringRef name : nested)
      refs.push_back(mlir::FlatSymbolRefAttr::get(&context, name));
    return mlir::SymbolRefAttr::get(&context, root, refs);
  }

  ModuleState &packageState(llvm::StringRef packageName) {
    ModuleState *found =
        state->getRootModuleState()->nestedModuleMap.lookup(name(packageName));
    EXPECT_TRUE(found) << packageName.str();
    return *found;
  }

  /// The one declaration listed under `member` in `scope`.
  ASTDecl *member(ASTDecl *scope, llvm::StringRef memberName) {
    llvm::ArrayRef<ASTDecl *> found = scope->lookupInCurrentScope(memberName);
    EXPECT_EQ(found.size(), 1u) << memberName.str();
    return found.empty() ? nullptr : found.front();
  }

  ASTDecl *moduleDecl(llvm::StringRef packageName, llvm::StringRef module) {
    return packageState(packageName).nestedModuleMap.lookup(name(module))->decl;
  }

  bool isLazy(llvm::StringRef packageName, ASTDecl *decl) {
    return packageState(packageName)
        .bytecodeReader->isMaterializable(decl->getOp());
  }

  Q::BROX::CompilationOptions options = makeOptions();
  ScopedTempDir tree{"decl-from-bytecode"};
};

TEST_F(DeclFromBytecodeTest, AFunctionSymbolImportsItsPackageLazily) {
  writeBase();
  writePackage("app.zarnc", appText());
  ASTDecl *use =
      state->resolveAndGetFuncDecl(symbol("app", {"main", "use"}), at(10));
  ASSERT_TRUE(use) << (messages.empty() ? "" : messages.front());
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(use->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(resolver->getDeclForFuncSymbol(use->getSymbolRef()), use);
  // The package and its module were read to find the function; the
  // function's body was not.
  EXPECT_TRUE(isLazy("app", use));
  ASTDecl *main = moduleDecl("app", "main");
  EXPECT_EQ(main->getResolvedness(), DeclResolvedness::body);
  EXPECT_FALSE(isLazy("app", main));
  EXPECT_TRUE(isLazy("app", member(main, "idle")));

  // The dependency was imported and read before the package, and the
  // signature's struct brought to its own signature, unread.
  ASTDecl *shapes = moduleDecl("base", "shapes");
  ASTDecl *point = member(shapes, "Point");
  EXPECT_EQ(point->getResolvedness(), DeclResolvedness::signature);
  EXPECT_TRUE(isLazy("base", point));
  EXPECT_TRUE(isLazy("base", member(shapes, "unused")));
  EXPECT_EQ(member(shapes, "unused")->getResolvedness(),
            DeclResolvedness::unparsed);

  // A second request is answered from the function-symbol map.
  EXPECT_EQ(state->resolveAndGetFuncDecl(use->getSymbolRef(), at(11)), use);
  EXPECT_THAT(
      state->getIncludedFiles(),
      ::testing::ElementsAre(tree.at("app.zarnc"), tree.at("base.zarnc")));
}

TEST_F(DeclFromBytecodeTest, ABodyResolvesWhatItsIRNames) {
  writeBase();
  writePackage("app.zarnc", appText());
  ASTDecl *use =
      state->resolveAndGetFuncDecl(symbol("app", {"main", "use"}), at(10));
  ASSERT_TRUE(use);
  int64_t lazyBefore =
      packageState("base").bytecodeReader->getNumOpsToMaterialize();
  ASSERT_TRUE(resolver->resolve(use, DeclResolvedness::body, at(12)));
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_FALSE(isLazy("app", use));

  ASTDecl *shapes = moduleDecl("base", "shapes");
  // A function used as a value is read to its body; a struct named by a
  // type and a module used as a value only to their signatures.
  ASTDecl *area = member(shapes, "area");
  EXPECT_EQ(area->getResolvedness(), DeclResolvedness::body);
  EXPECT_FALSE(isLazy("base", area));
  ASTDecl *box = member(shapes, "Box");
  EXPECT_EQ(box->getResolvedness(), DeclResolvedness::signature);
  EXPECT_TRUE(isLazy("base", box));
  EXPECT_EQ(shapes->getResolvedness(), DeclResolvedness::body);
  // Only the function named was read.
  EXPECT_EQ(packageState("base").bytecodeReader->getNumOpsToMaterialize(),
            lazyBefore - 1);
  EXPECT_TRUE(isLazy("base", member(shapes, "unused")));

  // What was never needed goes at the end of the run; what was read stays.
  ASSERT_TRUE(mlir::succeeded(state->finalizeImportedBytecodeModules()));
  EXPECT_EQ(member(shapes, "unused")->getOp(), nullptr);
  EXPECT_TRUE(llvm::isa_and_present<FnOp>(area->getOp()));
  EXPECT_EQ(packageState("base").bytecodeModule, nullptr);
}

TEST_F(DeclFromBytecodeTest, ScopeMembersAreRegisteredByKind) {
  writeBase();
  ASTDecl *point = state->resolveAndGetFuncDecl(
      symbol("base", {"shapes", "Point", "draw_impl"}), at(3));
  ASSERT_TRUE(point) << (messages.empty() ? "" : messages.front());
  ASTDecl *shapes = moduleDecl("base", "shapes");

  // Struct parameters are fully resolved declarations under their names;
  // a synthetic struct keeps them as stored.
  ASTDecl *box = member(shapes, "Box");
  ASSERT_TRUE(resolver->resolve(box, DeclResolvedness::body, at(3)));
  ASTDecl *boxParam = member(box, "T");
  ASSERT_TRUE(boxParam);
  EXPECT_EQ(boxParam->getResolvedness(), DeclResolvedness::body);
  EXPECT_TRUE(llvm::isa_and_present<Q::BROX::ParamDeclRefAttr>(
      boxParam->getCompiledValue()));
  EXPECT_TRUE(box->getTypeDeclSelf());
  ASTDecl *made = member(shapes, "Made");
  ASSERT_TRUE(resolver->resolve(made, DeclResolvedness::body, at(3)));
  EXPECT_TRUE(made->lookupInCurrentScope("U").empty());
  EXPECT_TRUE(member(made, "U`7"));

  // An alias under its demangled name, a trait with its Self type.
  EXPECT_TRUE(member(shapes, "Width")->getOpAs<AliasDeclOp>());
  ASTDecl *drawable = member(shapes, "Drawable");
  ASSERT_TRUE(resolver->resolve(drawable, DeclResolvedness::signature, at(3)));
  EXPECT_TRUE(drawable->getTypeDeclSelf());

  // An extension under "extension:" and the target's name, and under
  // "extension:" alone; its IR symbol leads to it.
  ASTDecl *extension = member(shapes, "extension:Point");
  ASSERT_TRUE(extension);
  EXPECT_EQ(member(shapes, "extension:"), extension);
  EXPECT_EQ(state->lookupAndResolveMangledDecl(name("PointExt"), at(4), *shapes,
                                               DeclResolvedness::signature),
            extension);
  EXPECT_TRUE(extension->getTypeDeclSelf());

  // A conformance starts at signature and needs only the signatures of
  // the functions it witnesses.
  ASTDecl *pointDecl = member(shapes, "Point");
  ASSERT_TRUE(resolver->resolve(pointDecl, DeclResolvedness::body, at(5)));
  ASTDecl *conformance = member(pointDecl, "base::shapes::Drawable");
  ASSERT_TRUE(conformance);
  EXPECT_EQ(conformance->getResolvedness(), DeclResolvedness::signature);
  ASSERT_TRUE(resolver->resolve(conformance, DeclResolvedness::body, at(5)));
  ASTDecl *impl = member(pointDecl, "draw");
  EXPECT_EQ(impl->getResolvedness(), DeclResolvedness::signature);
  EXPECT_TRUE(isLazy("base", impl));
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DeclFromBytecodeTest, AMissingDependencyFailsThePackage) {
  writePackage("app.zarnc", appText());
  EXPECT_FALSE(
      state->resolveAndGetFuncDecl(symbol("app", {"main", "use"}), at(20)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "unable to locate module 'base'");
  EXPECT_TRUE(packageState("app").decl->isErroneous());
}

TEST_F(DeclFromBytecodeTest, AWalkIsRememberedOnlyAfterItSucceeds) {
  mlir::Type late = StructType::get(symbol("late", {"m", "S"}), {},
                                    TypeSignatureType::get(&context));
  // Not there yet: the import reports, and nothing is remembered.
  EXPECT_TRUE(mlir::failed(state->resolveDeclReferencesIn(at(30), late)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "unable to locate module 'late'");

  writePackage("late.zarnc", R"mlir(
module {
  lit.package @late {
    lit.file_module @m {
      lit.struct.decl @S {
      }
    }
  }
}
)mlir");
  ASSERT_TRUE(mlir::succeeded(state->resolveDeclReferencesIn(at(31), late)));
  ASTDecl *structDecl = member(moduleDecl("late", "m"), "S");
  EXPECT_EQ(structDecl->getResolvedness(), DeclResolvedness::signature);

  // Once walked, the type needs no work: a declaration that could no
  // longer be resolved is not asked again. Its meta type is walked anew.
  structDecl->setErroneous();
  EXPECT_TRUE(mlir::succeeded(state->resolveDeclReferencesIn(at(32), late)));
  EXPECT_TRUE(mlir::failed(
      state->resolveDeclReferencesIn(at(32), MetaType::get(late))));
}

TEST_F(DeclFromBytecodeTest, RootsThatNameNoDirectoryEntryAreNotLocated) {
  // A package beside the import root, which "..", "", "x/.." or a name
  // with NUL must not reach.
  writePackage("pkg.zarnc", R"mlir(
module {
  lit.package @pkg {
    lit.file_module @m {
      lit.struct.decl @S {
      }
    }
  }
}
)mlir");
  for (std::string root : {std::string(".."), std::string("."), std::string(),
                           std::string("x/../pkg"), std::string("pkg\0", 4)}) {
    SCOPED_TRACE(root);
    messages.clear();
    mlir::Type type = StructType::get(symbol(root, {"m", "S"}), {},
                                      TypeSignatureType::get(&context));
    EXPECT_TRUE(mlir::failed(state->resolveDeclReferencesIn(at(60), type)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "unable to locate module '" + root + "'");
  }
  EXPECT_TRUE(state->getIncludedFiles().empty());
}

TEST_F(DeclFromBytecodeTest, AFlatSymbolIsLookedUpAtTheTopLevel) {
  ASTDecl *structDecl = addStruct("Top", top);
  structDecl->setResolvedness(DeclResolvedness::signature);
  mlir::Type type =
      StructType::get(mlir::FlatSymbolRefAttr::get(&context, "Top"), {},
                      TypeSignatureType::get(&context));
  EXPECT_TRUE(mlir::succeeded(state->resolveDeclReferencesIn(at(1), type)));
  mlir::Type missing =
      StructType::get(mlir::FlatSymbolRefAttr::get(&context, "Nowhere"), {},
                      TypeSignatureType::get(&context));
  EXPECT_TRUE(mlir::failed(state->resolveDeclReferencesIn(at(1), missing)));
  // A symbol absent from its table is not an error of its own.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DeclFromBytecodeTest, ReferencesBackToADeclarationEndTheirRecursion) {
  // Each package depends on the other, and each struct holds the other.
  writePackage("left.zarnc", R"mlir(
module {
  lit.package @left attributes {dependencies = #brox<link.dependencies[@right]>} {
    lit.file_module @m {
      lit.struct.decl @L {
        lit.struct.field other : !lit.struct<@right::@m::@R>
        lit.struct.field self : !lit.struct<@left::@m::@L>
      }
    }
  }
}
)mlir");
  writePackage("right.zarnc", R"mlir(
module {
  lit.package @right attributes {dependencies = #brox<link.dependencies[@left]>} {
    lit.file_module @m {
      lit.struct.decl @R {
        lit.struct.field other : !lit.struct<@left::@m::@L>
      }
    }
  }
}
)mlir");
  mlir::Type left = StructType::get(symbol("left", {"m", "L"}), {},
                                    TypeSignatureType::get(&context));
  ASSERT_TRUE(mlir::succeeded(state->resolveDeclReferencesIn(at(50), left)));
  ASTDecl *l = member(moduleDecl("left", "m"), "L");
  ASSERT_TRUE(resolver->resolve(l, DeclResolvedness::body, at(51)));
  resolver->resolveAllReferencedFrom(packageState("right").decl, false);
  ASTDecl *r = member(moduleDecl("right", "m"), "R");
  EXPECT_EQ(r->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(member(r, "other")->getResolvedness(), DeclResolvedness::body);
  EXPECT_TRUE(messages.empty()) << messages.front();
}

/// Packages that break what resolution relies on, each written by this
/// compiler and imported whole: the failure is an error naming the file.
struct BrokenPackage {
  const char *what;
  const char *ir;
  /// The reference resolved, from the package `pkg`.
  std::vector<const char *> reference;
  const char *message;
};

class BrokenPackageTest : public DeclFromBytecodeTest,
                          public ::testing::WithParamInterface<BrokenPackage> {
};

TEST_P(BrokenPackageTest, IsReportedNamingTheFile) {
  const BrokenPackage &broken = GetParam();
  // An empty name, which no text reads back, is spelled 'emptied' and
  // emptied before the package is written.
  std::string path =
      writePackage("pkg.zarnc", broken.ir, [](mlir::Operation *root) {
        mlir::AttrTypeReplacer replacer;
        replacer.addReplacement(
            [](mlir::StringAttr name) -> std::optional<mlir::Attribute> {
              if (name.getValue() != "emptied")
                return std::nullopt;
              return mlir::StringAttr::get(name.getContext(), "");
            });
        replacer.recursivelyReplaceElementsIn(root, /*replaceAttrs=*/true,
                                              /*replaceLocs=*/false,
                                              /*replaceTypes=*/true);
      });
  llvm::SmallVector<llvm::StringRef, 4> nested(broken.reference.begin(),
                                               broken.reference.end());
  EXPECT_FALSE(state->resolveAndGetFuncDecl(symbol("pkg", nested), at(40)));
  ASSERT_FALSE(messages.empty());
  std::string expected = broken.message;
  llvm::StringRef marker = "{path}";
  size_t at = expected.find(marker);
  if (at != std::string::npos)
    expected.replace(at, marker.size(), path);
  EXPECT_THAT(llvm::join(messages, "\n"), HasSubstr(expected));
  EXPECT_TRUE(mlir::succeeded(state->finalizeImportedBytecodeModules()));
}

const BrokenPackage kBrokenPackages[] = {
    {"ExtensionWithoutTarget",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   lit.extension.decl @E {\n   }\n  }\n }\n}",
     {"m", "E"},
     "invalid package file '{path}': extension doesn't have target"},
    {"ExtensionOfATrait",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   lit.trait.decl @T<Self: "
     "!lit.trait<@pkg::@m::@T>>(!lit.trait<@pkg::@m::@T>) {\n   }\n"
     "   lit.extension.decl @E attributes {targetStruct = @pkg::@m::@T} {\n"
     "   }\n  }\n }\n}",
     {"m", "E"},
     "invalid package file '{path}': extension target is not a struct"},
    {"ModuleInAStruct",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   lit.struct.decl @S {\n    lit.file_module @inner {\n    }\n   }\n"
     "  }\n }\n}",
     {"m", "S", "inner"},
     "invalid package file '{path}': FileModule or Package nested in "
     "non-package"},
    {"TraitWithoutSelf",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   lit.trait.decl @T {\n   }\n  }\n }\n}",
     {"m", "T"},
     "invalid package file '{path}': trait 'T' has a malformed signature"},
    {"SymbolWithoutDeclaration",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   lit.fn @f() {\n    lit.end_fn\n   }\n  }\n }\n}",
     {"m", "f"},
     "invalid package file '{path}': expected decl in symbol table to appear "
     "in lookup: f"},
    {"DependencyOutsideTheRoot",
     "module {\n lit.package @pkg attributes {dependencies = "
     "#brox<link.dependencies[@\"..\"]>} {\n }\n}",
     {"m"},
     "unable to locate module '..'"},
    {"EmptyDependencyName",
     "module {\n lit.package @pkg attributes {dependencies = "
     "#brox<link.dependencies[@emptied]>} {\n }\n}",
     {"m"},
     // The reader refuses the name, which no text would read back.
     "failed to materialize top-level module\nin package file '{path}'"},
    {"DependencyWithASlash",
     "module {\n lit.package @pkg attributes {dependencies = "
     "#brox<link.dependencies[@\"sub/pkg\"]>} {\n }\n}",
     {"m"},
     "unable to locate module 'sub/pkg'"},
    {"StructParametersBeyondItsSignature",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   \"lit.struct.decl\"() <{canonicalTrait = !lit.trait<>, convention = "
     "0 : i32, decorators = #brox<decorators[]>, params = "
     "#brox<param.decls[T : !brox.type]>, signature = !lit.type_signature<>, "
     "sym_name = \"S\"}> ({\n   ^bb0:\n   }) : () -> ()\n  }\n }\n}",
     {"m", "S"},
     "invalid package file '{path}': struct 'S' has a malformed signature: "
     "'lit.struct.decl' op has 1 parameter declarations, but its signature "
     "has 0 parameter types and 0 parameter-list entries"},
    {"StructSignatureOfAnotherType",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   \"lit.struct.decl\"() <{canonicalTrait = !lit.trait<>, convention = "
     "0 : i32, decorators = #brox<decorators[]>, params = "
     "#brox<param.decls[]>, signature = i32, sym_name = \"S\"}> ({\n"
     "   ^bb0:\n   }) : () -> ()\n  }\n }\n}",
     {"m", "S"},
     "invalid package file '{path}': struct 'S' has a malformed signature"},
    {"ModuleWithOneSymbolTwice",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   lit.fn @f() attributes {sourceName = \"f\"} {\n    lit.end_fn\n"
     "   }\n   lit.fn @f() attributes {sourceName = \"g\"} {\n"
     "    lit.end_fn\n   }\n  }\n }\n}",
     {"m", "f"},
     "invalid package file '{path}': redefinition of symbol named 'f'"},
    {"ABodyThatDoesNotVerify",
     "module {\n lit.package @pkg {\n  lit.file_module @m {\n"
     "   lit.struct.decl @S {\n    lit.struct.field a : i32\n"
     "    lit.struct.field a : i32\n   }\n  }\n }\n}",
     {"m", "S", "a"},
     "invalid package file '{path}': duplicate struct field \"a\""},
};

INSTANTIATE_TEST_SUITE_P(
    BrokenPackages, BrokenPackageTest, ::testing::ValuesIn(kBrokenPackages),
    [](const ::testing::TestParamInfo<BrokenPackage> &info) {
      return std::string(info.param.what);
    });

/// Every prefix of a package file and of its bytecode in an unchecked
/// container is refused on import or resolves, wholly or with errors,
/// without a crash; the run is finalised after each.
TEST_F(DeclFromBytecodeTest, EveryTruncationResolvesOrFailsCleanly) {
  mlir::ParserConfig config(&context);
  mlir::Block block;
  ASSERT_TRUE(
      mlir::succeeded(mlir::parseSourceString(baseText(), &block, config)));
  std::string bytecode;
  {
    llvm::raw_string_ostream os(bytecode);
    ASSERT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(&block.front(), os)));
  }
  std::string header("QPKG\x01...\x01\x02\x03\x00\x00\x04\x05\x06\x00\x00"
                     "abc\x00",
                     22);
  header.resize(24, '\0');
  options.ignoreIncompatiblePrecompiledFileErrors = true;

  unsigned resolved = 0;
  for (size_t length = 0; length <= bytecode.size(); ++length) {
    // A run of its own each time: the package's name is fixed by its IR.
    messages.clear();
    state.reset();
    module = {};
    start(&options);
    top->setResolvedness(DeclResolvedness::body);
    tree.write("base.zarnc", header + bytecode.substr(0, length));
    ASTDecl *point = state->resolveAndGetFuncDecl(
        symbol("base", {"shapes", "Point", "draw_impl"}), at(2));
    ModuleState *base =
        state->getRootModuleState()->nestedModuleMap.lookup(name("base"));
    if (base)
      resolver->resolveAllReferencedFrom(base->decl, false);
    if (point && messages.empty())
      ++resolved;
    else
      EXPECT_FALSE(messages.empty()) << length;
    (void)state->finalizeImportedBytecodeModules();
  }
  EXPECT_EQ(resolved, 1u);
}

} // namespace
