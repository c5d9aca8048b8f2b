//===- PackageImportTest.cpp - Importing precompiled packages -------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"

#include "BROX/Support/PackageFile.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

#include <unistd.h>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::HasSubstr;
using ModuleSpec = SharedState::ModuleSpec;
using ModuleState = SharedState::ModuleState;
using Q::Testing::ScopedTempDir;

namespace {

// The thunk keys are `1 : i64` and `2 : i64`; the tests look a thunk up by an attribute equal to
// one of these in both value and type. The package comes first in the module, which the importer
// insists on. The text must also verify as it stands, because bytecodeOf and the truncation test
// parse it with verification on.
constexpr llvm::StringLiteral kPackage = R"mlir(
module {
  lit.package @pkg {
    lit.file_module @m {
    }
  }
  lit.fn @thunk_a() attributes {sourceName = "thunk_a", thunkKey = 1 : i64} {
    lit.end_fn
  }
  lit.fn @thunk_b() attributes {sourceName = "thunk_b", thunkKey = 2 : i64} {
    lit.end_fn
  }
}
)mlir";

// Of the four traits, just @Closure has a closure signature, a Self parameter and a method, and it
// alone is adopted. @NoMethods lacks a method, @Plain lacks a signature, and @NoSelf has a
// signature and a method but no Self. The three signatures take `()`, `(index)` and `(i1)`, so an
// answer for one cannot be mistaken for an answer for another.
constexpr llvm::StringLiteral kClosurePackage = R"mlir(
module {
  lit.package @closures {
  }
  lit.trait.decl @Closure<Self: !lit.trait<@Closure>>(!lit.trait<@Closure>) attributes {closureSignature = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>} {
    lit.fn @call() attributes {sourceName = "__call__"} {
      lit.end_fn
    }
  }
  lit.trait.decl @NoMethods<Self: !lit.trait<@NoMethods>>(!lit.trait<@NoMethods>) attributes {closureSignature = !brox.generator<<>!lit.fn<(index) -> ()> metadata #brox.pog_list<[]>>} {
  }
  lit.trait.decl @Plain {
  }
  lit.trait.decl @NoSelf attributes {closureSignature = !brox.generator<<>!lit.fn<(i1) -> ()> metadata #brox.pog_list<[]>>} {
    lit.fn @call() attributes {sourceName = "__call__"} {
      lit.end_fn
    }
  }
}
)mlir";

// A test here writes IR to a file under `tree`, imports that file through `state`, and then checks
// three things: the diagnostics in `messages`, the operations of the main `module`, and the list
// of included files. The source text is parsed into a block of its own, so whatever appears in
// `module` besides `@main` came from the import.
class PackageImportTest : public FrontEndTest {
protected:
  // The options are passed by address, so a test can change one after set-up and the next import
  // sees the change. AForeignPackageNeedsTheOptionThatSkipsTheCheck relies on this between its two
  // imports.
  void SetUp() override { start(&options); }

  /// The package file of the IR `text`, which need not verify.
  std::string writePackage(llvm::StringRef file, llvm::StringRef text) {
    // Verification is off so that the ill-formed modules of kBrokenShapes can be written at all;
    // with it on, the parse could refuse them before the importer had seen a file.
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::Block block;
    EXPECT_TRUE(mlir::succeeded(mlir::parseSourceString(text, &block, config)));
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    // Just the first operation of the block is written, so `text` should hold one top-level
    // operation. It need not be a module: the NotAModule shape writes a bare `lit.package`.
    EXPECT_TRUE(
        mlir::succeeded(Q::BROX::writePrecompiledFile(&block.front(), os)));
    return tree.write(file, bytes);
  }

  /// The operation names of the top-level body, in order.
  std::vector<std::string> topLevelOps() {
    std::vector<std::string> names;
    for (mlir::Operation &op : *module->getBody()) {
      std::string text = op.getName().getStringRef().str();
      // For a builtin.module the symbol name is optional, and the cast fails when there is none.
      // The imported file's unnamed module is therefore listed as plain "builtin.module", while a
      // package is listed as "lit.package @pkg".
      if (auto symbol = llvm::dyn_cast<mlir::SymbolOpInterface>(op))
        text += " @" + symbol.getName().str();
      names.push_back(text);
    }
    return names;
  }

  // The name is what the importing module calls the package. It does not have to equal the symbol
  // in the file: the truncation test imports `@pkg` successfully under a name made from an index.
  ModuleSpec spec(const std::string &path, llvm::StringRef name = "pkg") {
    return ModuleSpec{name.str(), path, ModuleSpec::Kind::BinaryPackage, {}};
  }

  Q::BROX::CompilationOptions options = makeOptions();
  ScopedTempDir tree{"package-import"};
};

TEST_F(PackageImportTest, ImportKeepsTheShellsAndAdoptsThunks) {
  std::string path = writePackage("pkg.zarnc", kPackage);
  ASTDecl *decl = state->createBinaryPackage(path, "pkg");
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_FALSE(decl->isErroneous());
  auto package = decl->getOpAs<PackageOp>();
  ASSERT_TRUE(package);
  EXPECT_TRUE(decl->isFromBytecode());
  // The declaration stops at `signature` because the package's body has not been read. The thunks
  // further down are already at `body`.
  EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(decl->getParent(), top);

  // The package and both thunks stand beside the file's own module instead of inside it, so the
  // import has moved them up into the main module. `@main` stays first and the adopted operations
  // keep their order in the file.
  EXPECT_THAT(topLevelOps(),
              ::testing::ElementsAre("lit.file_module @main", "builtin.module",
                                     "lit.package @pkg", "lit.fn @thunk_a",
                                     "lit.fn @thunk_b"));
  ModuleState *packageState = state->getModuleState(decl);
  ASSERT_TRUE(packageState);
  EXPECT_EQ(state->getPackageModuleState(package), packageState);
  // The same state must be reachable by declaration, by operation and by import name. Were one of
  // these links left out, a lookup by that route would not find the package already loaded.
  EXPECT_EQ(state->getRootModuleState()->nestedModuleMap.lookup(name("pkg")),
            packageState);
  // The reader is lazy and takes bodies from the buffer when they are asked for, so the reader and
  // the source manager that owns the buffer have to stay with the state after the import returns.
  EXPECT_TRUE(packageState->bytecodeReader);
  EXPECT_TRUE(packageState->bytecodeSourceMgr);
  // The package's own body stays unread until it is needed.
  EXPECT_TRUE(packageState->bytecodeReader->isMaterializable(package));
  EXPECT_THAT(state->getIncludedFiles(), ::testing::ElementsAre(path));

  // Thunks are declared under their source names, fully resolved, and
  // answer the run's thunk cache without building anything.
  llvm::ArrayRef<ASTDecl *> thunkDecls = top->lookupInCurrentScope("thunk_a");
  ASSERT_EQ(thunkDecls.size(), 1u);
  EXPECT_TRUE(thunkDecls.front()->isFromBytecode());
  EXPECT_EQ(thunkDecls.front()->getResolvedness(), DeclResolvedness::body);
  bool built = false;
  // MLIR keeps one copy of equal attributes in a context, so this hand-made 64-bit 1 is the same
  // key as the `1 : i64` in the file. The callback would return a null function and set `built`; a
  // cache hit leaves `built` false and returns the adopted operation.
  FnOp cached = state->getOrCreateFunctionThunk(
      mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), 1),
      [&](mlir::Attribute, ASTDecl &, llvm::SMLoc) {
        built = true;
        return FnOp();
      },
      at(0));
  EXPECT_FALSE(built);
  EXPECT_EQ(cached.getOperation(), thunkDecls.front()->getOp());
  EXPECT_EQ(resolver->getDeclForFuncSymbol(thunkDecls.front()->getSymbolRef()),
            thunkDecls.front());

  // Finalising drops the package's top-level module and the package, whose
  // body nothing needed; its declaration no longer names the operation.
  EXPECT_TRUE(mlir::succeeded(state->finalizeImportedBytecodeModules()));
  EXPECT_THAT(topLevelOps(),
              ::testing::ElementsAre("lit.file_module @main", "lit.fn @thunk_a",
                                     "lit.fn @thunk_b"));
  EXPECT_EQ(decl->getOp(), nullptr);
  EXPECT_EQ(packageState->bytecodeModule, nullptr);
  // The main module must still verify once the shells are gone. The thunks belong to it by now and
  // do not depend on the file's module.
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*module)));
}

TEST_F(PackageImportTest, TheFirstPackageWithAThunkKeyKeepsIt) {
  std::string first = writePackage("a.zarnc", kPackage);
  // Renames the package by replacing the four characters of the first "@pkg" in the text. The
  // thunks stay as they are, so both files carry keys 1 and 2 and the second import meets keys
  // that are already taken.
  std::string second = writePackage(
      "b.zarnc", llvm::StringRef(kPackage).str().replace(
                     llvm::StringRef(kPackage).find("@pkg"), 4, "@other"));
  ASSERT_FALSE(state->createBinaryPackage(first, "pkg")->isErroneous());
  ASSERT_FALSE(state->createBinaryPackage(second, "other")->isErroneous());
  // A repeated key is no error: the second package imports, but its thunk is not declared again.
  // The file still counts as included, since it was read.
  EXPECT_EQ(top->lookupInCurrentScope("thunk_a").size(), 1u);
  EXPECT_THAT(state->getIncludedFiles(), ::testing::ElementsAre(first, second));
  EXPECT_TRUE(mlir::succeeded(state->finalizeImportedBytecodeModules()));
  EXPECT_THAT(topLevelOps(),
              ::testing::ElementsAre("lit.file_module @main", "lit.fn @thunk_a",
                                     "lit.fn @thunk_b"));
}

TEST_F(PackageImportTest, ClosureTraitsWithMethodsAreAdopted) {
  std::string path = writePackage("closures.zarnc", kClosurePackage);
  ASSERT_FALSE(state->createBinaryPackage(path, "closures")->isErroneous());
  ASSERT_TRUE(messages.empty()) << messages.front();
  // The three other traits are not listed because they were not moved out of the file's module,
  // which is dropped when the imports are finalised.
  EXPECT_THAT(topLevelOps(),
              ::testing::ElementsAre("lit.file_module @main", "builtin.module",
                                     "lit.package @closures",
                                     "lit.trait.decl @Closure"));
  llvm::ArrayRef<ASTDecl *> traits = top->lookupInCurrentScope("Closure");
  ASSERT_EQ(traits.size(), 1u);
  ASTDecl *trait = traits.front();
  EXPECT_TRUE(trait->isFromBytecode());
  EXPECT_EQ(trait->getResolvedness(), DeclResolvedness::body);
  EXPECT_TRUE(trait->getTypeDeclSelf());
  // The method is found by its source name `__call__`, not by its symbol `@call`, and its parent
  // is the trait rather than the top-level declaration.
  llvm::ArrayRef<ASTDecl *> methods = trait->lookupInCurrentScope("__call__");
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(methods.front()->getParent(), trait);
  EXPECT_TRUE(top->lookupInCurrentScope("NoMethods").empty());
  EXPECT_TRUE(top->lookupInCurrentScope("NoSelf").empty());

  // Types are unique within a context too, so parsing the signature text again gives the very type
  // that the adopted trait was cached under.
  auto signature = [&](llvm::StringRef text) {
    return llvm::cast<Q::BROX::FuncTypeGeneratorType>(
        mlir::parseType(text, &context));
  };
  unsigned created = 0;
  // Counts its calls and returns null. A non-null answer can then only come from the cache, and a
  // null one with `created` at 1 shows that the cache had nothing for that signature.
  auto creator = [&]() -> ASTDecl * {
    ++created;
    return nullptr;
  };
  // The adopted trait answers its signature; the one without methods was
  // not cached, so its signature is made anew.
  EXPECT_EQ(state->getClosureEmitter().getOrCreateClosureTrait(
                signature("!brox.generator<<>!lit.fn<() -> ()> metadata "
                          "#brox.pog_list<[]>>"),
                creator),
            trait);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(state->getClosureEmitter().getOrCreateClosureTrait(
                signature("!brox.generator<<>!lit.fn<(index) -> ()> metadata "
                          "#brox.pog_list<[]>>"),
                creator),
            nullptr);
  EXPECT_EQ(created, 1u);
  EXPECT_TRUE(mlir::succeeded(state->finalizeImportedBytecodeModules()));
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*module)));
}

TEST_F(PackageImportTest, APackageBelowAnotherPackageIsNotOpened) {
  ASTDecl *outer = state->createPackage(tree.path().str(), "outer");
  ModuleState &outerState = *state->getModuleState(outer);
  // The file is never written. The one message is about where the package sits and not about a
  // file that cannot be opened, so the position is checked before the file system is touched. The
  // name in the message joins the parent and the import: `outer` and `pkg` give 'outer.pkg'.
  std::string path = tree.at("missing.zarnc");
  ModuleState &result =
      state->createBinaryPackageState(at(7), spec(path), outerState);
  EXPECT_TRUE(result.decl->isErroneous());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "precompiled package '" + path +
                             "' must be imported directly from an import "
                             "root, not as 'outer.pkg'");
}

TEST_F(PackageImportTest, AMissingFileIsNamedAsWritten) {
  std::string path = tree.at("nowhere.zarnc");
  ModuleState &result = state->createBinaryPackageState(
      at(3), spec(path), *state->getRootModuleState());
  EXPECT_TRUE(result.decl->isErroneous());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "unable to open package file '" + path +
                             "': No such file or directory");
  EXPECT_TRUE(state->getIncludedFiles().empty());
}

/// A file in a package's place that does not start as one is refused from
/// its first bytes. Read whole first, a sparse file of 1 TiB (which costs the
/// disk nothing) could not be allocated, and one of 20 GB took 21 GB of
/// memory and 26 s before its magic was looked at.
TEST_F(PackageImportTest, AFileThatIsNoPackageIsNotReadWhole) {
  std::string path = tree.write("sparse.zarnc", "MZ");
  // Extends the two-byte file to 2^40 bytes without writing the rest. The cast to off_t comes
  // before the shift because shifting a 32-bit int by 40 is undefined.
  ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 40), 0);
  ModuleState &result = state->createBinaryPackageState(
      at(3), spec(path), *state->getRootModuleState());
  EXPECT_TRUE(result.decl->isErroneous());
  // Two messages are expected: the error about the content and then a note naming the package
  // file. The file is not listed as included, because it was refused before its content was
  // loaded.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "invalid Zarn precompiled file '" + path +
                             "': invalid magic bytes");
  EXPECT_EQ(messages[1], "in package file '" + path + "'");
  EXPECT_TRUE(state->getIncludedFiles().empty());
}

/// A package that grew past what its header allows, its header's recorded
/// size compressed as badly as zstd can, is refused from its header: a
/// package with a sparse TiB after it could not be allocated when it was
/// read whole. A package with a few bytes after it is within the bound, and
/// its payload is refused by the decompression.
TEST_F(PackageImportTest, AFileLargerThanItsHeaderAllowsIsNotReadWhole) {
  std::string path = writePackage("grown.zarnc", kPackage);
  auto file = llvm::MemoryBuffer::getFile(path);
  ASSERT_TRUE(file);
  // The content is copied because a MemoryBuffer may map the file, and the file is resized below.
  // The copy is also needed for the second half of the test, which writes it out again with four
  // bytes added.
  std::optional<std::string> bytes = (*file)->getBuffer().str();
  auto header =
      Q::BROX::readPrecompiledFileHeader(llvm::MemoryBufferRef(*bytes, path));
  ASSERT_TRUE(header) << header.getError();
  std::optional<uint64_t> largest =
      Q::BROX::getLargestPrecompiledFileSize(*header);
  ASSERT_TRUE(largest);
  // The bound has to admit the real file yet stay close to it, less than 4096 bytes above. For a
  // file of 700 bytes it would have to lie between 700 and 4795.
  EXPECT_GE(*largest, bytes->size());
  EXPECT_LT(*largest, bytes->size() + 4096);

  ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 40), 0);
  ModuleState &result = state->createBinaryPackageState(
      at(3), spec(path), *state->getRootModuleState());
  EXPECT_TRUE(result.decl->isErroneous());
  ASSERT_EQ(messages.size(), 2u);
  // 1099511627776 is 2^40, the size set by truncate. The limit in the text comes from the same
  // function that the test calls on the header, so the two must agree.
  EXPECT_EQ(messages[0], "invalid Zarn precompiled file '" + path +
                             "': the file has 1099511627776 bytes, more than "
                             "the " +
                             std::to_string(*largest) + " its header allows");
  EXPECT_EQ(messages[1], "in package file '" + path + "'");
  EXPECT_TRUE(state->getIncludedFiles().empty());

  // Emptied so that `messages[0]` below belongs to the second import. That import also gets its
  // own name, which keeps it apart from the refused `pkg`.
  messages.clear();
  std::string appended = tree.write("appended.zarnc", *bytes + "more");
  EXPECT_TRUE(state
                  ->createBinaryPackageState(at(3), spec(appended, "appended"),
                                             *state->getRootModuleState())
                  .decl->isErroneous());
  ASSERT_FALSE(messages.empty());
  EXPECT_THAT(messages[0], ::testing::Not(HasSubstr("its header allows")));
}

/// An uncompressed container with a checksum no compiler has.
std::string foreignContainer(llvm::StringRef bytecode) {
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end. It adds up as 4 + 1 + 3 + 5 + 5 + 4 = 22. The literal is split before "abc" because a, b
  // and c are hex digits and would otherwise be read as part of the `\x00` escape.
  std::string header("QPKG\x01...\x01\x02\x03\x00\x00\x04\x05\x06\x00\x00"
                     "abc\x00",
                     22);
  // Two more zero bytes bring the header to 24, so the bytecode starts at offset 24 of the file.
  header.resize(24, '\0');
  return header + bytecode.str();
}

// Returns bare MLIR bytecode with no container around it. Unlike writePackage it keeps the
// parser's default of verifying, so `text` must be valid IR.
std::string bytecodeOf(mlir::MLIRContext &context, llvm::StringRef text) {
  mlir::ParserConfig config(&context);
  mlir::Block block;
  EXPECT_TRUE(mlir::succeeded(mlir::parseSourceString(text, &block, config)));
  std::string bytecode;
  llvm::raw_string_ostream os(bytecode);
  EXPECT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(&block.front(), os)));
  return bytecode;
}

TEST_F(PackageImportTest, AForeignPackageNeedsTheOptionThatSkipsTheCheck) {
  std::string path = tree.write(
      "foreign.zarnc", foreignContainer(bytecodeOf(context, kPackage)));
  ModuleState &rejected = state->createBinaryPackageState(
      at(2), spec(path), *state->getRootModuleState());
  EXPECT_TRUE(rejected.decl->isErroneous());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_THAT(messages[0], HasSubstr("To proceed, recreate the precompiled "
                                     "file with `kelvo precompile`"));
  EXPECT_EQ(messages[1], "in package file '" + path + "'");
  EXPECT_TRUE(state->getIncludedFiles().empty());

  // The second import uses the same path and name as the refused one. It succeeds, so a refusal
  // must not leave a record that blocks a later attempt, and the file is then listed exactly once.
  options.ignoreIncompatiblePrecompiledFileErrors = true;
  ModuleState &accepted = state->createBinaryPackageState(
      at(2), spec(path), *state->getRootModuleState());
  EXPECT_FALSE(accepted.decl->isErroneous());
  EXPECT_THAT(state->getIncludedFiles(), ::testing::ElementsAre(path));
}

TEST_F(PackageImportTest, BytecodeThatDoesNotLoadIsNotListed) {
  options.ignoreIncompatiblePrecompiledFileErrors = true;
  std::string bytecode = bytecodeOf(context, kPackage);
  // Past the magic and version, the bytes of a dialect section go missing.
  bytecode.resize(bytecode.size() / 2);
  std::string path = tree.write("torn.zarnc", foreignContainer(bytecode));
  ModuleState &result = state->createBinaryPackageState(
      at(2), spec(path), *state->getRootModuleState());
  EXPECT_TRUE(result.decl->isErroneous());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "unable to load package '" + path + "'");
  // One operation means just `@main` is left: a load that fails halfway must not leave its module
  // behind.
  EXPECT_EQ(module->getBody()->getOperations().size(), 1u);
  EXPECT_TRUE(state->getIncludedFiles().empty());
}

/// Damaged bytecode in a sound container, refused before MLIR's lazy reader
/// sees it, with the file named.
struct DamagedBytecode {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores, as GoogleTest requires.
  const char *what;
  /// Offset and new value of the damaged byte of the package's bytecode.
  size_t at;
  char value;
  const char *reason;
};

class PackageBytecodeTest
    : public PackageImportTest,
      public ::testing::WithParamInterface<DamagedBytecode> {};

TEST_P(PackageBytecodeTest, IsRefusedNamingTheFile) {
  const DamagedBytecode &damage = GetParam();
  options.ignoreIncompatiblePrecompiledFileErrors = true;
  std::string bytecode = bytecodeOf(context, kPackage);
  // Guards the write below: an offset past the end of the bytecode stops the test here instead of
  // writing outside the string.
  ASSERT_LT(damage.at, bytecode.size());
  bytecode[damage.at] = damage.value;
  std::string path = tree.write("damaged.zarnc", foreignContainer(bytecode));
  ModuleState &result = state->createBinaryPackageState(
      at(2), spec(path), *state->getRootModuleState());
  EXPECT_TRUE(result.decl->isErroneous());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "invalid Zarn precompiled file '" + path +
                             "': malformed bytecode: " + damage.reason);
  EXPECT_EQ(messages[1], "in package file '" + path + "'");
  EXPECT_EQ(module->getBody()->getOperations().size(), 1u);
  EXPECT_TRUE(state->getIncludedFiles().empty());
}

// Both offsets lie within the first four bytes, where MLIR's magic stands, and the rest of the
// bytecode stays intact. The refusal can therefore come from nothing but the magic.
const DamagedBytecode kDamagedBytecode[] = {
    // MLIR's lazy reader skips the magic unread and reads on.
    {"FirstMagicByte", 0, 'X',
     "the buffer does not begin with MLIR's bytecode magic"},
    {"ThirdMagicByte", 2, '\xEA',
     "the buffer does not begin with MLIR's bytecode magic"},
};

INSTANTIATE_TEST_SUITE_P(
    DamagedBytecode, PackageBytecodeTest, ::testing::ValuesIn(kDamagedBytecode),
    [](const ::testing::TestParamInfo<DamagedBytecode> &info) {
      return std::string(info.param.what);
    });

/// The inputs kept from fuzzing the import, each bytecode that the fuzz
/// target wraps in the same container: every one is refused cleanly.
TEST_F(PackageImportTest, FuzzingFindingsAreRefused) {
  options.ignoreIncompatiblePrecompiledFileErrors = true;
  std::error_code ec;
  int count = 0;
  // An error from opening or advancing the iterator ends the loop through `ec`, and the check
  // after the loop reports it. An empty directory fails as well, because `count` must be above
  // zero; the test cannot pass without having tried an input.
  for (llvm::sys::fs::directory_iterator it(KELVO_PACKAGE_FINDINGS, ec), end;
       !ec && it != end; it.increment(ec)) {
    SCOPED_TRACE(it->path());
    auto input = llvm::MemoryBuffer::getFile(it->path());
    ASSERT_TRUE(input);
    std::string path = tree.write("finding" + std::to_string(count) + ".zarnc",
                                  foreignContainer((*input)->getBuffer()));
    // One state handles all the inputs and `messages` keeps growing, so the checks look just at
    // what this import added. The path may stand in any of the new messages, which is why they are
    // joined before the search.
    size_t messagesBefore = messages.size();
    ModuleState &result = state->createBinaryPackageState(
        at(2), spec(path, "p" + std::to_string(count)),
        *state->getRootModuleState());
    EXPECT_TRUE(result.decl->isErroneous());
    ASSERT_GT(messages.size(), messagesBefore);
    EXPECT_THAT(
        llvm::join(llvm::ArrayRef(messages).drop_front(messagesBefore), "\n"),
        HasSubstr("'" + path + "'"));
    EXPECT_EQ(module->getBody()->getOperations().size(), 1u);
    ++count;
  }
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_GT(count, 0);
}

/// Broken shapes, each written as a package file by this compiler.
struct BrokenShape {
  const char *what;
  const char *ir;
  const char *message;
};

class PackageShapeTest : public PackageImportTest,
                         public ::testing::WithParamInterface<BrokenShape> {};

// The container and the bytecode are sound here, so the refusal comes from the check of the
// module's shape, after the read. That explains the differences from the damaged files: one
// message that already names the file, and a file that does count as included.
TEST_P(PackageShapeTest, IsRejectedAndLeavesNothingBehind) {
  const BrokenShape &shape = GetParam();
  std::string path = writePackage("broken.zarnc", shape.ir);
  std::vector<std::string> before = topLevelOps();
  ModuleState &result = state->createBinaryPackageState(
      at(9), spec(path), *state->getRootModuleState());
  EXPECT_TRUE(result.decl->isErroneous());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "invalid package file '" + path + "': " + shape.message);
  EXPECT_EQ(topLevelOps(), before);
  // The top-level read succeeded, so the file counts as read.
  EXPECT_THAT(state->getIncludedFiles(), ::testing::ElementsAre(path));
  EXPECT_TRUE(mlir::succeeded(state->finalizeImportedBytecodeModules()));
}

// In the last shape the well-formed `@g` precedes the broken `@f`. Comparing the operations before
// and after shows that `@g` is not left in the main module when a later function is refused.
const BrokenShape kBrokenShapes[] = {
    {"NotAModule", "lit.package @pkg {\n}",
     "expected one top-level 'builtin.module'"},
    {"EmptyModule", "module {\n}",
     "expected 'lit.package' as the first operation of the top-level module"},
    {"PackageNotFirst",
     "module {\n lit.file_module @m {\n }\n lit.package @pkg {\n }\n}",
     "expected 'lit.package' as the first operation of the top-level module"},
    {"ThunkWithoutKey",
     "module {\n lit.package @pkg {\n }\n lit.fn @f() attributes {sourceName "
     "= \"f\"} {\n lit.end_fn\n }\n}",
     "top-level function 'f' has no thunk key"},
    {"ThunkWithoutSourceName",
     "module {\n lit.package @pkg {\n }\n lit.fn @f() attributes {thunkKey = "
     "1 : i64} {\n lit.end_fn\n }\n}",
     "function thunk 'f' has no source name"},
    {"KeyAfterAThunkWithout",
     "module {\n lit.package @pkg {\n }\n lit.fn @g() attributes {sourceName "
     "= \"g\", thunkKey = 1 : i64} {\n lit.end_fn\n }\n lit.fn @f() {\n "
     "lit.end_fn\n }\n}",
     "top-level function 'f' has no thunk key"},
};

INSTANTIATE_TEST_SUITE_P(BrokenShapes, PackageShapeTest,
                         ::testing::ValuesIn(kBrokenShapes),
                         [](const ::testing::TestParamInfo<BrokenShape> &info) {
                           return std::string(info.param.what);
                         });

/// Every prefix of a package file, and of its bytecode in an unchecked
/// container, is rejected with one message or imported whole; a rejected
/// import appends nothing.
TEST_F(PackageImportTest, EveryTruncationIsRejectedCleanly) {
  mlir::ParserConfig config(&context);
  mlir::Block block;
  ASSERT_TRUE(
      mlir::succeeded(mlir::parseSourceString(kPackage, &block, config)));
  std::string bytecode;
  {
    llvm::raw_string_ostream os(bytecode);
    ASSERT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(&block.front(), os)));
  }
  std::string whole;
  {
    llvm::raw_string_ostream os(whole);
    ASSERT_TRUE(
        mlir::succeeded(Q::BROX::writePrecompiledFile(&block.front(), os)));
  }
  // An uncompressed container whose compatibility check is skipped, so that
  // each prefix of the bytecode reaches the bytecode reader.
  std::string header("QPKG\x01...\x01\x02\x03\x00\x00\x04\x05\x06\x00\x00"
                     "abc\x00",
                     22);
  header.resize(24, '\0');
  options.ignoreIncompatiblePrecompiledFileErrors = true;
  // One state imports every damaged copy, far more errors than one run
  // shows: each must be reported.
  state->setErrorLimit(0);

  unsigned imported = 0;
  // Each call needs its own index, as the file and the package are named after it and a repeated
  // name could meet an earlier import. The location wraps at 200, so index 450 is reported at
  // position 50. Counts taken before the import separate its messages and operations from those of
  // earlier calls.
  auto tryImport = [&](const std::string &bytes, size_t index) {
    std::string path =
        tree.write("t" + std::to_string(index) + ".zarnc", bytes);
    size_t opsBefore = module->getBody()->getOperations().size();
    size_t messagesBefore = messages.size();
    std::string packageName = "p" + std::to_string(index);
    ModuleState &result = state->createBinaryPackageState(
        at(index % 200), spec(path, packageName), *state->getRootModuleState());
    if (result.decl->isErroneous()) {
      // One error, with a note naming the file when the text does not.
      EXPECT_GE(messages.size(), messagesBefore + 1) << index;
      EXPECT_LE(messages.size(), messagesBefore + 2) << index;
      EXPECT_EQ(module->getBody()->getOperations().size(), opsBefore) << index;
    } else {
      ++imported;
    }
    llvm::sys::fs::remove(path);
  };
  size_t index = 0;
  // The length runs from 0, an empty file, to one byte short of the whole, so the complete package
  // is not among the prefixes.
  for (size_t length = 0; length < whole.size(); ++length)
    tryImport(whole.substr(0, length), index++);
  for (size_t length = 0; length < bytecode.size(); ++length)
    tryImport(header + bytecode.substr(0, length), index++);
  EXPECT_EQ(imported, 0u);
  // The control case: the same header with the complete bytecode must import. Without it, a header
  // that was refused every time would make the prefixes above look correctly rejected.
  tryImport(header + bytecode, index++);
  EXPECT_EQ(imported, 1u);
  EXPECT_TRUE(mlir::succeeded(state->finalizeImportedBytecodeModules()));
}

} // namespace
