//===- OffloadOrderingTest.cpp - The order offload requests are bundled in ===//
//
// `sortAndBundleOffloadOps` hands the requests to its callback ordered by
// instance name, then by printed target and options, whatever the order
// they were gathered in; an unresolvable request fails the call before the
// callback sees any. Group keys keep the two option texts apart.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/OffloadInfo.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using ::testing::ElementsAre;

namespace {

/// A `brox.compile_offload` op of `func` for the host-like target (or the
/// other one) with emission kind `kind` and the option texts.
std::string request(StringRef func, int kind = 3, StringRef option = "",
                    StringRef link = "", bool otherTarget = false) {
  std::string target =
      otherTarget
          ? std::string("#brox.target<#Q.target<triple = \"aarch64-unknown-"
                        "linux-gnu\", arch = \"\", data_layout = \"e\", "
                        "index_bit_width = 64>> : !brox.target")
          : std::string("#brox.target<#Q.target<triple = \"x86_64-unknown-"
                        "linux-gnu\", arch = \"\", data_layout = \"e\", "
                        "index_bit_width = 64>> : !brox.target");
  return "\"brox.compile_offload\"() <{emission_kind = " +
         std::to_string(kind) + " : index, emission_link_option = \"" +
         link.str() + "\" : !brox.string, emission_option = \"" + option.str() +
         "\" : !brox.string, func = " + func.str() +
         ", target_type = " + target + "}> : () -> i32\n";
}

class OffloadOrderingTest : public Testing::DialectTestFixture {
protected:
  /// Parses a module with the generators @a_kernel, @z_kernel, @k<N> and
  /// the function @f, whose body holds `requests`, and gathers the
  /// requests in body order.
  void load(const std::vector<std::string> &requests) {
    std::string text = R"mlir(
      module {
        brox.generator @z_kernel() {
          brox.return
        }
        brox.generator @a_kernel() {
          brox.return
        }
        brox.generator @k<N: index>() {
          brox.return
        }
        brox.func @plain() {
          brox.return
        }
        brox.func @user() {
    )mlir";
    for (const std::string &op : requests)
      text += op;
    text += "brox.return\n}\n}\n";
    module = parseModule(text);
    ASSERT_TRUE(module);
    ops.clear();
    module->walk([&](CompileOffloadOp op) { ops.insert(op); });
    ASSERT_EQ(ops.size(), requests.size());
  }

  /// The (name, index of the op in gathering order) pairs the callback
  /// receives, in the order it receives them.
  std::pair<ErrorTreeOrSuccess, std::vector<std::pair<std::string, int>>>
  bundle() {
    std::vector<std::pair<std::string, int>> seen;
    SymbolTable table(*module);
    ErrorTreeOrSuccess result = sortAndBundleOffloadOps(
        ops, table, [&](CompileOffloadOp op, StringAttr name) {
          seen.emplace_back(
              name.str(), static_cast<int>(llvm::find(ops, op) - ops.begin()));
          return ErrorTreeOrSuccess();
        });
    return {std::move(result), std::move(seen)};
  }

  OwningOpRef<ModuleOp> module;
  llvm::SetVector<CompileOffloadOp> ops;
};

constexpr StringLiteral kZ = "#brox.symbol.constant<@z_kernel> : "
                             "!brox.generator<() -> ()>";
constexpr StringLiteral kA = "#brox.symbol.constant<@a_kernel> : "
                             "!brox.generator<() -> ()>";

TEST_F(OffloadOrderingTest, AnEmptySetNeverCallsTheCallback) {
  load({});
  auto [result, seen] = bundle();
  EXPECT_TRUE(bool(result));
  EXPECT_TRUE(seen.empty());
}

TEST_F(OffloadOrderingTest, KernelsAreOrderedByName) {
  // Gathered z first, bundled a first; a parametric instance by its
  // mangled name.
  load({request(kZ), request(kA),
        request("#brox.symbol.constant<@k<2>> : !brox.generator<() -> ()>"),
        request("#brox.symbol.constant<@k<1>> : !brox.generator<() -> ()>")});
  auto [result, seen] = bundle();
  ASSERT_TRUE(bool(result));
  EXPECT_THAT(seen, ElementsAre(std::pair<std::string, int>{"a_kernel", 1},
                                std::pair<std::string, int>{"k,N=1", 3},
                                std::pair<std::string, int>{"k,N=2", 2},
                                std::pair<std::string, int>{"z_kernel", 0}));
}

TEST_F(OffloadOrderingTest, RequestsOfOneInstanceFollowTheirConfiguration) {
  // Requests of one instance follow their printed configuration: the
  // target first ("aarch64" before "x86_64"), then the emission kind.
  load({request(kA, 3), request(kZ), request(kA, 0),
        request(kA, 3, "", "", /*otherTarget=*/true)});
  auto [result, seen] = bundle();
  ASSERT_TRUE(bool(result));
  EXPECT_THAT(seen, ElementsAre(std::pair<std::string, int>{"a_kernel", 3},
                                std::pair<std::string, int>{"a_kernel", 2},
                                std::pair<std::string, int>{"a_kernel", 0},
                                std::pair<std::string, int>{"z_kernel", 1}));
}

TEST_F(OffloadOrderingTest, EqualRequestsKeepTheirGatheringOrder) {
  // Requests equal in name and configuration have no order of their own:
  // they keep the set's, among more items than a sort handles by
  // insertion.
  std::vector<std::string> requests;
  for (int i = 0; i < 40; ++i)
    requests.push_back(request(i % 2 ? kA : kZ));
  load(requests);
  auto [result, seen] = bundle();
  ASSERT_TRUE(bool(result));
  std::vector<std::pair<std::string, int>> expected;
  for (int i = 1; i < 40; i += 2)
    expected.emplace_back("a_kernel", i);
  for (int i = 0; i < 40; i += 2)
    expected.emplace_back("z_kernel", i);
  EXPECT_EQ(seen, expected);
}

TEST_F(OffloadOrderingTest, OneUnresolvableRequestFailsBeforeAnyIsBundled) {
  struct Case {
    std::string func;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"#brox.symbol.constant<@plain> : !brox.generator<() -> ()>",
       "compile_offload must reference a valid GeneratorOp, but got plain"},
      {"#brox.symbol.constant<@k> : !brox.generator<<index>() -> ()>",
       "'compile_offload' func is not fully bound: k missing 1 parameter "
       "binding(s)"},
      {"1 : index",
       "'compile_offload' func argument did not resolve to a concrete "
       "function"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.func);
    // The bad request is the last one gathered and sorts last.
    load({request(kA), request(kZ), request(c.func)});
    auto [result, seen] = bundle();
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.getError()->getMessage(), c.message);
    EXPECT_EQ(result.getError()->getLocation(),
              CompileOffloadOp(ops.back()).getLoc());
    EXPECT_TRUE(seen.empty());
  }
}

TEST_F(OffloadOrderingTest, TheCallbacksFirstErrorEndsTheRun) {
  load({request(kZ), request(kA)});
  SymbolTable table(*module);
  std::vector<std::string> seen;
  ErrorTreeOrSuccess result = sortAndBundleOffloadOps(
      ops, table, [&](CompileOffloadOp op, StringAttr name) {
        seen.push_back(name.str());
        return ErrorTreeOrSuccess(ErrorTree(op.getLoc(), Error("refused")));
      });
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getError()->getMessage(), "refused");
  EXPECT_THAT(seen, ElementsAre("a_kernel"));
}

TEST(OffloadGroupKeyTest, KeepsTheTwoOptionTextsApart) {
  EXPECT_NE(offloadGroupKey("ab", ""), offloadGroupKey("a", "b"));
  EXPECT_NE(offloadGroupKey("", "ab"), offloadGroupKey("ab", ""));
  EXPECT_EQ(offloadGroupKey("-O3", "-lm"), offloadGroupKey("-O3", "-lm"));
  // A length that contains the separator's digit still parses one way.
  EXPECT_NE(offloadGroupKey("1:a", ""), offloadGroupKey("1", ":a"));
  EXPECT_EQ(offloadGroupKey("", ""), "0:");
  EXPECT_EQ(offloadGroupKey("ab", "c"), "2:abc");
}

} // namespace
