//===- SplitPerFunctionTest.cpp - One split per function ------------------===//

#include "SplitTestUtils.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalVariable.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::SplitTesting;

namespace {

using LinkageRecord = llvm::StringMap<llvm::GlobalValue::LinkageTypes>;

// Runs the splitter that gives functions splits of their own and checks how definitions, linkage,
// names and numbering come out. The helper here forwards the split id, first function number and
// optional budget, and collects the built splits. The splitter turns local symbols weak so that
// separately built splits can refer to one another, and notes the former linkage by name in the
// record passed in. Tests therefore look at both the calls and the record. Bases start at the
// given number and advance by the function definitions of earlier splits.
std::vector<SplitCall> split(llvm::StringRef text, LinkageRecord &record,
                             int64_t splitId = 0, unsigned base = 0,
                             std::optional<unsigned> maxSplits = std::nullopt) {
  return runSplitter(text, [&](LLVMModuleAndContext module,
                               LLVMSplitProcessFn fn) {
    splitPerFunction(std::move(module), fn, record, splitId, base, maxSplits);
  });
}

/// `count` functions, each calling the one before it; the first `heavy`
/// of them carry a long body.
std::string chain(unsigned count, unsigned heavy = 0) {
  // chain(2) gives @f0, which returns %x, and @f1, which calls @f0 and returns %c. `last` names
  // the latest value, so that each added instruction uses the one before it and the return uses
  // the final one.
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    std::string name = "@f" + std::to_string(i);
    text += "define i32 " + name + "(i32 %x) {\n";
    std::string last = "%x";
    if (i > 0) {
      text += "  %c = call i32 @f" + std::to_string(i - 1) + "(i32 %x)\n";
      last = "%c";
    }
    // `i < heavy` does not change inside the loop: a heavy function gets all 100 additions and any
    // other gets none. @f0 then has 101 instructions, and a later heavy function 102 because of
    // its call.
    for (unsigned k = 0; i < heavy && k < 100; ++k) {
      std::string next = "%h" + std::to_string(k);
      text += "  " + next + " = add i32 " + last + ", 1\n";
      last = next;
    }
    text += "  ret i32 " + last + "\n}\n";
  }
  return text;
}

/// How many of the calls define `name`.
size_t definitions(const std::vector<SplitCall> &calls, llvm::StringRef name) {
  // Declarations do not count, so a split that merely calls `name` adds nothing to the result.
  return llvm::count_if(calls,
                        [&](const SplitCall &c) { return c.defines(name); });
}

// @top is the one root and reaches everything else, so there is a single call without an index and
// the given base of 9 passes through. Unlike modules that cannot be split, this one is still
// relinked: its two internal symbols turn weak and are recorded. @top was external already and
// gets no entry.
TEST(SplitPerFunctionTest, SingleRootIsForwardedRelinked) {
  LinkageRecord record;
  std::vector<SplitCall> calls = split(R"(
@state = internal global i32 0
define internal void @bump() { store i32 1, ptr @state
  ret void }
define void @top() { call void @bump()
  ret void })",
                                       record, 0, 9);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].index);
  EXPECT_EQ(calls[0].base, 9u);
  EXPECT_TRUE(calls[0].module->getFunction("bump")->hasWeakAnyLinkage());
  EXPECT_TRUE(calls[0].module->getGlobalVariable("state")->hasWeakAnyLinkage());
  // lookup() on a missing name yields the zero value, which is external linkage, so these checks
  // also fail if the entry was never made.
  EXPECT_EQ(record.lookup("bump"), llvm::GlobalValue::InternalLinkage);
  EXPECT_EQ(record.lookup("state"), llvm::GlobalValue::InternalLinkage);
  EXPECT_EQ(record.size(), 2u);
}

// The string is duplicated into both users' splits, and weak linkage lets the linker keep one of
// the copies. Indices start at 0 whatever the base; the bases go from 4 to 5 because the first
// split defines one function.
TEST(SplitPerFunctionTest, ConstantStringIsCopiedWeak) {
  LinkageRecord record;
  std::vector<SplitCall> calls = split(R"(
@s = internal constant [3 x i8] c"hi\00"
define ptr @a() { ret ptr @s }
define ptr @b() { %p = getelementptr i8, ptr @s, i64 1
  ret ptr %p })",
                                       record, 0, 4);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].index, 0);
  EXPECT_EQ(calls[1].index, 1);
  EXPECT_EQ(calls[0].base, 4u);
  EXPECT_EQ(calls[1].base, 5u);
  for (const SplitCall &call : calls) {
    // Without the second argument this lookup skips symbols of local linkage, so finding @s
    // already shows that it is no longer internal.
    auto *s = call.module->getGlobalVariable("s");
    ASSERT_TRUE(s && s->hasInitializer());
    EXPECT_TRUE(s->hasWeakAnyLinkage());
    EXPECT_EQ(llvm::cast<llvm::ConstantDataSequential>(s->getInitializer())
                  ->getRawDataValues(),
              llvm::StringRef("hi\0", 3));
  }
  EXPECT_EQ(definitions(calls, "a"), 1u);
  EXPECT_EQ(definitions(calls, "b"), 1u);
}

// @h touches no mutable state, so it is compiled apart from its caller. @f's module then has a
// mere reference to a symbol in another object: the declaration must be external, must not be
// assumed local to the linked unit, and cannot carry a comdat.
TEST(SplitPerFunctionTest, SplittableCalleeGetsItsOwnSplit) {
  LinkageRecord record;
  std::vector<SplitCall> calls = split(R"(
define internal i32 @h(i32 %x) { %y = add i32 %x, 1
  ret i32 %y }
define i32 @f() { %r = call i32 @h(i32 1)
  ret i32 %r })",
                                       record);
  ASSERT_EQ(calls.size(), 2u);
  // Picks the splits by content, since their order is not what is tested here.
  const SplitCall &f = calls[0].defines("f") ? calls[0] : calls[1];
  const SplitCall &h = calls[0].defines("f") ? calls[1] : calls[0];
  EXPECT_TRUE(h.defines("h"));
  EXPECT_TRUE(h.module->getFunction("h")->hasWeakAnyLinkage());
  EXPECT_TRUE(f.declares("h"));
  llvm::Function *declared = f.module->getFunction("h");
  EXPECT_TRUE(declared->hasExternalLinkage());
  EXPECT_FALSE(declared->isDSOLocal());
  EXPECT_FALSE(declared->hasComdat());
}

// @bump is defined once and declared in the other split, while @state is defined in both. The two
// definitions have to be weak: the linker then merges them into one variable, where internal
// copies would each hold a value of their own.
TEST(SplitPerFunctionTest, MutableStateStaysWithItsTopmostUsers) {
  LinkageRecord record;
  std::vector<SplitCall> calls = split(R"(
@state = internal global i32 0
define internal void @bump() { store i32 1, ptr @state
  ret void }
define void @a() { call void @bump()
  ret void }
define void @b() { call void @bump()
  ret void })",
                                       record);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(definitions(calls, "bump"), 1u);
  EXPECT_EQ(definitions(calls, "state"), 2u);
  EXPECT_EQ(definitions(calls, "a"), 1u);
  EXPECT_EQ(definitions(calls, "b"), 1u);
  EXPECT_TRUE(calls[0].defines("bump"));
  EXPECT_TRUE(calls[1].declares("bump"));
  for (const SplitCall &call : calls)
    EXPECT_TRUE(call.module->getGlobalVariable("state")->hasWeakAnyLinkage());
}

// Globals without a name are numbered from the base, here 7 and 8, and the reserved memset pattern
// gets the split id 2 as a suffix. Names have to be settled before linkage is widened, because
// symbols that were local may now meet others across modules.
TEST(SplitPerFunctionTest, NamesOfUnnamedAndReservedGlobals) {
  LinkageRecord record;
  // Seeded with a linkage other than the internal one @keep has in the text, so that overwriting
  // the entry would show.
  record["keep"] = llvm::GlobalValue::PrivateLinkage;
  std::vector<SplitCall> calls = split(R"(
@0 = internal constant i32 1
@1 = internal constant i32 2
@.memset_pattern.2 = private constant [4 x i32] [i32 1, i32 2, i32 3, i32 4]
define internal i32 @keep() { ret i32 0 }
define i32 @a() { %x = load i32, ptr @0
  %y = load i32, ptr @1
  %z = load i32, ptr @.memset_pattern.2
  %k = call i32 @keep()
  ret i32 %x })",
                                       record, 2, 7);
  EXPECT_EQ(record.lookup("__zarn_unnamed7"),
            llvm::GlobalValue::InternalLinkage);
  EXPECT_EQ(record.lookup("__zarn_unnamed8"),
            llvm::GlobalValue::InternalLinkage);
  EXPECT_EQ(record.lookup(".memset_pattern.2_2"),
            llvm::GlobalValue::PrivateLinkage);
  // An entry already present is kept.
  EXPECT_EQ(record.lookup("keep"), llvm::GlobalValue::PrivateLinkage);
  bool found = false;
  // @a loads both unnamed constants, so some split must define the two together under their new
  // names.
  for (const SplitCall &call : calls)
    found |= call.defines("__zarn_unnamed7") && call.defines("__zarn_unnamed8");
  EXPECT_TRUE(found);
}

// @main_fn does not reach @h; just the initializer of @table mentions it. Such definitions must
// still land in a split or the link would lack them. @c may be copied, hence the looser check on
// it.
TEST(SplitPerFunctionTest, UnreachedDefinitionsStillGetASplit) {
  LinkageRecord record;
  std::vector<SplitCall> calls = split(R"(
@c = internal global i32 0
@table = global ptr @h
define internal void @h() { store i32 1, ptr @c
  ret void }
define void @main_fn() { ret void })",
                                       record);
  EXPECT_EQ(definitions(calls, "h"), 1u);
  EXPECT_EQ(definitions(calls, "table"), 1u);
  EXPECT_EQ(definitions(calls, "main_fn"), 1u);
  EXPECT_GE(definitions(calls, "c"), 1u);
}

// Mixes a shared leaf that reads a constant, a function that changes a global, one that calls
// both, two exported entries and a linkonce_odr function. A function defined twice would be
// compiled twice and would also throw off the numbering.
TEST(SplitPerFunctionTest, EveryFunctionIsDefinedExactlyOnce) {
  LinkageRecord record;
  std::vector<SplitCall> calls = split(R"(
@g = internal global i32 0
@k = internal constant i32 3
define internal i32 @leaf(i32 %x) { %v = load i32, ptr @k
  %r = add i32 %x, %v
  ret i32 %r }
define internal i32 @touch() { %v = load i32, ptr @g
  %w = add i32 %v, 1
  store i32 %w, ptr @g
  ret i32 %w }
define internal i32 @mid() { %a = call i32 @touch()
  %b = call i32 @leaf(i32 %a)
  ret i32 %b }
define i32 @e1() { %x = call i32 @mid()
  ret i32 %x }
define i32 @e2() { %x = call i32 @touch()
  %y = call i32 @leaf(i32 %x)
  ret i32 %y }
define linkonce_odr i32 @odr() { %x = call i32 @leaf(i32 0)
  ret i32 %x })",
                                       record);
  // A single call would be the forwarded module, for which the checks below hold without any
  // splitting.
  ASSERT_GE(calls.size(), 2u);
  for (const char *name : {"leaf", "touch", "mid", "e1", "e2", "odr"})
    EXPECT_EQ(definitions(calls, name), 1u) << name;
  // Function numbers: each split's base counts the function definitions of
  // the splits before it.
  unsigned expected = 0;
  for (const SplitCall &call : calls) {
    EXPECT_EQ(call.base, expected);
    // If the first split defines two functions, the second must report base 2. Declarations of
    // callees in other splits are left out.
    for (const llvm::Function &f : *call.module)
      expected += !f.isDeclaration();
  }
}

TEST(SplitPerFunctionTest, ManyFunctionsShareABoundedNumberOfSplits) {
  // Each split reads the whole module: a split per function of a module of
  // many would cost the square of their number.
  constexpr int kFunctions = 1000;
  // Every function loads @s, so each split needs its own definition of it. The doubled backslash
  // leaves \00 for the IR parser to read.
  std::string text = "@s = internal constant [3 x i8] c\"ab\\00\"\n";
  for (int i = 0; i < kFunctions; ++i)
    text += "define i64 @f" + std::to_string(i) +
            "() { %v = load i8, ptr @s\n  %w = zext i8 %v to i64\n"
            "  %r = add i64 %w, " +
            std::to_string(i) + "\n  ret i64 %r }\n";
  LinkageRecord record;
  std::vector<SplitCall> calls = split(text, record);
  ASSERT_GE(calls.size(), 2u);
  // With 1000 functions in at most 128 splits, at least one split has to hold 8 or more.
  EXPECT_LE(calls.size(), 128u);
  for (int i = 0; i < kFunctions; ++i)
    EXPECT_EQ(definitions(calls, "f" + std::to_string(i)), 1u) << i;
  unsigned expected = 0;
  for (auto [position, call] : llvm::enumerate(calls)) {
    EXPECT_EQ(call.index, static_cast<int64_t>(position));
    EXPECT_EQ(call.base, expected);
    EXPECT_TRUE(call.defines("s"));
    for (const llvm::Function &f : *call.module)
      expected += !f.isDeclaration();
  }
  EXPECT_EQ(expected, static_cast<unsigned>(kFunctions));
}

TEST(SplitPerFunctionTest, ABudgetJoinsNeighboursIntoAtMostThatManySplits) {
  // `splits` is the exact number expected. No budget and a budget of 0 both mean no limit, a
  // budget above the number of functions has no effect, and 41 functions under a budget of 8 show
  // that an uneven division still gives 8 splits and not 9.
  struct Case {
    unsigned functions;
    std::optional<unsigned> budget;
    size_t splits;
  };
  const Case cases[] = {
      {40, std::nullopt, 40},
      {40, 0, 40},
      {40, 40, 40},
      {40, 64, 40},
      {40, 8, 8},
      {40, 3, 3},
      {41, 8, 8},
      {5, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.functions << " functions, budget "
                 << (c.budget ? std::to_string(*c.budget) : "none"));
    LinkageRecord record;
    std::vector<SplitCall> calls =
        split(chain(c.functions), record, 0, 7, c.budget);
    ASSERT_EQ(calls.size(), c.splits);
    // In the splitter's order, numbered from the base, each function
    // defined once.
    unsigned expected = 7;
    for (auto [j, call] : llvm::enumerate(calls)) {
      EXPECT_EQ(call.index, static_cast<int64_t>(j));
      EXPECT_EQ(call.base, expected);
      for (const llvm::Function &f : *call.module)
        expected += !f.isDeclaration();
    }
    // Starting from 7, a run over 40 functions must end at 47.
    EXPECT_EQ(expected, 7 + c.functions);
    for (unsigned i = 0; i < c.functions; ++i)
      EXPECT_EQ(definitions(calls, "f" + std::to_string(i)), 1u) << i;
  }
}

TEST(SplitPerFunctionTest, ABudgetSharesInstructionsNotFunctions) {
  // Two long functions and thirty short ones in three splits: each long one
  // holds a third of the instructions and stays alone.
  LinkageRecord record;
  // @f0 has 101 instructions, @f1 has 102, and the thirty others have a call and a return each, 60
  // together. Of the 263 in total a third is about 88, which either long function exceeds alone.
  // Sharing by number of functions would put about 11 in each split instead.
  std::vector<SplitCall> calls = split(chain(32, 2), record, 0, 0, 3);
  ASSERT_EQ(calls.size(), 3u);
  // Counts definitions alone, as a split also declares the callees it does not define: the one
  // with @f1 declares @f0.
  auto definedIn = [](const SplitCall &call) {
    size_t n = 0;
    for (const llvm::Function &f : *call.module)
      n += !f.isDeclaration();
    return n;
  };
  EXPECT_EQ(definedIn(calls[0]), 1u);
  EXPECT_EQ(definedIn(calls[1]), 1u);
  EXPECT_EQ(definedIn(calls[2]), 30u);
  EXPECT_TRUE(calls[0].defines("f0") && calls[1].defines("f1"));
}

// The texts have two independent functions each, so something else must keep them whole: 16385
// further globals, an alias, or module assembly. The base still passes through.
TEST(SplitPerFunctionTest, ModulesThatCannotBeSplitAreForwardedUnchanged) {
  std::string many;
  for (int i = 0; i < 16385; ++i)
    many += "@g" + std::to_string(i) + " = internal constant i32 0\n";
  many += "define void @a() { ret void }\ndefine void @b() { ret void }\n";
  const std::string texts[] = {
      many,
      "define void @a() { ret void }\ndefine void @b() { ret void }\n"
      "@al = alias void (), ptr @a",
      "module asm \"nop\"\ndefine void @a() { ret void }\n"
      "define void @b() { ret void }",
  };
  for (const std::string &text : texts) {
    LinkageRecord record;
    std::vector<SplitCall> calls = split(text, record, 0, 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].index);
    EXPECT_EQ(calls[0].base, 3u);
    // An empty record shows that no symbol was relinked; in the first text that would have touched
    // thousands of internal constants.
    EXPECT_TRUE(record.empty());
  }
}

} // namespace
