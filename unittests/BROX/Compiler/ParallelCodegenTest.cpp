//===- ParallelCodegenTest.cpp - Splits to machine code on the workers ----===//
//
// One module lowered on 1, 2 and 8 workers, cut per exported symbol or per
// function, with and without per-function code generation, must print into
// objects with the same global symbols that link with a C caller into the
// same program. Around that: the records of the pieces, their save-temps
// files, the order of their errors and the registry of defined names.
//
//===----------------------------------------------------------------------===//

#include "CodegenSessionUtils.h"

#include "BROX/Compiler/MachineModuleHelpers.h"
#include "BROX/Compiler/SaveAsmOutput.h"
#include "BROX/Compiler/TargetMachinePool.h"

#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/Path.h"

#include <map>
#include <set>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::CodegenTesting;

namespace {

using CompilerTesting::hostOptions;
using CompilerTesting::listFolder;

// Exported functions over internal helpers, a mutable counter, strings, a
// private table, a jump table, calls of the C library by declaration
// (strlen) and as a libcall (memset), and an export that calls another.
constexpr const char *kProgram = R"(
target triple = "x86_64-unknown-linux-gnu"
@counter = internal global i32 0
@greeting = internal constant [6 x i8] c"hello\00"
@table = private constant [4 x i32] [i32 3, i32 1, i32 4, i32 1]
declare i64 @strlen(ptr)
declare void @llvm.memset.p0.i64(ptr, i8, i64, i1)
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
define i32 @greeting_length() {
  %n = call i64 @strlen(ptr @greeting)
  %w = trunc i64 %n to i32
  ret i32 %w
}
define i32 @pick(i32 %k) {
  switch i32 %k, label %other [ i32 0, label %a
                                i32 1, label %b
                                i32 2, label %c
                                i32 3, label %d
                                i32 4, label %e ]
a:
  ret i32 10
b:
  ret i32 20
c:
  ret i32 30
d:
  ret i32 40
e:
  ret i32 50
other:
  ret i32 7
}
define i32 @table_at(i64 %i) {
  %p = getelementptr i32, ptr @table, i64 %i
  %v = load i32, ptr %p
  ret i32 %v
}
define i32 @zero_bytes(i64 %n) {
  %buf = alloca [256 x i8]
  store i8 5, ptr %buf
  call void @llvm.memset.p0.i64(ptr %buf, i8 0, i64 %n, i1 false)
  %b = load i8, ptr %buf
  %w = zext i8 %b to i32
  %r = add i32 %w, 1
  ret i32 %r
}
define i32 @zero_more(i64 %n) {
  %buf = alloca [256 x i8]
  store i8 5, ptr %buf
  call void @llvm.memset.p0.i64(ptr %buf, i8 0, i64 %n, i1 false)
  %b = load i8, ptr %buf
  %w = zext i8 %b to i32
  %r = add i32 %w, 2
  ret i32 %r
}
define i32 @sum_via_exported(i32 %a) {
  %r = call i32 @sum_squares(i32 %a, i32 1)
  ret i32 %r
}
)";

// Each term worked out by hand from the IR above.
constexpr const char *kMain = R"(
int sum_squares(int, int);
int count(int);
int count_twice(int);
int letter(long);
int greeting_length(void);
int pick(int);
int table_at(long);
int zero_bytes(long);
int zero_more(long);
int sum_via_exported(int);
int main(void) {
  int total = sum_squares(3, 4);   /* 25 */
  total += count(1);               /* 1 */
  total += count_twice(2);         /* 3, then 5 */
  total += letter(1) - 'a';        /* 'e' - 'a' = 4 */
  total += greeting_length();      /* 5 */
  total += pick(3);                /* 40 */
  total += table_at(2);            /* 4 */
  total += zero_bytes(8);          /* 0 + 1 */
  total += zero_more(8);           /* 0 + 2 */
  total += sum_via_exported(2);    /* 5 */
  return total;                    /* 92 */
}
)";

const std::vector<std::string> kExported = {
    "count",      "count_twice", "greeting_length",  "letter",
    "pick",       "sum_squares", "sum_via_exported", "table_at",
    "zero_bytes", "zero_more"};

class ParallelCodegenTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveTools())
      GTEST_SKIP() << "clang-22 or llvm-nm-22 is not installed";
  }

  Testing::ScopedTempDir dir{"pcgt"};
};

TEST_F(ParallelCodegenTest, EveryWayOfCuttingGivesTheSameProgram) {
  for (unsigned level : {0u, 2u}) {
    for (size_t workers : {1u, 2u, 8u}) {
      for (Split split : {Split::PerExported, Split::PerFunction}) {
        for (bool perFunctionCodegen : {false, true}) {
          std::string what =
              "O" + std::to_string(level) + ", " + std::to_string(workers) +
              " workers, " +
              (split == Split::PerExported ? "per exported" : "per function") +
              (perFunctionCodegen ? ", per-function codegen" : "");
          SCOPED_TRACE(what);
          CompilationOptions options = hostOptions(level);
          Session session(workers, options);
          ASSERT_TRUE(session.compiler && session.shared);
          Lowered lowered =
              lowerModule(session, kProgram, split, perFunctionCodegen);
          if (workers > 1)
            EXPECT_GT(lowered.parts.size(), 1u);
          auto object = linkParts(lowered, options);
          ASSERT_TRUE(object) << object.getError();
          EXPECT_EQ((*object)->getBuffer().substr(0, 4), "\x7f"
                                                         "ELF");
          std::string path =
              writeFile(dir.path().str() + "/joined.o", (*object)->getBuffer());
          EXPECT_EQ(definedGlobals(path), kExported);
          // One entry per name, however many pieces referred to it.
          std::vector<std::string> undefined =
              symbols(path, {"--undefined-only", "-j"});
          EXPECT_EQ(
              std::set<std::string>(undefined.begin(), undefined.end()).size(),
              undefined.size());
          EXPECT_TRUE(llvm::is_contained(undefined, "memset"));
          // The mutable counter exists once, local, whatever name the join
          // gave it.
          size_t counters = 0;
          for (const std::string &line : symbols(path, {"--defined-only"}))
            counters += llvm::StringRef(line).contains(" b counter");
          EXPECT_EQ(counters, 1u);
          EXPECT_EQ(linkWithCAndRun(dir.path(), kMain, {path}), 92);
        }
      }
    }
  }
}

TEST_F(ParallelCodegenTest, RepeatedRunsPrintTheSameBytes) {
  // However the pieces finish on the workers, the object is the same.
  for (Split split : {Split::PerExported, Split::PerFunction}) {
    std::vector<std::string> objects;
    for (int run = 0; run < 3; ++run) {
      CompilationOptions options = hostOptions(2);
      Session session(8, options);
      ASSERT_TRUE(session.compiler && session.shared);
      Lowered lowered = lowerModule(session, kProgram, split, true);
      auto object = linkParts(lowered, options);
      ASSERT_TRUE(object) << object.getError();
      objects.push_back((*object)->getBuffer().str());
    }
    EXPECT_EQ(objects[0], objects[1]);
    EXPECT_EQ(objects[0], objects[2]);
  }
}

TEST_F(ParallelCodegenTest, RecordsOfWholeAndPerFunctionSplits) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);

  auto whole = session.lower(forwardModule(SplitTesting::parseHeld(kProgram)),
                             /*perFunction=*/false);
  auto pieces = session.lower(forwardModule(SplitTesting::parseHeld(kProgram)),
                              /*perFunction=*/true, 4, 100);
  // A module the splitter cannot cut is one piece, without a piece index.
  auto uncut = session.lower(
      forwardModule(SplitTesting::parseHeld("declare i32 @f(i32)\n")), true);
  std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> all;
  all.push_back(whole.copy());
  all.push_back(pieces.copy());
  all.push_back(uncut.copy());
  session.await(all);
  ASSERT_FALSE(whole.isError()) << whole.getDiagnostic().getMessage().get();
  ASSERT_FALSE(pieces.isError()) << pieces.getDiagnostic().getMessage().get();
  ASSERT_FALSE(uncut.isError()) << uncut.getDiagnostic().getMessage().get();

  ASSERT_EQ(whole->mcInfos.size(), 1u);
  EXPECT_TRUE(whole->linkageRecord.empty());
  MCInfo &info = *whole->mcInfos.front();
  EXPECT_FALSE(info.pieceIndex);
  ASSERT_TRUE(info.module && info.mcContext && info.machineModuleInfo &&
              info.targetMachines);
  // The one piece of an unsplit module is printed from its own module: no
  // bitcode is written for it.
  EXPECT_FALSE(info.bitcode);
  EXPECT_TRUE(info.localGlobalNames.empty());
  // Declarations are listed too.
  EXPECT_TRUE(info.functionsByName.contains("strlen"));
  EXPECT_TRUE(info.functionsByName.contains("square"));
  EXPECT_EQ(info.functionsByName.lookup("pick"),
            info.module->getFunction("pick"));
  // The machine functions stay in memory, each over a subtarget of the
  // split's target machines and the piece's machine-code context. The
  // split's optimisation and its one piece took turns at one machine.
  llvm::SmallVector<llvm::TargetMachine *, 4> wholeMachines =
      info.targetMachines->getMachines();
  ASSERT_EQ(wholeMachines.size(), 1u);
  auto &functions =
      getMachineFunctionsFromMachineModuleInfo(*info.machineModuleInfo);
  size_t definitions = 0;
  for (llvm::Function &function : *info.module) {
    if (function.isDeclaration())
      continue;
    ++definitions;
    auto found = functions.find(&function);
    ASSERT_NE(found, functions.end()) << function.getName().str();
    EXPECT_EQ(&found->second->getSubtarget(),
              wholeMachines.front()->getSubtargetImpl(function));
    EXPECT_EQ(&found->second->getContext(), info.mcContext.get());
  }
  EXPECT_EQ(definitions, 12u);

  // Per function: several pieces in the splitter's order, each numbered
  // from its own base above the split's, internal values recorded.
  ASSERT_GT(pieces->mcInfos.size(), 4u);
  EXPECT_EQ(pieces->linkageRecord.lookup("counter"),
            llvm::GlobalValue::InternalLinkage);
  std::set<unsigned> numbers;
  std::vector<uint32_t> indices;
  // The pieces borrow from one pool: no more machines than could be in use
  // at once (the two workers and the waiting thread), each machine function
  // over a subtarget of one of them.
  std::shared_ptr<TargetMachinePool> pool =
      pieces->mcInfos.front()->targetMachines;
  ASSERT_TRUE(pool);
  llvm::SmallVector<llvm::TargetMachine *, 4> machines = pool->getMachines();
  EXPECT_LE(machines.size(), 3u);
  for (auto &piece : pieces->mcInfos) {
    ASSERT_TRUE(piece->pieceIndex);
    // Pieces of a split are read back as bitcode to be joined.
    ASSERT_TRUE(piece->bitcode);
    EXPECT_GT(piece->bitcode->getBufferSize(), 0u);
    EXPECT_EQ(piece->targetMachines, pool);
    indices.push_back(*piece->pieceIndex);
    for (auto &[function, machine] :
         getMachineFunctionsFromMachineModuleInfo(*piece->machineModuleInfo)) {
      EXPECT_TRUE(llvm::any_of(machines, [&](llvm::TargetMachine *owner) {
        return owner->getSubtargetImpl(*function) == &machine->getSubtarget();
      })) << function->getName().str();
      EXPECT_GE(machine->getFunctionNumber(), 100u);
      EXPECT_TRUE(numbers.insert(machine->getFunctionNumber()).second)
          << "function number " << machine->getFunctionNumber()
          << " given twice";
    }
  }
  EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));

  ASSERT_EQ(uncut->mcInfos.size(), 1u);
  EXPECT_FALSE(uncut->mcInfos.front()->pieceIndex);
  EXPECT_TRUE(uncut->linkageRecord.empty());
}

TEST_F(ParallelCodegenTest, PiecesExpectedAloneStillJoin) {
  // Parts lowered as if each were the only one of its module keep no
  // bitcode; a join writes it then, and the program is the same.
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  Lowered lowered;
  splitPerExported(
      SplitTesting::parseHeld(kProgram),
      [&](LLVMSplitFactory factory, std::optional<int64_t>, unsigned base) {
        lowered.parts.push_back(session.lower(std::move(factory),
                                              /*perFunction=*/false,
                                              std::nullopt, base));
      });
  session.await(lowered.parts);
  ASSERT_GT(lowered.parts.size(), 1u);
  for (auto &part : lowered.parts) {
    ASSERT_FALSE(part.isError()) << part.getDiagnostic().getMessage().get();
    for (auto &piece : part->mcInfos)
      EXPECT_FALSE(piece->bitcode);
  }
  auto object = linkParts(lowered, options);
  ASSERT_TRUE(object) << object.getError();
  std::string path =
      writeFile(dir.path().str() + "/joined.o", (*object)->getBuffer());
  EXPECT_EQ(definedGlobals(path), kExported);
  EXPECT_EQ(linkWithCAndRun(dir.path(), kMain, {path}), 92);
}

TEST_F(ParallelCodegenTest, DefinedNamesAreRegisteredOnce) {
  CompilationOptions options = hostOptions(0);
  Session session(8, options);
  ASSERT_TRUE(session.compiler && session.shared);
  constexpr const char *kFirst = R"(
declare i32 @only_declared(i32)
define i32 @both(i32 %x) {
  %y = call i32 @only_declared(i32 %x)
  ret i32 %y
}
define i32 @first_only() {
  ret i32 1
}
)";
  constexpr const char *kSecond = R"(
declare i32 @only_declared(i32)
define i32 @both(i32 %x) {
  ret i32 %x
}
define i32 @second_only() {
  %y = call i32 @only_declared(i32 2)
  ret i32 %y
}
)";
  std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
  parts.push_back(
      session.lower(forwardModule(SplitTesting::parseHeld(kFirst)), false, 0));
  parts.push_back(
      session.lower(forwardModule(SplitTesting::parseHeld(kSecond)), false, 1));
  session.await(parts);
  size_t recorded = 0;
  for (auto &part : parts) {
    ASSERT_FALSE(part.isError()) << part.getDiagnostic().getMessage().get();
    llvm::StringSet<> &elsewhere =
        part->mcInfos.front()->module.getDefinedElsewhere();
    EXPECT_FALSE(elsewhere.contains("only_declared"));
    EXPECT_FALSE(elsewhere.contains("first_only"));
    EXPECT_FALSE(elsewhere.contains("second_only"));
    recorded += elsewhere.contains("both");
  }
  EXPECT_EQ(recorded, 1u);
  std::lock_guard<std::mutex> lock(session.compiler->getDefinedSymbolsMutex());
  llvm::StringSet<> &defined = session.compiler->getDefinedSymbols();
  EXPECT_EQ(defined.size(), 3u);
  EXPECT_TRUE(defined.contains("both") && defined.contains("first_only") &&
              defined.contains("second_only"));
}

/// The save-temps files one lowering writes under `prefix`, as
/// "<name before the hash>|<extension>" with the hash taken out.
std::multiset<std::string> tempNames(llvm::StringRef folder) {
  std::multiset<std::string> names;
  for (const std::string &file : listFolder(folder)) {
    llvm::StringRef name(file);
    // name = base + stem + "." + hash + ".ll"
    size_t dot = name.rfind('.', name.size() - 4);
    names.insert(
        (name.take_front(dot) + "|" + name.drop_front(dot + 1 + 32)).str());
  }
  return names;
}

TEST_F(ParallelCodegenTest, SaveTempsNames) {
  struct Case {
    std::optional<uint64_t> splitIndex;
    bool perFunction;
    /// The per-piece base without the piece index.
    std::string pieceBase;
  };
  const Case cases[] = {
      {2, true, "p_2"},
      {std::nullopt, true, "p"},
      {2, false, "p_2"},
      {std::nullopt, false, "p"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pieceBase + (c.perFunction ? " per function" : " whole"));
    Testing::ScopedTempDir temps("temps");
    CompilationOptions options = hostOptions(0);
    options.saveTempsPrefix = temps.path().str() + "/p";
    Session session(2, options);
    ASSERT_TRUE(session.compiler && session.shared);
    std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
    parts.push_back(
        session.lower(forwardModule(SplitTesting::parseHeld(kProgram)),
                      c.perFunction, c.splitIndex));
    session.await(parts);
    ASSERT_FALSE(parts[0].isError())
        << parts[0].getDiagnostic().getMessage().get();
    std::multiset<std::string> expected;
    std::string optBase =
        c.splitIndex ? "p." + std::to_string(*c.splitIndex) : std::string("p");
    expected.insert(optBase + ".pre-opt|.ll");
    expected.insert(optBase + ".post-opt|.ll");
    if (c.perFunction) {
      expected.insert("p.pre-llc-split|.ll");
      for (auto &piece : parts[0]->mcInfos) {
        std::string base =
            c.pieceBase + "__" + std::to_string(*piece->pieceIndex);
        expected.insert(base + ".pre-llc|.ll");
        expected.insert(base + ".post-llc|.ll");
      }
    } else {
      expected.insert(c.pieceBase + ".pre-llc|.ll");
      expected.insert(c.pieceBase + ".post-llc|.ll");
    }
    EXPECT_EQ(tempNames(temps.path()), expected);
  }
}

TEST_F(ParallelCodegenTest, NoPrefixWritesNothing) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  // The working folder of the test is where a broken prefix would write.
  std::vector<std::string> before = listFolder(".");
  std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
  parts.push_back(
      session.lower(forwardModule(SplitTesting::parseHeld(kProgram)), true, 2));
  session.await(parts);
  ASSERT_FALSE(parts[0].isError());
  EXPECT_EQ(listFolder("."), before);
}

/// A save-temps file of one piece that cannot be written: a folder of its
/// name stands in the way.
void blockFile(llvm::StringRef path) {
  ASSERT_FALSE(llvm::sys::fs::create_directory(path)) << path.str();
}

TEST_F(ParallelCodegenTest, FirstFailingPieceInSplitterOrderWins) {
  // Learn the names the pieces' files get, then block two pieces' files in
  // a fresh folder: the third piece's before code generation (or after),
  // the fifth's after (or before). Whichever fails first in time, the
  // third's message is the split's.
  CompilationOptions options = hostOptions(0);
  std::map<std::string, std::string> fileOf;
  {
    Testing::ScopedTempDir temps("learn");
    options.saveTempsPrefix = temps.path().str() + "/p";
    Session session(1, options);
    ASSERT_TRUE(session.compiler && session.shared);
    std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
    parts.push_back(session.lower(
        forwardModule(SplitTesting::parseHeld(kProgram)), true, 2));
    session.await(parts);
    ASSERT_FALSE(parts[0].isError());
    ASSERT_GE(parts[0]->mcInfos.size(), 5u);
    for (const std::string &file : listFolder(temps.path())) {
      llvm::StringRef name(file);
      if (name.starts_with("p.pre-llc-split."))
        fileOf["split"] = file;
      if (!name.starts_with("p_2__"))
        continue;
      llvm::StringRef piece =
          name.drop_front(5).take_until([](char c) { return c == '.'; });
      llvm::StringRef stage = name.contains(".pre-llc.") ? "pre" : "post";
      fileOf[(piece + "/" + stage).str()] = file;
    }
  }
  // The splitter numbers its pieces from 0.
  const std::string third = "2", fifth = "4";
  struct Case {
    std::vector<std::string> blocked;
    std::string expected;
  };
  const Case cases[] = {
      {{third + "/pre", fifth + "/post"}, "failed save pre-llc llvm IR"},
      {{third + "/post", fifth + "/pre"}, "failed save post-llc llvm IR"},
      {{"split"}, "writing module to file before llc split failed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    for (size_t workers : {1u, 8u}) {
      Testing::ScopedTempDir temps("block");
      options.saveTempsPrefix = temps.path().str() + "/p";
      for (const std::string &blocked : c.blocked) {
        ASSERT_TRUE(fileOf.count(blocked)) << blocked;
        blockFile(temps.path().str() + "/" + fileOf[blocked]);
      }
      Session session(workers, options);
      ASSERT_TRUE(session.compiler && session.shared);
      std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
      parts.push_back(session.lower(
          forwardModule(SplitTesting::parseHeld(kProgram)), true, 2));
      session.await(parts);
      ASSERT_TRUE(parts[0].isError());
      EXPECT_STREQ(parts[0].getDiagnostic().getMessage().get(),
                   c.expected.c_str());
      Korvo::DecodedLocation where = parts[0].getDiagnostic().decodeLocation();
      EXPECT_EQ(where.filename, "unit.zn");
      EXPECT_EQ(where.line, 3);
    }
  }
}

TEST_F(ParallelCodegenTest, OptimisationFailureIsTheSplits) {
  Testing::ScopedTempDir temps("fail");
  CompilationOptions options = hostOptions(0);
  // A prefix inside a folder that does not exist: no file can be written.
  options.saveTempsPrefix = temps.path().str() + "/missing/p";
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
  parts.push_back(
      session.lower(forwardModule(SplitTesting::parseHeld(kProgram)), true, 1));
  parts.push_back(session.lower(
      forwardModule(SplitTesting::parseHeld(kProgram)), false, 2));
  session.await(parts);
  // The optimiser's own dumps fail first.
  for (auto &part : parts) {
    ASSERT_TRUE(part.isError());
    EXPECT_STREQ(part.getDiagnostic().getMessage().get(),
                 "failed to optimize LLVM IR.");
  }
}

TEST_F(ParallelCodegenTest, SplitFactoryWithoutModule) {
  CompilationOptions options = hostOptions(0);
  Session session(2, options);
  ASSERT_TRUE(session.compiler && session.shared);
  std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
  for (bool perFunction : {false, true})
    parts.push_back(
        session.lower([] { return LLVMModuleAndContext(); }, perFunction));
  session.await(parts);
  for (auto &part : parts) {
    ASSERT_TRUE(part.isError());
    EXPECT_STREQ(part.getDiagnostic().getMessage().get(),
                 "failed to build the split module");
  }
}

} // namespace
