//===- CellWrapperTest.cpp - A cell rewritten as a module source ----------===//

#include "BROX/CellParser/CellText.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace kelvo;
using namespace kelvo::detail;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

std::vector<std::string> strings(llvm::ArrayRef<llvm::StringRef> lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}

/// The range of the first occurrence of `text` in `code`.
/// The slots of `names`, in their order.
llvm::StringMap<size_t> slotsOf(llvm::ArrayRef<std::string> names) {
  llvm::StringMap<size_t> slots;
  for (auto [slot, name] : llvm::enumerate(names))
    slots.try_emplace(name, slot);
  return slots;
}

llvm::SMRange rangeOf(llvm::StringRef code, llvm::StringRef text) {
  size_t at = code.find(text);
  EXPECT_NE(at, llvm::StringRef::npos) << text.str();
  return {llvm::SMLoc::getFromPointer(code.data() + at),
          llvm::SMLoc::getFromPointer(code.data() + at + text.size())};
}

TEST(CellWrapperTest, EmptyCellGolden) {
  for (llvm::StringRef code : {"", "\n\n", "# only a comment\n"}) {
    CellWrapperInput input;
    input.functionName = "__zarn_interactive_cell_1";
    CellWrapper wrapper = writeCellWrapper(code, input);
    // A comment is copied, but the block still needs a statement.
    std::string body = code.starts_with("#")
                           ? "    # only a comment\n    pass\n"
                           : "    pass\n";
    EXPECT_EQ(wrapper.text,
              "from kelvo import __kelvo_slot_array as "
              "__kelvo_cell_slots\n"
              "from kelvo import __kelvo_error as __kelvo_cell_error\n"
              "\n"
              "def __zarn_interactive_cell_1(__kelvo_slots: "
              "__kelvo_cell_slots):\n"
              "  try:\n" +
                  body +
                  "  except error:\n"
                  "    __kelvo_cell_error(error)\n"
                  "\n")
        << code.str();
    EXPECT_FALSE(wrapper.displays);
    EXPECT_THAT(wrapper.declarations, IsEmpty());
  }
}

TEST(CellWrapperTest, VariablesDeclarationsAndDisplayGolden) {
  llvm::StringRef code = "def twice(x: Int) -> Int:\n"
                         "    return x + x\n"
                         "var total = twice(counter)\n"
                         "var `odd name` = 1\n"
                         "twice(total)\n";
  std::vector<std::string> active = {"counter", "last"};
  std::vector<std::string> fresh = {"total", "odd name"};
  CellWrapperInput input;
  input.functionName = "__zarn_interactive_cell_3";
  llvm::StringMap<size_t> slots = slotsOf(active);
  input.activeSlots = &slots;
  input.newNames = fresh;
  input.displayRange = rangeOf(code, "twice(total)");
  CellWrapper wrapper = writeCellWrapper(code, input);
  EXPECT_EQ(wrapper.text,
            "from kelvo import __kelvo_display as __kelvo_cell_display\n"
            "from kelvo import __kelvo_persist as __kelvo_cell_persist\n"
            "from kelvo import __kelvo_slot_array as __kelvo_cell_slots\n"
            "from kelvo import __kelvo_error as __kelvo_cell_error\n"
            "\n"
            "def __zarn_interactive_cell_3(__kelvo_slots: "
            "__kelvo_cell_slots):\n"
            "  ref `counter` = __kelvo_slots[unsafe_offset=0]"
            ".unsafe_bitcast[__kelvo_var_type_0]()[]\n"
            "  __zarn_interactive_cell_3_body(__kelvo_slots, `counter`)\n"
            "\n"
            "def __zarn_interactive_cell_3_body(__kelvo_slots: "
            "__kelvo_cell_slots, mut `counter`: __kelvo_var_type_0):\n"
            "  try:\n"
            "    var total = twice(counter)\n"
            "    var `odd name` = 1\n"
            "    __kelvo_cell_display(twice(total))\n"
            "    __kelvo_cell_persist(__kelvo_slots, 2, `total`^)\n"
            "    __kelvo_cell_persist(__kelvo_slots, 3, `odd name`^)\n"
            "  except error:\n"
            "    __kelvo_cell_error(error)\n"
            "\n"
            "def twice(x: Int) -> Int:\n"
            "    return x + x\n");
  EXPECT_TRUE(wrapper.displays);
  EXPECT_EQ(wrapper.bodyName, "__zarn_interactive_cell_3_body");
  EXPECT_EQ(llvm::StringRef(wrapper.text)
                .substr(wrapper.declarationsStart)
                .take_front(4),
            "def ");
  // `last` is not named: it keeps its slot but is not bound.
  EXPECT_THAT(wrapper.boundSlots, ElementsAreArray({size_t(0)}));
  // Where each new variable is moved into its slot, in their order.
  std::vector<std::string> persists;
  for (auto [start, end] : wrapper.persistRanges)
    persists.push_back(wrapper.text.substr(start, end - start));
  EXPECT_THAT(persists,
              ElementsAre("__kelvo_cell_persist(__kelvo_slots, 2, `total`^)",
                          "__kelvo_cell_persist(__kelvo_slots, 3, "
                          "`odd name`^)"));
  EXPECT_EQ(wrapper.declarations, "def twice(x: Int) -> Int:\n"
                                  "    return x + x\n");
}

// A cell binds exactly the earlier variables its statements name, so that
// its cost does not grow with the number of earlier variables.
TEST(CellWrapperTest, BindsOnlyNamedVariables) {
  std::vector<std::string> active = {"x", "xs", "odd name", "_y2", "f"};
  struct Case {
    const char *code;
    std::vector<size_t> bound;
  } cases[] = {
      {"1 + 2\n", {}},
      {"x + 1\n", {0}},
      // Whole words only: `xs` is not `x`, `x_` and `ax` are neither.
      {"xs.append(x_)\nax\n", {1}},
      {"`odd name` + _y2\n", {2, 3}},
      // A plain name in backticks is the same name.
      {"`x` = 3\n", {0}},
      // Nested blocks are statements too.
      {"if True:\n    print(_y2)\n", {3}},
      // A declaration cannot see the cell function's bindings.
      {"def g() -> Int:\n    return x\ng()\n", {}},
      // A string or comment naming a variable binds it, unused.
      {"print(\"f\")  # x\n", {0, 4}},
      // A backtick left open ends the scan of its line.
      {"f(`x\n", {4}},
  };
  for (const Case &c : cases) {
    CellWrapperInput input;
    input.functionName = "__zarn_interactive_cell_9";
    llvm::StringMap<size_t> slots = slotsOf(active);
    input.activeSlots = &slots;
    CellWrapper wrapper = writeCellWrapper(c.code, input);
    EXPECT_THAT(wrapper.boundSlots, ElementsAreArray(c.bound)) << c.code;
    for (size_t slot = 0; slot < active.size(); ++slot) {
      std::string binding =
          "  ref `" + active[slot] +
          "` = __kelvo_slots[unsafe_offset=" + std::to_string(slot) + "]";
      EXPECT_EQ(llvm::StringRef(wrapper.text).contains(binding),
                llvm::is_contained(c.bound, slot))
          << c.code << " slot " << slot;
    }
  }
}

TEST(CellWrapperTest, Classification) {
  using namespace std::string_literals;
  struct Case {
    std::string code;
    std::vector<std::string> statements, declarations;
  } cases[] = {
      // A decorator, the header it decorates and the body, in cell order.
      {"@always_inline\ndef f():\n    pass\nf()\n",
       {"f()"},
       {"@always_inline", "def f():", "    pass"}},
      // A "from" import whose name list goes on.
      {"from std import (a,\n    b)\nx = 1\n",
       {"x = 1"},
       {"from std import (a,", "    b)"}},
      // "comptime" needs nothing after it.
      {"comptime_value = 1\ncomptime N = 2\n",
       {},
       {"comptime_value = 1", "comptime N = 2"}},
      // A compile-time loop or branch is a statement, with its body.
      {"comptime for i in range(N):\n    t += i\ncomptime if N > 1:\n"
       "    f()\nelse:\n    g()\n",
       {"comptime for i in range(N):", "    t += i",
        "comptime if N > 1:", "    f()", "else:", "    g()"},
       {}},
      // A header goes on until its colon at depth 0; braces do not count.
      {"struct S[\n  T: AnyType\n]:\n  var x: Int\n\n  # note\ny\n",
       {"y"},
       {"struct S[", "  T: AnyType", "]:", "  var x: Int", "", "  # note"}},
      // A "#" ends the scan of a header line.
      // The empty piece after the last line end is part of the body.
      {"def f(): # (\n  pass\n", {}, {"def f(): # (", "  pass", ""}},
      // "import " alone on its line; shorter lines are statements.
      {"import std\nimport\nalias A = Int\n",
       {"import"},
       {"import std", "alias A = Int"}},
      // A cell indented as a whole keeps its declarations.
      {"    def g():\n        pass\n    g()\n",
       {"g()"},
       {"def g():", "    pass"}},
      // Lines ending in "\r\n" behave like lines ending in "\n".
      {"def h():\r\n  pass\r\nh()\r\n", {"h()"}, {"def h():", "  pass"}},
      // Empty lines between statements are dropped.
      {"a = 1\n\n\nb = 2", {"a = 1", "b = 2"}, {}},
      // Extensions and coroutines have bodies like functions and structs.
      {"__extension S:\n    def f(self):\n        pass\nS().f()\n",
       {"S().f()"},
       {"__extension S:", "    def f(self):", "        pass"}},
      {"async def g() -> Int:\n    return 1\nasync fn h():\n    pass\n",
       {},
       {"async def g() -> Int:", "    return 1", "async fn h():", "    pass",
        ""}},
      // A statement that only begins like one is no declaration.
      {"async_count = 1\n", {"async_count = 1"}, {}},
      // A header that never completes takes the rest of the cell.
      {"def broken(\nx = 1\n", {}, {"def broken(", "x = 1", ""}},
      // A string's later lines belong to the line that opened it, whatever
      // they begin with: a triple-quoted one, in a statement and in a body,
      // and a single-quoted one going on over a backslash.
      {"var t = \"\"\"a\ndef b\n  c\"\"\"\nprint(t)\n",
       {"var t = \"\"\"a\ndef b\n  c\"\"\"", "print(t)"},
       {}},
      {"def f():\n    return '''x\ny'''\nf()\n",
       {"f()"},
       {"def f():", "    return '''x\ny'''"}},
      {"s = \"a\\\nb\"\nt = 1\n", {"s = \"a\\\nb\"", "t = 1"}, {}},
      // A cell indented as a whole leaves the string's indentation alone.
      {"  u = \"\"\"\n    v\"\"\"\n  w = 1\n",
       {"u = \"\"\"\n    v\"\"\"", "w = 1"},
       {}},
      // What a header's strings hold does not count; a quote in a comment
      // opens no string.
      {"def g(s: String = \"):(\"):\n  pass\ng()\n",
       {"g()"},
       {"def g(s: String = \"):(\"):", "  pass"}},
      {"# don't\nx = 1\ny = 'z'\n", {"# don't", "x = 1", "y = 'z'"}, {}},
      // A line ends where the lexer ends one: at a form feed or a vertical
      // tab, so that the indentation after it counts, and at a lone "\r".
      {"def f():\n\f    pass\n\ff()\vg()\rh()\n",
       {"f()", "g()", "h()"},
       {"def f():", "", "    pass", ""}},
      // A NUL or another control character before a line's indentation
      // keeps the line in its body, as a file reads it, for the lexer to
      // report.
      {"def f():\n\0    pass\n\x1b  pass\nf()\n"s,
       {"f()"},
       {"def f():", "\0    pass"s, "\x1b  pass"}},
  };
  for (const Case &c : cases) {
    CellLines lines = classifyCellLines(splitCellLines(c.code));
    EXPECT_THAT(strings(lines.statements), ElementsAreArray(c.statements))
        << c.code;
    EXPECT_THAT(strings(lines.declarations), ElementsAreArray(c.declarations))
        << c.code;
  }
}

TEST(CellWrapperTest, DisplayInsertion) {
  struct Case {
    const char *code;
    const char *expression;
    const char *statements;
  } cases[] = {
      {"x + 1\n", "x + 1", "    __kelvo_cell_display(x + 1)\n"},
      // The second statement of a top line.
      {"b = 1; a\n", "a", "    b = 1; __kelvo_cell_display(a)\n"},
      // An expression over two lines.
      {"f(1,\n  2)\n", "f(1,\n  2)",
       "    __kelvo_cell_display(f(1,\n      2))\n"},
      // A string over several lines is displayed as it is written.
      {"\"\"\"a\nb\"\"\"\n", "\"\"\"a\nb\"\"\"",
       "    __kelvo_cell_display(\"\"\"a\nb\"\"\")\n"},
      // A range outside the statements displays nothing.
      {"def f():\n  pass\n", "f", "    pass\n"},
  };
  for (const Case &c : cases) {
    llvm::StringRef code = c.code;
    CellWrapperInput input;
    input.functionName = "cell";
    input.displayRange = rangeOf(code, c.expression);
    CellWrapper wrapper = writeCellWrapper(code, input);
    llvm::StringRef text = wrapper.text;
    size_t start = text.find("  try:\n") + 7;
    size_t end = text.find("  except error:\n");
    EXPECT_EQ(text.slice(start, end), c.statements) << c.code;
    EXPECT_EQ(wrapper.displays,
              text.contains("from kelvo import __kelvo_display"))
        << c.code;
  }
}

TEST(CellWrapperTest, RunsPointAtTheCopiedText) {
  llvm::StringRef code = "  struct P:\n"
                         "      var x: Int\n"
                         "  p = P(1); p.x\n";
  CellWrapperInput input;
  input.functionName = "cell";
  input.displayRange = rangeOf(code, "p.x");
  CellWrapper wrapper = writeCellWrapper(code, input);
  ASSERT_EQ(wrapper.sourceMap.mappings.size(), 4u);
  std::vector<std::string> runs;
  for (const CellSourceMap::Mapping &run : wrapper.sourceMap.mappings) {
    llvm::StringRef inCell(run.cellLoc.getPointer(), run.length);
    EXPECT_EQ(
        llvm::StringRef(wrapper.text).substr(run.wrapperOffset, run.length),
        inCell);
    runs.push_back(inCell.str());
  }
  // The statement is cut around the display call; declarations follow.
  EXPECT_THAT(runs, ElementsAreArray(
                        {"p = P(1); ", "p.x", "struct P:", "    var x: Int"}));
}

} // namespace
