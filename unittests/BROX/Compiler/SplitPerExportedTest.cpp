//===- SplitPerExportedTest.cpp - One split per group of exported symbols -===//

#include "SplitTestUtils.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalVariable.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::SplitTesting;

namespace {

// Feeds small modules written as IR text to the splitter that groups code by exported symbol, and
// checks what comes out. The helper here parses the text, hands the module over and returns the
// recorded process calls in order, their modules already built. A call without an index means the
// module was forwarded whole; otherwise indices run from 0 and a split's base is the sum of the
// entry counts of the splits before it. Other tests drive the parts underneath directly: the
// holder of a module and its context, the string table, the serialize and rebuild steps, and the
// check whether unoptimised splits pay off.
std::vector<SplitCall> split(llvm::StringRef text) {
  return runSplitter(text,
                     [](LLVMModuleAndContext module, LLVMSplitProcessFn fn) {
                       splitPerExported(std::move(module), fn);
                     });
}

// A fresh holder already owns a context but no module, so getContext() is set while the holder
// itself tests false. After reset() the context is gone as well, which is a different state from a
// fresh holder.
TEST(LLVMModuleAndContextTest, Lifecycle) {
  LLVMModuleAndContext held;
  EXPECT_TRUE(held.getContext());
  EXPECT_FALSE(held);
  ErrorOrSuccess failed = held.create(
      [](llvm::LLVMContext &) -> ErrorOr<std::unique_ptr<llvm::Module>> {
        return Error("no module today");
      });
  ASSERT_TRUE(failed.isError());
  EXPECT_STREQ(failed.getError(), "no module today");
  // A create() whose callback fails must pass the message through and leave the holder empty, not
  // half filled.
  EXPECT_FALSE(held);
  held = parseHeld("define void @f() { ret void }");
  ASSERT_TRUE(held);
  // A module must live in the very context its holder owns; a mismatch here would let the two be
  // destroyed out of step.
  EXPECT_EQ(&held->getContext(), held.getContext());
  LLVMModuleAndContext other = std::move(held);
  EXPECT_TRUE(other->getFunction("f"));
  other.reset();
  EXPECT_FALSE(other.getContext());
}

TEST(LLVMModuleAndContextDeathTest, SecondCreate) {
  LLVMModuleAndContext held = parseHeld("");
  // The callback on its own would succeed, so the abort has to come from the module that parseHeld
  // already put in the holder.
  EXPECT_DEATH(
      (void)held.create(
          [](llvm::LLVMContext &c) -> ErrorOr<std::unique_ptr<llvm::Module>> {
            return std::make_unique<llvm::Module>("x", c);
          }),
      "already have a module");
}

TEST(SplitPerExportedTest, TooFewAnchorsForwardTheModule) {
  // The first text exports nothing and the second exports just @f; the internal @g does not count
  // as an anchor. With fewer than two anchors there is nothing to separate.
  for (const char *text : {"define internal void @f() { ret void }",
                           "define void @f() { ret void }\ndefine internal "
                           "void @g() { ret void }"}) {
    std::vector<SplitCall> calls = split(text);
    ASSERT_EQ(calls.size(), 1u);
    // Tests that the optional is empty, not that the number is zero: an index of 0 would fail
    // here.
    EXPECT_FALSE(calls[0].index);
    EXPECT_EQ(calls[0].base, 0u);
    EXPECT_TRUE(calls[0].defines("f"));
  }
}

// Two anchors that are connected have to share a module. Copying the mutable @state, for instance,
// would leave @a and @b writing to different variables. Once joined they form a single group, and
// a single group is forwarded without an index.
TEST(SplitPerExportedTest, JoinedAnchorsForwardTheModule) {
  const char *joined[] = {
      // One exported function calls the other.
      R"(define void @a() { call void @b()
  ret void }
define void @b() { ret void })",
      // Both reach one internal mutable global.
      R"(@state = internal global i32 0
define void @a() { store i32 1, ptr @state
  ret void }
define void @b() { store i32 2, ptr @state
  ret void })",
  };
  for (const char *text : joined) {
    std::vector<SplitCall> calls = split(text);
    ASSERT_EQ(calls.size(), 1u) << text;
    EXPECT_FALSE(calls[0].index);
    EXPECT_TRUE(calls[0].defines("a") && calls[0].defines("b"));
  }
}

// An internal function that touches no mutable state may be duplicated. The copies keep internal
// linkage, so two objects that both define @helper do not clash when linked.
TEST(SplitPerExportedTest, SharedInternalFunctionIsCopied) {
  std::vector<SplitCall> calls = split(R"(
define internal i32 @helper() { ret i32 7 }
define i32 @a() { %x = call i32 @helper()
  ret i32 %x }
define i32 @b() { %x = call i32 @helper()
  ret i32 %x })");
  ASSERT_EQ(calls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].index, static_cast<int64_t>(i));
    EXPECT_TRUE(calls[i].defines("helper"));
    EXPECT_TRUE(calls[i].module->getFunction("helper")->hasInternalLinkage());
  }
  EXPECT_EQ(calls[0].base, 0u);
  // The first set has two entries, one anchor and @helper, so the second starts at 2. The base
  // counts entries of the set, copies included, and not just anchors.
  EXPECT_EQ(calls[1].base, 2u);
  // Exactly one split defines @a, but which one is left open, since both sets have the same size.
  EXPECT_NE(calls[0].defines("a"), calls[1].defines("a"));
  // Each side declares the other's anchor only if it uses it: here not.
  EXPECT_FALSE(
      calls[0].module->getNamedValue(calls[0].defines("a") ? "b" : "a"));
}

// @a is written between @b and @c, so its coming first shows that size decides and not module
// order. @k counts although it is reached through @h1 or @h2. Copies count again in every split
// that has them: the sets add up to 5 + 3 + 3 = 11 entries for a module of 7 globals, and the
// bases are 0, 5 and 5 + 3 = 8.
TEST(SplitPerExportedTest, LargestFirstWithRunningBases) {
  // a: a, h1, h2, h3, k (5 entries); b: b, h1, k (3); c: c, h2, k (3).
  std::vector<SplitCall> calls = split(R"(
@k = internal constant i32 5
define internal i32 @h1() { %v = load i32, ptr @k
  ret i32 %v }
define internal i32 @h2() { %v = load i32, ptr @k
  ret i32 %v }
define internal i32 @h3() { ret i32 3 }
define i32 @b() { %x = call i32 @h1()
  ret i32 %x }
define i32 @a() { %x = call i32 @h1()
  %y = call i32 @h2()
  %z = call i32 @h3()
  %s = add i32 %x, %y
  %t = add i32 %s, %z
  ret i32 %t }
define i32 @c() { %x = call i32 @h2()
  ret i32 %x })");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].defines("a"));
  EXPECT_TRUE(calls[1].defines("b"));
  EXPECT_TRUE(calls[2].defines("c"));
  std::vector<unsigned> bases;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].index, static_cast<int64_t>(i));
    bases.push_back(calls[i].base);
  }
  EXPECT_EQ(bases, (std::vector<unsigned>{0, 5, 8}));
}

// Gives back marker strings where there are no bytes to compare, so a mismatch shows in the
// failure message what was found. "<zero>" stands for an initializer blanked to zeros, which LLVM
// represents as ConstantAggregateZero and not as sequential data. Passing true to the lookup makes
// it find globals with local linkage too.
std::string initializerBytes(const SplitCall &call, llvm::StringRef name) {
  auto *global = call.module->getGlobalVariable(name, true);
  if (!global || !global->hasInitializer())
    return "<none>";
  auto *data =
      llvm::dyn_cast<llvm::ConstantDataSequential>(global->getInitializer());
  if (data)
    return data->getRawDataValues().str();
  return llvm::isa<llvm::ConstantAggregateZero>(global->getInitializer())
             ? "<zero>"
             : "<other>";
}

// Both functions use all three strings, so both splits need their own copies with the contents
// intact, whether or not a string went through the string table on the way.
TEST(SplitPerExportedTest, StringsKeepTheirBytesInEverySplit) {
  std::vector<SplitCall> calls = split(R"(
@s = internal constant [4 x i8] c"abc\00"
@p = private constant [4 x i8] c"xyz\00"
@n = internal constant [4 x i8] c"a\00b\00"
define ptr @a() { %u = getelementptr i8, ptr @p, i64 0
  %v = getelementptr i8, ptr @n, i64 0
  ret ptr @s }
define ptr @b() { %u = getelementptr i8, ptr @p, i64 1
  %v = getelementptr i8, ptr @n, i64 1
  ret ptr @s })");
  ASSERT_EQ(calls.size(), 2u);
  for (const SplitCall &call : calls) {
    // The explicit length keeps the terminating null, and for @n the inner one; building the
    // string from the bare literal would stop at the first null.
    EXPECT_EQ(initializerBytes(call, "s"), std::string("abc\0", 4));
    EXPECT_EQ(initializerBytes(call, "p"), std::string("xyz\0", 4));
    EXPECT_EQ(initializerBytes(call, "n"), std::string("a\0b\0", 4));
  }
}

TEST(StringConstantTableTest, RecordsOnlyInternalCStrings) {
  LLVMModuleAndContext held = parseHeld(R"(
@s = internal constant [4 x i8] c"abc\00"
@p = private constant [4 x i8] c"xyz\00"
@n = internal constant [4 x i8] c"a\00b\00"
@m = internal global [4 x i8] c"mut\00"
@w = internal constant [2 x i16] [i16 1, i16 0])");
  RCRef<StringConstantTable> table = RCRef<StringConstantTable>::create();
  unsigned i = 0;
  // Numbers follow module order: @s 0, @p 1, @n 2, @m 3, @w 4. Just @s qualifies: @p is private,
  // @n has a null before its end, @m is mutable and @w has 16-bit elements. Number 5 was never
  // offered and must look up as absent too.
  for (llvm::GlobalVariable &global : held->globals())
    table->recordIfStringConstant(i++, global);
  ASSERT_TRUE(table->lookup(0));
  EXPECT_EQ(table->lookup(0)->bytes, llvm::StringRef("abc\0", 4));
  for (unsigned other : {1u, 2u, 3u, 4u, 5u})
    EXPECT_FALSE(table->lookup(other)) << other;
  // Recorded strings have their initializers replaced by zeros, while @p, which was not recorded,
  // keeps its bytes. The returned reference is used after `held` was moved from, so it must not be
  // reached through `held` any more.
  llvm::Module &kept = table->externalizeStrings(std::move(held));
  auto *s = kept.getGlobalVariable("s", true);
  EXPECT_TRUE(s->getInitializer()->isNullValue());
  EXPECT_FALSE(
      kept.getGlobalVariable("p", true)->getInitializer()->isNullValue());
}

// The sets are {@a, @g} with two entries, then {@b} and {@unused} with one each. That is why the
// position of the first split can be relied on but not those of the other two.
TEST(SplitPerExportedTest, OutsideTheSetIsAnExternalDeclaration) {
  std::vector<SplitCall> calls = split(R"(
$cd = comdat any
@g = dso_local global i32 1, comdat($cd)
define dso_local i32 @a() { %v = load i32, ptr @g
  ret i32 %v }
define i32 @b() { ret i32 2 }
@unused = external global i32)");
  // @g joins @a; @b stands alone; @unused is an anchor without uses.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].defines("a") && calls[0].defines("g"));
  EXPECT_FALSE(calls[0].module->getNamedValue("b"));
  // Sets of equal size come in no fixed order.
  const SplitCall &b = calls[1].defines("b") ? calls[1] : calls[2];
  const SplitCall &empty = calls[1].defines("b") ? calls[2] : calls[1];
  EXPECT_TRUE(b.defines("b"));
  EXPECT_FALSE(b.module->getNamedValue("g"));
  EXPECT_FALSE(b.module->getNamedValue("a"));
  // The declaration's split holds nothing once unused declarations are gone.
  EXPECT_TRUE(empty.module->global_empty());
  EXPECT_TRUE(empty.module->empty());
}

TEST(SplitPerExportedTest, DeclaredCalleesAreExternalPlainDeclarations) {
  std::vector<SplitCall> calls = split(R"(
define dso_local i32 @shared() { ret i32 1 }
define i32 @a() { %x = call i32 @shared()
  ret i32 %x }
define i32 @b() { ret i32 2 }
define i32 @c() { %x = call i32 @shared()
  ret i32 %x })");
  // @a and @c reach the anchor @shared: one group of three, then @b.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].defines("a") && calls[0].defines("c") &&
              calls[0].defines("shared"));
  EXPECT_TRUE(calls[1].defines("b"));
}

// Each text has two functions that would otherwise be split apart, so the single call without an
// index is owed to the alias, the module assembly or the ifunc.
TEST(SplitPerExportedTest, AliasesIfuncsAndModuleAsmForwardWhole) {
  const char *texts[] = {
      "define void @a() { ret void }\ndefine void @b() { ret void }\n"
      "@al = alias void (), ptr @a",
      "define void @a() { ret void }\ndefine void @b() { ret void }\n"
      "module asm \"nop\"",
      "define void @a() { ret void }\ndefine void @b() { ret void }\n"
      "define internal ptr @r() { ret ptr @a }\n"
      "@i = ifunc void (), ptr @r",
  };
  for (const char *text : texts) {
    std::vector<SplitCall> calls = split(text);
    ASSERT_EQ(calls.size(), 1u) << text;
    EXPECT_FALSE(calls[0].index);
    EXPECT_TRUE(calls[0].defines("a") && calls[0].defines("b"));
  }
}

TEST(SplitPerExportedTest, ModuleAsmIsDroppedFromSplits) {
  // Rebuilding a split removes module assembly; the splitter itself never
  // splits such a module, so rebuild one directly.
  LLVMModuleAndContext held =
      parseHeld("module asm \"nop\"\ndefine void @a() { ret void }\n");
  RCRef<StringConstantTable> table = RCRef<StringConstantTable>::create();
  llvm::GlobalValue *a = held->getFunction("a");
  LLVMSplitSet set;
  // The set pairs a global with its number within the split; the sole member gets 0. The lookup of
  // @a has to come before the move below, which empties `held`.
  set.insert({a, 0});
  RCRef<Buffer> bitcode = serializeForSplits(std::move(held), *table);
  LLVMModuleAndContext split =
      readAndMaterializeDependencies(bitcode, set, *table);
  EXPECT_EQ(split->getModuleInlineAsm(), "");
  EXPECT_TRUE(split->getFunction("a") &&
              !split->getFunction("a")->isDeclaration());
}

} // namespace

/// A function `name` of `stores` stores and a return.
std::string functionOf(llvm::StringRef name, uint64_t stores) {
  // The result has `stores` + 1 instructions: functionOf("f0", 2) gives two stores and a return,
  // so 3. Callers that want a given size pass one less, and the size must be at least 1 or the
  // subtraction wraps around.
  std::string text = "define void @" + name.str() + "(ptr %p) {\n";
  for (uint64_t i = 0; i < stores; ++i)
    text += "  store i32 " + std::to_string(i) + ", ptr %p\n";
  return text + "  ret void\n}\n";
}

// A module stays whole if its total is below the floor or if its largest function has at least
// half of all instructions. With sizes floor, floor / 2 and floor / 2 the rest equals the largest,
// so it stays whole; one instruction more in the rest tips it over to splitting.
TEST(ModuleSplittingTest,
     UnoptimisedSplitsOfSmallOrDominatedModulesGainNothing) {
  // Sizes in instructions, each function's stores and its return.
  constexpr uint64_t floor = kMinInstructionsForUnoptimisedSplits;
  struct Row {
    std::vector<uint64_t> sizes;
    bool whole;
  } rows[] = {
      {{}, true},
      {{1}, true},
      // Balanced, but all of them together below the floor.
      {{floor / 4, floor / 4, floor / 4, floor / 4 - 1}, true},
      // At the floor and balanced: splits may run side by side.
      {{floor / 4, floor / 4, floor / 4, floor / 4}, false},
      {{floor, floor / 2, floor / 2 - 1}, true},
      {{floor, floor / 2, floor / 2}, true},
      {{floor, floor / 2, floor / 2 + 1}, false},
      {{floor, floor, floor, floor}, false},
  };
  for (const Row &row : rows) {
    // The declaration has no body and must not disturb the counts; in the row without sizes it is
    // all the module contains.
    std::string text = "declare void @outside()\n";
    for (auto [i, size] : llvm::enumerate(row.sizes))
      text += functionOf("f" + std::to_string(i), size - 1);
    LLVMModuleAndContext held = parseHeld(text);
    ASSERT_TRUE(held);
    EXPECT_EQ(gainsNothingFromUnoptimisedSplits(*held), row.whole)
        << row.sizes.size() << " functions, the first of "
        << (row.sizes.empty() ? 0 : row.sizes.front());
  }
}
