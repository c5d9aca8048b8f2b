//===- CodegenLinkTest.cpp - Split, generate code, link with C, run -------===//
//
// The splits of a module, each compiled to an object on its own, must link
// with a C caller into a program that computes what the whole module does.
//
//===----------------------------------------------------------------------===//

#include "CompilerTestUtils.h"
#include "SplitTestUtils.h"

#include "BROX/Compiler/LLVMOptPipeline.h"
#include "BROX/Compiler/LlcPasses.h"
#include "BROX/Compiler/MachineModuleHelpers.h"
#include "BROX/Compiler/TargetBackend.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::SplitTesting;

namespace {

using CompilerTesting::hostOptions;

// Exported entry points share internal helpers, a constant string and a
// mutable counter; `main.c` calls them and returns a checksum.
constexpr const char *kProgram = R"(
target triple = "x86_64-unknown-linux-gnu"
@counter = internal global i32 0
@greeting = internal constant [6 x i8] c"hello\00"
@.memset_pattern.1 = private constant [2 x i32] [i32 7, i32 9]
define internal i32 @square(i32 %x) {
  %y = mul i32 %x, %x
  ret i32 %y
}
define internal i32 @bump(i32 %by) {
  %old = load i32, ptr @counter
  %new = add i32 %old, %by
  store i32 %new, ptr @counter
  ret i32 %new
}
define i32 @sum_squares(i32 %a, i32 %b) {
  %x = call i32 @square(i32 %a)
  %y = call i32 @square(i32 %b)
  %s = add i32 %x, %y
  ret i32 %s
}
define i32 @count(i32 %by) {
  %r = call i32 @bump(i32 %by)
  ret i32 %r
}
define i32 @count_twice(i32 %by) {
  %a = call i32 @bump(i32 %by)
  %b = call i32 @bump(i32 %by)
  ret i32 %b
}
define i32 @letter(i64 %i) {
  %p = getelementptr i8, ptr @greeting, i64 %i
  %c = load i8, ptr %p
  %w = zext i8 %c to i32
  ret i32 %w
}
define i32 @pattern(i64 %i) {
  %p = getelementptr i32, ptr @.memset_pattern.1, i64 %i
  %v = load i32, ptr %p
  ret i32 %v
}
)";

// The checksum stays below 256 so that it survives as an exit code.
constexpr const char *kMain = R"(
int sum_squares(int, int);
int count(int);
int count_twice(int);
int letter(long);
int pattern(long);
int main(void) {
  int total = sum_squares(3, 4);          /* 25 */
  total += count(1);                      /* 1 */
  total += count_twice(2);                /* 5 */
  total += letter(1) - 'a';               /* 'e' - 'a' = 4 */
  total += pattern(1);                    /* 9 */
  return total;                           /* 44 */
}
)";

// Tests call compile() once per module piece, which adds an object path to `objects`, and then
// linkAndRun(), which links whatever has been collected. A test that repeats this for several
// levels has to clear the list first, or the objects of the previous level would be linked in
// again and define the same symbols twice.
class CodegenLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so `clang` is set whenever a body
    // runs. This covers the machine-code test too, although that one starts no program.
    auto found = llvm::sys::findProgramByName("clang-22");
    if (!found)
      GTEST_SKIP() << "clang-22 is not installed";
    clang = *found;
  }

  /// Optimises and compiles `module` to an object file in the folder.
  std::string compile(llvm::Module &module, const CompilationOptions &options) {
    // The result wraps a pointer, so `*tm` opens the result and `**tm` is the target machine
    // itself.
    auto tm = defaultCreateTargetMachine(options, false);
    EXPECT_TRUE(tm);
    // EXPECT_TRUE records a failure but carries on, so this return is what prevents the
    // dereference below. No object is added in that case.
    if (!tm)
      return "";
    EXPECT_TRUE(succeeded(optimizeLLVMModule(module, **tm, options, {})));
    // The number is the count of objects so far: piece0.o, piece1.o and so on. After `objects` is
    // cleared the names start again at piece0.o and the older files are overwritten.
    std::string path =
        dir.path().str() + "/piece" + std::to_string(objects.size()) + ".o";
    std::error_code error;
    llvm::raw_fd_ostream out(path, error);
    EXPECT_FALSE(error);
    std::unique_ptr<llvm::MachineModuleInfo> mmi;
    std::unique_ptr<llvm::MCContext> mc;
    EXPECT_TRUE(runLlcPasses(module, options, **tm, out, mmi, mc,
                             llvm::CodeGenFileType::ObjectFile, false, 0,
                             nullptr));
    // Asking for an object file with the machine-code-only argument false hands no machine module
    // back; the last test covers the other setting.
    EXPECT_FALSE(mmi);
    objects.push_back(path);
    return path;
  }

  /// Links the objects with `main.c` and returns the program's exit code.
  int linkAndRun() {
    std::string main = dir.path().str() + "/main.c";
    {
      // The inner scope closes the stream, so main.c is fully written before clang reads it.
      std::error_code error;
      llvm::raw_fd_ostream out(main, error);
      out << kMain;
    }
    std::string exe = dir.path().str() + "/program";
    // The first entry is the program's own name, as the launched process expects. The entries are
    // references, so the strings behind them must live until the call returns.
    std::vector<llvm::StringRef> args = {clang, "-fuse-ld=lld", main};
    for (const std::string &object : objects)
      args.push_back(object);
    args.push_back("-o");
    args.push_back(exe);
    std::string message;
    int linked = llvm::sys::ExecuteAndWait(clang, args, std::nullopt, {}, 0, 0,
                                           &message);
    EXPECT_EQ(linked, 0) << message;
    // The program's exit code cannot be mistaken for -1, so a failed link also fails the caller's
    // comparison with 44.
    if (linked != 0)
      return -1;
    return llvm::sys::ExecuteAndWait(exe, {exe}, std::nullopt, {}, 0, 0,
                                     &message);
  }

  std::string clang;
  Testing::ScopedTempDir dir{"codegen"};
  std::vector<std::string> objects;
};

TEST_F(CodegenLinkTest, WholeModule) {
  // Level 0 and level 3 must agree on the result, so optimisation may not change what the program
  // computes.
  for (unsigned level : {0u, 3u}) {
    objects.clear();
    LLVMModuleAndContext held = parseHeld(kProgram);
    compile(*held, hostOptions(level));
    EXPECT_EQ(linkAndRun(), 44) << level;
  }
}

TEST_F(CodegenLinkTest, SplitPerExportedSymbol) {
  for (unsigned level : {0u, 2u}) {
    objects.clear();
    size_t splits = 0;
    // The callback receives a factory, not a module; calling it yields the split, which is
    // compiled at once as an object of its own.
    splitPerExported(
        parseHeld(kProgram),
        [&](LLVMSplitFactory factory, std::optional<int64_t>, unsigned) {
          LLVMModuleAndContext split = factory();
          compile(*split, hostOptions(level));
          ++splits;
        });
    // sum_squares, letter, pattern alone; count with count_twice.
    EXPECT_EQ(splits, 4u);
    // The sum depends on `count` and `count_twice` sharing one counter. It goes 0, 1, 3, 5, so
    // count_twice(2) returns 5. With a separate counter in each object it would return 4 and the
    // total would be 43.
    EXPECT_EQ(linkAndRun(), 44) << level;
  }
}

TEST_F(CodegenLinkTest, SplitPerFunction) {
  for (unsigned level : {0u, 2u}) {
    objects.clear();
    // Filled by splitPerFunction with the linkage that symbols have in kProgram, keyed by name.
    llvm::StringMap<llvm::GlobalValue::LinkageTypes> record;
    size_t splits = 0;
    splitPerFunction(
        parseHeld(kProgram),
        [&](LLVMSplitFactory factory, std::optional<int64_t>, unsigned) {
          LLVMModuleAndContext split = factory();
          compile(*split, hostOptions(level));
          ++splits;
        },
        record, 1, 0);
    // Splitting by function must be finer than the four pieces that splitting by exported symbol
    // gives. Callers and their internal helpers can then end up in different objects, and the
    // linker has to join them again.
    EXPECT_GT(splits, 4u);
    EXPECT_EQ(record.lookup("counter"), llvm::GlobalValue::InternalLinkage);
    // The constant is recorded under its name with `_1` added, not under the name written in
    // kProgram.
    EXPECT_EQ(record.lookup(".memset_pattern.1_1"),
              llvm::GlobalValue::PrivateLinkage);
    EXPECT_EQ(linkAndRun(), 44) << level;
  }
}

TEST_F(CodegenLinkTest, MachineCodeOnlyKeepsTheFunctions) {
  CompilationOptions options = hostOptions(0);
  auto tm = defaultCreateTargetMachine(options, false);
  auto shared = defaultCreateTargetMachine(options, false);
  ASSERT_TRUE(tm && shared);
  LLVMModuleAndContext held = parseHeld(kProgram);
  // kProgram states no data layout, and LLVM's code generation expects the module's layout to
  // match that of the target machine.
  held->setDataLayout((*tm)->createDataLayout());
  llvm::SmallString<0> bytes;
  llvm::raw_svector_ostream out(bytes);
  std::unique_ptr<llvm::MachineModuleInfo> mmi;
  std::unique_ptr<llvm::MCContext> mc;
  ASSERT_TRUE(runLlcPasses(*held, options, **tm, out, mmi, mc,
                           llvm::CodeGenFileType::ObjectFile, true, 10,
                           shared->get()));
  // With the machine-code-only argument true, nothing is written to the stream; the result stays
  // in `mmi` and `mc`, which are handed back to the caller.
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(mmi && mc);
  // The machine module works on the context returned beside it, so the two have to be kept
  // together.
  EXPECT_EQ(&mmi->getContext(), mc.get());
  auto &functions = getMachineFunctionsFromMachineModuleInfo(*mmi);
  std::vector<unsigned> numbers;
  // Functions are visited in module order. Declarations have no body to generate code from, so
  // they are not looked up.
  for (llvm::Function &f : *held)
    if (!f.isDeclaration()) {
      auto it = functions.find(&f);
      ASSERT_NE(it, functions.end()) << f.getName().str();
      numbers.push_back(it->second->getFunctionNumber());
    }
  // Numbering starts at the 10 passed to runLlcPasses and rises by one per function in module
  // order. The seven functions of kProgram therefore get 10 to 16.
  std::vector<unsigned> expected;
  for (unsigned i = 0; i < numbers.size(); ++i)
    expected.push_back(10 + i);
  EXPECT_EQ(numbers, expected);
}

} // namespace
