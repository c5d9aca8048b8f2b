//===- BitcodeLibrariesTest.cpp - Linking declared bitcode libraries ------===//

#include "BROX/Compiler/BitcodeLibraries.h"

#include "CompilerTestUtils.h"
#include "SplitTestUtils.h"

#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::SplitTesting;

namespace {

// Links declared bitcode libraries into a parsed LLVM module and checks what was taken, what was
// skipped and which error came back. A library is declared as an attribute, either a string
// holding a file path or a tensor resource holding the bytes. The tests put such attributes in a
// list, hand it to the fixture's link() with a module that calls a missing function, then look at
// the module, the error text and the per-library `used` flag. Linking changes both the module and
// those flags, so loops build a new module and list for each round.
constexpr const char *kTriple = "x86_64-unknown-linux-gnu";

// `helper` is the one symbol here that a library can supply. `llvm.trap` is also only declared,
// but it is an intrinsic that the backend expands, so it must not count as missing.
constexpr const char *kProgram = R"(
target triple = "x86_64-unknown-linux-gnu"
declare i32 @helper(i32)
declare void @llvm.trap()
define i32 @entry(i32 %x) {
  %r = call i32 @helper(i32 %x)
  ret i32 %r
}
)";

// `helper` matches the declaration in kProgram, while `unused_helper` is referenced by nothing and
// shows whether linking takes more than it needs.
constexpr const char *kLibrary = R"(
target triple = "x86_64-unknown-linux-gnu"
define i32 @helper(i32 %x) {
  %y = mul i32 %x, 2
  ret i32 %y
}
define i32 @unused_helper() { ret i32 0 }
)";

// Reads, but breaks the IR's rules: a use before its definition.
constexpr const char *kBrokenLibrary = R"(
target triple = "x86_64-unknown-linux-gnu"
define i32 @helper(i32 %x) {
  %y = add i32 %z, 1
  %z = add i32 %x, 1
  ret i32 %y
}
)";

// The triple is the one written in the IR texts above, so a library is left out for its target
// only where a test changes that triple.
CompilationOptions hostOptions() {
  return CompilerTesting::hostOptions(0, kTriple, "");
}

// Round-trips textual IR into the binary form. The returned string owns its bytes, so it does not
// depend on the module, which is destroyed on return.
std::string bitcodeOf(llvm::StringRef text) {
  LLVMModuleAndContext module = parseHeld(text);
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  llvm::WriteBitcodeToFile(*module, os);
  return bytes;
}

class BitcodeLibrariesTest : public ::testing::Test {
protected:
  BitcodeLibrariesTest() { context.loadDialect<mlir::BuiltinDialect>(); }

  // Writes the contents to a file in the temporary folder and returns its full path as a string
  // attribute. The stream is closed when the method returns, so the file is complete before a
  // caller links it.
  mlir::Attribute path(const std::string &name, llvm::StringRef contents) {
    std::string file = dir.path().str() + "/" + name;
    std::error_code error;
    llvm::raw_fd_ostream out(file, error);
    out << contents;
    return mlir::StringAttr::get(&context, file);
  }

  // Wraps raw bytes as a one-dimensional i8 tensor whose length equals the byte count; five bytes
  // give tensor<5xi8>. The bytes are copied into a heap blob, which lets callers pass a temporary
  // such as the result of bitcodeOf().
  mlir::Attribute package(llvm::StringRef bytes) {
    auto type =
        mlir::RankedTensorType::get({static_cast<int64_t>(bytes.size())},
                                    mlir::IntegerType::get(&context, 8));
    return mlir::DenseResourceElementsAttr::get(
        type, "package",
        mlir::HeapAsmResourceBlob::allocateAndCopyInferAlign(
            llvm::ArrayRef<char>(bytes.data(), bytes.size())));
  }

  ErrorOrSuccess link(llvm::Module &module, BitcodeLibraryList &libraries) {
    return linkBitcodeLibraries(mlir::UnknownLoc::get(&context), module,
                                options, libraries, host);
  }

  mlir::MLIRContext context;
  Testing::ScopedTempDir dir{"bclib"};
  CompilationOptions options = hostOptions();
  HostBackend host;
};

TEST_F(BitcodeLibrariesTest, NeededDefinitionsBecomeInternal) {
  // The same library goes in once as a text file and once as packaged bitcode, and both forms must
  // give the same result.
  for (bool asText : {true, false}) {
    LLVMModuleAndContext module = parseHeld(kProgram);
    BitcodeLibraryList libraries;
    libraries.emplace_back(asText ? path("lib.ll", kLibrary)
                                  : package(bitcodeOf(kLibrary)));
    ASSERT_TRUE(link(*module, libraries)) << asText;
    llvm::Function *helper = module->getFunction("helper");
    ASSERT_TRUE(helper && !helper->isDeclaration());
    // Internal linkage keeps the copied definition private to this module, so other objects that
    // took the same helper do not clash with it. `entry` belongs to the program itself and must
    // stay visible.
    EXPECT_TRUE(helper->hasInternalLinkage());
    EXPECT_TRUE(module->getFunction("entry")->hasExternalLinkage());
    // Only what the module needs is taken.
    EXPECT_FALSE(module->getFunction("unused_helper"));
    EXPECT_TRUE(libraries[0].used.load());
  }
}

TEST_F(BitcodeLibrariesTest, NothingNeededLoadsNothing) {
  // The only undefined symbol is an intrinsic, so there is nothing for a library to resolve.
  LLVMModuleAndContext module = parseHeld(R"(
declare void @llvm.trap()
define void @f() { call void @llvm.trap()
  unreachable })");
  BitcodeLibraryList libraries;
  // Loading it would fail: it is never opened.
  libraries.emplace_back(mlir::StringAttr::get(&context, "/no/such/lib.bc"));
  ASSERT_TRUE(link(*module, libraries));
  EXPECT_FALSE(libraries[0].used.load());
  // An empty list is no error even though `helper` is still undefined; the call succeeds without a
  // library to take it from.
  BitcodeLibraryList none;
  LLVMModuleAndContext needy = parseHeld(kProgram);
  EXPECT_TRUE(link(*needy, none));
}

TEST_F(BitcodeLibrariesTest, OtherTargetsAndKindsAreLeftOut) {
  LLVMModuleAndContext module = parseHeld(kProgram);
  BitcodeLibraryList libraries;
  // The triple occurs once in kLibrary, so this copy still defines `helper` and differs only in
  // its target.
  std::string other = kLibrary;
  other.replace(other.find(kTriple), strlen(kTriple), "aarch64-linux-gnu");
  libraries.emplace_back(path("other.ll", other));
  // A unit attribute is neither a path nor a package. It is passed over and does not make the link
  // fail.
  libraries.emplace_back(mlir::UnitAttr::get(&context));
  ASSERT_TRUE(link(*module, libraries));
  EXPECT_TRUE(module->getFunction("helper")->isDeclaration());
  EXPECT_FALSE(libraries[0].used.load());
  EXPECT_FALSE(libraries[1].used.load());
}

TEST_F(BitcodeLibrariesTest, Errors) {
  std::string folder = dir.path().str();
  std::string missing = folder + "/missing.bc";
  auto garbage = path("garbage.bc", "this is not IR (");
  auto broken = path("broken.ll", kBrokenLibrary);
  struct Case {
    mlir::Attribute library;
    std::string prefix;
  };
  // The handle is registered under a name but given no blob, so the attribute built on it has a
  // valid type and no data behind it.
  auto emptyHandle =
      mlir::DenseResourceElementsHandle::getManagerInterface(&context).insert(
          "empty");
  // The folder exists but is not a regular file, and it must give the same message as a path that
  // was never created. Prefixes ending in "error: " or "package: " leave the detail that follows
  // unchecked. The garbage package starts with the bitcode magic, so its failure comes from what
  // follows those four bytes.
  const Case cases[] = {
      {mlir::StringAttr::get(&context, folder),
       "Bitcode file path: " + folder + " does not exist or is not a file."},
      {mlir::StringAttr::get(&context, missing),
       "Bitcode file path: " + missing + " does not exist or is not a file."},
      {garbage, "Failed loading bitcode file from " +
                    llvm::cast<mlir::StringAttr>(garbage).str() + ", error: "},
      // LLVM's linker would take it as it is.
      {broken, "Failed loading bitcode file from " +
                   llvm::cast<mlir::StringAttr>(broken).str() +
                   ", error: Instruction does not dominate all uses!"},
      {package("BC\xc0\xde garbage"), "Failed to parse bitcode from package: "},
      {mlir::DenseResourceElementsAttr::get(
           mlir::RankedTensorType::get({4},
                                       mlir::IntegerType::get(&context, 8)),
           emptyHandle),
       "Failed to get bitcode blob from resource attribute"},
  };
  for (const Case &c : cases) {
    LLVMModuleAndContext module = parseHeld(kProgram);
    BitcodeLibraryList libraries;
    // A good library goes first, so each case also shows what an error leaves behind: work done
    // before the failure is not rolled back.
    libraries.emplace_back(package(bitcodeOf(kLibrary)));
    libraries.emplace_back(c.library);
    ErrorOrSuccess linked = link(*module, libraries);
    ASSERT_FALSE(linked) << c.prefix;
    EXPECT_TRUE(llvm::StringRef(linked.getError()).starts_with(c.prefix))
        << linked.getError();
    // The library before the failing one stays linked.
    EXPECT_TRUE(libraries[0].used.load());
    EXPECT_FALSE(libraries[1].used.load());
  }
}

TEST_F(BitcodeLibrariesTest, EveryTruncationOfAPackageIsAnErrorOrALink) {
  std::string bytes = bitcodeOf(kLibrary);
  // The sizes run from 0, an empty package, to one byte short of the whole, so the intact library
  // is not among them.
  for (size_t size = 0; size < bytes.size(); ++size) {
    LLVMModuleAndContext module = parseHeld(kProgram);
    BitcodeLibraryList libraries;
    libraries.emplace_back(package(llvm::StringRef(bytes).take_front(size)));
    ErrorOrSuccess linked = link(*module, libraries);
    // A link that succeeds is accepted without a look at the module. A failure has to carry one of
    // the two known messages, and a crash at any size would end the test run.
    if (!linked)
      EXPECT_TRUE(llvm::StringRef(linked.getError())
                      .starts_with("Failed to parse bitcode from package: ") ||
                  llvm::StringRef(linked.getError()) ==
                      "Unrecoverable failure during bitcode linking.")
          << size << ": " << linked.getError();
  }
}

// Damaged bodies would stop the process inside LLVM's lazy linking; they
// must come back as errors.
TEST_F(BitcodeLibrariesTest, CorruptedBytesAreAnErrorOrALink) {
  std::string bytes = bitcodeOf(kLibrary);
  // Every seventh offset is overwritten with three values in turn: 20 bytes would give offsets 0,
  // 7 and 14, hence nine links.
  for (size_t at = 0; at < bytes.size(); at += 7)
    for (char value : {'\0', '\xff', '\x5a'}) {
      std::string damaged = bytes;
      // The new value can equal the old byte, which leaves the library intact; this is one reason
      // why success must be allowed below.
      damaged[at] = value;
      LLVMModuleAndContext module = parseHeld(kProgram);
      BitcodeLibraryList libraries;
      libraries.emplace_back(package(damaged));
      ErrorOrSuccess linked = link(*module, libraries);
      if (!linked)
        EXPECT_TRUE(
            llvm::StringRef(linked.getError())
                .starts_with("Failed to parse bitcode from package: ") ||
            llvm::StringRef(linked.getError()) ==
                "Unrecoverable failure during bitcode linking.")
            << at << ": " << linked.getError();
    }
}

} // namespace
