//===- REPLWrapperTest.cpp - A REPL expression as a module source ---------===//

#include "BROX/ZarnTooling/REPLText.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::detail;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Vars = std::vector<std::pair<llvm::StringRef, mlir::Type>>;

std::string wrap(llvm::StringRef text, const Vars &vars = {},
                 bool first = false, llvm::StringRef entry = "run_cell") {
  REPLLocMapper::ExprLocMapper mapper(text);
  return wrapExpressionText(mapper, entry, text, vars, first);
}

/// The statements of the generated body function (without their four
/// spaces) and the declarations after the marker.
struct Parts {
  std::vector<std::string> body, decls;
};

Parts splitWrapper(llvm::StringRef wrapper) {
  constexpr llvm::StringLiteral kBodyStart =
      "  def __zarn_repl_expr_body__() raises -> None:\n";
  constexpr llvm::StringLiteral kBodyEnd =
      "    pass\n  __zarn_repl_expr_body__()\n"
      "  __zarn_repl_expr_failed = False\n";
  Parts parts;
  size_t bodyStart = wrapper.find(kBodyStart);
  size_t marker = wrapper.find(kEntryPointEndMarker);
  EXPECT_NE(bodyStart, llvm::StringRef::npos);
  EXPECT_NE(marker, llvm::StringRef::npos);
  llvm::StringRef body = wrapper.slice(bodyStart + kBodyStart.size(), marker);
  EXPECT_TRUE(body.consume_back(kBodyEnd)) << body.str();
  while (!body.empty()) {
    auto [line, rest] = body.split('\n');
    EXPECT_TRUE(line.consume_front("    ")) << line.str();
    parts.body.push_back(line.str());
    body = rest;
  }
  llvm::StringRef decls =
      wrapper.drop_front(marker + llvm::StringRef(kEntryPointEndMarker).size());
  while (!decls.empty()) {
    auto [line, rest] = decls.split('\n');
    parts.decls.push_back(line.str());
    decls = rest;
  }
  return parts;
}

TEST(REPLWrapperTest, WrapsTheDocumentedExample) {
  llvm::StringRef text = "import math\n"
                         "def twice(x: Int) -> Int:\n"
                         "    return 2 * x\n"
                         "var y = twice(total)\n"
                         "print(y)\n";
  const char *expected =
      R"(from std.memory import Pointer as __zarn_repl_UnsafePointer
from std.python.python import Python as __zarn_repl_Python
from std.memory import UnsafePointer
struct __zarn_repl_context__(Movable where False):
  @__allow_legacy_any_origin_fields
  var `total`: __zarn_repl_UnsafePointer[mut=True, __zarn_repl_UnsafePointer[mut=True, __zarn_repl_persistent_var_type_total, MutAnyOrigin], MutAnyOrigin]

def run_cell(mut __zarn_repl_arg: __zarn_repl_context__):
  try:
    __zarn_repl_expr_impl__(__zarn_repl_arg, __zarn_repl_arg.`total`[][])
  except error:
    print("Error:", error)

def __zarn_repl_expr_impl__(mut __zarn_repl_arg: __zarn_repl_context__, mut `total`: __zarn_repl_persistent_var_type_total) raises -> None:
  var __zarn_repl_expr_failed = True
  @__parameter
  def __zarn_repl_expr_body__() raises -> None:
    var y = twice(total)
    print(y)
    pass
  __zarn_repl_expr_body__()
  __zarn_repl_expr_failed = False
## End Wrapped Zarn REPL EntryPoint ##
import math
def twice(x: Int) -> Int:
    return 2 * x
)";
  EXPECT_EQ(wrap(text, {{"total", mlir::Type()}}, /*first=*/true), expected);
}

TEST(REPLWrapperTest, EmptyTextGivesTheFrameOnly) {
  llvm::StringRef text = "";
  REPLLocMapper::ExprLocMapper mapper(text);
  std::string wrapper = wrapExpressionText(mapper, "cell", text, {}, false);
  EXPECT_EQ(wrapper, "struct __zarn_repl_context__(Movable where False):\n"
                     "  pass\n"
                     "\n"
                     "def cell(mut __zarn_repl_arg: __zarn_repl_context__):\n"
                     "  try:\n"
                     "    __zarn_repl_expr_impl__(__zarn_repl_arg)\n"
                     "  except error:\n"
                     "    print(\"Error:\", error)\n"
                     "\n"
                     "def __zarn_repl_expr_impl__(mut __zarn_repl_arg: "
                     "__zarn_repl_context__) raises -> None:\n"
                     "  var __zarn_repl_expr_failed = True\n"
                     "  @__parameter\n"
                     "  def __zarn_repl_expr_body__() raises -> None:\n"
                     "    pass\n"
                     "  __zarn_repl_expr_body__()\n"
                     "  __zarn_repl_expr_failed = False\n"
                     "## End Wrapped Zarn REPL EntryPoint ##\n");
  EXPECT_TRUE(mapper.getExprToWrapper().empty());
  EXPECT_TRUE(mapper.getWrapperToExpr().empty());
  // Blank lines alone are dropped just the same.
  EXPECT_EQ(wrap("\n\n\r\n"), wrap(""));
}

TEST(REPLWrapperTest, PersistentVariablesKeepTheirOrderEverywhere) {
  std::string wrapper = wrap("b + a", {{"b", {}}, {"a", {}}});
  EXPECT_TRUE(llvm::StringRef(wrapper).ends_with(kEntryPointEndMarker));
  auto before = [&](llvm::StringRef first, llvm::StringRef second) {
    size_t i = wrapper.find(first.str()), j = wrapper.find(second.str());
    EXPECT_NE(i, std::string::npos) << first.str();
    EXPECT_NE(j, std::string::npos) << second.str();
    return i < j;
  };
  EXPECT_TRUE(before("  var `b`: __zarn_repl_UnsafePointer[mut=True, "
                     "__zarn_repl_UnsafePointer[mut=True, "
                     "__zarn_repl_persistent_var_type_b, MutAnyOrigin]",
                     "  var `a`: __zarn_repl_UnsafePointer"));
  EXPECT_EQ(wrapper.find("False):\n  pass\n"), std::string::npos);
  EXPECT_NE(wrapper.find("__zarn_repl_expr_impl__(__zarn_repl_arg, "
                         "__zarn_repl_arg.`b`[][], __zarn_repl_arg.`a`[][])"),
            std::string::npos);
  EXPECT_NE(wrapper.find("__zarn_repl_context__, mut `b`: "
                         "__zarn_repl_persistent_var_type_b, mut `a`: "
                         "__zarn_repl_persistent_var_type_a) raises -> None:"),
            std::string::npos);
  EXPECT_EQ(wrapper.find("from std."), std::string::npos);
}

struct ClassifyCase {
  const char *name;
  const char *text;
  std::vector<std::string> body;
  std::vector<std::string> decls;
};

class REPLWrapperClassifyTest : public ::testing::TestWithParam<ClassifyCase> {
};

TEST_P(REPLWrapperClassifyTest, SortsLines) {
  const ClassifyCase &c = GetParam();
  Parts parts = splitWrapper(wrap(c.text));
  EXPECT_THAT(parts.body, ElementsAreArray(c.body));
  EXPECT_THAT(parts.decls, ElementsAreArray(c.decls));
}

const ClassifyCase kClassifyCases[] = {
    {"Statement", "x = 1", {"x = 1"}, {}},
    {"Import", "import math", {}, {"import math"}},
    {"FromImport",
     "from std.math import sqrt",
     {},
     {"from std.math import sqrt"}},
    {"FromWithModuleOnly", "from math\nx", {"x"}, {"from math"}},
    {"AliasDecl", "alias A = Int\nA", {"A"}, {"alias A = Int"}},
    {"AliasWordAlone", "alias", {"alias"}, {}},
    {"ComptimeDecl", "comptime N = 4\nN", {"N"}, {"comptime N = 4"}},
    {"ComptimeTab", "comptime\tN = 4", {}, {"comptime\tN = 4"}},
    {"ComptimeAlone", "comptime", {}, {"comptime"}},
    {"ComptimePrefixedName", "comptime_value = 1", {"comptime_value = 1"}, {}},
    {"ComptimePrefixedCall", "comptimes(1)", {"comptimes(1)"}, {}},
    {"Decorator",
     "@always_inline\ndef f() -> Int:\n    return 1\nx = f()",
     {"x = f()"},
     {"@always_inline", "def f() -> Int:", "    return 1"}},
    {"SplitHeader",
     "def f(a: Int,\n      b: Int) -> Int:\n    return a\n\n    # done\nf(1, "
     "2)",
     {"f(1, 2)"},
     {"def f(a: Int,", "      b: Int) -> Int:", "    return a", "",
      "    # done"}},
    {"OneLineFunction",
     "def f(): return 1\ny = f()",
     {"y = f()"},
     {"def f(): return 1"}},
    {"StructAndTrait",
     "struct S:\n    var x: Int\ntrait T:\n\tfn g(self): ...\ns = S(1)",
     {"s = S(1)"},
     {"struct S:", "    var x: Int", "trait T:", "\tfn g(self): ..."}},
    {"ExtensionAndAsyncFunction",
     "__extension S:\n    def g(self) -> Int:\n        return 1\n"
     "async def h():\n    pass\nasync fn k():\n    pass\ns.g()",
     {"s.g()"},
     {"__extension S:", "    def g(self) -> Int:", "        return 1",
      "async def h():", "    pass", "async fn k():", "    pass"}},
    {"UnbalancedBracket",
     "def f(x: Int\ny = 1\nz = 2",
     {},
     {"def f(x: Int", "y = 1", "z = 2"}},
    {"ExtraClosingBracket",
     "def f(x: Int)):\ny = 1",
     {},
     {"def f(x: Int)):", "y = 1"}},
    {"BracketInDoubleQuotes",
     "def f(s: String = \"(\") -> None:\n    pass\nx = 1",
     {"x = 1"},
     {"def f(s: String = \"(\") -> None:", "    pass"}},
    {"BracketInSingleQuotes",
     "def f(s: String = '[') -> None:\n    pass\nx = 1",
     {"x = 1"},
     {"def f(s: String = '[') -> None:", "    pass"}},
    {"BracketInTripleQuotes",
     "def f(s: String = \"\"\"(\"\"\") -> None:\n    pass\nx = 1",
     {"x = 1"},
     {"def f(s: String = \"\"\"(\"\"\") -> None:", "    pass"}},
    {"EscapedQuote",
     "def f(s: String = \"\\\"(\") -> None:\n    pass\nx = 1",
     {"x = 1"},
     {"def f(s: String = \"\\\"(\") -> None:", "    pass"}},
    {"HashInString",
     "def f(s: String = \"#\") -> None:\n    pass\nx = 1",
     {"x = 1"},
     {"def f(s: String = \"#\") -> None:", "    pass"}},
    {"ColonInString",
     "def f(s: String = \":\",\n      t: Int) -> None:\n    pass\nx = 1",
     {"x = 1"},
     {"def f(s: String = \":\",", "      t: Int) -> None:", "    pass"}},
    {"BracketInComment",
     "def f(a: Int, # (\n      b: Int):\n    pass\nx = 1",
     {"x = 1"},
     {"def f(a: Int, # (", "      b: Int):", "    pass"}},
    {"TripleQuotedHeaderOverLines",
     "def f(s: String = \"\"\"a\n):\"\"\") -> None:\n    pass\nx = 1",
     {"x = 1"},
     {"def f(s: String = \"\"\"a", "):\"\"\") -> None:", "    pass"}},
    {"StatementBlockKeepsIndentation",
     "for i in range(3):\n    print(i)",
     {"for i in range(3):", "    print(i)"},
     {}},
    {"CommonIndentationRemoved",
     "    x = 1\n    if x:\n        y = 2\n",
     {"x = 1", "if x:", "    y = 2"},
     {}},
    {"OneUnindentedLineKeepsIndentation",
     "x = 1\n    y = 2",
     {"x = 1", "    y = 2"},
     {}},
    {"CarriageReturns", "\rx = 1\r\r\ny = 2\r", {"x = 1", "y = 2"}, {}},
    {"MagicLines",
     "%#\n%# import math\n%#x = 1\n%#  y",
     {"x = 1", " y"},
     {"import math"}},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, REPLWrapperClassifyTest, ::testing::ValuesIn(kClassifyCases),
    [](const ::testing::TestParamInfo<ClassifyCase> &info) {
      return std::string(info.param.name);
    });

TEST(REPLWrapperTest, MatchesPrefixesInOrder) {
  EXPECT_TRUE(matchesAnyPrefix("def f", {"fn ", "def "}));
  EXPECT_FALSE(matchesAnyPrefix("de", {"def "}));
  EXPECT_TRUE(matchesAnyPrefix("", {""}));
  EXPECT_FALSE(matchesAnyPrefix("x", {}));
  EXPECT_TRUE(isFunctionOrStructDeclaration("trait T:"));
  EXPECT_TRUE(isFunctionOrStructDeclaration("fn f():"));
  EXPECT_FALSE(isFunctionOrStructDeclaration("define = 1"));
  EXPECT_FALSE(isFunctionOrStructDeclaration("structure = 1"));
  EXPECT_TRUE(isFunctionOrStructDeclaration("__extension Int:"));
  EXPECT_FALSE(isFunctionOrStructDeclaration("__extensions = 1"));
}

/// Every copied line has one interval each way; both point at the same
/// characters and cover the position after the line.
TEST(REPLWrapperTest, RecordsOneIntervalPerCopiedLine) {
  llvm::StringRef text = "  import math\n"
                         "\n"
                         "  x = 1\r\n"
                         "  def f():\n"
                         "      return x\n"
                         "  %# y = f()\n";
  REPLLocMapper::ExprLocMapper mapper(text);
  std::string wrapper = wrapExpressionText(mapper, "cell", text, {}, true);
  mapper.setWrapperText(wrapper);

  struct Interval {
    unsigned start, stop, value;
  };
  std::vector<Interval> forward, backward;
  for (auto it = mapper.getExprToWrapper().begin(); it.valid(); ++it)
    forward.push_back({it.start(), it.stop(), it.value()});
  for (auto it = mapper.getWrapperToExpr().begin(); it.valid(); ++it)
    backward.push_back({it.start(), it.stop(), it.value()});

  std::vector<std::string> copied;
  for (const Interval &i : forward) {
    unsigned length = i.stop - i.start - 1;
    llvm::StringRef line = text.substr(i.start, length);
    copied.push_back(line.str());
    EXPECT_EQ(llvm::StringRef(wrapper).substr(i.value, length), line);
    EXPECT_EQ(wrapper[i.value + length], '\n');
  }
  EXPECT_THAT(copied, ElementsAreArray({"import math", "x = 1", "def f():",
                                        "    return x", "y = f()"}));
  ASSERT_EQ(backward.size(), forward.size());
  for (const Interval &f : forward) {
    bool found = false;
    for (const Interval &b : backward)
      if (b.start == f.value && b.value == f.start &&
          b.stop - b.start == f.stop - f.start)
        found = true;
    EXPECT_TRUE(found) << "no way back for offset " << f.start;
  }
}

} // namespace
