//===- MLIROpTemplatesTest.cpp - Placeholders of inline MLIR templates ----===//

#include "BROX/ZarnParser/Emit/ExprEmitters.h"

#include "BROX/ToolCommon/FStringMLIROp.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Runs the placeholder substitution against a small fixed table of names. The substitution calls
// back twice into the fixture: once to resolve a name, which also logs it, and once to report an
// error. Both logs grow over the whole test, so a check after a loop covers each case in that
// loop, and a check inside a loop needs the log emptied first.
class MLIROpTemplatesTest : public Q::Testing::DialectTestFixture {
protected:
  MLIROpTemplatesTest() {
    // `d` gets a type that is itself deferred, so `%{type_of(d)}` has no finished type to print.
    auto construction =
        AttrCtorDeferredAttr::get({mlir::StringAttr::get(&context, "i8")});
    // Each entry holds whether the name is a parameter, its index and its type. Operands and
    // parameters are numbered apart: `x` and `p` both have index 0 and become `%arg<0>` and
    // `%param<0>`. `p` can do without a type because asking for it is an error.
    names = {
        {"x", {false, 0, mlir::IndexType::get(&context)}},
        {"y", {false, 1, mlir::IntegerType::get(&context, 32)}},
        {"p", {true, 0, mlir::Type()}},
        {"d", {false, 2, MLIRDeferredType::get(&context, construction)}},
    };
  }

  /// The replacement of the placeholder at the start of `rest`.
  struct Outcome {
    // Length of the text taken after the '%': 3 for `{x}`, 0 when the text is no placeholder,
    // negative after an error.
    int64_t consumed;
    std::string output;
    bool typeDeferred;
  };
  Outcome substitute(llvm::StringRef rest) {
    Outcome outcome{0, {}, false};
    llvm::raw_string_ostream os(outcome.output);
    outcome.consumed = substituteMLIRTemplatePlaceholder(
        rest, os, [this](llvm::StringRef name) { return lookup(name); },
        [this](const llvm::Twine &message) { errors.push_back(message.str()); },
        outcome.typeDeferred);
    return outcome;
  }

  /// The names known to the test; any other is reported as unknown, as the
  /// emission of a name no declaration has would.
  std::optional<MLIRTemplateName> lookup(llvm::StringRef name) {
    // Logged before the search, so a test can prove that no lookup took place, not just that none
    // failed.
    lookups.push_back(name.str());
    for (const auto &[known, entry] : names)
      if (known == name)
        return entry;
    // The lookup reports its own failure. The substitution must add nothing to it, since the
    // `{unknown}` case expects exactly one message.
    errors.push_back(("use of unknown declaration '" + name + "'").str());
    return std::nullopt;
  }

  std::vector<std::pair<std::string, MLIRTemplateName>> names;
  std::vector<std::string> errors;
  std::vector<std::string> lookups;
};

TEST_F(MLIROpTemplatesTest, PlaceholdersBecomeOperandsParametersAndTypes) {
  struct Case {
    // The text starts just after the '%'. Only the first placeholder is taken: `{x}, %{y}`
    // consumes 3 characters and leaves the rest to the caller.
    const char *rest;
    int64_t consumed;
    const char *output;
    bool typeDeferred;
  } cases[] = {
      {"{x}, %{y}", 3, "%arg<0>", false},
      {"{y}", 3, "%arg<1>", false},
      {"{p} : index", 3, "%param<0>", false},
      {"{type_of(x)} to i64", 12, "index", false},
      {"{type_of(y)}", 12, "i32", false},
      {"{type_of(d)}", 12, "%type_of(arg<2>)", true},
      {"{d}", 3, "%arg<2>", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rest);
    Outcome outcome = substitute(c.rest);
    EXPECT_EQ(outcome.consumed, c.consumed);
    EXPECT_EQ(outcome.output, c.output);
    // The flag follows the printed type, not the operand: `{type_of(d)}` sets it, while `{d}`
    // names the same operand and leaves it false.
    EXPECT_EQ(outcome.typeDeferred, c.typeDeferred);
  }
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(MLIROpTemplatesTest, OtherPercentTextIsNoPlaceholder) {
  // MLIR's own value names and anything else after a '%' stay as written;
  // nothing is looked up for them.
  for (const char *rest : {"", "0", "x", "args", "arg", "param", "type",
                           "type_of", "argument<1>", "1 = index.add"}) {
    SCOPED_TRACE(rest);
    Outcome outcome = substitute(rest);
    EXPECT_EQ(outcome.consumed, 0);
    EXPECT_EQ(outcome.output, "");
  }
  EXPECT_THAT(errors, IsEmpty());
  EXPECT_THAT(lookups, IsEmpty());
}

// The reserved spellings are those the substitution itself writes, plus `arg` or `param` followed
// directly by digits. Plain `arg`, `args` and `argument<1>` are left alone, as the test above
// shows.
TEST_F(MLIROpTemplatesTest, MalformedAndReservedPlaceholdersAreReported) {
  const char *reserved = "reserved `%...` placeholder in __mlir_op template; "
                         "use `%{name}` or `%{type_of(name)}`";
  struct Case {
    const char *rest;
    std::string error;
  } cases[] = {
      {"{x", "unterminated `%{...}` placeholder"},
      {"{", "unterminated `%{...}` placeholder"},
      {"{}", "invalid identifier in `%{...}` placeholder: ''"},
      {"{type_of()}", "invalid identifier in `%{...}` placeholder: ''"},
      {"{type_of(x}",
       "invalid identifier in `%{...}` placeholder: 'type_of(x'"},
      {"{1x}", "invalid identifier in `%{...}` placeholder: '1x'"},
      {"{x y}", "invalid identifier in `%{...}` placeholder: 'x y'"},
      {"{x-1}", "invalid identifier in `%{...}` placeholder: 'x-1'"},
      {"{type_of(p)}", "`%{type_of(p)}` is not supported for comptime "
                       "parameter placeholders"},
      {"{unknown}", "use of unknown declaration 'unknown'"},
      {"arg<0>", reserved},
      {"param<1>", reserved},
      {"type_of(arg<0>)", reserved},
      {"arg0", reserved},
      {"param12", reserved},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rest);
    // ElementsAre matches the whole list, so messages of earlier cases must go.
    errors.clear();
    Outcome outcome = substitute(c.rest);
    EXPECT_LT(outcome.consumed, 0);
    // A failed placeholder leaves no partial text behind, even when the name was found, as with
    // `{type_of(p)}`.
    EXPECT_EQ(outcome.output, "");
    EXPECT_THAT(errors, ElementsAre(c.error));
  }
}

TEST_F(MLIROpTemplatesTest, NamesAreIdentifiers) {
  for (const char *rest : {"{_}", "{_x9}", "{X}", "{type_of(_a1)}"}) {
    SCOPED_TRACE(rest);
    // Trimming the braces turns `{_x9}` into the name `_x9`. The empty entry has no type, which is
    // enough for a placeholder that prints only an index.
    names.push_back({llvm::StringRef(rest).trim("{}").str(), {}});
    // Here trimming gave `type_of(_a1)`, which is not the name looked up. `_a1` needs its own
    // entry, with a type that can be printed.
    if (llvm::StringRef(rest).starts_with("{type_of("))
      names.push_back({"_a1", {false, 0, mlir::IndexType::get(&context)}});
    EXPECT_EQ(substitute(rest).consumed, int64_t(strlen(rest)));
  }
  EXPECT_THAT(errors, IsEmpty());
}

// In the quoted case the escaped quote does not end the string, so both placeholders before the
// closing quote stay and only the last `%{y}` is replaced. The final case ends in a '%' with
// nothing after it, which is kept.
TEST_F(MLIROpTemplatesTest, ScanningReplacesOutsideQuotesOnly) {
  struct Case {
    const char *text;
    const char *output;
  } cases[] = {
      {"index.add %{x}, %{x}", "index.add %arg<0>, %arg<0>"},
      {"%0 = index.casts %{x} : %{type_of(x)} to i32",
       "%0 = index.casts %arg<0> : index to i32"},
      {"foo.op {s = \"%{x} \\\" %{y}\"} %{y}",
       "foo.op {s = \"%{x} \\\" %{y}\"} %arg<1>"},
      {"index.add %{p}, %", "index.add %param<0>, %"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string output;
    llvm::raw_string_ostream os(output);
    bool typeDeferred = false;
    bool scanned = scanFStringTemplate(
        c.text, os, [&](llvm::StringRef rest, llvm::raw_ostream &out) {
          // A result of 0 leaves the '%' as text, which is how `%0` survives in the second case.
          return substituteMLIRTemplatePlaceholder(
              rest, out, [this](llvm::StringRef name) { return lookup(name); },
              [this](const llvm::Twine &message) {
                errors.push_back(message.str());
              },
              typeDeferred);
        });
    EXPECT_TRUE(scanned);
    EXPECT_EQ(output, c.output);
  }
  EXPECT_THAT(errors, IsEmpty());
}

} // namespace
