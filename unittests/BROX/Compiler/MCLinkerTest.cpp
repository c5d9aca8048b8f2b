//===- MCLinkerTest.cpp - Pieces joined at the machine-code level ---------===//
//
// Hand-made parts, each lowered to machine code by the object compiler, are
// joined and printed; the objects link with C callers and must compute
// what the parts' IR says. The fault cases: local variables of one name in
// several pieces, a user variable that takes the name a local one got, a
// local variable the join lost, local functions of one name in several
// pieces.
//
//===----------------------------------------------------------------------===//

#include "CodegenSessionUtils.h"

#include "BROX/Compiler/MachineModuleHelpers.h"
#include "BROX/Compiler/TargetBackend.h"

#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/Pass.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::CodegenTesting;

namespace {

using CompilerTesting::hostOptions;

/// A back end whose code generation is inter-procedural and which accepts
/// a single part only, for an architecture the host back end leaves alone.
class WholeModuleBackend : public TargetBackend {
public:
  const TargetTraits *traits() const override { return nullptr; }
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == llvm::Triple::ppc64le;
  }
  SplitStrategy splitStrategy(const CompilationOptions &) const override {
    return kNoSplit;
  }
  bool isCodegenInterprocedural() const override { return true; }
  bool requiresSingleModuleSplit() const override { return true; }
  bool isBaseTarget() const override { return true; }
  ErrorOr<RCRef<Buffer>> emitAssembly(llvm::Module &,
                                      EmitContext &) const override {
    return Error("unused");
  }
  ErrorOr<RCRef<Buffer>> emitObject(llvm::Module &,
                                    EmitContext &) const override {
    return Error("unused");
  }
  ErrorOr<RCRef<Buffer>> createArchive(llvm::MutableArrayRef<RCRef<Buffer>>,
                                       llvm::StringRef,
                                       EmitContext &) const override {
    return Error("unused");
  }
};

// The registry takes back ends only while the program loads.
const bool wholeModuleBackendRegistered = [] {
  TargetBackendRegistry::get().add(std::make_unique<WholeModuleBackend>());
  return true;
}();

class MCLinkerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveTools())
      GTEST_SKIP() << "clang-22 or llvm-nm-22 is not installed";
  }

  /// Each text lowered whole as one part of its own, in order.
  Lowered lowerParts(Session &session, llvm::ArrayRef<const char *> texts,
                     bool perFunction = false) {
    Lowered lowered;
    for (size_t i = 0; i < texts.size(); ++i)
      lowered.parts.push_back(
          session.lower(forwardModule(SplitTesting::parseHeld(texts[i])),
                        perFunction, i, static_cast<uint32_t>(100 * i)));
    session.await(lowered.parts);
    return lowered;
  }

  /// Joins the parts into an object in the test's folder; empty on error.
  std::string linkToFile(Lowered &lowered, const CompilationOptions &options,
                         llvm::StringRef name = "joined.o") {
    auto object = linkParts(lowered, options);
    EXPECT_TRUE(object) << (object ? "" : object.getError());
    if (!object)
      return "";
    return writeFile(dir.path().str() + "/" + name.str(),
                     (*object)->getBuffer());
  }

  Testing::ScopedTempDir dir{"mcl"};
};

// Two pieces, each with its own mutable `@g`; the second also defines the
// user variable `@g_1`, the name the first piece's `@g` gets for joining.
constexpr const char *kFirstWithG = R"(
@g = internal global i32 5
define i32 @get_first() {
  %v = load i32, ptr @g
  ret i32 %v
}
define void @set_first(i32 %v) {
  store i32 %v, ptr @g
  ret void
}
)";
constexpr const char *kSecondWithG = R"(
@g = internal global i32 9
define i32 @get_second() {
  %v = load i32, ptr @g
  ret i32 %v
}
define void @set_second(i32 %v) {
  store i32 %v, ptr @g
  ret void
}
)";
constexpr const char *kSecondWithUserG1 = R"(
@g_1 = global i32 7
@g = internal global i32 9
define i32 @get_user() {
  %v = load i32, ptr @g_1
  ret i32 %v
}
define i32 @get_second() {
  %v = load i32, ptr @g
  ret i32 %v
}
define void @set_second(i32 %v) {
  store i32 %v, ptr @g
  ret void
}
)";

TEST_F(MCLinkerTest, LocalVariablesOfOneNameStayApart) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  Lowered lowered = lowerParts(session, {kFirstWithG, kSecondWithG});
  std::string object = linkToFile(lowered, options);
  ASSERT_FALSE(object.empty());
  // Each piece's `@g` under its piece's suffix, both local.
  std::vector<std::string> locals;
  for (const std::string &line : symbols(object, {"--defined-only"}))
    if (llvm::StringRef(line).ends_with(" g_1") ||
        llvm::StringRef(line).ends_with(" g_2"))
      locals.push_back(line.substr(line.size() - 5));
  EXPECT_EQ(locals, (std::vector<std::string>{"d g_1", "d g_2"}));
  EXPECT_EQ(definedGlobals(object),
            (std::vector<std::string>{"get_first", "get_second", "set_first",
                                      "set_second"}));
  // Setting one leaves the other alone.
  constexpr const char *kMain = R"(
int get_first(void);
int get_second(void);
void set_first(int);
int main(void) {
  int before = get_first() + 10 * get_second(); /* 5 + 90 */
  set_first(1);
  return before + 100 * get_first() + get_second() - 9; /* 95 + 100 */
}
)";
  EXPECT_EQ(linkWithCAndRun(dir.path(), kMain, {object}), 195);
}

TEST_F(MCLinkerTest, UserVariableTakingTheJoinedNameIsNotReferredTo) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  Lowered lowered = lowerParts(session, {kFirstWithG, kSecondWithUserG1});
  std::string object = linkToFile(lowered, options);
  ASSERT_FALSE(object.empty());
  EXPECT_EQ(definedGlobals(object),
            (std::vector<std::string>{"g_1", "get_first", "get_second",
                                      "get_user", "set_first", "set_second"}));
  // With the first piece's code pointed at the user's `@g_1` by name,
  // get_first would answer 7.
  constexpr const char *kMain = R"(
int get_first(void);
int get_second(void);
int get_user(void);
extern int g_1;
int main(void) {
  g_1 = 8;
  return get_first() + 10 * get_user() + 2 * get_second(); /* 5 + 80 + 18 */
}
)";
  EXPECT_EQ(linkWithCAndRun(dir.path(), kMain, {object}), 103);
}

TEST_F(MCLinkerTest, LocalVariableLostInTheJoinIsAnError) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  Lowered lowered = lowerParts(session, {kFirstWithG, kSecondWithG});
  ASSERT_EQ(lowered.firstError(), "");
  // The first piece's post-llc module, as the join reads it, no longer has
  // a local `@g` for the machine code that uses it.
  MCInfo &piece = *lowered.parts[0]->mcInfos.front();
  llvm::LLVMContext context;
  auto parsed = llvm::parseBitcodeFile(
      llvm::MemoryBufferRef(piece.bitcode->getBuffer(), ""), context);
  ASSERT_TRUE(bool(parsed));
  (*parsed)->getNamedGlobal("g")->setLinkage(
      llvm::GlobalValue::ExternalLinkage);
  piece.bitcode = RCRef<WriteableBuffer>::create();
  llvm::WriteBitcodeToFile(**parsed, *piece.bitcode);
  auto object = linkParts(lowered, options);
  ASSERT_FALSE(object);
  EXPECT_STREQ(object.getError(), "failed to link post-llc modules");
  // The pieces stay with their parts.
  EXPECT_EQ(lowered.parts[0]->mcInfos.size(), 1u);
}

TEST_F(MCLinkerTest, LocalFunctionsOfOneNameBecomeOne) {
  // The same local helpers in both pieces, as a split copies them.
  constexpr const char *kHelpers = R"(
define internal i32 @helper(i32 %x) {
  %y = mul i32 %x, 3
  ret i32 %y
}
define private i32 @hidden(i32 %x) {
  %y = add i32 %x, 4
  ret i32 %y
}
)";
  std::string first = std::string(kHelpers) + R"(
define i32 @use_a(i32 %x) {
  %y = call i32 @helper(i32 %x)
  %z = call i32 @hidden(i32 %y)
  ret i32 %z
}
)";
  std::string second = std::string(kHelpers) + R"(
define i32 @use_b(i32 %x) {
  %y = call i32 @hidden(i32 %x)
  %z = call i32 @helper(i32 %y)
  ret i32 %z
}
)";
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  Lowered lowered = lowerParts(session, {first.c_str(), second.c_str()});
  std::string object = linkToFile(lowered, options);
  ASSERT_FALSE(object.empty());
  EXPECT_EQ(definedGlobals(object),
            (std::vector<std::string>{"use_a", "use_b"}));
  size_t helpers = 0;
  for (const std::string &line : symbols(object, {"--defined-only"}))
    helpers += llvm::StringRef(line).ends_with(" helper");
  EXPECT_EQ(helpers, 1u);
  constexpr const char *kMain = R"(
int use_a(int);
int use_b(int);
int main(void) { return use_a(2) + use_b(2); } /* 10 + 18 */
)";
  EXPECT_EQ(linkWithCAndRun(dir.path(), kMain, {object}), 28);
}

TEST_F(MCLinkerTest, OnePieceIsPrintedWithoutJoining) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  // The join would read the bitcode; one piece alone never does.
  struct Case {
    std::vector<const char *> parts;
    std::string error;
  };
  const Case cases[] = {
      {{kFirstWithG}, ""},
      {{kFirstWithG, kSecondWithG}, "failed to serialize post-llc modules"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.parts.size());
    Lowered lowered = lowerParts(session, c.parts);
    ASSERT_EQ(lowered.firstError(), "");
    for (auto &part : lowered.parts) {
      part->mcInfos.front()->bitcode = RCRef<WriteableBuffer>::create();
      *part->mcInfos.front()->bitcode << "not bitcode";
    }
    auto object = linkParts(lowered, options, /*emitAssembly=*/false);
    if (!c.error.empty()) {
      ASSERT_FALSE(object);
      EXPECT_EQ(object.getError(), c.error);
      continue;
    }
    ASSERT_TRUE(object) << object.getError();
    std::string path =
        writeFile(dir.path().str() + "/one.o", (*object)->getBuffer());
    EXPECT_EQ(definedGlobals(path),
              (std::vector<std::string>{"get_first", "set_first"}));
    // Released: the parts hold no piece and no record any more.
    EXPECT_TRUE(lowered.parts[0]->mcInfos.empty());
  }
}

TEST_F(MCLinkerTest, AWholeModuleOfThePerFunctionSplitterKeepsItsLocals) {
  // One root: the splitter hands the module on whole, its local values
  // already weak, and the one piece is printed without joining.
  constexpr const char *kOneRoot = R"(
@s = internal constant [3 x i8] c"hi\00"
@g = internal global i32 5
define internal i32 @helper() {
  %v = load i32, ptr @g
  ret i32 %v
}
define ptr @only() {
  %v = call i32 @helper()
  store i32 %v, ptr @g
  ret ptr @s
}
)";
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  Lowered lowered = lowerParts(session, {kOneRoot}, /*perFunction=*/true);
  ASSERT_EQ(lowered.firstError(), "");
  ASSERT_EQ(lowered.parts[0]->mcInfos.size(), 1u);
  EXPECT_EQ(lowered.parts[0]->linkageRecord.size(), 3u);
  std::string path = linkToFile(lowered, options, "whole.o");
  ASSERT_FALSE(path.empty());
  // Weak, they would be global symbols that another object's values of the
  // same names could replace.
  EXPECT_EQ(definedGlobals(path), (std::vector<std::string>{"only"}));
}

TEST_F(MCLinkerTest, AfterPrintingThePartsAreEmpty) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  Lowered lowered =
      lowerParts(session, {kFirstWithG, kSecondWithG}, /*perFunction=*/true);
  ASSERT_EQ(lowered.firstError(), "");
  EXPECT_FALSE(lowered.parts[0]->linkageRecord.empty());
  ASSERT_FALSE(linkToFile(lowered, options).empty());
  for (auto &part : lowered.parts) {
    EXPECT_TRUE(part->mcInfos.empty());
    EXPECT_TRUE(part->linkageRecord.empty());
  }
}

TEST_F(MCLinkerTest, AssemblyAndVerboseAssembly) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    CompilationOptions options = hostOptions(0);
    options.verboseOutput = verbose;
    Session session(2, options);
    ASSERT_TRUE(session.compiler && session.shared);
    Lowered lowered = lowerParts(session, {kFirstWithG, kSecondWithG});
    auto text = linkParts(lowered, options, /*emitAssembly=*/true);
    ASSERT_TRUE(text) << text.getError();
    llvm::StringRef assembly = (*text)->getBuffer();
    EXPECT_TRUE(assembly.contains("get_first:"));
    EXPECT_TRUE(assembly.contains("get_second:"));
    EXPECT_FALSE(assembly.starts_with("\x7f"
                                      "ELF"));
    EXPECT_EQ(assembly.contains("# -- End function"), verbose);
  }
}

/// Keeps the names of the passes added to it, in order, and runs none.
class RecordingPassManager : public llvm::legacy::PassManagerBase {
public:
  void add(llvm::Pass *pass) override {
    names.push_back(pass->getPassName().str());
    passes.emplace_back(pass);
  }

  std::vector<std::string> names;
  std::vector<std::unique_ptr<llvm::Pass>> passes;
};

TEST_F(MCLinkerTest, SymbolTablesAreSharedOnX86Only) {
  struct Case {
    std::string triple, cpu;
    bool synced;
  };
  const Case cases[] = {
      {"x86_64-unknown-linux-gnu", "x86-64", true},
      {"i686-unknown-linux-gnu", "pentium4", true},
      {"aarch64-unknown-linux-gnu", "generic", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.triple);
    CompilationOptions options = hostOptions(0, c.triple, c.cpu);
    auto machine = createTargetMachine(options, false);
    ASSERT_TRUE(machine) << machine.getError();
    llvm::SmallString<0> bytes;
    llvm::raw_svector_ostream out(bytes);
    RecordingPassManager pm;
    llvm::SmallVector<MCInfo *, 6> infos;
    ASSERT_FALSE(addPassesToAsmPrint(
        options, **machine, pm, out, llvm::CodeGenFileType::ObjectFile, true,
        new llvm::MachineModuleInfoWrapperPass(machine->get()), infos));
    ASSERT_GE(pm.names.size(), 3u);
    EXPECT_EQ(pm.names[1], "Machine Module Information");
    EXPECT_EQ(pm.names.back() == "Sync x86 symbol tables", c.synced);
    EXPECT_EQ(pm.names.size(), c.synced ? 4u : 3u);
  }
}

TEST_F(MCLinkerTest, InterproceduralBackEnd) {
  CompilationOptions options =
      hostOptions(0, "powerpc64le-unknown-linux-gnu", "pwr8");
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  constexpr const char *kTwo = R"(
define i32 @one() {
  ret i32 1
}
define i32 @two() {
  %x = call i32 @one()
  %y = add i32 %x, 1
  ret i32 %y
}
)";
  // Whole, the module compiles; per function, every piece is refused.
  Lowered whole = lowerParts(session, {kTwo});
  ASSERT_EQ(whole.firstError(), "");
  Lowered pieces = lowerParts(session, {kTwo}, /*perFunction=*/true);
  EXPECT_EQ(pieces.firstError(),
            "cannot do per function codegen for an inter-procedural backend.");
  // A single part prints; two parts are refused before anything is joined.
  auto printed = linkParts(whole, options);
  EXPECT_TRUE(printed) << (printed ? "" : printed.getError());
  Lowered two = lowerParts(session, {kTwo, kFirstWithG});
  ASSERT_EQ(two.firstError(), "");
  auto refused = linkParts(two, options);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.getError(),
               "single-module-split backend unexpectedly has multiple splits.");
  EXPECT_EQ(two.parts[0]->mcInfos.size(), 1u);
}

} // namespace
