//===- EmissionOptionsTest.cpp - Per-request settings of a compilation ----===//

#include "BROX/ToolCommon/EmissionOptions.h"

#include "llvm/Support/CommandLine.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

// Options of this test binary, registered with LLVM's table like any other.
llvm::cl::opt<bool> testFlag("kelvo-emission-test-flag", llvm::cl::init(false));
// The default is neither zero nor a value the tests apply, so a reset can be told from a cleared
// or leftover value.
llvm::cl::opt<int> testLevel("kelvo-emission-test-level", llvm::cl::init(7));
llvm::cl::opt<std::string> testText("kelvo-emission-test-text",
                                    llvm::cl::init("default"));
// Registered like the others, yet applying it is reported as an unknown option.
llvm::cl::opt<std::string> testOutputFile("kelvo-emission-test-output-file",
                                          llvm::cl::init(""));

// Contract items are taken out and the last one decides the mode; without any, the mode keeps its
// initial value. The other items are joined again without empty ones: `,a=1,,contract=off,b=2,`
// leaves `a=1,b=2`.
TEST(EmissionOptionsTest, ContractItemsSetTheMode) {
  struct Case {
    const char *options;
    FpMode initial;
    FpMode mode;
    const char *rest;
  } cases[] = {
      {"contract=fast,contract=off", FpMode::ContractFast, FpMode::ContractOff,
       ""},
      {"contract=fast", FpMode::ContractOff, FpMode::ContractFast, ""},
      {",a=1,,contract=off,b=2,", FpMode::ContractFast, FpMode::ContractOff,
       "a=1,b=2"},
      // Letter case matters: this is some other option.
      {"Contract=fast", FpMode::ContractOff, FpMode::ContractOff,
       "Contract=fast"},
      {"", FpMode::ContractFast, FpMode::ContractFast, ""},
  };
  for (const Case &c : cases) {
    FpMode mode = c.initial;
    // Filled beforehand, so that an empty result proves the function wrote it.
    std::string rest = "unchanged";
    EXPECT_EQ(splitFpModeEmissionOptions(c.options, mode, rest), std::nullopt)
        << c.options;
    EXPECT_EQ(mode, c.mode) << c.options;
    EXPECT_EQ(rest, c.rest) << c.options;
  }
}

TEST(EmissionOptionsTest, BadContractItemsAreReturnedVerbatim) {
  for (const char *bad : {"contract", "contract=", "contract=on"}) {
    FpMode mode = FpMode::ContractOff;
    std::string rest = "unchanged";
    // The bad item stands between two good ones, which shows that work stops there: the mode has
    // already gone from off to fast, but `a=1` never reaches `rest`, which is written on success
    // only.
    std::string options = std::string("contract=fast,") + bad + ",a=1";
    EXPECT_EQ(splitFpModeEmissionOptions(options, mode, rest),
              std::optional<std::string>(bad));
    // The earlier item took effect; the rest is left alone.
    EXPECT_EQ(mode, FpMode::ContractFast);
    EXPECT_EQ(rest, "unchanged");
  }
}

TEST(EmissionOptionsTest, TheLastTargetAbiWins) {
  std::string abi = "before";
  // Without a matching item the value from before is kept.
  applyTargetABIEmissionOptions({"a=1"}, abi);
  EXPECT_EQ(abi, "before");
  applyTargetABIEmissionOptions({"target-abi=lp64", "x=y", "target-abi=ilp32"},
                                abi);
  EXPECT_EQ(abi, "ilp32");
  // The name without an equals sign clears the ABI, unlike a list that does not mention it.
  applyTargetABIEmissionOptions({"target-abi"}, abi);
  EXPECT_EQ(abi, "");
  applyTargetABIEmissionOptions({"target-abi=a=b"}, abi);
  EXPECT_EQ(abi, "a=b");
}

TEST(EmissionOptionsTest, OptionsHoldWhileTheScopeLivesAndResetAfter) {
  {
    // The options are LLVM's global ones, so they hold for the whole process until `scope` is
    // destroyed at the closing brace.
    auto scope = ScopedEmissionOptions::apply({"kelvo-emission-test-flag=TRUE",
                                               "kelvo-emission-test-level=3",
                                               "kelvo-emission-test-text=a=b"});
    ASSERT_TRUE(scope) << scope.getError();
    EXPECT_TRUE(testFlag);
    EXPECT_EQ(testLevel, 3);
    // Everything after the first equals sign is the value.
    EXPECT_EQ(testText, "a=b");
  }
  // Defaults, not the values held before.
  EXPECT_FALSE(testFlag);
  EXPECT_EQ(testLevel, 7);
  EXPECT_EQ(testText, "default");
  // The occurrence count is reset as well, so the option looks as if it had never been given.
  EXPECT_EQ(testLevel.getNumOccurrences(), 0);
}

// All rows but the last begin with a valid level of 3 and fail on the second item, so a level of 7
// afterwards shows that the first item was undone. In the fourth row both items name the same
// option.
TEST(EmissionOptionsTest, FailuresResetWhatWasSet) {
  struct Case {
    std::vector<llvm::StringRef> items;
    const char *message;
  } cases[] = {
      {{"kelvo-emission-test-level=3", "kelvo-emission-test-flag"},
       "emission option must be of the form `option=value`"},
      {{"kelvo-emission-test-level=3", "kelvo-emission-no-such=1"},
       "emission option \"kelvo-emission-no-such\" is not found"},
      {{"kelvo-emission-test-level=3", "kelvo-emission-test-flag=Yes"},
       "invalid value \"Yes\" for emission option "
       "\"kelvo-emission-test-flag\""},
      {{"kelvo-emission-test-level=3", "kelvo-emission-test-level=many"},
       "invalid value \"many\" for emission option "
       "\"kelvo-emission-test-level\""},
      // An option that names a file is never set.
      {{"kelvo-emission-test-output-file=/tmp/x"},
       "emission option \"kelvo-emission-test-output-file\" is not found"},
  };
  for (const Case &c : cases) {
    auto scope = ScopedEmissionOptions::apply(c.items);
    ASSERT_FALSE(scope);
    EXPECT_STREQ(scope.getError(), c.message);
    // Checked while the failed result is still alive: the reset happens inside `apply`, not when
    // the result is destroyed.
    EXPECT_EQ(testLevel, 7);
    EXPECT_FALSE(testFlag);
    EXPECT_EQ(testOutputFile, "");
  }
}

TEST(EmissionOptionsTest, TheHoldingThreadCannotApplyASecondScope) {
  {
    auto outer = ScopedEmissionOptions::apply({"kelvo-emission-test-level=3"});
    ASSERT_TRUE(outer) << outer.getError();
    // Taking the lock again would put these over the outer's options, and
    // waiting for it would wait for ourselves.
    auto inner = ScopedEmissionOptions::apply(
        {"kelvo-emission-test-level=4", "kelvo-emission-test-flag=true"});
    // Refused before any item is set, so the outer level of 3 stays and the flag is not turned on.
    ASSERT_FALSE(inner);
    EXPECT_STREQ(inner.getError(),
                 "emission options are applied on this thread already; run "
                 "the nested emission on a thread of its own");
    EXPECT_EQ(testLevel, 3);
    EXPECT_FALSE(testFlag);
  }
  // Once the outer scope is gone, the thread may apply options again.
  auto again = ScopedEmissionOptions::apply({"kelvo-emission-test-level=4"});
  // Fails if the outer scope did not give up its hold on this thread, or if the refused inner
  // attempt had left one behind.
  ASSERT_TRUE(again) << again.getError();
  EXPECT_EQ(testLevel, 4);
}

} // namespace
